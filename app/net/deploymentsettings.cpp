/*
 * Supplies the values fixed for a deployment: macros that the build may define beforehand, some of
 * them overridden by environment variables at run time. The room id, website, card processor and
 * promo code prefer a non-empty variable, while the rule-set URLs and nearly all discovery values
 * come from the build alone. Nothing is cached, so each call reads the environment again. Values
 * that fail their checks come back as an empty optional or are left out of a list, not raised as
 * errors.
 */
#include "deploymentsettings.h"

#include <QFile>
#include <QUrl>
#include <QLoggingCategory>

#ifndef VANTOREL_BUILD_ROOM_ID
// A build that overrides this or a macro below must pass a quoted literal, because QStringLiteral
// accepts nothing else.
#define VANTOREL_BUILD_ROOM_ID ""
#endif
#ifndef VANTOREL_BUILD_WEBSITE_URL
#define VANTOREL_BUILD_WEBSITE_URL "https://www.vantorel.example.invalid"
#endif

#ifndef VANTOREL_BUILD_CARD_PROCESSOR_URL
#define VANTOREL_BUILD_CARD_PROCESSOR_URL "https://cards.vantorel.invalid"
#endif
#ifndef VANTOREL_BUILD_PROMO_CODE
#define VANTOREL_BUILD_PROMO_CODE "ZELGIFT"
#endif
#ifndef VANTOREL_BUILD_RULESET_ASSET_URLS
#define VANTOREL_BUILD_RULESET_ASSET_URLS ""
#endif

Q_LOGGING_CATEGORY(lcDeployment, "vantorel.api.deployment")

namespace DeploymentSettings {

std::optional<QString> roomId()
{
    QString value = qEnvironmentVariable("VANTOREL_ROOM_ID");
    // An empty variable counts as unset, so it cannot switch off a room id set by the build.
    if (value.isEmpty())
        value = QStringLiteral(VANTOREL_BUILD_ROOM_ID);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QString websiteUrl()
{
    const QString fromEnv = qEnvironmentVariable("VANTOREL_WEBSITE_URL");
    return fromEnv.isEmpty() ? QStringLiteral(VANTOREL_BUILD_WEBSITE_URL) : fromEnv;
}

QList<QSslCertificate> extraCaCertificates()
{
#ifndef VANTOREL_TEST_SEAMS
    // Release builds trust the system's authorities only: an environment variable must
    // not be able to add one.
    return {};
#else
    const QString path = qEnvironmentVariable("VANTOREL_EXTRA_CA_FILE");
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDeployment) << "Extra CA file cannot be read:" << path;
        return {};
    }
    // One file may hold several certificates and they are all returned. A file without any gives
    // an empty list and a warning, just as an unreadable one does.
    const auto certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        qCWarning(lcDeployment) << "Extra CA file holds no PEM certificate:" << path;
    return certs;
#endif
}

QString cardProcessorBaseUrl()
{
    const QString fromEnv = qEnvironmentVariable("VANTOREL_CARD_PROCESSOR_URL");
    return fromEnv.isEmpty() ? QStringLiteral(VANTOREL_BUILD_CARD_PROCESSOR_URL) : fromEnv;
}

std::optional<QUrl> cardTokenUrl()
{
    QString base = cardProcessorBaseUrl();
    // Strips every trailing slash, so a base ending in "//" still gets a single slash before "v1".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/v1/tokens"), QUrl::StrictMode);
    // A query or fragment in the base would swallow the appended path: "?x=1" would become the
    // query "x=1/v1/tokens" and the request would go to the wrong route. QUrl lower-cases the
    // scheme while parsing, so the plain comparison also accepts "HTTPS".
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> fixedPromoCode()
{
    QString value = qEnvironmentVariable("VANTOREL_PROMO_CODE");
    if (value.isEmpty())
        value = QStringLiteral(VANTOREL_BUILD_PROMO_CODE);
    // The check covers both sources, and a malformed variable does not fall back to the build
    // value: "abc1234" in the environment gives none, since lower-case letters are refused and not
    // converted.
    if (value.size() != 7)
        return std::nullopt;
    for (const QChar c : value)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return std::nullopt;
    return value;
}

QStringList ruleSetAssetUrls()
{
    QStringList urls;
    // Blank items are dropped and the order is kept: "a, ,b" gives a and b. A URL containing a
    // comma would be split in two.
    for (const QString &url : QStringLiteral(VANTOREL_BUILD_RULESET_ASSET_URLS).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString trimmed = url.trimmed(); !trimmed.isEmpty())
            urls << trimmed;
    return urls;
}

} // namespace DeploymentSettings

