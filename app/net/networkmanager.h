#pragma once
// Endpoint discovery and the API's health. NetworkManager finds the API base URL (the
// configured endpoint, the remembered one, the initial one during the first launches,
// then the seeds of the published seed file, the fallback seeds and the kept seed
// pool), checks every candidate with the server identity probe, remembers the winner
// for the next launch and tells the app why the API is unusable when it is.

#include "async.h"
#include "deploymentsettings.h"
#include "json.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

class ConnectivitySource;
class PreferencesStore;

enum class DiscoveryFailureReason { serverUnreachable, noNetwork, cloudflareBlocked, bitlyBlocked, githubBlocked, unknown };
enum class NetworkStatus { connected, discovering, offline };
enum class DiscoveryStepType { detectingNetwork, checkingPermission, testingCloudflare, testingBitly, testingGithub };

// The bare name ("noNetwork").
QString discoveryFailureReasonName(DiscoveryFailureReason reason);
// "DiscoveryFailureReason.noNetwork", "NetworkStatus.connected".
QString toText(DiscoveryFailureReason reason);

struct DiscoveryFailure
{
    DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
    QString detail;
    // "DiscoveryFailure(reason: DiscoveryFailureReason.x, detail: ...)"
    QString toText() const;
};

struct SeedCandidate
{
    QString seed;
    QString endpoint;
};

// The identity test of GET "/ed25519.pub": status 200, an envelope with "code" 0, a
// "message", and "data" holding "id" and "key".
bool isServerIdentityBody(int status, const Json &body);

class NetworkManager : public QObject
{
    Q_OBJECT
public:
    // Asks a candidate base URL during the start-up discovery (the verified bootstrap).
    using StartupProbe = std::function<QCoro::Task<bool>(QString baseUrl)>;

    static constexpr int kLogLines = 500;
    // The largest body discovery reads: the identity answer, a seed file, the short
    // link's answer and the trace are each a few hundred bytes.
    static constexpr qint64 kBodyLimit = 64 * 1024;
    // A seed file of that size holds some 13,000 labels: only the newest valid ones are
    // tried, as many as the kept seed pool holds, and so many probes run at a time.
    static constexpr int kMaxSeedCandidates = 64;
    static constexpr int kProbeConcurrency = 16;

    explicit NetworkManager(QObject *parent = nullptr);
    NetworkManager(DiscoverySettings settings, QObject *parent = nullptr);
    static NetworkManager &instance();

    const DiscoverySettings &settings() const { return m_settings; }
    void setSettings(DiscoverySettings settings) { m_settings = std::move(settings); }

