// The dashboard over the app's own objects: ApiProvider against the local service,
// ZelProvider on the runner's CoreChannelPlugin with the core stand-in and the fake
// platform, the configuration pipeline, on the virtual clock. The fake-backend tests
// show the rules one by one; these show that the pieces fit.

#include "appdashboardbackend.h"
#include "connectflow.h"
#include "dashboardcontroller.h"

#include "tst_membership_support.h"

#include "applifecycle.h"
#include "nodesources.h"
#include "confighelper.h"
#include "corechannelclient.h"
#include "corechannelplugin.h"
#include "fakeplatform.h"
#include "latencyprobe.h"
#include "localizationscope.h"
#include "processreset.h"
#include "valuescope.h"
#include "zelmessenger.h"
#include "zelprovider.h"

#include <embedding/inprocessmessenger.h>
#include <embedding/qt/qttaskrunner.h>
#include <embedding/standardcodec.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>
#include <stdexcept>

Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

namespace {

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The pipeline sets the Proxy selector's default to "auto": what the service sent and
// what the core gets differ, so a test sees which one was stored.
QString serviceConfig(const char *tag, bool failStart = false)
{
    QByteArray json = "{\"log\":{\"level\":\"info\"},\"outbounds\":[{\"type\":\"selector\",\"tag\":\"Proxy\","
                      "\"outbounds\":[\"auto\",\"JP\"],\"default\":\"JP\"}],\"route\":{\"final\":\"";
    json += tag;
    json += "\"}";
    if (failStart)
        json += ",\"__cairnet_standin\":{\"failStart\":\"no inbound\"}";
    json += "}";
    return base64(json);
}

class FixedConnectivity final : public ConnectivitySource
{
public:
    QStringList types{QStringLiteral("ethernet")};
    QCoro::Task<QStringList> currentTypes() override
    {
        QStringList copy = types;
        co_return copy;
    }
    Subscription observe(std::function<void(const QStringList &)>) override { return {}; }
};

// No ping may leave the machine: every server's name fails to resolve.
class NoNames final : public Connector
{
public:
    QCoro::Task<std::shared_ptr<ConnectAttempt>> startConnect(QString, quint16, std::shared_ptr<AbortSignal>) override
    {
        throw std::runtime_error("no such host");
        co_return std::shared_ptr<ConnectAttempt>();
    }
};

class NoLifecycle final : public AppLifecycleSource
{
public:
    Subscription observe(std::function<void(AppLifecycleState)>) override { return {}; }
};

// Counts the core calls the app sends; with holdStops, a stop reaches the runner only
// when the case releases it.
class CountingMessenger final : public emb::BinaryMessenger
{
public:
    explicit CountingMessenger(emb::BinaryMessenger &inner) : m_inner(inner) {}
    void send(const std::string &channel, emb::Bytes message, emb::BinaryReply reply) override
    {
        if (channel == runner::kCoreChannelName) {
            auto call = emb::StandardCodec::decodeMethodCall(message);
            if (call.ok()) {
                methods << QString::fromStdString(call.value->method);
                if (call.value->method == "startZel")
                    starts << startedWith(call.value->arguments);
                if (call.value->method == "stopZel" && holdStops) {
                    heldStop = [this, channel, message = std::move(message), reply = std::move(reply)]() mutable {
                        m_inner.send(channel, std::move(message), std::move(reply));
                    };
                    return;
                }
            }
        }
        m_inner.send(channel, std::move(message), std::move(reply));
    }
    void releaseStop()
    {
        holdStops = false;
        if (auto send = std::exchange(heldStop, nullptr))
            send();
    }
    emb::HandlerId setMessageHandler(const std::string &channel, emb::BinaryMessageHandler handler) override
    {
        return m_inner.setMessageHandler(channel, std::move(handler));
    }
    void clearMessageHandler(const std::string &channel, emb::HandlerId id) override
    {
        m_inner.clearMessageHandler(channel, id);
    }
    int count(const char *method) const { return int(methods.count(QString::fromLatin1(method))); }

