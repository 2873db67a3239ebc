/*
 * Finds a working service endpoint and reports the search through signals, a stored last failure
 * and a bounded in-memory log. initialize attaches the preference store and loads a configured or
 * remembered endpoint; discover then tries the configured endpoint, the remembered one, the
 * initial one on early launches, and at last the stepwise run in runSteps. These stages share the
 * base URL, the offline flag, the last failure and the fallback pre-verification task as members,
 * so m_discovering admits one run at a time. The identity probes and the trace request go through
 * httpGet, which reports a failed request as an absent status.
 */
#include "networkmanager.h"

#include "clock.h"
#include "connectivitysource.h"
#include "preferences.h"
#include "settingslist.h"
#include "sharedhttpclient.h"
#include "testseams.h"

#include <QDateTime>
#include <QtEndian>
#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNetworkManager, "NetworkManager")

namespace {

const QString kBanner = QStringLiteral("==========");

QString banner(const QString &text)
{
    return kBanner + QLatin1Char(' ') + text + QLatin1Char(' ') + kBanner;
}

// Compares the exact text, so other spellings of a loopback address do not match. QUrl::host()
// gives an IPv6 host without brackets, hence the bare "::1".
bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")
        || host == QLatin1String("10.0.2.2");
}

// Resolves a host to raw addresses, 4 bytes for IPv4 and 16 otherwise. A lookup error, a timeout
// and an exception from the wait all give none, so the caller has a single failure form; a lookup
// that succeeds without addresses gives an empty list instead.
QCoro::Task<std::optional<QList<QByteArray>>> lookupHost(QString host, std::chrono::milliseconds limit)
{
#ifdef VANTOREL_TEST_SEAMS
    if (const auto &seam = TestSeams::dnsLookup())
        co_return seam(host);
#endif
    // Shared with the callback because the timeout can end this coroutine first: a late answer
    // then completes a promise that still exists.
    auto promise = std::make_shared<Promise<std::optional<QList<QByteArray>>>>();
    QHostInfo::lookupHost(host, qApp, [promise](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError) {
            promise->complete(std::nullopt);
            return;
        }
        QList<QByteArray> raw;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                const quint32 v4 = qToBigEndian(a.toIPv4Address());
                raw << QByteArray(reinterpret_cast<const char *>(&v4), 4);
            } else {
                const Q_IPV6ADDR v6 = a.toIPv6Address();
                raw << QByteArray(reinterpret_cast<const char *>(v6.c), 16);
            }
        }
        promise->complete(raw);
    });
    try {
        co_return co_await withTimeout(promise->future(), limit);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

// There is no default label, so a compiler can warn when a new reason lacks a case. A value
// outside the enum also ends at "unknown".
QString discoveryFailureReasonName(DiscoveryFailureReason reason)
{
    switch (reason) {
    case DiscoveryFailureReason::serverUnreachable: return QStringLiteral("serverUnreachable");
    case DiscoveryFailureReason::noNetwork: return QStringLiteral("noNetwork");
    case DiscoveryFailureReason::cloudflareBlocked: return QStringLiteral("cloudflareBlocked");
    case DiscoveryFailureReason::bitlyBlocked: return QStringLiteral("bitlyBlocked");
    case DiscoveryFailureReason::githubBlocked: return QStringLiteral("githubBlocked");
    case DiscoveryFailureReason::unknown: break;
    }
    return QStringLiteral("unknown");
}

QString toText(DiscoveryFailureReason reason)
{
    return QStringLiteral("DiscoveryFailureReason.") + discoveryFailureReasonName(reason);
}

// A null detail prints as null, while an empty but non-null one prints as nothing. The leading ::
// is needed because this member hides the free toText for reasons.
QString DiscoveryFailure::toText() const
{
    return QStringLiteral("DiscoveryFailure(reason: ") + ::toText(reason) + QStringLiteral(", detail: ")
        + (detail.isNull() ? QStringLiteral("null") : detail) + QLatin1Char(')');
}

// Tells the service's own answer from any other page served with status 200: code must be a number
// equal to 0, message must be present and not null, and data must be an object whose id and key
// are not null. The values of message, id and key are not examined.
bool isServerIdentityBody(int status, const Json &body)
{
    if (status != 200 || !body.is_object())
        return false;
    const auto code = body.find("code");
    // The type test comes before get, which throws on a non-number. Reading as double accepts both
    // 0 and 0.0, while the text "0" is refused.
    if (code == body.end() || !code->is_number() || code->get<double>() != 0)
        return false;
    const auto message = body.find("message");
    if (message == body.end() || message->is_null())
        return false;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        return false;
    const auto id = data->find("id");
    const auto key = data->find("key");
    return id != data->end() && !id->is_null() && key != data->end() && !key->is_null();
}

NetworkManager::NetworkManager(QObject *parent) : NetworkManager(DeploymentSettings::discovery(), parent) {}

NetworkManager::NetworkManager(DiscoverySettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

// Created on first use and held by a pointer that is not deleted, so its destructor does not run
// during static teardown, when objects it relies on may already be gone.
NetworkManager &NetworkManager::instance()
{
    static NetworkManager *manager = new NetworkManager;
    return *manager;
}

QString NetworkManager::key(const char *name)
{
    return Settings::kPrefix + QLatin1String(name);
}

// Replaces an earlier failure and signals even if the reason is the same; clearFailure, by
// contrast, signals only when there was something to clear.
void NetworkManager::recordFailure(DiscoveryFailureReason reason, const QString &detail)
{
    m_lastFailure = DiscoveryFailure{reason, detail};
    log(QStringLiteral("API call failure recorded: ") + toText(reason) + QStringLiteral(" - ") + detail);
    Q_EMIT failureChanged();
}

void NetworkManager::clearFailure()
{
    if (!m_lastFailure)
        return;
    m_lastFailure.reset();
    Q_EMIT failureChanged();
}

// Writes to the logging category and to the in-memory log. The time comes from appClock rather
// than the system, so a replaced clock also governs the stamps. The oldest lines are dropped once
// more than kLogLines are held.
void NetworkManager::log(const QString &message)
{
    qCInfo(lcNetworkManager).noquote() << message;
    const QString time = QDateTime::fromMSecsSinceEpoch(appClock().wallMillis()).toString(Qt::ISODateWithMs);
    m_log.push_back(QLatin1Char('[') + time + QStringLiteral("] ") + message);
    while (m_log.size() > std::size_t(kLogLines))
        m_log.pop_front();
}

QStringList NetworkManager::logLines() const
{
    return QStringList(m_log.begin(), m_log.end());
}

void NetworkManager::publish(NetworkStatus status)
{
    Q_EMIT statusChanged(status);
}

// Marks the five steps as done for a run that skipped them, so a listener showing progress is not
// left with steps that stay open.
void NetworkManager::publishAllStepsDone()
{
    for (auto step : {DiscoveryStepType::detectingNetwork, DiscoveryStepType::checkingPermission,
                      DiscoveryStepType::testingCloudflare, DiscoveryStepType::testingBitly,
                      DiscoveryStepType::testingGithub})
        Q_EMIT discoveryStep(step, true);
}

// Without a store this does nothing, as do the two writers below, so discovery also works before
// initialize has supplied one. The name is put behind the settings prefix by key.
QCoro::Task<> NetworkManager::removePreference(const char *name)
{
    if (m_preferences)
        m_preferences->remove(key(name));
    co_return;
}

QCoro::Task<> NetworkManager::writePreference(const char *name, QString value)
{
    if (m_preferences)
        m_preferences->setString(key(name), value);
    co_return;
}

QCoro::Task<> NetworkManager::writePreference(const char *name, qint64 value)
{
    if (m_preferences)
        m_preferences->setInt(key(name), value);
    co_return;
}

// The first non-null store is kept and later ones are ignored. The endpoint is loaded again on
// each call, so a call without a store still applies a configured endpoint.
QCoro::Task<> NetworkManager::initialize(PreferencesStore *preferences)
{
    if (!m_preferences && preferences)
        m_preferences = preferences;
    loadPersistedEndpoint();
    co_return;
}

// Returns the configured endpoint in normal form, or none if it is blank or refused. Callers tell
// the two apart by testing the trimmed setting themselves: blank lets discovery go on, refused
// means offline.
std::optional<QString> NetworkManager::configuredEndpoint()
{
    const QString text = m_settings.configuredEndpoint.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // The version and the probe path are appended as plain text, so a query or fragment would
    // swallow them. User info is refused as well, and the log line does not repeat the rejected
    // text.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty()) {
        log(QStringLiteral("Rejected malformed Vantorel API endpoint"));
        return std::nullopt;
    }
    // HTTPS is required. Builds with the test seams also admit plain HTTP, but only when the
    // settings allow it and the host is a loopback one.
    bool accepted = url.scheme() == QLatin1String("https");
#ifdef VANTOREL_TEST_SEAMS
    if (!accepted && m_settings.allowLoopbackHttp && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()))
        accepted = true;
#else
    // Its one call is in the other branch; this mention keeps the compiler from warning about an
    // unused function.
    Q_UNUSED(isLoopbackHost);
#endif
    if (!accepted) {
        log(QStringLiteral("Rejected insecure Vantorel API endpoint; HTTPS is required outside local debug development"));
        return std::nullopt;
    }
    QString out = text;
    // One slash is cut before the version test, so a text ending in "/v1/" does not gain a second
    // version: "host/v1/" becomes "host/v1", and both "host" and "host/" become "host/v1". The
    // result has to end without a slash because probeEndpoint appends "/ed25519.pub".
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    if (!out.endsWith(QLatin1String("/v1")))
        out += QStringLiteral("/v1");
    return out;
}

