// The dashboard's connect flow, post-start check, region and routing-mode changes,
// connecting dialog and expiry watch, on virtual time against a scripted backend.

#include "connectflow.h"
#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"
#include "haptics.h"
#include "membershipexpiry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// The fake's banners, routes and tunnel calls written into the haptics' journal, so the
// order of an impulse and what it announces shows.
class JournalBackend final : public FakeDashboardBackend
{
public:
    explicit JournalBackend(QStringList *journal) : m_journal(journal) {}
    QCoro::Task<void> toggle(OptText config) override
    {
        m_journal->append(QStringLiteral("toggle"));
        return FakeDashboardBackend::toggle(config);
    }
    void goTo(const QString &location) override
    {
        m_journal->append(QStringLiteral("go ") + location);
        FakeDashboardBackend::goTo(location);
    }
    void push(const QString &location) override
    {
        m_journal->append(QStringLiteral("push ") + location);
        FakeDashboardBackend::push(location);
    }
    void showError(const QString &m) override
    {
        m_journal->append(QStringLiteral("error"));
        FakeDashboardBackend::showError(m);
    }
    void showWarning(const QString &m, std::chrono::milliseconds d) override
    {
        m_journal->append(QStringLiteral("warning"));
        FakeDashboardBackend::showWarning(m, d);
    }

private:
    QStringList *m_journal;
};

// A controller whose memory is kept and overwritten when it is deleted: a coroutine that
// resumes into a destroyed one meets the pattern and fails at once, where a freed block
// would often still hold its old values. The blocks are never handed back.
class PoisonedController final : public DashboardController
{
public:
    static void *operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void *p, std::size_t size) { std::memset(p, 0xA5, size); }
};

} // namespace

class TestDashboardController : public QObject
{
    Q_OBJECT

private:
    // A fresh clock per case: timers a case leaves behind never fire into the next.
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<FakeDashboardBackend> fake;
    std::unique_ptr<DashboardController> dash;

    void connectAndWait(std::chrono::milliseconds wait)
    {
        dash->onConnectPressed(dash->status() == QLatin1String("STARTED"));
        clock->advance(wait);
    }

    // A dashboard whose memory is poisoned when it goes, on the app's flow given (none:
    // on a flow of its own).
    void showPoisonedDashboard(ConnectFlow *appFlow)
    {
        fake->flow = appFlow;
        dash = std::make_unique<PoisonedController>();
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
    }
    // The dashboard goes goneAtMs from now and, unless backAtMs is -1, a new one is shown
    // at backAtMs: it shows shownBack, and a tap that gets past its disabled control
    // while the tunnel is not up starts nothing more.
    void leaveAndComeBack(int goneAtMs, int backAtMs, const QString &shownBack)
    {
        clock->advance(std::chrono::milliseconds(goneAtMs));
        dash.reset();
        if (backAtMs < 0)
            return;
        clock->advance(std::chrono::milliseconds(backAtMs - goneAtMs));
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        dash->start();
        QCOMPARE(dash->statusText(), shownBack);
        if (dash->connectBusy() || fake->busy) {
            QVERIFY(!dash->cardEnabled());
            if (fake->status != QLatin1String("STARTED"))
                dash->onConnectPressed(false);
        }
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        setAppClock(clock.get());
        fake = std::make_unique<FakeDashboardBackend>();
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
    }
    void cleanup()
    {
        dash.reset();
        fake.reset();
        setAppClock(nullptr);
        clock.reset();
    }