    QStringList methods;
    // Per start, the configuration's Proxy default and final route: "default/final".
    QStringList starts;
    bool holdStops = false;
    std::function<void()> heldStop;

private:
    static QString startedWith(const emb::Value &arguments)
    {
        const auto *args = arguments.get<emb::ValueMap>();
        const auto at = args ? args->find(emb::Value("config")) : emb::ValueMap::const_iterator();
        const auto *text = args && at != args->end() ? at->second.get<std::string>() : nullptr;
        if (!text)
            return QStringLiteral("?");
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object();
        return config.value("outbounds").toArray().at(0).toObject().value("default").toString() + '/'
               + config.value("route").toObject().value("final").toString();
    }

    emb::BinaryMessenger &m_inner;
};

} // namespace

class TestDashboardStack : public QObject
{
    Q_OBJECT

    // The API side is left alive at the end of a case (see MemberWorld); the runner side
    // and the dashboard are torn down in order.
    MemberWorld *world = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<runner::FakePlatform> os;
    std::unique_ptr<embqt::QtTaskRunner> engineRunner, hostRunner;
    std::unique_ptr<emb::InProcessMessenger> messenger;
    std::unique_ptr<CountingMessenger> core;
    std::unique_ptr<runner::CoreChannelPlugin> plugin;
    std::unique_ptr<CoreChannelClient> client;
    NoLifecycle zelLifecycle;
    std::unique_ptr<ZelProvider> zel;
    std::unique_ptr<ValueScope> scope;
    std::unique_ptr<BannerHostModel> banners;
    QObject *view = nullptr;
    FixedConnectivity network;
    NoNames noNames;
    // The app's connect flow over a backend of its own, as the root view keeps it; the
    // dashboard and its backend are the screen's, and a case may let them go.
    std::unique_ptr<AppDashboardBackend> appBackend;
    std::unique_ptr<ConnectFlow> flow;
    std::unique_ptr<AppDashboardBackend> backend;
    std::unique_ptr<DashboardController> dash;
    QStringList routes;
    QStringList shown;

    VirtualClock &clock() { return *world->clock; }

    // Real time for the loopback and channel traffic; the virtual clock only moves when
    // a case says so.
    bool waitFor(const std::function<bool()> &done, int limitMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QTest::qWait(5);
        return done();
    }
    // Moves virtual time in small steps, letting real traffic through between them.
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = 100ms)
    {
        for (auto gone = 0ms; gone < total; gone += step) {
            clock().advance(step);
            QTest::qWait(2);
        }
    }
    QString status() const { return zel->status(); }
    QString stored() const { return world->store->encodedConfig().value_or(QString()); }

    void build(bool signedIn = true)
    {
        world = new MemberWorld;
        if (signedIn)
            world->signIn();
        world->makeProvider();

        dir = std::make_unique<QTemporaryDir>();
        os = std::make_unique<runner::FakePlatform>();
        os->setRoamingAppDataDir(dir->filePath(QStringLiteral("roaming")).toStdString());
        os->setAdministrator(true);
        runner::setPlatform(os.get());
        runnertest::resetProcessState();
        engineRunner = std::make_unique<embqt::QtTaskRunner>();
        hostRunner = std::make_unique<embqt::QtTaskRunner>();
        messenger = std::make_unique<emb::InProcessMessenger>(*engineRunner, *hostRunner);
        core = std::make_unique<CountingMessenger>(messenger->engine());
        plugin = std::make_unique<runner::CoreChannelPlugin>(*hostRunner);
        plugin->Register(messenger->host());
        client = std::make_unique<CoreChannelClient>(core.get());
        zel = std::make_unique<ZelProvider>(client.get(), ZelProvider::Sources{&zelLifecycle, [] {}});
        world->provider->setZelProvider(zel.get());
        QVERIFY(waitFor([&] { return core->count("getZelStatus") >= 1; }));

        scope = std::make_unique<ValueScope>();
        scope->values = {world->provider, zel.get(), world->store};
        (new LocalizationScope(scope.get()))->setLocale(QStringLiteral("en"));
        banners = std::make_unique<BannerHostModel>();
        banners->setScope(scope.get());
        connect(banners.get(), &BannerHostModel::bannerChanged, this, [this] {
            if (banners->active() && (shown.isEmpty() || shown.last() != banners->message()))
                shown << banners->message();
        });

        LatencyProbe::setConnector(&noNames);
        appBackend = std::make_unique<AppDashboardBackend>();
        appBackend->setContext(scope.get());
        appBackend->setConnectivitySource(&network);
        flow = std::make_unique<ConnectFlow>(appBackend.get(), scope.get());
        scope->values << flow.get();
        showDashboard();
    }

    // The dashboard tab is shown: a new screen backend and controller.
    void showDashboard()
    {
        view = new QObject(scope.get());
        backend = std::make_unique<AppDashboardBackend>();
        backend->setContext(view);
        backend->setConnectivitySource(&network);
        connect(backend.get(), &AppDashboardBackend::goRequested, this, [this](const QString &l) { routes << l; });
        connect(backend.get(), &AppDashboardBackend::pushRequested, this,
                [this](const QString &l) { routes << "push:" + l; });
        dash = std::make_unique<DashboardController>();
        dash->setBackend(backend.get());
        dash->start();
        QTest::qWait(20);
    }
    // Another tab is chosen: the screen, its backend and its controller go.
    void leaveDashboard()
    {
        dash.reset();
        backend.reset();
        delete view;
        view = nullptr;
    }

    void memberUntil(qint64 secondsFromNow, const char *status = "active", int times = 1)
    {
        world->scriptMember(MemberWorld::memberJson(QString::fromLatin1(status), world->isoIn(secondsFromNow)), times);
        world->run(world->provider->refreshMembership());
    }

    void connectAndWaitUntilStarted()
    {
        dash->connectPressed();
        QVERIFY(waitFor([&] { return !dash->connectBusy(); }));
        const bool started = waitFor([&] { return status() == QLatin1String("STARTED"); });
        if (!started) {
            QFile f(dir->filePath(QStringLiteral("roaming/com.ombrask.vantorel/debug.log")));
            f.open(QIODevice::ReadOnly);
            qWarning().noquote() << f.readAll();
        }
        QVERIFY(started);
    }

    // Signed in, a member until secondsFromNow, connected, and the check after the start
    // has stored what came up.
    void connectedAndSettled(qint64 secondsFromNow)
    {
        build();
        memberUntil(secondsFromNow);
        world->scriptConfig(serviceConfig("first"));
        connectAndWaitUntilStarted();
        advance(5100ms);
        QVERIFY(waitFor([&] { return !dash->awaitingStart(); }));
    }

