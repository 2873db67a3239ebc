#pragma once
// The two forms of a referral link: the website link under the configured website and
// the short link on a domain the service publishes. Pure functions apart from reading
// the website setting and the catalogue.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

class AppLocalizations;
class ApiProvider;

// The placeholder ApiProvider::referralCode shows while loading.
inline constexpr char kLoadingReferralCode[] = "...";
// The path segment before the code in a short link.
inline constexpr char kShortLinkPrefix[] = "12090205";

// Not empty after trimming and not the loading placeholder.
bool isUsableReferralCode(const QString &code);
// The value's text, trimmed; none and the placeholder become the empty text.
QString normalizeReferralCode(const QVariant &value);

// The base's scheme, host, port, path segments and query, then "r" and the trimmed code
// when it is usable; each segment percent-encoded on its own. Never empty.
QString buildWebsiteReferralLink(const QString &code);
QString buildWebsiteReferralLink(const QString &code, const QString &baseUrl);

// The domain reduced to its host (scheme, path, query and fragment cut off, lower
// case). Empty unless that is a plain ASCII host name: dot-separated labels of a-z, 0-9
// and inner hyphens, 1 to 63 characters each, at most 253 in all. So "a@b.example",
// "host:8443" or a blank never make a link that leads somewhere else.
QString shortLinkHost(const QString &domain);
// https://<host>/12090205/<code>, or the empty text for an unusable host or code.
QString buildShortReferralLink(const QString &code, const QString &domain);

// The first entry that is a non-blank text (an object by its "domain"), trimmed.
std::optional<QString> firstReferralShortDomain(const QVariantList &entries);
std::optional<QString> firstReferralShortDomain(const QStringList &entries);
std::optional<QString> firstShortDomainOf(const ApiProvider &provider);

struct ReferralLinks
{
    QString code;
    QString shortLink; // empty when there is none
    QString websiteLink;

    QString preferredLink() const { return shortLink.isEmpty() ? websiteLink : shortLink; }
};

// The links of a code with the first usable short domain of domains.
ReferralLinks referralLinksFor(const QString &code, const QStringList &domains);

// The share message: with the short link when there is one, else the website one. Without
// a catalogue the English texts.
QString composeReferralShareMessage(const AppLocalizations *catalogue, const ReferralLinks &links);