// Sets the endpoint without asking the network: connected here means that an endpoint is known,
// and discover is what checks it. A configured endpoint wins over the remembered seed.
void NetworkManager::loadPersistedEndpoint()
{
    if (const auto configured = configuredEndpoint()) {
        setBaseUrl(configured);
        setOffline(false);
        publish(NetworkStatus::connected);
        return;
    }
    // Something was configured but refused. The app goes offline rather than quietly using a
    // remembered endpoint the configuration did not name.
    if (!m_settings.configuredEndpoint.trimmed().isEmpty()) {
        setBaseUrl(std::nullopt);
        setOffline(true);
        publish(NetworkStatus::offline);
        return;
    }
    if (!m_preferences)
        return;
    const auto seed = m_preferences->getString(key("api_endpoint_encoded"));
    if (!seed || seed->isEmpty())
        return;
    const auto endpoint = seedToEndpoint(*seed);
    if (!endpoint) {
        // Not a seed of the service's domain: forget it, and discovery finds another.
        log(QStringLiteral("Dropping a remembered endpoint that is not a valid seed"));
        // A failed removal is only logged; the bad seed is not used in either case.
        const WriteResult removed = m_preferences->remove(key("api_endpoint_encoded"));
        if (!removed)
            log(QStringLiteral("Could not forget the remembered endpoint: ") + removed.error);
        return;
    }
    setBaseUrl(endpoint);
    publish(NetworkStatus::connected);
}