    void gates_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("route");
        QTest::newRow("no network") << "offline" << "error"
                                    << "No network connection. Please check your Wi-Fi or mobile data." << "";
        QTest::newRow("no account") << "noaccount" << "error" << "Service unavailable" << "";
        QTest::newRow("signed out") << "signedout" << "warning" << "Please login to continue"
                                    << "/profile?showLoginGuide=true";
        QTest::newRow("no session, the guest account owed")
            << "owed" << "error" << "Unable to connect to server" << "";
        QTest::newRow("non-member, expired") << "nonmember" << "warning"
                                             << "Please activate a membership to continue" << "/shop";
        QTest::newRow("membership could not be read, nothing known")
            << "unknown" << "error" << "Unable to connect to server" << "";
        QTest::newRow("still expired after one refresh")
            << "expired" << "warning" << "Your membership has expired. Please renew to continue." << "/shop";
    }
    void gates()
    {
        QFETCH(QString, setup);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, route);
        if (setup == "offline")
            fake->network = false;
        if (setup == "noaccount")
            fake->account = false;
        if (setup == "signedout")
            fake->loggedIn = false;
        if (setup == "owed") {
            fake->loggedIn = false;
            fake->owed = true;
        }
        if (setup == "nonmember" || setup == "unknown") {
            fake->member = false;
            fake->membershipExpired = true;
            fake->memberUnknown = setup == "unknown";
        }
        if (setup == "expired")
            fake->expiresAt = QStringLiteral("2025-06-01T00:00:00Z");

        connectAndWait(10s);

        QCOMPARE(fake->banners.size(), 1);
        QCOMPARE(fake->banners[0].kind, kind);
        QCOMPARE(fake->banners[0].text, text);
        QCOMPARE(fake->routes, route.isEmpty() ? QStringList() : QStringList{route});
        QVERIFY(fake->toggles.isEmpty());
        QCOMPARE(fake->getConfigCalls, 0);
        // One that could not be read is read again, for the next tap to decide on.
        QCOMPARE(fake->membershipRefreshes, setup == "expired" || setup == "unknown" ? 1 : 0);
        QCOMPARE(fake->logClears, 1);
        QVERIFY(!dash->connectBusy());
    }

    void expiredMemberRenewedByTheRefreshConnects()
    {
        fake->expiresAt = QStringLiteral("2025-06-01T00:00:00"); // no zone: UTC
        fake->expiresAfterRefresh = QStringLiteral("2026-02-01T00:00:00Z");
        connectAndWait(10s);
        QCOMPARE(fake->membershipRefreshes, 1);
        QCOMPARE(fake->toggles.size(), 1);
        QVERIFY(fake->banners.isEmpty());
    }

    void connectStoresTheRawConfiguration()
    {
        fake->selectedZone = QStringLiteral("JP");
        dash->onConnectPressed(false);
        clock->advance(10ms);
        QVERIFY(dash->connectBusy());
        QVERIFY(!dash->cardEnabled());
        QCOMPARE(dash->cardStatusLabel(), QStringLiteral("Connecting..."));
        clock->advance(290ms);
        QCOMPARE(fake->status, QStringLiteral("STARTING"));
        QVERIFY(!dash->connectBusy());
        QCOMPARE(fake->toggles, (QList<std::optional<QString>>{QStringLiteral("BUILT(RAW1,JP)")}));
        clock->advance(1s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        QVERIFY(fake->storedConfigs.isEmpty());
        clock->advance(4s);
        QCOMPARE(fake->storedConfigs, QStringList{QStringLiteral("RAW1")});
        QVERIFY(!dash->awaitingStart());
        QVERIFY(fake->banners.isEmpty());
    }

    void noConfigurationFallsBackToTheLastOne()
    {
        connectAndWait(10s);
        connectAndWait(2s); // disconnect
        fake->vpnConfig = std::nullopt;
        connectAndWait(10s);
        QCOMPARE(fake->toggles.size(), 3);
        QCOMPARE(fake->toggles.last(), std::optional<QString>(QStringLiteral("BUILT(RAW1,auto)")));

        fake->setStatus(QStringLiteral("STOPPED"));
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        connectAndWait(10s);
        QCOMPARE(fake->banners.last().text,
                 QStringLiteral("Service configuration not available. Please try again."));
        QVERIFY(!dash->connectBusy());
        QVERIFY(!dash->awaitingStart());
    }

    void stoppedStartIsRetriedOnce_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("banner");
        QTest::newRow("retry comes up") << "STARTED" << QStringList{"RAW2"} << "";
        QTest::newRow("retry fails too") << "STOPPED" << QStringList{} << "Failed to start service";
    }
    void stoppedStartIsRetriedOnce()
    {
        QFETCH(QString, second);
        QFETCH(QStringList, stored);
        QFETCH(QString, banner);
        fake->outcomes = {QStringLiteral("STOPPED"), second};
        connectAndWait(6s);
        QCOMPARE(fake->membershipRefreshes, 1);
        QCOMPARE(fake->fetchCalls, QList<bool>{false});
        QCOMPARE(fake->toggles.size(), 2);
        QCOMPARE(fake->toggles[1], std::optional<QString>(QStringLiteral("BUILT(RAW2+nocache,auto)")));
        clock->advance(60s);
        QCOMPARE(fake->toggles.size(), 2); // never a second retry
        QCOMPARE(fake->storedConfigs, stored);
        QCOMPARE(dash->lastConfig(), std::optional<QString>(QStringLiteral("RAW2")));
        QVERIFY(!dash->awaitingStart());
        if (banner.isEmpty())
            QVERIFY(fake->banners.isEmpty());
        else
            QCOMPARE(fake->banners.last().text, banner);
    }

    // A tab change mid-connect: the app's flow takes the connect to its end, and the
    // dashboard shown again follows it (a tap there while it runs starts nothing more).
    // The service takes 2 s for the configuration; the start returns at 2.12 s, the
    // tunnel is up at 3.12 s and the check after the start runs at 7.12 s.
    void connectOutlivesItsDashboard_data()
    {
        QTest::addColumn<int>("goneAtMs");
        QTest::addColumn<int>("backAtMs"); // -1: not before the end
        QTest::addColumn<QString>("shownBack");
        QTest::newRow("configuration fetch, back while it runs") << 500 << 1000 << "Connecting...";
        QTest::newRow("pipeline, back once up") << 2010 << 4000 << "Connected";
        QTest::newRow("start request, back while it runs") << 2050 << 2080 << "Connecting...";
        QTest::newRow("before the check after the start, back after it") << 4000 << 8000 << "Connected";
        QTest::newRow("configuration fetch, never back") << 500 << -1 << "";
    }
    void connectOutlivesItsDashboard()
    {
        QFETCH(int, goneAtMs);
        QFETCH(int, backAtMs);
        QFETCH(QString, shownBack);
        ConnectFlow appFlow(fake.get());
        fake->configDelay = 2s;
        showPoisonedDashboard(&appFlow);

        dash->onConnectPressed(false);
        leaveAndComeBack(goneAtMs, backAtMs, shownBack);
        if (QTest::currentTestFailed())
            return;
        clock->advance(10s);

        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        QCOMPARE(fake->getConfigCalls, 1);
        QCOMPARE(fake->toggles, (QList<std::optional<QString>>{QStringLiteral("BUILT(RAW1,auto)")}));
        QCOMPARE(fake->storedConfigs, QStringList{QStringLiteral("RAW1")});
        QVERIFY(!appFlow.awaitingStart());
        QVERIFY(fake->banners.isEmpty());
        QVERIFY(fake->routes.isEmpty());
        if (dash) {
            QCOMPARE(dash->statusText(), QStringLiteral("Connected"));
            QVERIFY(!dash->connectBusy());
        }
        dash.reset();
    }

    // A connect that ends badly after its dashboard went still says so; it sends the
    // user to the shop only from a dashboard that is shown again.
    void outcomeAfterTheDashboardWent_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QStringList>("routes");
        const QString expired = "Your membership has expired. Please renew to continue.";
        QTest::newRow("no configuration") << "noconfig" << false
                                          << "Service configuration not available. Please try again." << QStringList{};
        QTest::newRow("came up stopped, membership expired") << "expired" << false << expired << QStringList{};
        QTest::newRow("came up stopped, membership expired, dashboard back")
            << "expired" << true << expired << QStringList{"/shop"};
    }
    void outcomeAfterTheDashboardWent()
    {
        QFETCH(QString, setup);
        QFETCH(bool, back);
        QFETCH(QString, banner);
        QFETCH(QStringList, routes);
        ConnectFlow appFlow(fake.get());
        if (setup == "noconfig")
            fake->vpnConfig = std::nullopt;
        if (setup == "expired") {
            fake->outcomes = {QStringLiteral("STOPPED")};
            fake->storedExpired = true;
        }
        showPoisonedDashboard(&appFlow);
        dash->onConnectPressed(false);
        clock->advance(10ms);
        dash.reset();
        if (back) {
            clock->advance(1s);
            dash = std::make_unique<DashboardController>();
            dash->setBackend(fake.get());
            dash->start();
        }
        clock->advance(10s);

        QCOMPARE(fake->banners.size(), 1);
        QCOMPARE(fake->banners[0].text, banner);
        QCOMPARE(fake->routes, routes);
        QVERIFY(!appFlow.connectBusy());
        QVERIFY(!appFlow.awaitingStart());
        dash.reset();
    }

    void stoppedStartWithExpiredMembershipGoesToTheShop()
    {
        fake->outcomes = {QStringLiteral("STOPPED")};
        fake->storedExpired = true;
        connectAndWait(20s);
        QCOMPARE(fake->toggles.size(), 1);
        QVERIFY(fake->fetchCalls.isEmpty());
        QCOMPARE(fake->routes, QStringList{QStringLiteral("/shop")});
    }

    void disconnectWithinFiveSecondsStaysDisconnected()
    {
        fake->upDelay = 500ms;
        connectAndWait(1s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        fake->network = false; // a stop is local and needs no network
        dash->onConnectPressed(true);
        clock->advance(60s);
        QCOMPARE(fake->status, QStringLiteral("STOPPED"));
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->toggles.size(), 2);
        QVERIFY(fake->fetchCalls.isEmpty());
        QVERIFY(fake->storedConfigs.isEmpty());
        QVERIFY(!dash->awaitingStart());
        QVERIFY(fake->banners.isEmpty());
        QCOMPARE(fake->logClears, 2);
    }

    // A second tap at each moment of a connect, as the control lets it through (a tap
    // while the tunnel is up is a disconnect). The first tap's gates refresh the membership
    // until 0.5 s, the service hands the configuration over at 2 s, the start returns at
    // 2.12 s, its outcome comes at 3.12 s and its check runs at 7.12 s; a retry goes out at
    // 7.24 s, its outcome comes at 8.34 s and its check runs at 12.24 s. At most one start
    // is ever in flight, and nothing of the first connect starts or stops the tunnel under
    // the second: what the first left armed ends at the second tap, not at its start.
    void secondTapAtEachMomentOfAConnect_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("restartAtMs"); // a region choice then; -1: none
        QTest::addColumn<int>("secondAtMs");
        QTest::addColumn<QString>("secondConfig"); // what the service has from then on
        QTest::addColumn<int>("secondConfigMs");   // and how long it takes to hand it over
        QTest::addColumn<QStringList>("sent");     // the starts' configurations, "stop" for a stop
        QTest::addColumn<QStringList>("stored");

        const QString first = QStringLiteral("BUILT(RAW1,auto)");
        const QString second = QStringLiteral("BUILT(RAW3,auto)");
        const QString retry = QStringLiteral("BUILT(RAW2+nocache,auto)");
        const QStringList upStopped{"STOPPED", "STARTED", "STARTED"};
        QTest::newRow("during the gates") << QStringList{"STARTED"} << -1 << 300 << "RAW1" << 1500 << QStringList{first}
                                          << QStringList{"RAW1"};
        QTest::newRow("while the configuration is fetched")
            << QStringList{"STARTED"} << -1 << 1000 << "RAW1" << 1500 << QStringList{first} << QStringList{"RAW1"};
        QTest::newRow("check of a start that came up: the tap is a disconnect")
            << QStringList{"STARTED"} << -1 << 5000 << "RAW3" << 50 << QStringList{first, "stop"} << QStringList{};
        QTest::newRow("check of a start that came up stopped, configuration after the check")
            << upStopped << -1 << 5000 << "RAW3" << 4000 << QStringList{first, second} << QStringList{"RAW3"};
        QTest::newRow("check of a start that came up stopped, configuration during the retry")
            << upStopped << -1 << 5000 << "RAW3" << 2300 << QStringList{first, second} << QStringList{"RAW3"};
        QTest::newRow("while the check fetches the retry's configuration")
            << upStopped << -1 << 7150 << "RAW3" << 3000 << QStringList{first, second} << QStringList{"RAW3"};
        QTest::newRow("check of a retry that came up stopped")
            << QStringList{"STOPPED", "STOPPED", "STARTED"} << -1 << 10000 << "RAW3" << 4000
            << QStringList{first, retry, second} << QStringList{"RAW3"};
        QTest::newRow("a restart's stop") << QStringList{"STARTED", "STARTED"} << 8000 << 9000 << "RAW1" << 50
                                          << QStringList{first, "stop", "BUILT(RAW1,JP)"} << QStringList{"RAW1"};
    }
    void secondTapAtEachMomentOfAConnect()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(int, restartAtMs);
        QFETCH(int, secondAtMs);
        QFETCH(QString, secondConfig);
        QFETCH(int, secondConfigMs);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, stored);
        fake->outcomes = {outcomes.begin(), outcomes.end()};
        // An expiry just past gets its refresh before the connect, which finds it renewed.
        fake->expiresAt = QStringLiteral("2020-01-01T00:00:00Z");
        fake->expiresAfterRefresh = QStringLiteral("2027-01-01T00:00:00Z");
        fake->refreshDelay = 500ms;
        fake->configDelay = 1500ms;
        fake->stopDelay = 2s;
        auto tap = [this] { dash->onConnectPressed(dash->status() == QLatin1String("STARTED")); };
        tap();
        fake->refreshDelay = 50ms;
        int now = 0;
        if (restartAtMs >= 0) {
            clock->advance(std::chrono::milliseconds(restartAtMs));
            now = restartAtMs;
            fake->configDelay = 50ms;
            dash->applyNodeSelection(QStringLiteral("JP"));
        }
        clock->advance(std::chrono::milliseconds(secondAtMs - now));
        fake->vpnConfig = secondConfig;
        fake->configDelay = std::chrono::milliseconds(secondConfigMs);
        tap();
        clock->advance(40s);

        QStringList got;
        for (const auto &t : std::as_const(fake->toggles))
            got << t.value_or(QStringLiteral("stop"));
        QCOMPARE(got, sent);
        QCOMPARE(fake->mostStartsInFlight, 1);
        QCOMPARE(fake->storedConfigs, stored);
        QVERIFY(!dash->awaitingStart());
        QVERIFY(!dash->connectBusy());
        QVERIFY2(fake->banners.isEmpty(), qPrintable(fake->banners.value(0).text));
    }

    // The account the flow worked for ends (signed out, deleted, another one signed in) at
    // a moment of what it did: what it kept goes, nothing it armed starts, stores or tells
    // anything afterwards, and the next account, whose configuration cannot be had, is told
    // so rather than given the last one's.
    void accountEndDropsWhatTheFlowKept_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("after a connect and its disconnect") << "disconnected";
        QTest::newRow("check of a start that came up") << "came up";
        QTest::newRow("check of a start that came up stopped") << "came up stopped";
        QTest::newRow("check of the retry") << "retry";
        QTest::newRow("while the configuration is fetched") << "fetching";
        QTest::newRow("a restart waiting for its stop") << "restart";
        QTest::newRow("the stop after an expiry") << "expiry";
    }
    void accountEndDropsWhatTheFlowKept()
    {
        QFETCH(QString, moment);
        ConnectFlow *flow = dash->connectFlow();
        QVERIFY(flow);
        if (moment == "came up stopped")
            fake->outcomes = {QStringLiteral("STOPPED")};
        if (moment == "retry")
            fake->outcomes = {QStringLiteral("STOPPED"), QStringLiteral("STARTED")};
        if (moment == "fetching")
            fake->configDelay = 2s;
        dash->onConnectPressed(false);
        if (moment == "disconnected") {
            clock->advance(6s);
            QCOMPARE(fake->storedConfigs, QStringList{"RAW1"});
            dash->onConnectPressed(true);
            clock->advance(1s);
        } else if (moment == "came up" || moment == "came up stopped") {
            clock->advance(3s);
        } else if (moment == "retry") {
            clock->advance(7s);
            QCOMPARE(fake->toggles.size(), 2);
        } else if (moment == "fetching") {
            clock->advance(1s);
        } else if (moment == "restart") {
            clock->advance(6s);
            fake->stopDelay = 2s;
            dash->applyNodeSelection(QStringLiteral("JP"));
            clock->advance(500ms);
            QCOMPARE(fake->status, QStringLiteral("STOPPING"));
        } else if (moment == "expiry") {
            clock->advance(6s);
            fake->toggleDelay = 500ms;
            flow->stopForExpiry();
            clock->advance(200ms);
        }
        const int starts = int(std::count_if(fake->toggles.cbegin(), fake->toggles.cend(),
                                             [](const auto &t) { return t.has_value(); }));
        const QStringList stored = fake->storedConfigs;
        const int refreshes = fake->membershipRefreshes;
        fake->banners.clear();
        // The next account's service gives no configuration.
        fake->vpnConfig.reset();
        fake->freshConfig.reset();
        flow->endAccount();
        QVERIFY(!flow->lastConfig());
        QVERIFY(!flow->awaitingStart());
        QVERIFY(!flow->connectBusy());
        clock->advance(30s);

        QCOMPARE(std::count_if(fake->toggles.cbegin(), fake->toggles.cend(), [](const auto &t) { return t.has_value(); }),
                 starts);
        QCOMPARE(fake->storedConfigs, stored);
        QCOMPARE(fake->membershipRefreshes, refreshes);
        QVERIFY2(fake->banners.isEmpty(), qPrintable(fake->banners.value(0).text));
        QVERIFY(fake->routes.isEmpty());
        QVERIFY(!flow->lastConfig());

        // The next account taps Connect (its sign-in stopped a running tunnel).
        if (fake->status != QLatin1String("STOPPED"))
            fake->setStatus(QStringLiteral("STOPPED"));
        dash->onConnectPressed(false);
        clock->advance(10s);
        QCOMPARE(std::count_if(fake->toggles.cbegin(), fake->toggles.cend(), [](const auto &t) { return t.has_value(); }),
                 starts);
        QCOMPARE(fake->banners.size(), 1);
        QCOMPARE(fake->banners[0].text, QStringLiteral("Service configuration not available. Please try again."));
    }

    // The sign-in stops a running tunnel before its request; nothing armed for the last
    // start brings it back during the sign-in.
    void stopForASignInEndsWhatTheStartArmed_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("check of a start that came up") << false;
        QTest::newRow("a restart waiting for its stop") << true;
    }
    void stopForASignInEndsWhatTheStartArmed()
    {
        QFETCH(bool, restart);
        ConnectFlow *flow = dash->connectFlow();
        dash->onConnectPressed(false);
        clock->advance(restart ? 6s : 2s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        if (restart) {
            fake->stopDelay = 2s;
            dash->applyNodeSelection(QStringLiteral("JP"));
            clock->advance(500ms);
        } else {
            fake->toggle(std::nullopt);
        }
        flow->tunnelStoppedElsewhere();
        clock->advance(30s);
        QCOMPARE(fake->status, QStringLiteral("STOPPED"));
        QCOMPARE(fake->toggles.size(), 2);
        QCOMPARE(fake->storedConfigs, restart ? QStringList{"RAW1"} : QStringList{});
        QVERIFY(!flow->awaitingStart());
        QVERIFY(fake->banners.isEmpty());
    }

    void expiryWhileConnectedStopsWithOneWarning()
    {
        fake->expiresAt = QStringLiteral("2026-01-01T00:01:30Z");
        connectAndWait(10s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        clock->advance(50s); // the 60 s tick is before the expiry
        QCOMPARE(fake->stops, 0);
        clock->advance(70s); // the 120 s tick finds it past
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->status, QStringLiteral("STOPPED"));
        QCOMPARE(fake->banners.size(), 1);
        QCOMPARE(fake->banners[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->banners[0].text, QStringLiteral("Your membership has expired, so the connection was closed. "
                                                       "Please renew to reconnect."));
        QCOMPARE(fake->banners[0].duration, std::chrono::milliseconds(3s));
        QCOMPARE(fake->membershipRefreshes, 1);
        clock->advance(180s);
        QCOMPARE(fake->banners.size(), 1);
    }

    // A tab change while the stop after an expiry is under way: nothing resumes into the
    // destroyed dashboard, and the stop ends. With the app's flow the notice and the
    // membership refresh still come, once; the dashboard shown again adds no second stop.
    // A dashboard's own flow goes with it, and with it what the stop had still to do.
    void expiryStopOutlastsItsDashboard_data()
    {
        QTest::addColumn<bool>("appFlow");
        QTest::addColumn<bool>("back");
        QTest::newRow("the app's flow, no dashboard after") << true << false;
        QTest::newRow("the app's flow, a dashboard back during the stop") << true << true;
        QTest::newRow("the dashboard's own flow") << false << false;
    }
    void expiryStopOutlastsItsDashboard()
    {
        QFETCH(bool, appFlow);
        QFETCH(bool, back);
        ConnectFlow flow(fake.get());
        showPoisonedDashboard(appFlow ? &flow : nullptr);
        fake->expiresAt = QStringLiteral("2026-01-01T00:00:30Z");
        connectAndWait(10s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        fake->toggleDelay = 1s;
        clock->advance(50s + 10ms); // the 60 s tick finds it past and starts the stop
        QCOMPARE(fake->stops, 0);
        QVERIFY(fake->busy);

        dash.reset();
        if (back) {
            dash = std::make_unique<DashboardController>();
            dash->setBackend(fake.get());
            dash->start(); // its first expiry check, while the stop runs
        }
        clock->advance(5s);
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->status, QStringLiteral("STOPPED"));
        if (appFlow) {
            QCOMPARE(fake->banners.size(), 1);
            QCOMPARE(fake->banners[0].kind, QStringLiteral("warning"));
            QCOMPARE(fake->banners[0].text, QStringLiteral("Your membership has expired, so the connection was "
                                                           "closed. Please renew to reconnect."));
            QCOMPARE(fake->membershipRefreshes, 1);
        } else {
            QVERIFY(fake->banners.isEmpty());
            QCOMPARE(fake->membershipRefreshes, 0);
        }
        clock->advance(120s);
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->banners.size(), appFlow ? 1 : 0);
        QVERIFY(fake->routes.isEmpty());
        dash.reset();
    }

    // Each tap the dashboard answers with an impulse asks for it before what it
    // announces; the sign-in and membership gates ask for none.
    void impulsesComeFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("no network") << "offline" << QStringList{"lightImpact", "error"};
        QTest::newRow("signed out: none") << "signedout" << QStringList{"warning", "go /profile?showLoginGuide=true"};
        QTest::newRow("still expired after the refresh") << "expired" << QStringList{"lightImpact", "warning", "go /shop"};
        QTest::newRow("connect") << "connect" << QStringList{"mediumImpact", "toggle"};
        QTest::newRow("disconnect") << "disconnect" << QStringList{"mediumImpact", "toggle"};
        QTest::newRow("expiry notice after the stop") << "expiry" << QStringList{"toggle", "mediumImpact", "warning"};
        QTest::newRow("guest button") << "guest" << QStringList{"lightImpact", "push /register"};
        QTest::newRow("usage info") << "usage" << QStringList{"selectionClick", "usage dialog"};
        QTest::newRow("logs tile") << "logs" << QStringList{"selectionClick"};
    }
    void impulsesComeFirst()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, journal);
        QStringList lines;
        RecordingHaptics haptics(&lines);
        JournalBackend backend(&lines);
        DashboardController board;
        board.setBackend(&backend);
        board.start();
        clock->runDue();
        connect(&board, &DashboardController::usageLimitDialogRequested, this,
                [&lines] { lines.append(QStringLiteral("usage dialog")); });
        if (action == "offline")
            backend.network = false;
        if (action == "signedout")
            backend.loggedIn = false;
        if (action == "expired")
            backend.expiresAt = QStringLiteral("2025-06-01T00:00:00Z");
        if (action == "disconnect" || action == "expiry") {
            if (action == "expiry")
                backend.expiresAt = QStringLiteral("2026-01-01T00:00:30Z");
            board.onConnectPressed(false);
            clock->advance(10s);
            QCOMPARE(backend.status, QStringLiteral("STARTED"));
            lines.clear();
        }
        setAppHaptics(&haptics);

        if (action == "guest")
            board.openRegistration();
        else if (action == "usage")
            board.openUsageInfo();
        else if (action == "logs")
            board.toggleLogsSection();
        else if (action != "expiry")
            board.onConnectPressed(action == "disconnect");
        clock->advance(action == "expiry" ? 60s : 10s);
        setAppHaptics(nullptr);

        QCOMPARE(lines, journal);
        if (action == "logs")
            QCOMPARE(board.expandedSection(), QStringLiteral("logs"));
    }

    void providerExpiryWinsOverTheStoredOne()
    {
        fake->storedExpiry = QStringLiteral("2025-01-01T00:00:00Z");
        fake->expiresAt = QStringLiteral("2027-01-01T00:00:00Z");
        connectAndWait(10s);
        clock->advance(120s);
        QCOMPARE(fake->stops, 0);
    }

    void regionChangeWhileConnectedRestartsOnce()
    {
        connectAndWait(10s);
        dash->applyNodeSelection(QStringLiteral("DE"));
        clock->advance(10s);
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->toggles.size(), 3);
        QCOMPARE(fake->toggles[2], std::optional<QString>(QStringLiteral("BUILT(RAW1,DE)")));
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        QCOMPARE(fake->zoneWrites, (QList<std::optional<QString>>{QStringLiteral("DE")}));
        QCOMPARE(fake->storedConfigs, QStringList{QStringLiteral("RAW1")}); // only the connect's
    }

    // A region chosen while connected, then a tab change: the app's flow stores the zone,
    // stops the tunnel, waits for the stop and starts it with the new region, and the
    // dashboard shown again follows the restart (a tap there meanwhile starts nothing).
    // The service takes 2 s for the configuration; the stop request returns at 2.12 s,
    // the tunnel is down at 3.17 s and seen so at 3.32 s, the start returns at 3.42 s and
    // the tunnel is up at 4.42 s.
    void regionChangeOutlivesItsDashboard_data()
    {
        QTest::addColumn<int>("goneAtMs");
        QTest::addColumn<int>("backAtMs"); // -1: not before the end
        QTest::addColumn<QString>("shownBack");
        QTest::newRow("configuration fetch, back while it runs") << 500 << 1000 << "Connected";
        QTest::newRow("stop request, back while the tunnel stops") << 2050 << 2500 << "Disconnecting...";
        QTest::newRow("wait for the stop, back once stopped") << 2500 << 3250 << "Connecting...";
        QTest::newRow("start request, back while it runs") << 3330 << 3380 << "Connecting...";
        QTest::newRow("wait for the stop, never back") << 2500 << -1 << "";
    }
    void regionChangeOutlivesItsDashboard()
    {
        QFETCH(int, goneAtMs);
        QFETCH(int, backAtMs);
        QFETCH(QString, shownBack);
        ConnectFlow appFlow(fake.get());
        showPoisonedDashboard(&appFlow);
        connectAndWait(10s);
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        fake->configDelay = 2s;
        fake->stopDelay = 1050ms;

        dash->applyNodeSelection(QStringLiteral("DE"));
        leaveAndComeBack(goneAtMs, backAtMs, shownBack);
        if (QTest::currentTestFailed())
            return;
        clock->advance(10s);

        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        QCOMPARE(fake->zoneWrites, (QList<std::optional<QString>>{QStringLiteral("DE")}));
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->toggles, (QList<std::optional<QString>>{QStringLiteral("BUILT(RAW1,auto)"), std::nullopt,
                                                              QStringLiteral("BUILT(RAW1,DE)")}));
        QVERIFY(!appFlow.restarting());
        QVERIFY(fake->banners.isEmpty());
        QVERIFY(fake->routes.isEmpty());
        if (dash) {
            QCOMPARE(dash->statusText(), QStringLiteral("Connected"));
            QVERIFY(!dash->connectBusy());
            QVERIFY(dash->cardEnabled());
        }
        dash.reset();
    }

    // What else the user does while a restart runs: one restart at a time, and it starts
    // with the newest choice; a connect whose start was not judged yet is judged after the
    // restart's start, not found down in the middle of it and started once more.
    void choicesMeetingARestart_data()
    {
        QTest::addColumn<int>("choiceAtMs"); // after the connect
        QTest::addColumn<int>("secondChoiceAtMs"); // after the first choice; -1: none
        QTest::addColumn<QString>("startedWith");
        QTest::newRow("a second region while the first one's stop is awaited")
            << 10000 << 150 << "BUILT(RAW1,JP)";
        QTest::newRow("a region just before the check after the connect") << 4700 << -1 << "BUILT(RAW1,DE)";
    }
    void choicesMeetingARestart()
    {
        QFETCH(int, choiceAtMs);
        QFETCH(int, secondChoiceAtMs);
        QFETCH(QString, startedWith);
        dash->onConnectPressed(false);
        clock->advance(std::chrono::milliseconds(choiceAtMs));
        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        dash->applyNodeSelection(QStringLiteral("DE"));
        if (secondChoiceAtMs >= 0) {
            clock->advance(std::chrono::milliseconds(secondChoiceAtMs));
            QVERIFY(dash->connectBusy());
            dash->applyNodeSelection(QStringLiteral("JP"));
        }
        clock->advance(20s);

        QCOMPARE(fake->status, QStringLiteral("STARTED"));
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->toggles, (QList<std::optional<QString>>{QStringLiteral("BUILT(RAW1,auto)"), std::nullopt,
                                                              startedWith}));
        QVERIFY(fake->fetchCalls.isEmpty());
        QCOMPARE(fake->storedConfigs, QStringList{QStringLiteral("RAW1")});
        QVERIFY(!dash->awaitingStart());
        QVERIFY(!dash->connectBusy());
        QVERIFY(fake->banners.isEmpty());
    }

    void regionChangeGivesUpWhenTheStopIsSlow()
    {
        connectAndWait(10s);
        fake->stopDelay = 5s;
        dash->applyNodeSelection(QStringLiteral("DE"));
        clock->advance(10s);
        QCOMPARE(fake->stops, 1);
        QCOMPARE(fake->toggles.size(), 2);
        QVERIFY(fake->banners.isEmpty());
    }

    void routingModeWhileConnectedFetchesWithoutRestart()
    {
        fake->selectedZone = QStringLiteral("US");
        connectAndWait(10s);
        const int toggles = fake->toggles.size();
        dash->setRoutingMode(true);
        QVERIFY(dash->routingSwitching());
        clock->advance(1s);
        QVERIFY(!dash->routingSwitching());
        QCOMPARE(fake->modeWrites, QList<bool>{true});
        QCOMPARE(fake->outboundSwitches, QList<bool>{true});
        QCOMPARE(fake->refreshConfigCalls, 1);
        QCOMPARE(fake->toggles.size(), toggles);
        QVERIFY(fake->zoneWrites.isEmpty()); // the stored zone is used, not rewritten

        dash->setRoutingMode(true); // already the stored mode
        clock->advance(1s);
        QCOMPARE(fake->modeWrites.size(), 1);
    }

    void connectingDialog_data()
    {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<int>("resumeAtMs");
        QTest::addColumn<int>("openByMs");
        QTest::newRow("foreground") << true << 0 << 5000;
        QTest::newRow("background, resumed at 7.5 s") << false << 7500 << 8000;
    }
    void connectingDialog()
    {
        QFETCH(bool, foreground);
        QFETCH(int, resumeAtMs);
        QFETCH(int, openByMs);
        fake->upDelay = 20s;
        fake->resumed = foreground;
        QSignalSpy opened(dash.get(), &DashboardController::showConnectingDialogRequested);
        QSignalSpy closed(dash.get(), &DashboardController::closeConnectingDialogRequested);
        dash->onConnectPressed(false);
        clock->advance(4900ms);
        QCOMPARE(opened.size(), 0);
        if (!foreground) {
            clock->advance(std::chrono::milliseconds(resumeAtMs - 4900));
            QCOMPARE(opened.size(), 0);
            fake->resumed = true;
        }
        clock->advance(std::chrono::milliseconds(openByMs - (foreground ? 4900 : resumeAtMs)));
        QCOMPARE(opened.size(), 1);
        QVERIFY(dash->connectingDialogOpen());
        clock->advance(10s);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(closed.size(), 0);
        clock->advance(10s); // STARTED
        QCOMPARE(closed.size(), 1);
        dash->connectingDialogClosed();
        QVERIFY(!dash->connectingDialogOpen());
    }

    // A tab change destroys the dashboard with its dialog open and no close signal; the
    // next dashboard still shows its own dialog.
    void connectingDialogShowsAgainAfterItsDashboardWent()
    {
        fake->upDelay = 30s;
        dash->onConnectPressed(false);
        clock->advance(5100ms);
        QVERIFY(dash->connectingDialogOpen());
        dash = std::make_unique<DashboardController>();
        QSignalSpy opened(dash.get(), &DashboardController::showConnectingDialogRequested);
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
        QVERIFY(!dash->connectingDialogOpen());
        clock->advance(5100ms);
        QCOMPARE(opened.size(), 1);
        QVERIFY(dash->connectingDialogOpen());
    }

    void quickConnectShowsNoDialog()
    {
        QSignalSpy opened(dash.get(), &DashboardController::showConnectingDialogRequested);
        connectAndWait(30s);
        QCOMPARE(opened.size(), 0);
    }

    void pingsFeedTheBadgeAndRefreshRestartsThem()
    {
        fake->serverList = {QVariantMap{{"country", "DE"}}, QVariantMap{{"country", "US"}},
                            QVariantMap{{"country", "JP"}}};
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
        QCOMPARE(fake->pingRuns, 1);
        auto firstGroup = fake->lastGroup;
        auto report = fake->lastPingCallback;
        report({}, std::nullopt);
        report({}, 340);
        QCOMPARE(dash->latencyProgress()->done, 2);
        QCOMPARE(dash->latencyProgress()->best, std::optional<int>(340));
        dash->start(); // a second start pings nothing again
        QCOMPARE(fake->pingRuns, 1);

        dash->refresh();
        clock->advance(1s);
        QVERIFY(firstGroup->cancelled());
        QCOMPARE(fake->pingRuns, 2);
        QCOMPARE(dash->latencyProgress()->done, 0);
        report({}, 10); // the cancelled run's result is dropped
        QCOMPARE(dash->latencyProgress()->done, 0);
    }

    void latencyBadge_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("best");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QString>("text");
        using B = LatencyProgress::Badge;
        QTest::newRow("no progress") << -1 << 0 << -1 << int(B::Pending) << "";
        QTest::newRow("running, no answer yet") << 3 << 1 << -1 << int(B::Pending) << "";
        QTest::newRow("done, nobody answered") << 3 << 3 << -1 << int(B::NoAnswer) << "";
        QTest::newRow("2000 ms is green") << 3 << 1 << 2000 << int(B::Good) << "2000 ms";
        QTest::newRow("2001 ms is red") << 3 << 3 << 2001 << int(B::Slow) << "2001 ms";
    }
    void latencyBadge()
    {
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, best);
        QFETCH(int, badge);
        QFETCH(QString, text);
        std::optional<LatencyProgress> p;
        if (total >= 0)
            p = LatencyProgress{total, done, best < 0 ? std::nullopt : std::optional<int>(best)};
        QCOMPARE(int(LatencyProgress::badgeFor(p)), badge);
        QCOMPARE(p ? p->latencyText() : QString(), text);
    }

    void parseExpiry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs");
        QTest::newRow("zone given") << "2026-03-01T10:00:00+02:00" << qint64(1772352000000);
        QTest::newRow("no zone is UTC") << "2026-03-01T08:00:00" << qint64(1772352000000);
        QTest::newRow("blank") << "   " << qint64(-1);
        QTest::newRow("garbage") << "soon" << qint64(-1);
    }
    void parseExpiry()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        const auto at = MembershipExpiry::parse(text);
        QCOMPARE(at ? at->toMSecsSinceEpoch() : qint64(-1), msecs);
    }
};

QTEST_GUILESS_MAIN(TestDashboardController)
#include "tst_dashboardcontroller.moc"
