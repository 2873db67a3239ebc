// One program run, two accounts, on the app's own objects: the root view's state objects
// and connect flow against the local service, the tunnel on the runner's CoreChannelPlugin
// with the core stand-in and the fake platform, the screens' controllers as the views
// make them, on the virtual clock. Account A uses every screen and leaves a start's check
// armed; after its sign-out account B signs in while every other route of the service
// fails, then with the service answering. Nothing of A is shown, used or sent for B.
// A first start with the service held owes the guest account until it answers.

#include "appdashboardbackend.h"
#include "approot.h"
#include "connectflow.h"
#include "dashboardcontroller.h"
#include "devicesscreencontroller.h"
#include "noticebellcontroller.h"
#include "noticesscreencontroller.h"
#include "ordersscreencontroller.h"
#include "profilescreencontroller.h"
#include "referralscreencontroller.h"
#include "shopscreencontroller.h"
#include "supportscreencontroller.h"
#include "walletscreencontroller.h"

#include "apistack.h"
#include "connectivitysource.h"
#include "corechannelclient.h"
#include "corechannelplugin.h"
#include "fakeplatform.h"
#include "latencyprobe.h"
#include "localizationscope.h"
#include "processreset.h"
#include "zelmessenger.h"
#include "zelprovider.h"

#include <embedding/inprocessmessenger.h>
#include <embedding/qt/qttaskrunner.h>
#include <embedding/standardcodec.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The configuration the service hands an account; its final route names the account, so
// the start the core receives tells whose it was.
QString serviceConfig(const char *tag)
{
    QByteArray json = "{\"log\":{\"level\":\"info\"},\"outbounds\":[{\"type\":\"selector\",\"tag\":\"Proxy\","
                      "\"outbounds\":[\"auto\",\"JP\"],\"default\":\"JP\"}],\"route\":{\"final\":\"";
    json += tag;
    json += "\"}}";
    return QString::fromLatin1(json.toBase64());
}

ScriptedReply configReply(const char *tag)
{
    return ScriptedReply::envelope(0, QStringLiteral("ok"), "{\"config\":\"" + serviceConfig(tag).toUtf8() + "\"}");
}

class FixedConnectivity final : public ConnectivitySource
{
public:
    QCoro::Task<QStringList> currentTypes() override { co_return QStringList{QStringLiteral("ethernet")}; }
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

// The core calls the app sends; per start, the final route of its configuration.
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
                    starts << finalRouteOf(call.value->arguments);
            }
        }
        m_inner.send(channel, std::move(message), std::move(reply));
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
    QStringList starts;

private:
    static QString finalRouteOf(const emb::Value &arguments)
    {
        const auto *args = arguments.get<emb::ValueMap>();
        const auto at = args ? args->find(emb::Value("config")) : emb::ValueMap::const_iterator();
        const auto *text = args && at != args->end() ? at->second.get<std::string>() : nullptr;
        if (!text)
            return QStringLiteral("?");
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object();
        return config.value("route").toObject().value("final").toString();
    }

    emb::BinaryMessenger &m_inner;
};

// Every readable property of a controller, as text: what its view can show.
QString shownBy(const QObject *object)
{
    QJsonObject all;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        if (value.metaType().flags() & QMetaType::PointerToQObject)
            continue;
        all.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(value));
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QString textOf(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantMap{{QStringLiteral("v"), value}}).toJson());
}

} // namespace

