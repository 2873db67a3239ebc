/*
 * Turns a referral code with a base address or a domain into links, and the links into the text
 * that is shared. Both builders trim the code, test it with isUsableReferralCode and pass it
 * through encodedSegment, so it stays a single path segment. They differ on bad input: the short
 * link becomes an empty text, while the website link falls back to the plain base.
 * referralLinksFor bundles both, and composeReferralShareMessage takes an empty short link as the
 * sign to mention the website alone.
 */
#include "referrallinks.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "deploymentsettings.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// What a path segment may keep as it is: the unreserved characters and the
// sub-delimiters with ":" and "@" (RFC 3986 pchar); "/", "?", "#", "%" and blanks are
// encoded, so a code cannot leave its segment.
const QByteArray kPathSegmentKeeps = QByteArrayLiteral("!$&'()*+,;=:@");

QString encodedSegment(const QString &segment)
{
    // Percent-encoded text is plain ASCII, so Latin-1 loses nothing; "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, kPathSegmentKeeps));
}

bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63)
        return false;
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    // Capitals fail this test, so the host has to be lower-cased beforehand, as shortLinkHost
    // does.
    for (const QChar c : label) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // The split keeps empty parts, so "a..b" and a trailing dot yield an empty label and are
    // refused.
    for (const QStringView label : QStringView(host).split(QLatin1Char('.')))
        if (!isHostLabel(label))
            return false;
    return true;
}

} // namespace

bool isUsableReferralCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String(kLoadingReferralCode);
}

QString normalizeReferralCode(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    return text == QLatin1String(kLoadingReferralCode) ? QString() : text;
}

QString buildWebsiteReferralLink(const QString &code)
{
    return buildWebsiteReferralLink(code, DeploymentSettings::websiteUrl());
}

QString buildWebsiteReferralLink(const QString &code, const QString &baseUrl)
{
    const QUrl base(baseUrl.trimmed());
    QStringList segments;
    // The path is decoded first and encoded again per segment, otherwise a "%20" in the base would
    // turn into "%2520". Empty parts are dropped, so a trailing slash adds nothing: base path
    // "/a/" with code "AB 1" gives "/a/r/AB%201".
    for (const QString &segment : base.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << encodedSegment(segment);
    const QString trimmed = code.trimmed();
    if (isUsableReferralCode(trimmed))
        segments << QStringLiteral("r") << encodedSegment(trimmed);

    // Neither user-info nor fragment of the base belongs in a link handed to others.
    QString link = base.scheme() + QStringLiteral("://") + base.host(QUrl::FullyEncoded);
    if (base.port() != -1)
        link += QLatin1Char(':') + QString::number(base.port());
    if (!segments.isEmpty())
        link += QLatin1Char('/') + segments.join(QLatin1Char('/'));
    // The base's query goes behind the code's segments: path "/a" with query "x=1" and code "AB"
    // ends in "/a/r/AB?x=1".
    if (base.hasQuery())
        link += QLatin1Char('?') + base.query(QUrl::FullyEncoded);
    return link;
}

QString shortLinkHost(const QString &domain)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    static const QRegularExpression rest(QStringLiteral("[/?#].*$"));
    // Lower case comes first so that a scheme in capitals matches the pattern too.
    QString host = domain.trimmed().toLower();
    // The scheme has to go before the rest is cut: that pattern starts at the first slash and
    // would otherwise leave just "https:".
    host.remove(scheme);
    host.remove(rest);
    return isHostName(host) ? host : QString();
}

QString buildShortReferralLink(const QString &code, const QString &domain)
{
    const QString host = shortLinkHost(domain);
    const QString trimmed = code.trimmed();
    if (host.isEmpty() || !isUsableReferralCode(trimmed))
        return {};
    return QStringLiteral("https://") + host + QLatin1Char('/') + QLatin1String(kShortLinkPrefix) + QLatin1Char('/')
           + encodedSegment(trimmed);
}

std::optional<QString> firstReferralShortDomain(const QVariantList &entries)
{
    for (const QVariant &entry : entries) {
        // An object without "domain" gives an invalid value, which the type test below skips.
        // Numbers and other types are skipped as well, not turned into text.
        const QVariant value = entry.typeId() == QMetaType::QVariantMap ? entry.toMap().value(QStringLiteral("domain")) : entry;
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString domain = value.toString().trimmed();
        if (!domain.isEmpty())
            return domain;
    }
    return std::nullopt;
}

std::optional<QString> firstReferralShortDomain(const QStringList &entries)
{
    for (const QString &entry : entries)
        if (const QString domain = entry.trimmed(); !domain.isEmpty())
            return domain;
    return std::nullopt;
}

std::optional<QString> firstShortDomainOf(const ApiProvider &provider)
{
    return firstReferralShortDomain(provider.referralShortDomains());
}

ReferralLinks referralLinksFor(const QString &code, const QStringList &domains)
{
    const auto domain = firstReferralShortDomain(domains);
    // shortLink ends up empty in two ways: no domain was found, or buildShortReferralLink refused
    // the host or the code.
    return {code, domain ? buildShortReferralLink(code, *domain) : QString(), buildWebsiteReferralLink(code)};
}

QString composeReferralShareMessage(const AppLocalizations *catalogue, const ReferralLinks &links)
{
    // The texts go into one arg call, which replaces the markers in a single pass. Chained calls
    // would take a "%20" inside an encoded link for another marker.
    if (!links.shortLink.isEmpty())
        return catalogue ? catalogue->useMyReferralCodeDownloadOrWebsite(links.code, links.shortLink, links.websiteLink)
                         : QStringLiteral("Use my referral code %1: download directly from %2 or check official website %3")
                               .arg(links.code, links.shortLink, links.websiteLink);
    return catalogue ? catalogue->useMyReferralCodeCheckWebsite(links.code, links.websiteLink)
                     : QStringLiteral("Use my referral code %1: check official website %2").arg(links.code, links.websiteLink);
}
