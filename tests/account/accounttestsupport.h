#pragma once
// The account stack as the app builds it (network manager, client, service, provider
// and a store with a fixed device descriptor), against the local service on virtual
// time; the surroundings of a screen controller under test; a tunnel stand-in; a
// navigator that records; and a collector of every log line.

#include "apistack.h"
#include "localizationscope.h"
#include "navigator.h"
#include "screenroot.h"
#include "zelmessenger.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

inline const QVariantMap kTestDevice{{QStringLiteral("name"), QStringLiteral("PC")},
                                     {QStringLiteral("serial"), QStringLiteral("S1")},
                                     {QStringLiteral("system"), QStringLiteral("windows 11")}};

// The tunnel of the VPN module: "STARTED" until downAfterMs of virtual time have passed
// since the stop was asked for (never when negative).
class FakeTunnel final : public TunnelControl
{
public:
    explicit FakeTunnel(QString status, qint64 downAfterMs = 0) : m_status(std::move(status)), m_downAfterMs(downAfterMs) {}
    QString tunnelStatus() const override
    {
        if (m_stoppedAtMs >= 0 && m_downAfterMs >= 0 && appClock().monotonicMillis() - m_stoppedAtMs >= m_downAfterMs)
            return QStringLiteral("STOPPED");
        return m_status;
    }
    QCoro::Task<void> stopTunnel() override
    {
        ++stops;
        m_stoppedAtMs = appClock().monotonicMillis();
        co_return;
    }
    int stops = 0;

private:
    QString m_status;
    qint64 m_downAfterMs;
    qint64 m_stoppedAtMs = -1;
};

// One fresh stack per test function. The objects are left alive at the end: detached
// continuations of the call runner may still hold them.
struct AccountStack : ApiStack
{
    AccountStack() : ApiStack(End::leftAlive) {}

    InMemoryPreferencesStore *storePrefs = nullptr; // what the store keeps its keys in

    // A clock, the local service and empty stores; then build().
    bool start()
    {
        ApiStack::start();
        return listen();
    }

    // The app's objects on the local service, initialised on the given stores.
    void build(InMemoryPreferencesStore &onPrefs, InMemoryTokenStore *onTokens)
    {
        connect(Endpoint::configured);
        makeService().setDeviceInfo(kTestDevice);
        makeProvider();
        AppDataStore::Platform platform;
        platform.deviceDescriptor = [] { return kTestDevice; };
        storePrefs = own<InMemoryPreferencesStore>();
        provider->attachStore(&makeStore(*storePrefs, platform));
        initialize(onPrefs, onTokens, true);
        // The deployment's access token, whatever this build was configured with.
        client->setRoomId(QStringLiteral("room-under-test"));
    }
    void build() { build(*prefs, tokens); }

    // Ready for a test: endpoint known, fresh connections, empty request log.
    bool ready()
    {
        if (!client->hasEndpoint())
            return false;
        resetSharedHttpClient();
        api->clearLog();
        return true;
    }
    // start(), build() and ready() at once.
    bool open()
    {
        if (!start())
            return false;
        build();
        return ready();
    }

    // The tap throttle keeps its taps for the process while each test has a clock of its
    // own: every test starts an hour past the earlier ones' taps.
    void passEarlierTaps()
    {
        static int round = 0;
        clock->advance(std::chrono::hours(++round));
    }

    QList<LoggedRequest> requestsTo(const QByteArray &route) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest &r : api->requests())
            if (r.route == route)
                out.append(r);
        return out;
    }

    void finish()
    {
        LogCapture::stop();
        end();
    }
};

// The base of a screen controller's test: a fresh account stack per test function, and
// a root holding the English catalogue and a banner host whose banners leave at once,
// for the screen under test to be made a child of.
class AccountScreenTest : public QObject
{
protected:
    // In init(): false when the local service or its endpoint is not there.
    bool openScreenWorld()
    {
        if (!m_stack.open())
            return false;
        m_root = makeScreenRoot(m_host);
        return true;
    }
    // In cleanup(): the screens go with the root.
    void closeScreenWorld()
    {
        delete m_root;
        m_root = nullptr;
        m_stack.finish();
    }

