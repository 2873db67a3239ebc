#pragma once
// Settings fixed by the deployment rather than by the code.

#include <QList>
#include <QStringList>
#include <QSslCertificate>
#include <QString>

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
// False for a build without a website: a value under ".example.invalid" (the default
// placeholder), or one that is no absolute https URL with a host.
bool hasWebsite();

// Extra certificate authorities to trust besides the system's, read from the PEM file
// named by VANTOREL_EXTRA_CA_FILE (development against the local service), in builds
// with the test seams only. Empty when the variable is unset and always in release
// builds; TLS verification itself is never relaxed.
QList<QSslCertificate> extraCaCertificates();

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