#ifndef VANTOREL_DISCOVERY_ENDPOINT
#define VANTOREL_DISCOVERY_ENDPOINT ""
#endif
#ifndef VANTOREL_DISCOVERY_INITIAL_BASE_URL
#define VANTOREL_DISCOVERY_INITIAL_BASE_URL "https://api.vantorel.invalid/v1"
#endif
#ifndef VANTOREL_DISCOVERY_TRACE_URL
#define VANTOREL_DISCOVERY_TRACE_URL "https://trace.vantorel.invalid/cdn-cgi/trace"
#endif
#ifndef VANTOREL_DISCOVERY_DNS_HOST
#define VANTOREL_DISCOVERY_DNS_HOST "dns-check.vantorel.invalid"
#endif
#ifndef VANTOREL_DISCOVERY_SHORT_LINK
#define VANTOREL_DISCOVERY_SHORT_LINK "https://link.vantorel.invalid/seeds"
#endif
#ifndef VANTOREL_DISCOVERY_SHORTENER_NAME
#define VANTOREL_DISCOVERY_SHORTENER_NAME "Bitly"
#endif
#ifndef VANTOREL_DISCOVERY_RAW_BASE
#define VANTOREL_DISCOVERY_RAW_BASE "https://raw.vantorel.invalid/"
#endif
#ifndef VANTOREL_DISCOVERY_CDN_BASE
#define VANTOREL_DISCOVERY_CDN_BASE "https://cdn.vantorel.invalid"
#endif
// "base=name" pairs separated by ",".
#ifndef VANTOREL_DISCOVERY_MIRRORS
#define VANTOREL_DISCOVERY_MIRRORS                                                                                     \
    "https://mirror1.vantorel.invalid=Mirror 1,https://mirror2.vantorel.invalid=Mirror 2,"                             \
    "https://mirror3.vantorel.invalid=Mirror 3,https://mirror4.vantorel.invalid=Mirror 4,"                             \
    "https://mirror5.vantorel.invalid=Mirror 5"
#endif
#ifndef VANTOREL_DISCOVERY_LABEL_TLD
#define VANTOREL_DISCOVERY_LABEL_TLD ".vantorel.invalid"
#endif
// Base64 of "fallback-a", "fallback-b" and "fallback-c", in priority order.
#ifndef VANTOREL_DISCOVERY_FALLBACK_SEEDS
#define VANTOREL_DISCOVERY_FALLBACK_SEEDS "ZmFsbGJhY2stYQ==,ZmFsbGJhY2stYg==,ZmFsbGJhY2stYw=="
#endif

namespace DeploymentSettings {

// Fields not assigned here, such as the timeouts, the launch threshold and the default repository
// path, keep the initialisers of DiscoverySettings.
DiscoverySettings discovery()
{
    DiscoverySettings s;
    s.configuredEndpoint = QStringLiteral(VANTOREL_DISCOVERY_ENDPOINT);
#ifdef VANTOREL_TEST_SEAMS
    // Development builds: tools/run points the app at the local service this way.
    if (qEnvironmentVariableIsSet("VANTOREL_API_ENDPOINT"))
        s.configuredEndpoint = qEnvironmentVariable("VANTOREL_API_ENDPOINT");
    s.allowLoopbackHttp = true;
#endif
    s.initialBaseUrl = QStringLiteral(VANTOREL_DISCOVERY_INITIAL_BASE_URL);
    s.traceUrl = QStringLiteral(VANTOREL_DISCOVERY_TRACE_URL);
    s.dnsTestHost = QStringLiteral(VANTOREL_DISCOVERY_DNS_HOST);
    s.shortLink = QStringLiteral(VANTOREL_DISCOVERY_SHORT_LINK);
    s.shortenerName = QStringLiteral(VANTOREL_DISCOVERY_SHORTENER_NAME);
    s.rawBase = QStringLiteral(VANTOREL_DISCOVERY_RAW_BASE);
    s.cdnBase = QStringLiteral(VANTOREL_DISCOVERY_CDN_BASE);
    for (const QString &pair : QStringLiteral(VANTOREL_DISCOVERY_MIRRORS).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Splits at the first "=", so a name may contain that sign but a base may not. Without one
        // the index is -1, and with an empty base it is 0; both pairs are skipped. An empty name
        // is kept.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0)
            s.mirrors.append({pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed()});
    }
    s.labelTld = QStringLiteral(VANTOREL_DISCOVERY_LABEL_TLD);
    // The comma is not in the Base64 alphabet, so it can separate the seeds. They stay encoded
    // here, and their order is their priority.
    for (const QString &seed : QStringLiteral(VANTOREL_DISCOVERY_FALLBACK_SEEDS).split(QLatin1Char(','), Qt::SkipEmptyParts))
        s.fallbackSeeds << seed.trimmed();
    return s;
}

} // namespace DeploymentSettings