    // The API base URL, ending in "/v1"; none until found.
    std::optional<QString> baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const std::optional<QString> &baseUrl) { m_baseUrl = baseUrl; }
    bool isOffline() const { return m_offline; }
    void setOffline(bool offline) { m_offline = offline; }
    bool isDiscovering() const { return m_discovering; }
    int runCount() const { return m_runCount; }

    std::optional<DiscoveryFailure> lastFailure() const { return m_lastFailure; }
    // Logs "API call failure recorded: " + reason + " - " + detail.
    void recordFailure(DiscoveryFailureReason reason, const QString &detail);
    void clearFailure();

    // "[<local ISO time>] message" into the in-memory log (newest 500); the message
    // alone to the developer log under "NetworkManager".
    void log(const QString &message);
    void clearLog() { m_log.clear(); }
    QStringList logLines() const;

    // Takes the preferences store once (none keeps the one held), then the endpoint that
    // needs no network: the configured one or the remembered one.
    QCoro::Task<> initialize(PreferencesStore *preferences = nullptr);
    PreferencesStore *preferences() const { return m_preferences; }
    // One discovery run; a second call while one runs returns at once.
    QCoro::Task<> discover(StartupProbe startupProbe = {});

    QCoro::Task<bool> probeEndpoint(QString baseUrl);
    std::optional<QString> configuredEndpoint();
    void loadPersistedEndpoint();
    QCoro::Task<bool> probeCachedFirst(StartupProbe startupProbe);

    int appOpenCount() const;
    QCoro::Task<> countAppOpen();
    bool isEarlyLaunch() const;

    // The connectivity monitor step 1 asks; not owned, and it must outlive its use
    // here. None: the DNS test alone.
    void setConnectivitySource(ConnectivitySource *source) { m_connectivity = source; }
    ConnectivitySource *connectivitySource() const { return m_connectivity; }
    QCoro::Task<std::optional<QString>> detectNetworkType();
    QCoro::Task<bool> checkNetworkPermission();
    QCoro::Task<std::optional<QString>> traceNetwork();
    static QString maskAddress(const QString &address);

    // Seeds and their sources.
    static bool isValidSeed(const QString &seed);
    std::optional<QString> seedToEndpoint(const QString &seed) const;
    static bool containsSeed(const QString &body);
    QCoro::Task<std::optional<QString>> fetchShortLinkRedirect();
    void parseCodeHostingUrl(const QString &url);
    QCoro::Task<std::optional<QString>> fetchSeedContent();
    QCoro::Task<> discoverFromContent();
    // The seeds of a seed file's lines that are tried, newest first, at most
    // kMaxSeedCandidates; logs what it leaves out.
    QStringList newestSeeds(const QStringList &lines);
    QList<SeedCandidate> decodeCandidates(const QStringList &seeds);
    QCoro::Task<std::optional<SeedCandidate>> probeCandidates(QList<SeedCandidate> candidates);
    QList<SeedCandidate> fallbackCandidates();
    QCoro::Task<> preverifyFallbacks();
    std::optional<SeedCandidate> firstPreverifiedFallback();
    QCoro::Task<std::optional<SeedCandidate>> persistedPoolCandidate();
    QCoro::Task<> persistEndpoint(SeedCandidate candidate);
    static std::optional<QString> sanitizeSeedPool(const QString &text);
    QCoro::Task<bool> persistSeedPool(std::optional<QString> content, bool isFirstParty, bool markRefreshed = false);
    void scheduleSeedPoolRefresh();
    QCoro::Task<> refreshSeedPool();
    bool isSeedPoolRefreshArmed() const { return m_seedPoolRefreshTimer != 0; }

    // The no-bootstrap memory: base URLs without a bootstrap route, for 24 h.
    QHash<QString, qint64> loadNoBootstrapMap() const;
    bool isKnownWithoutBootstrap(const QString &baseUrl);
    QCoro::Task<> rememberNoBootstrap(QString baseUrl);
    QCoro::Task<> forgetNoBootstrap(QString baseUrl);

    // Read by the log and the tests.
    std::optional<QString> redirectUrl() const { return m_redirectUrl; }
    std::optional<QString> seedContent() const { return m_seedContent; }
    bool contentIsFirstParty() const { return m_contentIsFirstParty; }
    QStringList coordinates() const;

    static QString key(const char *name);

Q_SIGNALS:
    void failureChanged();
    // The status stream.
    void statusChanged(NetworkStatus status);
    // The step stream: one event whenever a step begins or ends.
    void discoveryStep(DiscoveryStepType step, bool done);

private:
    struct Fetched
    {
        std::optional<int> status;
        QByteArray body;
        QByteArray location;
        QString error;
    };
    struct SourceSpec
    {
        QString url;
        QString name;
    };

    QCoro::Task<Fetched> httpGet(QUrl url);
    QCoro::Task<> runSteps();
    void publish(NetworkStatus status);
    void publishAllStepsDone();
    void startFallbackPreverification();
    QString rawUrl() const;
    QList<SourceSpec> sourceList() const;
    QCoro::Task<> removePreference(const char *name);
    QCoro::Task<> writePreference(const char *name, QString value);
    QCoro::Task<> writePreference(const char *name, qint64 value);

    DiscoverySettings m_settings;
    PreferencesStore *m_preferences = nullptr;
    ConnectivitySource *m_connectivity = nullptr;
    std::optional<QString> m_baseUrl;
    bool m_discovering = false;
    bool m_appOpenCounted = false;
    int m_runCount = 0;
    bool m_contentIsFirstParty = false;
    bool m_offline = false;
    std::optional<DiscoveryFailure> m_lastFailure;
    std::deque<QString> m_log;
    std::optional<QString> m_owner, m_repository, m_branch, m_filePath;
    std::optional<QString> m_redirectUrl;
    std::optional<QString> m_seedContent;
    QHash<QString, bool> m_preverifiedFallbacks;
    SharedTask<> m_fallbackPreverification;
    quint64 m_seedPoolRefreshTimer = 0;
};