class TstAccountChange : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApiStack> stack;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<runner::FakePlatform> os;
    std::unique_ptr<embqt::QtTaskRunner> engineRunner, hostRunner;
    std::unique_ptr<emb::InProcessMessenger> messenger;
    std::unique_ptr<CountingMessenger> core;
    std::unique_ptr<runner::CoreChannelPlugin> plugin;
    std::unique_ptr<CoreChannelClient> client;
    FixedConnectivity network;
    NoNames noNames;
    AppRoot *root = nullptr;
    std::unique_ptr<BannerHostModel> banners;
    QStringList shown;

    // The screens of one account, as their views make them.
    struct Screens
    {
        QObject *view = nullptr;
        AppDashboardBackend *backend = nullptr;
        DashboardController *dashboard = nullptr;
        ShopScreenController *shop = nullptr;
        OrdersScreenController *orders = nullptr;
        DevicesScreenController *devices = nullptr;
        ReferralScreenController *referral = nullptr;
        WalletScreenController *wallet = nullptr;
        NoticesScreenController *notices = nullptr;
        NoticeBellController *bell = nullptr;
        SupportScreenController *support = nullptr;
        ProfileScreenController *profile = nullptr;
        QList<QObject *> all() const
        {
            return {dashboard, shop, orders, devices, referral, wallet, notices, bell, support, profile};
        }
    };

    VirtualClock &clock() { return *stack->clock; }
    ApiProvider *provider() { return root->apiProvider(); }
    QString status() { return root->zelProvider()->status(); }

    // Real time for the loopback and channel traffic, virtual time in small steps.
    bool advanceUntil(const std::function<bool()> &done, int limitMs = 20000, std::chrono::milliseconds step = 20ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs) {
            clock().advance(step);
            QTest::qWait(2);
        }
        return done();
    }
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = 100ms)
    {
        for (auto gone = 0ms; gone < total; gone += step) {
            clock().advance(step);
            QTest::qWait(2);
        }
    }
    template<typename T>
    std::optional<T> settle(QCoro::Task<T> task)
    {
        auto out = std::make_shared<std::optional<T>>();
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> {
            *o = co_await std::move(t);
        }(std::move(task), out);
        advanceUntil([&] { return out->has_value(); }, 20000, 5ms);
        return *out;
    }

    // held: every route of the service, its identity probe included, is held from the
    // start, so no endpoint is found until the case releases it.
    void build(bool held = false)
    {
        stack = std::make_unique<ApiStack>(NetStack::End::leftAlive);
        stack->start();
        QVERIFY(stack->listen());
        if (held)
            holdEverything();
        stack->connect(held ? NetStack::Endpoint::configured : NetStack::Endpoint::base);
        stack->makeService();
        stack->initialize(held);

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
        LatencyProbe::setConnector(&noNames);

        // The root item alone, without its QML: its state objects and connect flow.
        root = new AppRoot;
        root->setApiService(stack->service);
        root->setPreferences(stack->prefs);
        root->setCoreChannelClient(client.get());
        root->setConnectivitySource(&network);
        QVERIFY(root->apiProvider());
        QVERIFY(advanceUntil([&] { return core->count("getZelStatus") >= 1; }));
        (new LocalizationScope(root))->setLocale(QStringLiteral("en"));
        banners = std::make_unique<BannerHostModel>();
        banners->setScope(root);
        connect(banners.get(), &BannerHostModel::bannerChanged, this, [this] {
            if (banners->active() && (shown.isEmpty() || shown.last() != banners->message()))
                shown << banners->message();
        });
    }

    // The root and the runner side in order, once the tunnel is down.
    void tearDown()
    {
        banners.reset();
        delete root;
        root = nullptr;
        LatencyProbe::setConnector(nullptr);
        client.reset();
        plugin.reset();
        core.reset();
        messenger.reset();
        engineRunner.reset();
        hostRunner.reset();
        runner::setPlatform(nullptr);
        os.reset();
        dir.reset();
        stack->end();
    }

    void holdEverything()
    {
        for (const auto &[method, route] :
             {std::pair{"GET", "/ed25519.pub"}, {"POST", "/bootstrap"}, {"POST", "/auth/register"}, {"POST", "/user"},
              {"GET", "/member"}, {"POST", "/member"}, {"GET", "/bonus"}, {"POST", "/public/product"},
              {"POST", "/public/bonus"}, {"GET", "/public/server"}})
            stack->api->script(method, route, ScriptedReply::hang(), -1);
    }

    Screens openScreens()
    {
        Screens s;
        s.view = new QObject(root);
        s.backend = new AppDashboardBackend(s.view);
        s.backend->setContext(s.view);
        s.backend->setConnectivitySource(&network);
        s.dashboard = new DashboardController(s.view);
        s.dashboard->setBackend(s.backend);
        s.dashboard->start();
        s.shop = new ShopScreenController(s.view);
        s.shop->setApiProvider(provider());
        s.shop->firstFrame();
        s.orders = new OrdersScreenController(s.view);
        s.orders->setApiProvider(provider());
        s.orders->firstFrame();
        s.devices = new DevicesScreenController(s.view);
        s.devices->setApiProvider(provider());
        s.devices->start();
        s.referral = new ReferralScreenController(s.view);
        s.referral->setApiProvider(provider());
        s.referral->start();
        s.wallet = new WalletScreenController(s.view);
        s.wallet->setApiProvider(provider());
        s.wallet->start();
        s.notices = new NoticesScreenController(s.view);
        s.notices->setApiProvider(provider());
        s.notices->viewShown();
        s.bell = new NoticeBellController(s.view);
        s.bell->setApiProvider(provider());
        s.bell->viewShown();
        s.support = new SupportScreenController(s.view);
        s.support->setApiProvider(provider());
        s.support->setAppDataStore(root->appDataStore());
        s.support->viewShown();
        s.profile = new ProfileScreenController(s.view);
        s.profile->setApiProvider(provider());
        s.profile->setAppDataStore(root->appDataStore());
        s.profile->start();
        return s;
    }
    void closeScreens(Screens &s)
    {
        for (QObject *screen : s.all()) {
            if (screen->metaObject()->indexOfMethod("dispose()") >= 0)
                QMetaObject::invokeMethod(screen, "dispose");
        }
        delete s.view;
        s = Screens();
    }

    // What the screens, the provider and the store show or keep.
    QString everythingShown(const Screens &s)
    {
        QString text;
        for (QObject *screen : s.all())
            text += shownBy(screen);
        ApiProvider *p = provider();
        text += shownBy(p);
        text += textOf(QVariantList{p->devices(), p->orders(), p->walletTransactions(), p->bonuses(), p->servers(),
                                    p->walletId(), p->affiliateCode(), p->walletBalance(), p->availableBalance(),
                                    p->heldBalance(), stack->service->devices(), stack->service->orders()});
        AppDataStore *store = root->appDataStore();
        text += textOf(QVariantList{store->encodedConfig().value_or(QString()),
                                    store->supportTickets().value_or(QVariantList()),
                                    store->bonuses().value_or(QVariantList())});
        for (const QString &key : stack->prefs->keys())
            text += stack->prefs->getString(key).value_or(QString());
        return text;
    }

    QCoro::Task<bool> signIn(QString identifier)
    {
        co_return co_await provider()->login(identifier, QStringLiteral("secret123"), std::nullopt, std::nullopt, {});
    }