// Gives 0 without a store or a stored count, which isEarlyLaunch then treats as a launch before
// the threshold.
int NetworkManager::appOpenCount() const
{
    if (!m_preferences)
        return 0;
    return int(m_preferences->getInt(key("app_open_count")).value_or(0));
}

QCoro::Task<> NetworkManager::countAppOpen()
{
    co_await writePreference("app_open_count", qint64(appOpenCount() + 1));
}

// discover counts the current launch before asking, so with a threshold of 3 the launches counted
// 1 and 2 are early and the third is not.
bool NetworkManager::isEarlyLaunch() const
{
    return appOpenCount() < m_settings.launchThreshold;
}

// Fetches a URL under one time limit that covers both the sending and the reading of the body.
// Standard exceptions do not leave it: they become an absent status with the reason in error, so
// callers must test status before using the body.
QCoro::Task<NetworkManager::Fetched> NetworkManager::httpGet(QUrl url)
{
    Fetched out;
    const auto limit = m_settings.fetchTimeout;
    auto control = std::make_shared<AttemptControl>();
    // An abort reaches the handler below as an ordinary exception; this flag lets it report a
    // timeout instead of the abort's own text. Both objects are shared because the timer's
    // callback holds them too.
    auto timedOut = std::make_shared<bool>(false);
    const Clock::TimerId timer = appClock().schedule(limit, [control, timedOut]() {
        *timedOut = true;
        control->abort();
    });
    try {
        HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.bodyLimit = kBodyLimit;
        auto reply = co_await sharedHttpClient()->send(request, control);
        const int status = reply->status();
        out.location = reply->header("Location");
        out.body = co_await reply->readAll();
        // Set only after the whole body has been read, so a status never accompanies a body that
        // broke off midway.
        out.status = status;
    } catch (const BodyTooLargeError &e) {
        // This handler stands before the general one so that an oversized answer is logged with
        // its host; other errors are only returned.
        out.status.reset();
        out.error = QString::fromStdString(e.what());
        log(QStringLiteral("Answer of ") + url.host() + QStringLiteral(" refused: ") + out.error);
    } catch (const std::exception &e) {
        out.status.reset();
        out.error = *timedOut ? QStringLiteral("TimeoutException after ") + QString::number(limit.count()) + QStringLiteral(" ms")
                              : QString::fromStdString(e.what());
    }
    // Reached after success and after a handled error alike, so the timer does not stay pending
    // for a request that has ended.
    appClock().cancel(timer);
    co_return out;
}

