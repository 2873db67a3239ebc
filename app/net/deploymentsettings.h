#pragma once
// Settings fixed by the deployment rather than by the code.

#include <QList>
#include <QStringList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace DeploymentSettings {

// The room id sent as "X-Room-Id": the environment variable VANTOREL_ROOM_ID, else the
// build setting; none when both are empty. The value is never logged.
std::optional<QString> roomId();

// The service's public website, which the profile opens and under which referral
// links are built: the environment variable VANTOREL_WEBSITE_URL, else the build
// setting.
QString websiteUrl();

// Extra certificate authorities to trust besides the system's, read from the PEM file
// named by VANTOREL_EXTRA_CA_FILE (development against the local service), in builds
// with the test seams only. Empty when the variable is unset and always in release
// builds; TLS verification itself is never relaxed.
QList<QSslCertificate> extraCaCertificates();

// The card processor's API base (the token route lies below it): the environment variable
// VANTOREL_CARD_PROCESSOR_URL, else the build setting. The default lies under ".invalid".
QString cardProcessorBaseUrl();
// The processor's token route, base + "/v1/tokens"; none unless the base is an absolute
// https URL with a host, so card data never travels in the clear or to a relative place.
std::optional<QUrl> cardTokenUrl();

// The one fixed seven-character promo code of this deployment (upper-case letters and
// digits), also the promo field's hint: the environment variable VANTOREL_PROMO_CODE,
// else the build setting. None when the value has another form.
std::optional<QString> fixedPromoCode();

// The download URLs the rule-set files shipped with the app were made for (the build
// setting VANTOREL_RULESET_ASSET_URLS, comma-joined). A shipped file, named by its URL's
// last segment, stands for these URLs only.
QStringList ruleSetAssetUrls();

} // namespace DeploymentSettings

// Where endpoint discovery looks for the API. Every source is a deployment value; the
// values left to the deployment default to names under ".invalid", which resolve
// nowhere, so an unconfigured build fails closed instead of asking a stranger's host.
struct DiscoverySettings
{
    struct Mirror
    {
        QString base;
        QString name;
    };

    // Build-time endpoint that bypasses discovery; empty in release builds.
    QString configuredEndpoint;
    // Only development builds accept plain http, and only for loopback hosts.
    bool allowLoopbackHttp = false;
    QString initialBaseUrl;
    QString traceUrl;
    QString dnsTestHost;
    int launchThreshold = 20;

    QString shortLink;
    QString shortenerName;
    // Ends in "/": the raw URL is this followed by owner/repository/branch/path.
    QString rawBase;
    QString cdnBase;
    QList<Mirror> mirrors;
    // With its leading dot; TLS to "api." + label + this is what guards the client.
    QString labelTld;
    QStringList fallbackSeeds;

    QString defaultOwner = QStringLiteral("ombraskvardholmtessarine");
    QString defaultRepository = QStringLiteral("assets");
    QString defaultBranch = QStringLiteral("master");
    QString defaultFilePath = QStringLiteral("api/endpoint.txt");

    std::chrono::milliseconds fetchTimeout{10000};
    std::chrono::milliseconds sourceGrace{2000};
    std::chrono::milliseconds cachedSlowAfter{1500};
    std::chrono::milliseconds seedPoolRefreshDelay{10000};
};

namespace DeploymentSettings {

// The values this build was configured with (CMake cache variables VANTOREL_DISCOVERY_*).
DiscoverySettings discovery();

} // namespace DeploymentSettings