private Q_SLOTS:
    void nothingOfOneAccountReachesTheNext();
    void guestOwedThroughAnOutageArrivesOnceItAnswers();
};

void TstAccountChange::nothingOfOneAccountReachesTheNext()
{
    build();
    stack->api->script("POST", "/member", configReply("alpha"), -1);

    // A signs in and uses the dashboard: a connect, a region change, a disconnect.
    QCOMPARE(settle(signIn(QStringLiteral("demomember"))), std::optional<bool>(true));
    const QString tokenA = stack->service->authToken().value_or(QString());
    QVERIFY(!tokenA.isEmpty());
    Screens a = openScreens();
    QVERIFY(advanceUntil([&] { return provider()->membership().has_value(); }));
    a.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STARTED"); }));
    advance(5200ms);
    QVERIFY(advanceUntil([&] { return !root->connectFlow()->awaitingStart(); }));
    QCOMPARE(root->appDataStore()->encodedConfig(), std::optional<QString>(serviceConfig("alpha")));
    auto region = a.dashboard->applyNodeSelection(QStringLiteral("JP"));
    QVERIFY(advanceUntil([&] { return core->count("startZel") == 2 && status() == QLatin1String("STARTED"); }));
    advance(5200ms);
    a.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STOPPED") && !root->zelProvider()->isBusy(); }));

    // The other screens have loaded A's data: what B must never see.
    QVERIFY(advanceUntil([&] {
        return !a.wallet->walletId().isEmpty() && a.referral->referralCode() == QLatin1String("DEMO42")
               && a.devices->deviceCount() == 3 && !a.orders->orders().isEmpty() && !a.support->tickets().isEmpty()
               && !provider()->notices().isEmpty();
    }));
    const QStringList ofA{QStringLiteral("demomember"),
                          QStringLiteral("Demo User"),
                          QStringLiteral("DEMO42"),
                          QStringLiteral("DEMO-PC"),
                          QStringLiteral("Demo MacBook"),
                          QStringLiteral("o-7002"),
                          QStringLiteral("tx-1009"),
                          QStringLiteral("Cannot connect from the office"),
                          a.wallet->walletId(),
                          a.wallet->balanceText(),
                          serviceConfig("alpha")};
    const QString shownToA = everythingShown(a);
    for (const QString &marker : ofA)
        QVERIFY2(shownToA.contains(marker), qPrintable(marker));

    // A connects once more and signs out from the profile while the start's check is armed;
    // the sign-out leaves the tunnel up.
    a.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STARTED") && !a.dashboard->connectBusy(); }));
    QVERIFY(root->connectFlow()->awaitingStart());
    const qint64 upAt = clock().wallMillis();
    const int startsOfA = core->count("startZel");
    QCOMPARE(core->starts.count(QStringLiteral("alpha")), startsOfA);
    a.profile->logoutTapped();
    a.profile->confirmLogout();
    QVERIFY(advanceUntil([&] { return !provider()->isLoggedIn(); }, 20000, 5ms));
    QVERIFY(!root->connectFlow()->awaitingStart());
    QVERIFY(!root->connectFlow()->lastConfig());
    closeScreens(a);
    const int shownBefore = int(shown.size());

    // B signs in with every other route of the service failing.
    stack->api->clearScripts();
    stack->api->clearLog();
    stack->api->setDemoData(false);
    Account *mail = stack->api->book().findDemo("email");
    QVERIFY(mail);
    const QByteArray tokenB = QByteArray::fromStdString(stack->api->book().demoToken(*mail));
    stack->api->script("POST", "/auth/login",
                       *demoAnswer(stack->api->book(), LoggedRequest{"POST", "/v1/auth/login", "/auth/login", {},
                                                                     R"({"email":"mail.demo@example.com","password":"secret123"})", 0}));
    stack->api->script("POST", "/user",
                       *demoAnswer(stack->api->book(), LoggedRequest{"POST", "/v1/user", "/user",
                                                                     {{"Authorization", "Bearer " + tokenB}}, {}, 0}));
    QCOMPARE(settle(signIn(QStringLiteral("mail.demo@example.com"))), std::optional<bool>(true));
    // Within the 5 s of A's last start: its check would find the tunnel B's sign-in stopped.
    QVERIFY(clock().wallMillis() - upAt < 4000);
    QCOMPARE(provider()->email(), std::optional<QString>(QStringLiteral("mail.demo@example.com")));
    QCOMPARE(status(), QStringLiteral("STOPPED"));
    Screens b = openScreens();
    advance(30s);
    b.dashboard->connectPressed();
    advance(30s);

    auto nothingOfA = [&](const char *when) {
        const QString shownToB = everythingShown(b);
        for (const QString &marker : ofA) {
            const qsizetype at = shownToB.indexOf(marker);
            const QString around = shownToB.mid(std::max<qsizetype>(0, at - 300), 600);
            QVERIFY2(at < 0, qPrintable(QStringLiteral("%1: %2 in %3").arg(when, marker, around)));
        }
        // Nothing A armed or left started the tunnel again, with A's configuration or any.
        QCOMPARE(core->starts.count(QStringLiteral("alpha")), startsOfA);
        for (const LoggedRequest &request : stack->api->requests()) {
            const QByteArray sent = request.target + request.body + request.header("Authorization");
            QVERIFY2(!sent.contains(tokenA.toUtf8()), request.target.constData());
            for (const char *id : {"d-2001", "d-2007", "d-2008", "o-7002", "o-7005", "o-7001", "DEMO42"})
                QVERIFY2(!sent.contains(id), qPrintable(QString::fromLatin1(request.target) + ": " + id));
        }
    };
    nothingOfA("service failing");
    QCOMPARE(core->count("startZel"), startsOfA);
    QVERIFY(!root->appDataStore()->encodedConfig());
    QVERIFY(!root->connectFlow()->lastConfig());
    // The only word B hears is of its own tap (the service refused its membership read,
    // a 404 of its own: no membership); nothing of what A's start left armed.
    QCOMPARE(shown.mid(shownBefore), QStringList{QStringLiteral("Please activate a membership to continue")});
    QCOMPARE(b.wallet->walletId(), QString());

    // The service answers again; B's first configuration request fails once (busy), and
    // its connect is told so rather than given A's.
    stack->api->setDemoData(true);
    stack->api->script("POST", "/member", ScriptedReply::envelope(503, QStringLiteral("Service busy"), "null", 503));
    stack->api->script("POST", "/member", configReply("bravo"), -1);
    closeScreens(b);
    b = openScreens();
    QVERIFY(advanceUntil([&] {
        return b.referral->referralCode() == QLatin1String("MAIL77") && b.devices->deviceCount() == 2
               && !b.orders->orders().isEmpty() && !b.wallet->walletId().isEmpty() && provider()->membership();
    }));
    shown.clear();
    b.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return !b.dashboard->connectBusy(); }));
    advance(6s);
    QCOMPARE(core->starts.mid(startsOfA).join(u','), QString());
    QCOMPARE(shown.count(QStringLiteral("Service configuration not available. Please try again.")), 1);
    b.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STARTED"); }));
    advance(5200ms);
    QVERIFY(advanceUntil([&] { return !root->connectFlow()->awaitingStart(); }));
    QCOMPARE(core->starts.mid(startsOfA), QStringList{QStringLiteral("bravo")});
    QCOMPARE(root->appDataStore()->encodedConfig(), std::optional<QString>(serviceConfig("bravo")));
    QVERIFY(everythingShown(b).contains(QLatin1String("MAIL-LAPTOP")));
    nothingOfA("service answering");

    // The end: the tunnel down, the root and the runner side in order.
    b.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STOPPED") && !root->zelProvider()->isBusy(); }));
    closeScreens(b);
    tearDown();
}