// An endpoint counts as verified when the answer at this path is bounded, well-formed JSON that
// isServerIdentityBody accepts. A 200 from a captive portal's HTML page therefore fails at the
// parse.
QCoro::Task<bool> NetworkManager::probeEndpoint(QString baseUrl)
{
    const Fetched answer = co_await httpGet(QUrl(baseUrl + QStringLiteral("/ed25519.pub")));
    if (!answer.status || *answer.status != 200)
        co_return false;
    const auto body = json::parseBounded(answer.body);
    if (!body)
        co_return false;
    co_return isServerIdentityBody(200, *body);
}

// Returns a display name for the network, or none when offline. An empty list or one containing
// "none" is a definite answer and skips the DNS test; that test runs only if the source is absent
// or raised.
QCoro::Task<std::optional<QString>> NetworkManager::detectNetworkType()
{
    // The connectivity plug-in's monitor, the one node selection and the dashboard ask.
    // Without one (a host without the runner's plug-ins) the question cannot be put,
    // which is answered as a query that raised: by the DNS test.
    std::optional<QStringList> kinds;
    if (m_connectivity) {
        try {
            auto query = m_connectivity->currentTypes();
            kinds = co_await query;
        } catch (...) {
            kinds.reset();
        }
    }
    if (kinds) {
        if (kinds->isEmpty() || kinds->contains(QStringLiteral("none")))
            co_return std::nullopt;
        static const QHash<QString, QString> names = {
            {QStringLiteral("bluetooth"), QStringLiteral("Bluetooth")}, {QStringLiteral("wifi"), QStringLiteral("WiFi")},
            {QStringLiteral("ethernet"), QStringLiteral("Ethernet")}, {QStringLiteral("mobile"), QStringLiteral("Mobile Data")},
            {QStringLiteral("vpn"), QStringLiteral("VPN")}, {QStringLiteral("satellite"), QStringLiteral("Satellite")},
            {QStringLiteral("other"), QStringLiteral("Other")},
        };
        // Only the first kind is named: wifi followed by vpn gives "WiFi". A kind missing from the
        // table still counts as a network, under "Unknown".
        co_return names.value(kinds->first(), QStringLiteral("Unknown"));
    }
    const auto addresses = co_await lookupHost(m_settings.dnsTestHost, m_settings.fetchTimeout);
    if (addresses) {
        for (const QByteArray &raw : *addresses)
            if (!raw.isEmpty())
                co_return QStringLiteral("Connected");
    }
    co_return std::nullopt;
}

QCoro::Task<bool> NetworkManager::checkNetworkPermission()
{
    co_return true;
}

// Reads "name=value" lines from the trace answer. With loc=DE and colo=FRA the result is "DE
// (FRA)"; lacking either, it is the masked address, and a 200 with none of these lines still gives
// "OK". None therefore means the request failed, not that the text was unfamiliar.
QCoro::Task<std::optional<QString>> NetworkManager::traceNetwork()
{
    const Fetched answer = co_await httpGet(QUrl(m_settings.traceUrl));
    if (!answer.status || *answer.status != 200)
        co_return std::nullopt;
    QString ip, loc, colo;
    for (const QString &line : QString::fromUtf8(answer.body).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ip=")))
            ip = line.mid(3).trimmed();
        else if (line.startsWith(QLatin1String("loc=")))
            loc = line.mid(4).trimmed();
        else if (line.startsWith(QLatin1String("colo=")))
            colo = line.mid(5).trimmed();
    }
    if (!loc.isEmpty() && !colo.isEmpty())
        co_return loc + QStringLiteral(" (") + colo + QLatin1Char(')');
    if (!ip.isEmpty())
        co_return QStringLiteral("IP: ") + maskAddress(ip);
    co_return QStringLiteral("OK");
}