private Q_SLOTS:
    void init()
    {
        routes.clear();
        shown.clear();
    }

    void cleanup()
    {
        leaveDashboard();
        flow.reset();
        appBackend.reset();
        LatencyProbe::setConnector(nullptr);
        banners.reset();
        scope.reset();
        if (zel && zel->status() != QLatin1String("STOPPED")) {
            auto stop = zel->stopTunnel();
            QCoro::waitFor(std::move(stop));
            waitFor([&] { return zel->status() == QLatin1String("STOPPED"); });
        }
        world->provider->setZelProvider(nullptr);
        zel.reset();
        client.reset();
        plugin.reset();
        core.reset();
        messenger.reset();
        engineRunner.reset();
        hostRunner.reset();
        runner::setPlatform(nullptr);
        os.reset();
        dir.reset();
        network.types = {QStringLiteral("ethernet")};
    }

    void connectStartsAndStoresTheRawConfiguration()
    {
        build();
        memberUntil(30 * 24 * 3600);
        const QString raw = serviceConfig("first");
        world->scriptConfig(raw);
        QStringList seen;
        QObject watching;
        connect(zel.get(), &ZelProvider::changed, &watching, [&] {
            if (seen.isEmpty() || seen.last() != zel->status())
                seen << zel->status();
        });

        connectAndWaitUntilStarted();
        QCOMPARE(seen, (QStringList{"STOPPED", "STARTING", "STARTED"}));
        QCOMPARE(core->count("startZel"), 1);
        QCOMPARE(dash->statusText(), QStringLiteral("Connected"));
        // Kept by the fetch, not yet as the configuration that came up.
        QVERIFY(dash->awaitingStart());

        advance(5100ms);
        QVERIFY(waitFor([&] { return !dash->awaitingStart(); }));
        QCOMPARE(stored(), raw);
        QVERIFY(ConfigHelper::setProxySelectorDefault(raw, std::nullopt) != raw);
        QCOMPARE(core->count("startZel"), 1);
        QCOMPARE(shown, QStringList());
    }

    // The service holds the configuration; the user takes another tab meanwhile. Once the
    // service lets go the start is sent without any dashboard, and the dashboard shown
    // again (before or after that) follows the same connect: one request, one start.
    void connectOutlivesItsDashboard_data()
    {
        QTest::addColumn<bool>("backWhileHeld");
        QTest::newRow("back after the start") << false;
        QTest::newRow("back while the configuration is held") << true;
    }
    void connectOutlivesItsDashboard()
    {
        QFETCH(bool, backWhileHeld);
        build();
        memberUntil(30 * 24 * 3600);
        const QString raw = serviceConfig("held");
        ScriptedReply held =
            ScriptedReply::envelope(0, QStringLiteral("ok"), "{\"config\":\"" + raw.toUtf8() + "\"}");
        held.held = true;
        world->api->script("POST", "/member", held);

        dash->connectPressed();
        QVERIFY(waitFor([&] { return world->api->heldCount() == 1; }));
        QCOMPARE(dash->statusText(), QStringLiteral("Connecting..."));
        leaveDashboard();
        QTest::qWait(50);
        QCOMPARE(core->count("startZel"), 0);

        if (backWhileHeld) {
            showDashboard();
            QVERIFY(dash->connectBusy());
            QCOMPARE(dash->statusText(), QStringLiteral("Connecting..."));
            QVERIFY(!dash->cardEnabled());
            dash->connectPressed(); // the control is disabled; a tap that gets through anyway
            QTest::qWait(50);
        }
        QCOMPARE(world->api->releaseHeld(), 1);
        QVERIFY(waitFor([&] { return core->count("startZel") == 1; }));
        QVERIFY(waitFor([&] { return status() == QLatin1String("STARTED"); }));
        if (!backWhileHeld)
            showDashboard();
        QVERIFY(waitFor([&] { return dash->statusText() == QLatin1String("Connected"); }));
        QVERIFY(!dash->connectBusy());

        // The check after the start still stores what came up.
        advance(5100ms);
        QVERIFY(waitFor([&] { return !flow->awaitingStart(); }));
        QCOMPARE(stored(), raw);
        QCOMPARE(world->api->count("POST", "/member"), 1);
        QCOMPARE(core->count("startZel"), 1);
        QCOMPARE(shown, QStringList());
    }

    void startThatComesUpStoppedIsRetriedOnceWithAFreshConfiguration()
    {
        build();
        memberUntil(30 * 24 * 3600, "active", 2);
        world->scriptConfig(serviceConfig("failing", true));
        const QString fresh = serviceConfig("fresh");
        world->scriptConfig(fresh);

        dash->connectPressed();
        QVERIFY(waitFor([&] { return core->count("startZel") == 1 && !dash->connectBusy(); }));
        QVERIFY(waitFor([&] { return status() == QLatin1String("STOPPED") && !zel->isBusy(); }));

        advance(5100ms);
        QVERIFY(waitFor([&] { return status() == QLatin1String("STARTED"); }));
        QCOMPARE(core->count("startZel"), 2);
        // The fresh one was fetched without being stored.
        QCOMPARE(world->api->count("POST", "/member"), 2);
        QVERIFY(stored() != fresh);

        advance(5100ms);
        QVERIFY(waitFor([&] { return !dash->awaitingStart(); }));
        QCOMPARE(stored(), fresh);
        QCOMPARE(core->count("startZel"), 2);
        // Only the provider's word on the failed first start; the retry needs none.
        QCOMPARE(shown, QStringList{"Failed to start service"});
    }

    void disconnectWithinFiveSecondsStaysDisconnected()
    {
        build();
        memberUntil(30 * 24 * 3600, "active", 3);
        world->scriptConfig(serviceConfig("first"), 3);
        connectAndWaitUntilStarted();

        dash->connectPressed();
        QVERIFY(waitFor([&] { return status() == QLatin1String("STOPPED") && !zel->isBusy(); }));
        advance(12s);
        QTest::qWait(100);
        QCOMPARE(status(), QStringLiteral("STOPPED"));
        QCOMPARE(core->count("startZel"), 1);
        QCOMPARE(core->count("stopZel"), 1);
        QVERIFY(!dash->awaitingStart());
        QCOMPARE(shown, QStringList());
    }

    // Also with the dashboard left while the stop is under way: the notice comes on the
    // root's banner host all the same, and the membership is refreshed.
    void expiryWhileConnectedStopsTheTunnelWithTheWarning_data()
    {
        QTest::addColumn<bool>("leaveDuringTheStop");
        QTest::newRow("dashboard shown") << false;
        QTest::newRow("dashboard left during the stop") << true;
    }
    void expiryWhileConnectedStopsTheTunnelWithTheWarning()
    {
        QFETCH(bool, leaveDuringTheStop);
        connectedAndSettled(90);
        QCOMPARE(status(), QStringLiteral("STARTED"));

        // The 60 s tick after the expiry stops the tunnel; the refresh after it finds the
        // membership still expired.
        world->scriptMember(MemberWorld::memberJson(QStringLiteral("expired"), world->isoIn(-3600)), 3);
        core->holdStops = leaveDuringTheStop;
        for (int i = 0; i < 240 && core->count("stopZel") == 0; ++i)
            advance(500ms, 500ms);
        QCOMPARE(core->count("stopZel"), 1);
        if (leaveDuringTheStop) {
            QVERIFY(core->heldStop);
            leaveDashboard();
            core->releaseStop();
        }
        advance(3s);
        QVERIFY(waitFor([&] { return status() == QLatin1String("STOPPED"); }));
        QVERIFY(waitFor([&] {
            return shown.contains(
                "Your membership has expired, so the connection was closed. Please renew to reconnect.");
        }));
        QCOMPARE(core->count("stopZel"), 1);
        QVERIFY(waitFor([&] { return world->api->count("GET", "/member") >= 2; }));
        // Once per period of expiry.
        advance(120s, 1s);
        QCOMPARE(shown.count("Your membership has expired, so the connection was closed. Please renew to reconnect."), 1);
        QCOMPARE(core->count("startZel"), 1);
    }

    void regionChangeWhileConnectedRestartsOnce()
    {
        connectedAndSettled(30 * 24 * 3600);

        bool done = false;
        [](DashboardController *d, bool *flag) -> QCoro::Task<void> {
            auto apply = d->applyNodeSelection(QStringLiteral("JP"));
            co_await apply;
            *flag = true;
        }(dash.get(), &done);
        for (int i = 0; i < 200 && !done; ++i)
            advance(200ms, 200ms);
        QVERIFY(done);
        QVERIFY(waitFor([&] { return status() == QLatin1String("STARTED"); }));
        QCOMPARE(core->count("stopZel"), 1);
        QCOMPARE(core->count("startZel"), 2);
        QCOMPARE(world->store->selectedZone(), std::optional<QString>(QStringLiteral("JP")));
        // The cached configuration served; nothing was fetched for the region.
        QCOMPARE(world->api->count("POST", "/member"), 1);
        QCOMPARE(shown, QStringList());
    }

    // A region chosen while connected, then another tab: while a day-old configuration
    // is renewed (the service holds it) or while the tunnel stops for the restart. The
    // restart goes on without the dashboard and starts with the new region; a dashboard
    // shown meanwhile follows it ("Connecting...", never "Disconnected") to "Connected".
    void regionChangeOutlivesItsDashboard_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("backBeforeTheEnd");
        QTest::newRow("configuration held, back after the restart") << true << false;
        QTest::newRow("configuration held, back while held") << true << true;
        QTest::newRow("during the stop, back at once") << false << true;
    }
    void regionChangeOutlivesItsDashboard()
    {
        QFETCH(bool, held);
        QFETCH(bool, backBeforeTheEnd);
        connectedAndSettled(30 * 24 * 3600);
        QCOMPARE(core->starts, QStringList{"auto/first"});
        if (held) {
            clock().setWallMicros(clock().wallMicros() + 25LL * 3600 * 1'000'000); // the saved one is a day old
            ScriptedReply renewed = ScriptedReply::envelope(
                0, QStringLiteral("ok"), "{\"config\":\"" + serviceConfig("renewed").toUtf8() + "\"}");
            renewed.held = true;
            world->api->script("POST", "/member", renewed);
        }

        core->holdStops = !held;
        dash->applyNodeSelection(QStringLiteral("JP"));
        if (held)
            QVERIFY(waitFor([&] { return world->api->heldCount() == 1; }));
        else
            QVERIFY(waitFor([&] { return bool(core->heldStop); }));
        leaveDashboard();
        QStringList seenBack;
        if (backBeforeTheEnd) {
            showDashboard();
            seenBack << dash->statusText();
            connect(dash.get(), &DashboardController::changed, this, [&] {
                if (seenBack.last() != dash->statusText())
                    seenBack << dash->statusText();
            });
        }
        if (held) {
            QCOMPARE(core->count("stopZel"), 0);
            QCOMPARE(world->api->releaseHeld(), 1);
        } else {
            core->releaseStop();
        }
        const auto restarted = [&] { return core->count("startZel") == 2 && status() == QLatin1String("STARTED"); };
        for (int i = 0; i < 100 && !restarted(); ++i)
            advance(200ms, 200ms);
        QVERIFY(restarted());
        QCOMPARE(core->count("stopZel"), 1);
        QCOMPARE(core->starts, (QStringList{"auto/first", held ? "JP/renewed" : "JP/first"}));
        QCOMPARE(world->store->selectedZone(), std::optional<QString>(QStringLiteral("JP")));
        if (!dash)
            showDashboard();
        QVERIFY(waitFor([&] { return dash->statusText() == QLatin1String("Connected"); }));
        QVERIFY(dash->cardEnabled());
        if (backBeforeTheEnd) {
            QVERIFY2(seenBack.contains("Connecting...") && !seenBack.contains("Disconnected"),
                     qPrintable(seenBack.join(", ")));
            QCOMPARE(seenBack.last(), QStringLiteral("Connected"));
        }
        QCOMPARE(world->api->count("POST", "/member"), held ? 2 : 1);
        QCOMPARE(shown, QStringList());
    }

    // Signed out while connected: the tunnel runs on (a sign-out does not stop it), and
    // the dashboard, also one shown anew, keeps naming the server it uses, not the
    // "Smart Selection" the ended account's cleared choice would read as; once the tunnel
    // stops, the choice as it stands shows.
    void signOutWhileConnectedKeepsNamingItsServer_data()
    {
        QTest::addColumn<QString>("zone"); // empty: smart selection
        QTest::newRow("a region chosen") << QStringLiteral("JP");
        QTest::newRow("smart selection") << QString();
    }
    void signOutWhileConnectedKeepsNamingItsServer()
    {
        QFETCH(QString, zone);
        connectedAndSettled(30 * 24 * 3600);
        // As the root does: the flow hears that the account ended.
        connect(world->provider, &ApiProvider::accountEnded, flow.get(), &ConnectFlow::endAccount);
        if (!zone.isEmpty()) {
            bool done = false;
            [](DashboardController *d, QString z, bool *flag) -> QCoro::Task<void> {
                auto apply = d->applyNodeSelection(z);
                co_await apply;
                *flag = true;
            }(dash.get(), zone, &done);
            for (int i = 0; i < 200 && !done; ++i)
                advance(200ms, 200ms);
            QVERIFY(done);
            QVERIFY(waitFor([&] { return status() == QLatin1String("STARTED"); }));
        }
        const auto namesTheTunnelsServer = [&] {
            QCOMPARE(dash->isSmartZone(), zone.isEmpty());
            if (!zone.isEmpty())
                QCOMPARE(dash->selectedZoneName(), zone);
        };
        namesTheTunnelsServer();

        world->run(world->provider->logout(true), true);
        QVERIFY(!world->provider->isLoggedIn());
        QCOMPARE(status(), QStringLiteral("STARTED"));
        namesTheTunnelsServer();
        leaveDashboard();
        showDashboard();
        namesTheTunnelsServer();

        auto stop = zel->stopTunnel();
        QCoro::waitFor(std::move(stop));
        QVERIFY(waitFor([&] { return status() == QLatin1String("STOPPED"); }));
        // Now the choice as it stands: none made, so the automatic one.
        QVERIFY(dash->isSmartZone());
    }

    void routingModeChangeWhileConnectedFetchesWithoutRestart()
    {
        connectedAndSettled(30 * 24 * 3600);
        const QString global = serviceConfig("global");
        world->scriptConfig(global);

        world->run(dash->setRoutingMode(true));
        QVERIFY(world->store->routeModeGlobal());
        QVERIFY(!dash->routingSwitching());
        QCOMPARE(core->count("selectOutbound"), 1);
        QCOMPARE(world->api->count("POST", "/member"), 2);
        QCOMPARE(world->api->requests().last().header("X-Route-Mode"), QByteArray("global"));
        QCOMPARE(stored(), global);
        QCOMPARE(core->count("stopZel"), 0);
        QCOMPARE(core->count("startZel"), 1);
        QCOMPARE(status(), QStringLiteral("STARTED"));
    }

    void gatesShowTheirBanner_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("route");
        QTest::newRow("no network") << "offline" << "No network connection. Please check your Wi-Fi or mobile data."
                                    << "";
        QTest::newRow("signed out") << "signedout" << "Please login to continue" << "/profile?showLoginGuide=true";
        QTest::newRow("not a member") << "nonmember" << "Please activate a membership to continue" << "/shop";
        QTest::newRow("expired after the refresh")
            << "expired" << "Your membership has expired. Please renew to continue." << "/shop";
    }
    void gatesShowTheirBanner()
    {
        QFETCH(QString, setup);
        QFETCH(QString, banner);
        QFETCH(QString, route);
        build(setup != "signedout");
        if (setup == "offline") {
            memberUntil(30 * 24 * 3600);
            network.types = {QStringLiteral("none")};
        } else if (setup == "nonmember") {
            memberUntil(-3600, "expired");
        } else if (setup == "expired") {
            // A member whose expiry has passed gets one refresh, which still says so.
            memberUntil(-3600);
            world->scriptMember(MemberWorld::memberJson(QStringLiteral("active"), world->isoIn(-3600)));
        }
        world->api->clearLog();

        dash->connectPressed();
        QVERIFY(waitFor([&] { return shown.contains(banner); }));
        QTest::qWait(50);
        QCOMPARE(routes, route.isEmpty() ? QStringList() : QStringList{route});
        QCOMPARE(core->count("startZel"), 0);
        QCOMPARE(world->api->count("POST", "/member"), 0);
        QCOMPARE(world->api->count("GET", "/member"), setup == "expired" ? 1 : 0);
    }

    void gatesTellAnOutageFromNoAccount_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<ScriptedReply>("outage");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("memberReads"); // GET "/member" sent by the tap: none, or some
        const QString unreachable = QStringLiteral("Unable to connect to server");
        const QString login = QStringLiteral("Please login to continue");
        const QString activate = QStringLiteral("Please activate a membership to continue");
        const QList<std::pair<const char *, ScriptedReply>> outages{{"gone", ScriptedReply::reset()},
                                                                    {"held", ScriptedReply::hang()}};
        for (const auto &[name, reply] : outages) {
            const QString out = QString::fromLatin1(name);
            QTest::newRow(qPrintable("no session, guest owed, service " + out))
                << "owed" << reply << unreachable << "" << 0;
            QTest::newRow(qPrintable("no session after a sign-out, service " + out))
                << "signedout" << reply << login << "/profile?showLoginGuide=true" << 0;
            QTest::newRow(qPrintable("membership read failed, nothing known, service " + out))
                << "unknown" << reply << unreachable << "" << 1;
            QTest::newRow(qPrintable("not a member, known, service " + out))
                << "nonmember" << reply << activate << "/shop" << 0;
        }
        QTest::newRow("membership read answered 503 Maintenance, nothing known")
            << "unknown" << ScriptedReply::envelope(503, "Maintenance", "null", 503) << unreachable << "" << 1;
    }
    // With no session the tap asks for a sign-in only when one can be made: while the
    // start-up's guest account is owed because the service could not be reached, it says
    // so. A membership that could not be read is not a missing one: the tap says the
    // service cannot be reached and reads it again, where a known one sends to the shop.
    void gatesTellAnOutageFromNoAccount()
    {
        QFETCH(QString, setup);
        QFETCH(ScriptedReply, outage);
        QFETCH(QString, banner);
        QFETCH(QString, route);
        QFETCH(int, memberReads);
        build(setup != "owed");
        ApiProvider &p = *world->provider;
        if (setup == "owed") {
            p.setSessionOwed(true);
        } else if (setup == "signedout") {
            // Owed at start-up, then signed in and out again: a sign-in is what is missing.
            p.setSessionOwed(true);
            memberUntil(30 * 24 * 3600);
            world->run(p.logout(true), true);
            QVERIFY(!p.isLoggedIn());
        } else if (setup == "unknown") {
            world->api->script("GET", "/member", outage, -1);
            world->run(p.refreshMembership(), true);
            QVERIFY(p.isMembershipUnknown());
        } else if (setup == "nonmember") {
            memberUntil(-3600, "expired");
        }
        for (const auto &[method, path] : {std::pair{"GET", "/member"}, {"POST", "/member"}, {"POST", "/auth/register"}})
            world->api->script(method, path, outage, -1);
        world->api->clearLog();
        shown.clear();

        dash->connectPressed();
        QVERIFY2(waitFor([&] { return shown.contains(banner); }), qPrintable(shown.join(", ")));
        QTest::qWait(50);
        QCOMPARE(shown, QStringList{banner});
        QCOMPARE(routes, route.isEmpty() ? QStringList() : QStringList{route});
        QCOMPARE(core->count("startZel"), 0);
        QCOMPARE(world->api->count("POST", "/member"), 0);
        QCOMPARE(world->api->count("POST", "/auth/register"), 0);
        // A read again goes out at once (with the client's retries on a dropped connection).
        if (memberReads)
            QVERIFY(world->api->count("GET", "/member") >= memberReads);
        else
            QCOMPARE(world->api->count("GET", "/member"), 0);
        // The tap's own read of the membership ends within its time-out, still failed.
        advance(31s, 500ms);
        if (setup == "unknown")
            QVERIFY(p.isMembershipUnknown());

        // Once the service answers, the next tap decides on what it says.
        if (setup == "unknown") {
            world->api->clearScripts();
            memberUntil(30 * 24 * 3600);
            world->scriptConfig(serviceConfig("after"));
            shown.clear();
            connectAndWaitUntilStarted();
            QCOMPARE(shown, QStringList());
        }
    }

    void refreshAskedForTellsAnOutage_data()
    {
        QTest::addColumn<ScriptedReply>("outage");
        const QList<std::pair<const char *, ScriptedReply>> outages{
            {"gone", ScriptedReply::reset()},
            {"refusing", ScriptedReply::raw(503, "<html><body>503 Service Unavailable</body></html>", "text/html")},
            {"held", ScriptedReply::hang()}};
        for (const auto &[name, reply] : outages)
            QTest::newRow(name) << reply;
    }

    // The header's refresh or the pull with the service out: it says so once the first
    // call that got nothing has passed a request's time-out (the configuration's own
    // retries go on behind it); the servers and membership known (the dashboard reads
    // the list as it starts) stay. Answered, it says nothing.
    void refreshAskedForTellsAnOutage()
    {
        QFETCH(ScriptedReply, outage);
        build();
        memberUntil(30 * 24 * 3600);
        world->run(world->provider->loadServers());
        const int servers = world->provider->servers().size();
        QVERIFY(servers > 0);
        for (const auto &[method, route] : {std::pair{"GET", "/public/server"}, {"POST", "/member"}, {"GET", "/member"}})
            world->api->script(method, route, outage, -1);
        QList<qint64> toldAt;
        const qint64 askedAt = clock().monotonicMillis();
        const QMetaObject::Connection telling = connect(banners.get(), &BannerHostModel::bannerChanged, this, [&] {
            if (banners->active() && banners->message() == QLatin1String("Unable to connect to server"))
                toldAt << clock().monotonicMillis() - askedAt;
        });
        world->run(dash->refresh(), true);
        disconnect(telling);
        QVERIFY(!toldAt.isEmpty());
        QVERIFY2(toldAt.first() <= 30'000, qPrintable(QString::number(toldAt.first())));
        QCOMPARE(world->provider->servers().size(), servers);
        QVERIFY(world->provider->isMember());

        banners->dismissCurrent();
        clock().runDue();
        world->api->clearScripts();
        shown.clear();
        world->run(dash->refresh(), true);
        QVERIFY2(!shown.contains(QStringLiteral("Unable to connect to server")), qPrintable(shown.join(", ")));
        QVERIFY(!world->provider->servers().isEmpty());
    }
};

QTEST_MAIN(TestDashboardStack)
#include "tst_dashboardstack.moc"