    // Runs whatever is due at once (the banner's exit) and gives the banner on show.
    QString banner()
    {
        m_stack.clock->runDue();
        return m_host->active() && !m_host->leaving() ? m_host->message() : QString();
    }
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_stack.clock, true));
    }
    void run(QCoro::Task<void> task) { valueOf(runToEnd(completion(std::move(task)), *m_stack.clock, true)); }
    // Runs a flow in the background, as a tap does.
    std::shared_ptr<Outcome<bool>> start(QCoro::Task<void> flow)
    {
        auto out = std::make_shared<Outcome<bool>>();
        collect(completion(std::move(flow)), out);
        return out;
    }
    // Advances the virtual clock whenever a started flow waits on it, until it ends.
    void finish(const std::shared_ptr<Outcome<bool>> &flow)
    {
        QVERIFY(advanceUntil(*m_stack.clock, [&flow] { return flow->done; }, 100));
        valueOf(*flow);
    }

    AccountStack m_stack;
    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
};

// A provider whose endpoint discovery is still running: the configured endpoint's
// identity probe never answers. The discovery runs on these objects, so it is ended
// before they go; else its probe, failing once the service closes, would resume into
// a dead manager.
class HangingDiscovery
{
public:
    HangingDiscovery() : m_silent(std::make_unique<LocalService>())
    {
        m_silent->listen();
        m_silent->script("GET", "/ed25519.pub", ScriptedReply::hang(), -1);
        DiscoverySettings s;
        s.configuredEndpoint = m_silent->baseUrl();
        s.allowLoopbackHttp = true;
        network = std::make_unique<NetworkManager>(s);
        client = std::make_unique<ApiClient>(*network);
        service = std::make_unique<ApiService>(*client);
        provider = std::make_unique<ApiProvider>(*service);
        collect(completion(network->discover()), m_discovery);
    }
    ~HangingDiscovery()
    {
        m_silent.reset();
        (void)QTest::qWaitFor([this] { return m_discovery->done; }, 10000);
    }
    HangingDiscovery(const HangingDiscovery &) = delete;
    HangingDiscovery &operator=(const HangingDiscovery &) = delete;

    int loginRequests() const { return m_silent->count("POST", "/auth/login"); }

    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<ApiProvider> provider;

private:
    std::unique_ptr<LocalService> m_silent;
    std::shared_ptr<Outcome<bool>> m_discovery = std::make_shared<Outcome<bool>>();
};

// Records where a screen sends the user.
class FakeNavigator final : public Navigator
{
public:
    void go(const QString &location) override { calls << QStringLiteral("go ") + location; }
    DialogResult *push(const QString &location) override
    {
        calls << QStringLiteral("push ") + location;
        if (onPush)
            onPush(location);
        auto *result = new DialogResult(this);
        result->complete();
        return result;
    }
    void pop(const QVariant & = QVariant()) override { calls << QStringLiteral("pop"); }
    bool canPop() const override { return true; }
    QStringList calls;
    // Runs at each push, to look at the screen as it navigates.
    std::function<void(const QString &)> onPush;
};

// A provider whose fields a test sets directly: the states a screen shows, without a
// service behind them.
class StateProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    void signIn(const QVariantMap &user, const QString &token = QStringLiteral("tok-state"))
    {
        m_apiService.setCurrentUser(user);
        m_apiService.setAuthToken(token);
        m_user = user;
        notify();
    }
    void signOutHere()
    {
        m_apiService.setCurrentUser(std::nullopt);
        m_apiService.setAuthToken(std::nullopt);
        m_user.reset();
        notify();
    }
    // As the service answered: a record, or none.
    void setMembership(const std::optional<QVariantMap> &membership)
    {
        m_membership = membership;
        m_membershipLoad.learn();
        notify();
    }
    void setMembershipLoadingFlag(bool on)
    {
        m_isMembershipLoading = on;
        notify();
    }
    void setLoadingFlag(bool on)
    {
        m_isLoading = on;
        notify();
    }
    void setError(const std::optional<QString> &text)
    {
        m_errorMessage = text;
        notify();
    }
    // A list read from the service: known from then on.
    void setDeviceList(const QVariantList &devices, std::optional<int> limit = std::nullopt)
    {
        m_devices = devices;
        m_deviceLimit = limit;
        m_devicesLoad.learn();
        notify();
    }
    // How far the loads have come, as the provider's own loads would leave them.
    void setDevicesLoad(const LoadMark &mark)
    {
        m_devicesLoad = mark;
        notify();
    }
    void setMembershipLoad(const LoadMark &mark)
    {
        m_membershipLoad = mark;
        notify();
    }
};