// Shortens an address for the log. Four dotted parts lose the last, so a.b.c.d gives a.b.c.*;
// otherwise the text up to the first colon is kept, and text without a colon is hidden whole.
QString NetworkManager::maskAddress(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() == 4)
        return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".*");
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("***");
    return address.left(colon) + QStringLiteral(":*");
}

void NetworkManager::startFallbackPreverification()
{
    m_fallbackPreverification = SharedTask<>(preverifyFallbacks());
}

// Expects m_baseUrl to be set, which discover checks before starting it. Uses the caller's probe
// if one was given, else probeEndpoint. On failure the base URL is left in place, so step 6 can
// ask it again and decide whether to drop it.
QCoro::Task<bool> NetworkManager::probeCachedFirst(StartupProbe startupProbe)
{
    const QString base = m_baseUrl.value_or(QString());
    log(QStringLiteral("[Cached-first] Asking the cached endpoint before any signpost: ") + base);
    // If the probe outlasts cachedSlowAfter, the fallback check starts beside it, so a later
    // failure costs less waiting. The validity test keeps one run from starting it twice.
    const Clock::TimerId slow = appClock().schedule(m_settings.cachedSlowAfter, [this]() {
        if (!m_fallbackPreverification.isValid()) {
            log(QStringLiteral("[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
            startFallbackPreverification();
        }
    });
    bool ok = false;
    try {
        ok = startupProbe ? co_await startupProbe(base) : co_await probeEndpoint(base);
    } catch (const std::exception &e) {
        log(QStringLiteral("[Cached-first] Probe error: ") + QString::fromStdString(e.what()));
        ok = false;
    }
    appClock().cancel(slow);
    if (!ok) {
        log(QStringLiteral("[Cached-first] Cached endpoint did not answer - running the full discovery pipeline"));
        clearFailure();
        co_return false;
    }
    log(QStringLiteral("[Cached-first] SUCCESS - cached endpoint answered the start-up request"));
    publishAllStepsDone();
    setOffline(false);
    clearFailure();
    publish(NetworkStatus::connected);
    scheduleSeedPoolRefresh();
    co_return true;
}

// Runs one discovery. A call made while another is suspended returns at once, and each return
// after the flag is set clears it first, else later runs would be skipped.
QCoro::Task<> NetworkManager::discover(StartupProbe startupProbe)
{
    if (m_discovering) {
        log(QStringLiteral("Discovery already in progress, skipping"));
        co_return;
    }
    clearLog();
    log(banner(QStringLiteral("Starting Endpoint Discovery")));
    m_discovering = true;
    ++m_runCount;
    if (m_runCount > 1) {
        log(QStringLiteral("Re-run of discovery in a live process - dropping pooled connections"));
        resetSharedHttpClient();
    }
    // Results of an earlier run must go before anything starts: a task left valid would stop both
    // the slow timer and the later check from starting a new one.
    m_preverifiedFallbacks.clear();
    m_fallbackPreverification = SharedTask<>();
    clearFailure();
    publish(NetworkStatus::discovering);

    // A configured endpoint is final: whether its probe succeeds or fails, the run ends here
    // without trying the remembered, initial or discovered ones.
    if (const auto configured = configuredEndpoint()) {
        log(QStringLiteral("Using explicitly configured Vantorel API endpoint"));
        if (co_await probeEndpoint(*configured)) {
            setBaseUrl(configured);
            setOffline(false);
            clearFailure();
            publish(NetworkStatus::connected);
        } else {
            setBaseUrl(std::nullopt);
            setOffline(true);
            m_lastFailure = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                             QStringLiteral("Configured Vantorel API endpoint is unreachable")};
            Q_EMIT failureChanged();
            publish(NetworkStatus::offline);
        }
        m_discovering = false;
        co_return;
    }
    if (!m_settings.configuredEndpoint.trimmed().isEmpty()) {
        setBaseUrl(std::nullopt);
        setOffline(true);
        m_lastFailure = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                         QStringLiteral("Configured Vantorel API endpoint is invalid or insecure")};
        Q_EMIT failureChanged();
        publish(NetworkStatus::offline);
        m_discovering = false;
        co_return;
    }

    // Started before the launch count is written and awaited only afterwards, so the probe does
    // not wait for the store.
    SharedTask<bool> cachedFirst;
    if (m_baseUrl)
        cachedFirst = SharedTask<bool>(probeCachedFirst(startupProbe));

    // Counts a launch once per manager, however often discovery is run again in the same process.
    if (!m_appOpenCounted) {
        m_appOpenCounted = true;
        co_await countAppOpen();
    }
    log(QStringLiteral("App open count: ") + QString::number(appOpenCount()) + QStringLiteral(" (bypass threshold: ")
        + QString::number(m_settings.launchThreshold) + QLatin1Char(')'));

    if (cachedFirst.isValid() && co_await cachedFirst) {
        m_discovering = false;
        log(banner(QStringLiteral("Discovery Complete (Cached endpoint first)")));
        co_return;
    }

    if (isEarlyLaunch()) {
        log(QStringLiteral("Bypassing endpoint discovery for first-time user experience"));
        log(QStringLiteral("Using initial endpoint: ") + m_settings.initialBaseUrl);
        if (co_await probeEndpoint(m_settings.initialBaseUrl)) {
            // The remembered endpoint is forgotten only now, with proof that the network works and
            // another endpoint answers; a failed probe alone could just mean that the device is
            // offline.
            if (cachedFirst.isValid()) {
                log(QStringLiteral(
                    "Cached endpoint failed its probe and the initial endpoint verified - forgetting the persisted endpoint"));
                co_await removePreference("api_endpoint_encoded");
            }
            setBaseUrl(m_settings.initialBaseUrl);
            setOffline(false);
            clearFailure();
            publish(NetworkStatus::connected);
            m_discovering = false;
            log(banner(QStringLiteral("Discovery Bypassed (Initial Endpoint Verified)")));
            co_return;
        }
        log(QStringLiteral("Initial endpoint verification FAILED, falling through to full discovery"));
    }

    // The slow timer may already have started this during the cached probe.
    if (!m_fallbackPreverification.isValid())
        startFallbackPreverification();

    try {
        co_await runSteps();
    } catch (const std::exception &e) {
        const QString text = QString::fromStdString(e.what());
        log(QStringLiteral("ERROR - Discovery failed with exception: ") + text);
        // An exception does not discard a known endpoint: with a base URL the state stays
        // connected, without one it becomes offline. A failure noted by an earlier step is kept,
        // as it says more than "unknown".
        setOffline(!m_baseUrl);
        if (m_offline && !m_lastFailure) {
            m_lastFailure = DiscoveryFailure{DiscoveryFailureReason::unknown, text};
            Q_EMIT failureChanged();
        }
        publish(m_baseUrl ? NetworkStatus::connected : NetworkStatus::offline);
    }
    m_discovering = false;
    log(banner(QStringLiteral("Discovery Process Ended")));
}