QTEST_MAIN(TstAccountChange)

// A first start with the service held: no endpoint, so the start-up checks owe the
// guest account. A tap on Connect says the service cannot be reached (nobody to sign in
// yet) and goes nowhere; once the service answers, the next start-up sequence finds it,
// the guest account comes, and a later tap connects.
void TstAccountChange::guestOwedThroughAnOutageArrivesOnceItAnswers()
{
    build(true);
    auto sequence = stack->service->ensureStartupSequence();
    QVERIFY(advanceUntil([&] { return sequence.isDone(); }, 60000, 200ms));
    QVERIFY(provider()->isApiOffline());
    auto checks = root->startupChecks()->run();
    QVERIFY(advanceUntil([&] { return checks.isDone(); }));
    QVERIFY(root->startupChecks()->isOwed());
    QVERIFY(provider()->isSessionOwed());
    QVERIFY(!provider()->isLoggedIn());

    Screens s = openScreens();
    QStringList routes;
    connect(s.backend, &AppDashboardBackend::goRequested, this, [&routes](const QString &l) { routes << l; });
    shown.clear();
    s.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return shown.contains(QStringLiteral("Unable to connect to server")); }));
    advance(500ms);
    QCOMPARE(shown, QStringList{QStringLiteral("Unable to connect to server")});
    QCOMPARE(routes, QStringList());
    QCOMPARE(s.shop->membershipState(), QStringLiteral("failed"));
    QCOMPARE(stack->api->count("POST", "/auth/register"), 0);

    // Released: the sequence tried again on its own finds the service.
    stack->api->clearScripts();
    stack->api->script("POST", "/member", configReply("guest"), -1);
    QVERIFY(advanceUntil([&] { return provider()->isLoggedIn(); }, 60000, 200ms));
    QVERIFY(provider()->isGuest());
    QVERIFY(!provider()->isSessionOwed());
    QCOMPARE(stack->api->count("POST", "/auth/register"), 1);
    QVERIFY(advanceUntil([&] { return provider()->membership().has_value(); }));

    shown.clear();
    s.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STARTED"); }));
    QCOMPARE(core->starts, QStringList{QStringLiteral("guest")});
    QCOMPARE(routes, QStringList());
    QVERIFY2(!shown.contains(QStringLiteral("Unable to connect to server")), qPrintable(shown.join(", ")));
    advance(5200ms);
    s.dashboard->connectPressed();
    QVERIFY(advanceUntil([&] { return status() == QLatin1String("STOPPED") && !root->zelProvider()->isBusy(); }));
    closeScreens(s);
    tearDown();
}

#include "tst_accountchange.moc"