// Runs the numbered steps in order. Only a missing network ends the run early; failures of steps 3
// to 5 are noted and the run goes on, since a blocked signpost does not prove the service itself
// unreachable.
QCoro::Task<> NetworkManager::runSteps()
{
    auto step = [this](DiscoveryStepType type, bool done) { Q_EMIT discoveryStep(type, done); };

    step(DiscoveryStepType::detectingNetwork, false);
    log(QStringLiteral("[Step 1/7] Detecting network connection type..."));
    const auto type = co_await detectNetworkType();
    step(DiscoveryStepType::detectingNetwork, true);
    if (!type) {
        log(QStringLiteral("[Step 1/7] FAILED - No network connection detected"));
        setOffline(true);
        m_lastFailure = DiscoveryFailure{DiscoveryFailureReason::noNetwork, QString()};
        Q_EMIT failureChanged();
        publish(NetworkStatus::offline);
        co_return;
    }
    log(QStringLiteral("[Step 1/7] SUCCESS - Network type: ") + *type);

    step(DiscoveryStepType::checkingPermission, false);
    log(QStringLiteral("[Step 2/7] Checking network permission..."));
    const bool permitted = co_await checkNetworkPermission();
    step(DiscoveryStepType::checkingPermission, true);
    log(QStringLiteral("[Step 2/7] ") + (permitted ? QStringLiteral("SUCCESS - Permission granted") : QStringLiteral("SKIPPED - Not required")));

    step(DiscoveryStepType::testingCloudflare, false);
    log(QStringLiteral("[Step 3/7] Testing Cloudflare CDN connectivity..."));
    log(QStringLiteral("[Step 3/7] URL: ") + m_settings.traceUrl);
    const auto trace = co_await traceNetwork();
    step(DiscoveryStepType::testingCloudflare, true);
    log(QStringLiteral("[Step 3/7] ")
        + (trace ? QStringLiteral("SUCCESS - Location: ") + *trace : QStringLiteral("FAILED - Could not reach Cloudflare")));

    const QString shortener = m_settings.shortenerName;
    step(DiscoveryStepType::testingBitly, false);
    log(QStringLiteral("[Step 4/7] Testing ") + shortener + QStringLiteral(" and getting redirect URL..."));
    log(QStringLiteral("[Step 4/7] URL: ") + m_settings.shortLink);
    const auto redirect = co_await fetchShortLinkRedirect();
    step(DiscoveryStepType::testingBitly, true);
    if (!redirect) {
        log(QStringLiteral("[Step 4/7] FAILED - Could not get redirect from ") + shortener);
    } else {
        // The parsed parts are optional members read after fetchShortLinkRedirect returns; an
        // absent one is logged as null instead of being dereferenced.
        auto orNull = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
        log(QStringLiteral("[Step 4/7] SUCCESS - Redirect URL: ") + orNull(m_redirectUrl));
        log(QStringLiteral("[Step 4/7] Parsed - Org: ") + orNull(m_owner) + QStringLiteral(", Repo: ") + orNull(m_repository)
            + QStringLiteral(", Branch: ") + orNull(m_branch) + QStringLiteral(", File: ") + orNull(m_filePath));
    }

    step(DiscoveryStepType::testingGithub, false);
    log(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
    const auto source = co_await fetchSeedContent();
    step(DiscoveryStepType::testingGithub, true);
    if (!source) {
        log(QStringLiteral("[Step 5/7] FAILED - Could not fetch from any GitHub source"));
    } else {
        const QString content = m_seedContent.value_or(QString());
        log(QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: ") + *source);
        // The length only: the body is outside text, and its seeds are logged one by one
        // once they have passed the seed check.
        log(QStringLiteral("[Step 5/7] Content length: ") + QString::number(content.size()) + QStringLiteral(" bytes"));
        (void)SharedTask<bool>(persistSeedPool(m_seedContent, m_contentIsFirstParty, true));
    }
    // Keeps the first failure in step order: if both the trace and the short link failed, only
    // cloudflareBlocked is recorded. It is provisional, as a cached endpoint verified below clears
    // it again.
    std::optional<DiscoveryFailure> noted;
    if (!trace)
        noted = DiscoveryFailure{DiscoveryFailureReason::cloudflareBlocked, QStringLiteral("Cloudflare CDN unreachable")};
    else if (!redirect)
        noted = DiscoveryFailure{DiscoveryFailureReason::bitlyBlocked, shortener + QStringLiteral(" unreachable")};
    else if (!source)
        noted = DiscoveryFailure{DiscoveryFailureReason::githubBlocked, QStringLiteral("GitHub/CDN unreachable")};
    if (noted) {
        m_lastFailure = noted;
        Q_EMIT failureChanged();
    }

    // The endpoint may already have failed the cached-first probe, but that one can be the
    // caller's own request; here the identity probe decides. A failure clears both the member and
    // the stored seed, so the next start does not load it again.
    if (m_baseUrl) {
        log(QStringLiteral("[Step 6/7] Verifying cached endpoint: ") + *m_baseUrl);
        if (!co_await probeEndpoint(*m_baseUrl)) {
            log(QStringLiteral("[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering"));
            setBaseUrl(std::nullopt);
            co_await removePreference("api_endpoint_encoded");
        }
    }
    // Tested anew because the block above may just have cleared the endpoint; without one, the
    // search goes on from the fetched content.
    if (m_baseUrl) {
        log(QStringLiteral("[Step 6/7] Using cached endpoint: ") + *m_baseUrl);
        log(QStringLiteral("[Step 7/7] SUCCESS - Cached endpoint verified"));
        setOffline(false);
        clearFailure();
        publish(NetworkStatus::connected);
        log(banner(QStringLiteral("Discovery Complete (Cached)")));
        co_return;
    }
    log(QStringLiteral("[Step 6/7] Discovering API endpoint..."));
    co_await discoverFromContent();
}
