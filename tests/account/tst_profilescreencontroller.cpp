// The profile tab's controller against the local service on virtual time: the refresh's
// sequence of calls and its ticket cache, the sign-out with its two throttles and its
// late banner, the header's values, the login-guide pulse, the theme and language
// settings, the About taps, the website entry over the URL launcher, and the support
// entry's dot and taps.

#include "accounttestsupport.h"
#include "haptics.h"
#include "localizationscope.h"
#include "pluginbus.h"
#include "profilescreencontroller.h"
#include "urllauncher/urllauncherclient.h"
#include "urllauncher/urllauncherplugin.h"
#include "zelmessenger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The request of every step, in order, without the notices load that the auth check
// starts and does not wait for.
QStringList routesOf(const QList<LoggedRequest> &requests)
{
    // Each entry is the method, a space and the route, so a request with method GET on /member
    // becomes "GET /member", the form the expected lists use.
    QStringList out;
    for (const LoggedRequest &r : requests) {
        // Matched by prefix, so longer routes under /notices drop out too. That load can land
        // anywhere among the others, and keeping it would make a comparison of the whole list
        // depend on timing.
        if (r.route.startsWith("/notices"))
            continue;
        out << QString::fromLatin1(r.method + ' ' + r.route);
    }
    return out;
}

// The default id is the one supportDot marks as seen, so a ticket under another id would not be
// touched by that mark. The responses are a QVariant because a conversation can be a list of maps
// or JSON text.
QVariantMap ticket(const QString &status, const QVariant &responses, const QString &id = QStringLiteral("41"))
{
    return {{"id", id}, {"status", status}, {"responses", responses}};
}

// The text is fixed: the cases differ by who wrote and when.
QVariantMap message(const QString &from, const QString &time)
{
    return {{"from", from}, {"time", time}, {"txt", "hello"}};
}

} // namespace

// Every test gets its own controller, wired in init to the stack's provider and store, a fake
// navigator and a recording haptics. Two clocks are at work: the stack's virtual clock, which
// moves when a test advances it, and real time, which the local service needs for its answers. A
// wait for a request therefore uses QTRY or qWait, and a wait for a timer uses the clock.
class TstProfileScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function, and around every row of a test
    // that has data.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name and is not run as a
    // test itself.
    void refreshRunsItsCallsOneAfterAnother_data();
    void refreshRunsItsCallsOneAfterAnother();
    void eachCallWaitsForTheOneBefore_data();
    void eachCallWaitsForTheOneBefore();
    void outageIsToldAndNeverReadsAsExpired_data();
    void outageIsToldAndNeverReadsAsExpired();
    void ticketCache_data();
    void ticketCache();
    void twoRefreshesBothRun();
    void logout_data();
    void logout();
    void failedLogoutKeepsTheUser();
    void header_data();
    void header();
    void copyShowsThePagesOwnSnackBar();
    void pulseFollowsTheFlag();
    void signInCardStopsThePulseBeforeThePush();
    void language_data();
    void language();
    void theme_data();
    void theme();
    void settingsWithoutAStore();
    void aboutTaps_data();
    void aboutTaps();
    void bannerActionLeadsToTheDashboard();
    void website_data();
    void website();
    void supportDot_data();
    void supportDot();
    void supportTap_data();
    void supportTap();

private:
    // The text of the banner now on show, or empty when there is none or it is already on its way
    // out. A banner can hang on a timer that is due but has not fired, so the due timers run
    // first.
    QString banner()
    {
        m_stack.clock->runDue();
        return m_host->active() && !m_host->leaving() ? m_host->message() : QString();
    }
    // Drives a flow to its end and moves the clock along with it. Use it where the timing in
    // between does not matter; start and finish leave the test room to look at a flow half way.
    void run(QCoro::Task<void> task) { valueOf(runToEnd(completion(std::move(task)), *m_stack.clock, true)); }
    // Starts a flow without waiting. The task runs at once up to its first wait, so what it does
    // before that has happened when this returns. The outcome is shared because the collecting
    // side still writes to it after this function has returned.
    std::shared_ptr<Outcome<bool>> start(QCoro::Task<void> flow)
    {
        auto out = std::make_shared<Outcome<bool>>();
        collect(completion(std::move(flow)), out);
        return out;
    }
    // Advances the virtual clock whenever the flow waits on it, until it ends.
    void finish(const std::shared_ptr<Outcome<bool>> &flow)
    {
        // The condition is the flow's own done flag, so a flow that has already ended passes
        // straight through.
        QVERIFY(advanceUntil(*m_stack.clock, [&flow] { return flow->done; }, 100));
        valueOf(*flow);
    }
    // Goes through the provider's real login, so the session, the user and the account data come
    // from the local service's answers. Tests that need a particular user write the session
    // directly or use a StateProvider instead.
    void signIn(const QString &identifier)
    {
        QVERIFY(valueOf(runToEnd(m_stack.provider->login(identifier, QStringLiteral("pw"), QStringLiteral("Login failed"),
                                                         QString(), ApiProvider::LoginUnavailableTexts{}),
                                 *m_stack.clock, true)));
        // The user is polled for, as a successful login result alone does not show that the
        // provider has published one.
        QTRY_VERIFY(m_stack.provider->user().has_value());
        settleProvider();
    }
    // Writes a guest session straight into the service, with no login request.
    void signInAsGuest()
    {
        // User, token and device id are all in place before publishUser announces them, so whoever
        // reacts to the announcement finds a complete session.
        m_stack.service->setCurrentUser(QVariantMap{{"id", 1003}, {"status", "guest"}});
        m_stack.service->setAuthToken(QStringLiteral("demo-token-1003"));
        m_stack.service->setCurrentDeviceId(QStringLiteral("d-2004"));
        m_stack.service->publishUser(m_stack.service->currentUser());
        QTRY_VERIFY(m_stack.provider->isGuest());
        settleProvider();
    }
    // Lets the sign-in's own loads end, then starts from an empty log and no banner.
    void settleProvider()
    {
        // Real time first, for requests under way to be answered; then a virtual second, for
        // timers those answers set; then real time again, for whatever the timers sent. Clearing
        // the log any earlier would let a late request into the test's counts.
        QTest::qWait(300);
        m_stack.clock->advance(1s);
        QTest::qWait(50);
        m_stack.api->clearLog();
        // The dismissal is followed by runDue so that the timers it leaves due have run before the
        // test starts.
        m_host->dismissCurrent();
        m_stack.clock->runDue();
    }
    // The theme the root would show for the store and a platform.
    void followRoot(bool platformDark) { m_ctl->setDark(m_stack.store->isDarkMode(platformDark)); }

    // One stack serves the whole class; init opens it and cleanup finishes it for each test.
    AccountStack m_stack;
    // The controller's parent. Deleting it in cleanup also deletes m_ctl and the extra controllers
    // some tests hang below it.
    QObject *m_root = nullptr;
    // Filled in by makeScreenRoot together with m_root; banner() and the action tests read it.
    BannerHostModel *m_host = nullptr;
    // Owned by m_root, not by this class. A test that gives it a provider, store or launcher from
    // its own stack frame must take that back before it returns.
    ProfileScreenController *m_ctl = nullptr;
    FakeNavigator m_navigator;
    // One entry for each push, taken while the push is happening: whether the guide pulse was
    // still running at that moment.
    QList<bool> m_pulsingAtPush;
    // Written by m_haptics through a pointer. It is declared before it, so it is destroyed after
    // it.
    QStringList m_journal;
    std::unique_ptr<RecordingHaptics> m_haptics;
};

// Builds the screen's objects in order of dependence: stack, root with banner host, controller,
// then the hooks that record what the controller does.
void TstProfileScreenController::init()
{
    QVERIFY(m_stack.open());
    m_root = makeScreenRoot(m_host);
    m_navigator.calls.clear();
    m_pulsingAtPush.clear();
    m_ctl = new ProfileScreenController(m_root);
    m_ctl->setApiProvider(m_stack.provider);
    m_ctl->setAppDataStore(m_stack.store);
    m_ctl->setNavigator(&m_navigator);
    // The hook reads m_ctl when a push happens, not when it is installed, and so sees the state at
    // that instant.
    m_navigator.onPush = [this](const QString &) { m_pulsingAtPush << (m_ctl && m_ctl->guideRunning()); };
    m_journal.clear();
    // The recorder is installed for the whole process by setAppHaptics, so cleanup has to
    // uninstall it before the next init replaces and destroys it.
    m_haptics = std::make_unique<RecordingHaptics>(&m_journal);
    setAppHaptics(m_haptics.get());
    // The throttle keeps its taps for the process: every test starts an hour later.
    static int round = 0;
    // The step grows: 1 hour for the first test, 2 for the second, 3 for the third. Even if the
    // clock began again at the same point with every open, each test would still land an hour
    // after the one before. Data rows count too, since init runs for each.
    m_stack.clock->advance(std::chrono::hours(++round));
    // ticketCache counts lines in this capture, so it has to begin anew with every test.
    LogCapture::start();
}

void TstProfileScreenController::cleanup()
{
    // The hooks go first, so that nothing the teardown sets off is recorded.
    setAppHaptics(nullptr);
    m_navigator.onPush = nullptr;
    // The controller is disposed of while its provider and store still exist, then deleted with
    // its parent, and only then is the stack it points into finished.
    if (m_ctl)
        m_ctl->dispose();
    delete m_root;
    m_root = nullptr;
    m_ctl = nullptr;
    m_stack.finish();
}

namespace {

// The signed-in refresh with stale account data: the auth check (its account-data load
// sends the member and bonus requests together), membership, devices, affiliate, referral
// statistics, configuration, tickets.
const QStringList kSignedInRefresh{"POST /user",     "GET /member",     "GET /bonus",
                                   "GET /member",    "POST /device",    "GET /affiliate",
                                   "POST /affiliate", "POST /member",   "GET /ticket"};

// The two requests of the account-data load go out together, in either order.
QStringList ordered(QStringList seen)
{
    // Puts the pair into one fixed order: "POST /user, GET /bonus, GET /member" becomes "POST
    // /user, GET /member, GET /bonus". Both places must exist for the swap, hence more than two
    // entries; shorter lists and lists already in order come back unchanged.
    if (seen.size() > 2 && seen.at(1) == QLatin1String("GET /bonus"))
        seen.swapItemsAt(1, 2);
    return seen;
}

} // namespace

// The routes column is the complete request list, so an extra call fails the test just as a
// missing or misplaced one does.
void TstProfileScreenController::refreshRunsItsCallsOneAfterAnother_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("routes");
    QTest::newRow("signed in") << true << kSignedInRefresh;
    // Without a session the auth check and the configuration fetch ask nothing of the
    // service, and no account or ticket load runs.
    QTest::newRow("signed out") << false << QStringList{};
}

// Compares the whole request log of one refresh with the expected sequence.
void TstProfileScreenController::refreshRunsItsCallsOneAfterAnother()
{
    QFETCH(bool, signedIn);
    QFETCH(QStringList, routes);
    if (signedIn)
        signIn(QStringLiteral("demomember"));
    // Signing in has just loaded the account data. Without clearing the cache it could count as
    // fresh, and the refresh would have no reason to ask for it again.
    m_stack.service->clearCachedData();
    run(m_ctl->refresh());
    QCOMPARE(ordered(routesOf(m_stack.api->requests())), routes);
    // The notices load the auth check starts runs on without being waited for.
    QCOMPARE(m_stack.api->count("GET", "/notices") > 0, signedIn);
}

// The last column is a prefix length of kSignedInRefresh. The ticket call has no row because
// nothing comes after it that it could hold back.
void TstProfileScreenController::eachCallWaitsForTheOneBefore_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<int>("hangsAt"); // which of the route's requests hangs, from 1
    QTest::addColumn<int>("sent");    // requests out while it hangs, itself included
    QTest::newRow("auth check") << QByteArray("POST") << QByteArray("/user") << 1 << 1;
    // The membership call is the second GET /member, the first being part of the account-data
    // load. By then POST /user, GET /member, GET /bonus and this request have gone out, which
    // makes 4.
    QTest::newRow("membership") << QByteArray("GET") << QByteArray("/member") << 2 << 4;
    QTest::newRow("devices") << QByteArray("POST") << QByteArray("/device") << 1 << 5;
    QTest::newRow("affiliate") << QByteArray("GET") << QByteArray("/affiliate") << 1 << 6;
    QTest::newRow("referral statistics") << QByteArray("POST") << QByteArray("/affiliate") << 1 << 7;
    // With 8 of the 9 requests out, only GET /ticket is still held back.
    QTest::newRow("configuration") << QByteArray("POST") << QByteArray("/member") << 1 << 8;
}

// A call that hangs holds every later one back until its time-out on the virtual clock.
void TstProfileScreenController::eachCallWaitsForTheOneBefore()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, route);
    QFETCH(int, hangsAt);
    QFETCH(int, sent);
    signIn(QStringLiteral("demomember"));
    m_stack.service->clearCachedData();
    // Steps the clock in small moves (short waits of the flows), never up to a time-out.
    const auto waitFor = [this](const std::function<bool()> &done, int realMs) {
        // The limit is in real time, so a condition that never comes true ends the loop instead of
        // hanging the test. Each round waits 20 ms really and moves the clock 10 ms, so a limit of
        // 10000 ms allows at most 500 rounds, or 5 virtual seconds.
        QElapsedTimer real;
        real.start();
        while (!done() && real.elapsed() < realMs) {
            QTest::qWait(20);
            m_stack.clock->advance(10ms);
        }
    };
    // The hang is queued as the chosen request arrives, before the service answers it:
    // queued after the one before was seen, a fast flow could already be past it.
    LocalService *api = m_stack.api;
    // Everything the handler needs is captured by value except the service, which is held by
    // pointer. The connection's context is the test object, which lives on through all rows, so
    // the connection is cut by hand below.
    const QMetaObject::Connection arming =
        connect(api, &LocalService::requestReceived, this, [api, method, route, hangsAt](const LoggedRequest &r) {
            // The count already includes the request being announced, so hangsAt 2 arms on the
            // second one. The hang is scripted for a single request, and later ones get their
            // usual answer.
            if (r.method == method && r.route == route && api->count(method, route) == hangsAt)
                api->script(method, route, ScriptedReply::hang(), 1);
        });
    auto flow = start(m_ctl->refresh());
    // Waits on the log rather than the flow, because the flow cannot end while its request hangs.
    waitFor([&] { return m_stack.api->count(method, route) >= hangsAt; }, 10000);
    QCOMPARE(m_stack.api->count(method, route), hangsAt);
    // Room for a call that wrongly went ahead to arrive.
    waitFor([] { return false; }, 400);
    // The first entries of the full sequence, no more and no fewer: with sent at 4 the log must
    // stop at the second GET /member.
    QCOMPARE(ordered(routesOf(m_stack.api->requests())), kSignedInRefresh.mid(0, sent));
    // The flow must still be waiting here; had it ended, the hang would have held nothing back.
    QVERIFY(!flow->done);
    disconnect(arming);
    // Now the clock may pass the time-out, and the calls held back run to the end.
    finish(flow);
}

// Each kind of outage appears twice: with a membership already loaded, and with none.
void TstProfileScreenController::outageIsToldAndNeverReadsAsExpired_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("known");
    for (const QString &outage : kOutages) {
        QTest::newRow(qPrintable(outage + QStringLiteral(", nothing known"))) << outage << false;
        QTest::newRow(qPrintable(outage + QStringLiteral(", the membership known"))) << outage << true;
    }
}

// The refresh asked for with the service out: it says so once the first call that got
// nothing has passed its time-out, not after every call's; the membership known stays,
// and with none known the header shows the failure with its retry, never "Expired".
// Once the service answers, the refresh brings the membership and says nothing.
void TstProfileScreenController::outageIsToldAndNeverReadsAsExpired()
{
    QFETCH(QString, outage);
    QFETCH(bool, known);
    // The member route fails during the sign-in itself, which is how the controller comes to know
    // no membership. The script stays in force until clearScripts, so repeated requests fail as
    // well.
    if (!known)
        m_stack.api->script("GET", "/member", ScriptedReply::reset(), -1);
    signIn(QStringLiteral("demomember"));
    m_stack.api->clearScripts();
    // The starting state, checked before the outage: either "Member" with no failure, or an empty
    // status with the failure flag set and nothing loading.
    QCOMPARE(m_ctl->status(), known ? QStringLiteral("Member") : QString());
    QCOMPARE(m_ctl->membershipFailed(), !known);
    QVERIFY(!m_ctl->membershipLoading());

    // These are the 8 distinct routes of kSignedInRefresh, where GET /member occurs twice. The
    // first entry spells out std::pair so that the list's element type can be deduced; the others
    // convert to it.
    for (const auto &[method, route] : {std::pair{"POST", "/user"}, {"GET", "/member"}, {"GET", "/bonus"},
                                        {"POST", "/device"}, {"GET", "/affiliate"}, {"POST", "/affiliate"},
                                        {"POST", "/member"}, {"GET", "/ticket"}})
        m_stack.api->script(method, route, outageReply(outage), -1);
    // Virtual milliseconds from the request for the refresh to each time the outage text is seen.
    // They are collected through the signal because the banner may be gone again by the time the
    // refresh has ended.
    QList<qint64> toldAt;
    const qint64 askedAt = m_stack.clock->monotonicMillis();
    const QMetaObject::Connection telling = connect(m_host, &BannerHostModel::bannerChanged, this, [&] {
        if (m_host->active() && !m_host->leaving() && m_host->message() == QLatin1String("Unable to connect to server"))
            toldAt << m_stack.clock->monotonicMillis() - askedAt;
    });
    // The clock moves as far as every time-out needs, so the refresh ends even though no call gets
    // a usable answer.
    run(m_ctl->refresh());
    disconnect(telling);
    QVERIFY(!toldAt.isEmpty());
    // Only the first telling is bounded, at 30 virtual seconds; the elapsed time is printed on
    // failure.
    QVERIFY2(toldAt.first() <= 30'000, qPrintable(QString::number(toldAt.first())));
    // The same values as before the outage: a failed refresh neither drops a known membership nor
    // invents one, and it does not end the session.
    QCOMPARE(m_ctl->status(), known ? QStringLiteral("Member") : QString());
    QCOMPARE(m_ctl->membershipFailed(), !known);
    QVERIFY(m_stack.provider->isLoggedIn());

    // Clears the outage's banner, so the empty banner checked below speaks for the second refresh
    // alone.
    m_host->dismissCurrent();
    m_stack.clock->runDue();
    m_stack.api->clearScripts();
    run(m_ctl->refresh());
    QCOMPARE(banner(), QString());
    QCOMPARE(m_ctl->status(), QStringLiteral("Member"));
    QVERIFY(!m_ctl->membershipFailed());
}

// Only a successful answer may replace the cache; either kind of failure has to leave it as it
// was.
void TstProfileScreenController::ticketCache_data()
{
    QTest::addColumn<int>("status"); // of GET /ticket; 0: the demo answer
    QTest::addColumn<bool>("replaced");
    QTest::newRow("loaded") << 0 << true;
    QTest::newRow("server error") << 500 << false;
    QTest::newRow("refused") << 401 << false;
}

void TstProfileScreenController::ticketCache()
{
    QFETCH(int, status);
    QFETCH(bool, replaced);
    signIn(QStringLiteral("demomember"));
    // A single open ticket with its own id, so the old cache cannot be mistaken for the five
    // tickets of the demo answer.
    const QVariantList cached{ticket("open", QVariantList{}, QStringLiteral("7"))};
    QVERIFY(m_stack.store->setCachedSupportTickets(cached));
    if (status != 0)
        m_stack.api->script("GET", "/ticket", ScriptedReply::envelope(status, "Ticket service down"), -1);
    run(m_ctl->refresh());
    // A store with no tickets counts as an empty list, so that case fails in the comparison below.
    const QVariantList now = m_stack.store->supportTickets().value_or(QVariantList{});
    if (replaced) {
        // The demo answer replaces the cache as a whole: 5 tickets, not 5 added to the cached one.
        QCOMPARE(now.size(), 5);
        QCOMPARE(now.first().toMap().value("status").toString(), QStringLiteral("admin_responded"));
        // The demo's answered ticket lights the dot.
        QVERIFY(m_ctl->supportUnread());
    } else {
        // On failure the cached list is unchanged, one line goes to the log and the user is told
        // nothing.
        QCOMPARE(now, cached);
        QCOMPARE(LogCapture::countContaining(QStringLiteral("Support ticket cache refresh skipped")), 1);
        QCOMPARE(banner(), QString());
    }
}

// The second refresh starts while the first is still waiting. Device and ticket requests occur
// once in a signed-in refresh, so a count of 2 shows that neither run was dropped or merged into
// the other.
void TstProfileScreenController::twoRefreshesBothRun()
{
    signIn(QStringLiteral("demomember"));
    auto first = start(m_ctl->refresh());
    auto second = start(m_ctl->refresh());
    // Both flows share the clock, so finishing the first also moves the second along.
    finish(first);
    finish(second);
    QCOMPARE(m_stack.api->count("POST", "/device"), 2);
    QCOMPARE(m_stack.api->count("GET", "/ticket"), 2);
}

// The last column is the number of DELETE requests expected: one for a member, none for a guest.
void TstProfileScreenController::logout_data()
{
    QTest::addColumn<bool>("guest");
    QTest::addColumn<QString>("confirmText");
    QTest::addColumn<int>("revokes");
    QTest::newRow("member revokes its device") << false << QStringLiteral("Are you sure you want to logout?") << 1;
    QTest::newRow("guest signs out here only")
        << true << QStringLiteral("Your data is stored on this device only. If you uninstall the app, clear app data, or switch devices, all your information including membership, wallet balance, and order history will be permanently lost.")
        << 0;
}

// Follows one sign-out from the tap to the banner, stopping just before and at each time limit.
void TstProfileScreenController::logout()
{
    QFETCH(bool, guest);
    QFETCH(QString, confirmText);
    QFETCH(int, revokes);
    if (guest)
        signInAsGuest();
    else
        signIn(QStringLiteral("demomember"));
    QSignalSpy opened(m_ctl, &ProfileScreenController::logoutDialogRequested);
    QSignalSpy closed(m_ctl, &ProfileScreenController::logoutDialogCloseRequested);

    // Two taps within 500 ms open one dialog.
    m_ctl->logoutTapped();
    // One millisecond short of the 500, so the second tap is still swallowed and the dialog signal
    // stays at one.
    m_stack.clock->advance(499ms);
    m_ctl->logoutTapped();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(m_ctl->logoutConfirmText(), confirmText);

    // The dialog is asked to close before the flow first waits, so the signal can be checked right
    // after the start.
    auto flow = start(m_ctl->logoutFlow());
    QCOMPARE(closed.size(), 1);
    // A second confirmation within a second of the first is ignored.
    run(m_ctl->logoutFlow());
    // The second flow has run to its end without asking for another close, which shows that it
    // stopped at the throttle.
    QCOMPARE(closed.size(), 1);

    QTRY_VERIFY(!m_stack.provider->isLoggedIn());
    // Gives the flow real time to get from the service's answer to its delay timer. If the clock
    // moved first, the 99 ms below would not be measured from the timer's start.
    QTest::qWait(50);
    // The banner and the way back to the profile come 100 ms later, without the guide.
    m_stack.clock->advance(99ms);
    // At 99 ms there is neither banner nor navigation; the one millisecond after it brings both.
    QCOMPARE(banner(), QString());
    QVERIFY(m_navigator.calls.isEmpty());
    m_stack.clock->advance(1ms);
    QTRY_VERIFY(flow->done);
    QCOMPARE(banner(), QStringLiteral("Logged out successfully"));
    QCOMPARE(m_navigator.calls, QStringList{"go /profile"});
    // The revoke names this machine's serial.
    QCOMPARE(m_stack.api->count("DELETE", "/device/S1"), revokes);
    // Counts DELETE requests on whatever route, so a revoke sent for a different device would show
    // up here, also in the guest case.
    int deletes = 0;
    for (const LoggedRequest &r : m_stack.api->requests())
        deletes += r.method == "DELETE" ? 1 : 0;
    QCOMPARE(deletes, revokes);
    QVERIFY(!m_ctl->signedIn());
}

namespace {

// A sign-out the service could not do: the user stays.
class RefusingProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // Answers without waiting and leaves the session alone, which is why the user is still signed
    // in afterwards.
    QCoro::Task<QVariantMap> logout(bool) override { co_return QVariantMap{{"code", 500}, {"message", message}}; }
    // Empty makes the controller fall back on its own text.
    QString message;
};

} // namespace

// Runs once with no message and once with one, each time with a new provider on the same service.
void TstProfileScreenController::failedLogoutKeepsTheUser()
{
    for (const QString &message : {QString(), QStringLiteral("Device is busy")}) {
        RefusingProvider refusing(*m_stack.service);
        refusing.message = message;
        // The session is written before the controller gets the provider, so it meets a signed-in
        // user from the start.
        m_stack.service->setCurrentUser(QVariantMap{{"id", 5}, {"status", "active"}});
        m_stack.service->setAuthToken(QStringLiteral("tok"));
        m_ctl->setApiProvider(&refusing);
        // The previous round ended only the banner delay after its confirmation, within the
        // one-second throttle. Two seconds put the new tap and confirmation past both throttles.
        m_stack.clock->advance(2s);
        m_ctl->logoutTapped();
        auto flow = start(m_ctl->logoutFlow());
        // Waits until a timer is set on the clock. If the clock were advanced before that, the
        // delay would only begin afterwards and the flow would not end.
        QTRY_VERIFY(m_stack.clock->nextDueMicros() >= 0);
        m_stack.clock->advance(ProfileScreenController::kLogoutBannerDelay);
        QTRY_VERIFY(flow->done);
        QCOMPARE(banner(), message.isEmpty() ? QStringLiteral("Logout failed") : message);
        // No way back to the profile is taken: a failed sign-out leaves the user on the page.
        QVERIFY(m_navigator.calls.isEmpty());
        QVERIFY(refusing.isLoggedIn());
        // The provider is local to this round, so the controller gets the stack's own back before
        // it is destroyed.
        m_ctl->setApiProvider(m_stack.provider);
    }
}

// Each row gives a provider state and the texts it must produce, in the order of the columns.
void TstProfileScreenController::header_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QVariant>("membership"); // a map, or invalid for none
    QTest::addColumn<bool>("membershipLoading");
    QTest::addColumn<QVariantList>("devices");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("userIdLine");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("devicesSubtitle");
    QTest::addColumn<QString>("referralSubtitle");

    // The three memberships cover the three badges: trial shows "Trial", active "Member" and
    // paused "Expired".
    const QVariantMap trial{{"status", "trial"}};
    const QVariantMap active{{"status", "active"}};
    const QVariantMap paused{{"status", "paused"}};
    const QVariantList three{QVariantMap{{"id", "a"}}, QVariantMap{{"id", "b"}}, QVariantMap{{"id", "c"}}};
    // The masked id keeps its first and fifth part: a-b-c-d-e becomes a-****-e. Three devices show
    // as the number 3, where an empty list shows "View Details".
    QTest::newRow("five-part id masked, e-mail account")
        << QVariantMap{{"uuid", "a-b-c-d-e"}, {"email", "ann@example.com"}, {"name", "Ann"}, {"status", "active"},
                       {"created_at", "2023-05-06T07:08:09Z"}, {"referral_code", "ANN1"}}
        << QVariant(active) << false << three << "Ann" << "Email: ann@example.com" << "UID: a-****-e" << "Member"
        << "2023-05-06" << "3" << "ANN1";
    // With no name and no e-mail address, the user name serves as the title and the line below is
    // labelled "Username". An id of four parts is shown in full, and registration_date stands in
    // for the absent created_at.
    QTest::newRow("four parts unchanged, user-name account")
        << QVariantMap{{"uuid", "a-b-c-d"}, {"username", "annuser1"}, {"status", "active"},
                       {"registration_date", "2024-02-03"}}
        << QVariant(trial) << false << QVariantList{} << "annuser1" << "Username: annuser1" << "UID: a-b-c-d"
        << "Trial" << "2024-02-03" << "View Details" << "View Details";
    // The title "x" is the part of the address before the @, as there is no name. The sixth part
    // of the id, f, is left out and e is shown.
    QTest::newRow("six parts show the fifth")
        << QVariantMap{{"uuid", "a-b-c-d-e-f"}, {"email", "x@example.com"}, {"status", "active"}}
        << QVariant(paused) << false << QVariantList{} << "x" << "Email: x@example.com" << "UID: a-****-e"
        << "Expired" << "-" << "View Details" << "View Details";
    // Everything falls back: the title to "User", the id line to the numeric id and the empty date
    // to a dash. No membership, with none loading, reads as "Expired".
    QTest::newRow("no membership, no date, no name")
        << QVariantMap{{"id", 9}, {"status", "active"}, {"registration_date", ""}} << QVariant() << false
        << QVariantList{} << "User" << "Email: " << "UID: 9" << "Expired" << "-" << "View Details" << "View Details";
    // Differs from the row above in the loading flag: while the answer is still out the status is
    // empty, not "Expired".
    QTest::newRow("membership still loading shows no badge")
        << QVariantMap{{"id", 9}, {"status", "active"}} << QVariant() << true << QVariantList{} << "User" << "Email: "
        << "UID: 9" << "" << "-" << "View Details" << "View Details";
    // The guest's own name is passed over for the plain "Guest", and the identifier line carries a
    // notice in place of an address.
    QTest::newRow("guest card")
        << QVariantMap{{"id", 1003}, {"status", "guest"}, {"name", "Guest 1003"}} << QVariant(trial) << false
        << QVariantList{} << "Guest" << "Email: You're using a temporary guest account" << "UID: 1003" << "Trial" << "-"
        << "View Details" << "View Details";
}

void TstProfileScreenController::header()
{
    QFETCH(QVariantMap, user);
    QFETCH(QVariant, membership);
    QFETCH(bool, membershipLoading);
    QFETCH(QVariantList, devices);
    // A provider whose state is set by hand, so each row can describe a user without requests.
    StateProvider provider(*m_stack.service);
    provider.signIn(user);
    // An invalid variant stands for no membership, which is not the same as an empty map.
    provider.setMembership(membership.isValid() ? std::optional<QVariantMap>(membership.toMap()) : std::nullopt);
    provider.setDeviceList(devices);
    if (membershipLoading)
        provider.setMembershipLoadingFlag(true);
    m_ctl->setApiProvider(&provider);
    QVERIFY(m_ctl->signedIn());
    // QTEST compares with the row's value in the column named, so these names must match those in
    // header_data.
    QTEST(m_ctl->title(), "title");
    QTEST(m_ctl->identifierLine(), "identifier");
    QTEST(m_ctl->userIdLine(), "userIdLine");
    QTEST(m_ctl->status(), "status");
    QTEST(m_ctl->registered(), "registered");
    QTEST(m_ctl->devicesSubtitle(), "devicesSubtitle");
    QTEST(m_ctl->referralSubtitle(), "referralSubtitle");
    // Whatever the balance.
    QCOMPARE(m_ctl->walletSubtitle(), QStringLiteral("$*** AUD"));
    // The local provider is destroyed on return, so the controller is pointed back at the stack's
    // before that.
    m_ctl->setApiProvider(m_stack.provider);
}

void TstProfileScreenController::copyShowsThePagesOwnSnackBar()
{
    StateProvider provider(*m_stack.service);
    provider.signIn({{"uuid", "a-b-c-d-e"}, {"status", "active"}});
    m_ctl->setApiProvider(&provider);
    m_ctl->copyUserId();
    // The whole id, never the masked one; the page's snack bar, not a banner.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a-b-c-d-e"));
    QCOMPARE(m_ctl->snackMessage(), QStringLiteral("UID copied to clipboard"));
    QCOMPARE(banner(), QString());
    // The snack bar lasts exactly 4 seconds: still there at 3999 ms, gone one millisecond later.
    m_stack.clock->advance(3999ms);
    QCOMPARE(m_ctl->snackMessage(), QStringLiteral("UID copied to clipboard"));
    m_stack.clock->advance(1ms);
    QCOMPARE(m_ctl->snackMessage(), QString());
    m_ctl->setApiProvider(m_stack.provider);
}

// Checks the pulse at fixed points of its cycle, then that clearing the flag stops it and setting
// it again restarts it.
void TstProfileScreenController::pulseFollowsTheFlag()
{
    QVERIFY(!m_ctl->guideRunning());
    m_ctl->setShowLoginGuide(true);
    QVERIFY(m_ctl->guideRunning());
    QCOMPARE(m_ctl->guideValue(), 0.0);
    m_stack.clock->advance(600ms);
    // Half of the 1200 ms way up, so the value is near the middle. The range leaves room for the
    // animation's steps.
    QVERIFY(m_ctl->guideValue() > 0.4 && m_ctl->guideValue() < 0.6);
    m_stack.clock->advance(600ms);
    QCOMPARE(m_ctl->guideValue(), 1.0);
    // And back: 0 -> 1 -> 0, 1200 ms each way, again and again.
    m_stack.clock->advance(1200ms);
    QCOMPARE(m_ctl->guideValue(), 0.0);
    // 3600 ms after the start, the third leg has reached the top again.
    m_stack.clock->advance(1200ms);
    QCOMPARE(m_ctl->guideValue(), 1.0);
    QVERIFY(m_ctl->guideRunning());
    m_ctl->setShowLoginGuide(false);
    QVERIFY(!m_ctl->guideRunning());
    // Stopping freezes the value where it is; moving the clock further must not change it.
    const double held = m_ctl->guideValue();
    m_stack.clock->advance(600ms);
    QCOMPARE(m_ctl->guideValue(), held);
    m_ctl->setShowLoginGuide(true);
    QVERIFY(m_ctl->guideRunning());
}

void TstProfileScreenController::signInCardStopsThePulseBeforeThePush()
{
    m_ctl->setShowLoginGuide(true);
    // Part of the way into the first rise, so the pulse is really under way when the card is
    // tapped.
    m_stack.clock->advance(300ms);
    m_ctl->signInTapped();
    QCOMPARE(m_navigator.calls, QStringList{"push /login"});
    // One push, and the pulse had stopped by then. Checking guideRunning after the tap alone could
    // not tell whether it stopped before or after the push.
    QCOMPARE(m_pulsingAtPush, QList<bool>{false});
    QVERIFY(!m_ctl->guideRunning());
}

namespace {

// The caller owns the store. It works on the preferences passed in, which therefore have to
// outlive it.
AppDataStore *storeWithPlatform(const QString &language, const QString &region, InMemoryPreferencesStore &prefs)
{
    AppDataStore::Platform platform;
    platform.deviceDescriptor = [] { return kTestDevice; };
    // Language and region are captured by value because the store may call this after the function
    // has returned.
    platform.platformLocale = [language, region] { return AppLocale{language, region}; };
    return new AppDataStore(prefs, platform);
}

// The tags of the selected rows in list order, so a second marked row would show up as an extra
// entry.
QStringList marked(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        if (row.toMap().value("selected").toBool())
            out << row.toMap().value("tag").toString();
    return out;
}

} // namespace

// The rows separate what is stored from what is shown: following the system removes the key, while
// the name and the marked row come from the platform's language.
void TstProfileScreenController::language_data()
{
    QTest::addColumn<QString>("platformLanguage");
    QTest::addColumn<QString>("platformRegion");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QVariant>("stored"); // the stored key's value; invalid: removed
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("markedRows");
    QTest::newRow("Français stores fr") << "en" << "US" << "fr" << QVariant("fr") << "Français" << QStringList{"fr"};
    QTest::newRow("Simplified Chinese stores zh_SG")
        << "en" << "US" << "zh_SG" << QVariant("zh_SG") << "简体中文(新加坡)" << QStringList{"zh_SG"};
    // French from the platform is among the languages offered, so its row is marked, though
    // nothing is stored.
    QTest::newRow("system default, platform French") << "fr" << "" << "system" << QVariant() << "Français"
                                                     << QStringList{"fr"};
    // Nothing is stored and no row is marked for en_US, not even the "system" row; the name shown
    // is "System Default".
    QTest::newRow("system default, platform en_US") << "en" << "US" << "system" << QVariant() << "System Default"
                                                    << QStringList{};
}

void TstProfileScreenController::language()
{
    QFETCH(QString, platformLanguage);
    QFETCH(QString, platformRegion);
    QFETCH(QString, choice);
    QFETCH(QVariant, stored);
    // Declared before the store, so it is destroyed after it.
    InMemoryPreferencesStore prefs;
    std::unique_ptr<AppDataStore> store(storeWithPlatform(platformLanguage, platformRegion, prefs));
    // Starting from German makes every choice a real change, and gives the system choice a stored
    // key to remove.
    QVERIFY(store->setAppLanguage(QStringLiteral("de")));
    m_ctl->setAppDataStore(store.get());
    QCOMPARE(marked(m_ctl->languageOptions()), QStringList{"de"});
    QSignalSpy closed(m_ctl, &ProfileScreenController::languagePickerCloseRequested);

    m_ctl->selectLanguage(choice);

    QCOMPARE(closed.size(), 1);
    // Reads the key straight from the preferences, which shows whether it was removed; the store's
    // own getter could hide that behind a default.
    const std::optional<QString> kept = prefs.getString(QStringLiteral("ombrask.vantorel.v1.app_language"));
    QCOMPARE(kept.has_value(), stored.isValid());
    if (kept)
        QCOMPARE(*kept, stored.toString());
    QTEST(m_ctl->languageName(), "shown");
    // The picker marks at most one row; following the system marks the platform's.
    const QVariantList rows = m_ctl->languageOptions();
    // The row count and the two fixed positions hold the order of the list: "system" first,
    // Simplified Chinese for Singapore at index 14.
    QCOMPARE(rows.size(), 28);
    QCOMPARE(rows.first().toMap().value("tag").toString(), QStringLiteral("system"));
    QCOMPARE(rows.at(14).toMap().value("name").toString(), QStringLiteral("简体中文(新加坡)"));
    QTEST(marked(rows), "markedRows");
    // Handed back before the local store is destroyed.
    m_ctl->setAppDataStore(m_stack.store);
}

// The after column is the stored mode and darkAfter what is then shown. The two differ in kind:
// System can be shown dark or light.
void TstProfileScreenController::theme_data()
{
    QTest::addColumn<int>("mode"); // AppDataStore::ThemeMode at start
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<QString>("tap"); // switch, light, dark
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("darkAfter");
    using M = AppDataStore::ThemeMode;
    QTest::newRow("light: switch") << int(M::Light) << false << "switch" << int(M::Dark) << true;
    QTest::newRow("light: the Dark label") << int(M::Light) << false << "dark" << int(M::Dark) << true;
    QTest::newRow("light: the selected label does nothing") << int(M::Light) << false << "light" << int(M::Light) << false;
    QTest::newRow("dark: switch") << int(M::Dark) << false << "switch" << int(M::Light) << false;
    QTest::newRow("dark: the Light label") << int(M::Dark) << false << "light" << int(M::Light) << false;
    // The switch goes by the stored mode, not by what is shown: only a stored Dark turns to Light,
    // so System turns to Dark even when the screen is dark already.
    QTest::newRow("dark system: switch stores dark") << int(M::System) << true << "switch" << int(M::Dark) << true;
    // The Light label is not the selected one while the screen is dark, so it acts as the switch
    // does and also stores dark.
    QTest::newRow("dark system: Light label stores dark") << int(M::System) << true << "light" << int(M::Dark) << true;
    // The selected label does nothing, so the mode stays System and is not fixed to Dark.
    QTest::newRow("dark system: the Dark label is selected") << int(M::System) << true << "dark" << int(M::System) << true;
}

void TstProfileScreenController::theme()
{
    QFETCH(int, mode);
    QFETCH(bool, platformDark);
    QFETCH(QString, tap);
    QFETCH(int, after);
    QFETCH(bool, darkAfter);
    // A result of false is accepted for System alone; for Light and Dark the store must report
    // success.
    QVERIFY(m_stack.store->setThemeMode(AppDataStore::ThemeMode(mode)) || mode == int(AppDataStore::ThemeMode::System));
    // The controller does not work out its darkness itself. It is set from the store before the
    // tap, and again after it, as the root would do.
    followRoot(platformDark);
    if (tap == QLatin1String("switch"))
        m_ctl->toggleTheme();
    else
        m_ctl->themeLabelTapped(tap == QLatin1String("dark"));
    followRoot(platformDark);
    QCOMPARE(int(m_stack.store->themeMode()), after);
    QCOMPARE(m_ctl->dark(), darkAfter);
    // Following a dark system, the first tap stores dark and the next one light.
    if (mode == int(AppDataStore::ThemeMode::System) && after == int(AppDataStore::ThemeMode::Dark)) {
        // The stored mode is Dark by now, so the same switch gives Light, which also overrides the
        // dark platform.
        m_ctl->toggleTheme();
        followRoot(platformDark);
        QCOMPARE(m_stack.store->themeMode(), AppDataStore::ThemeMode::Light);
        QVERIFY(!m_ctl->dark());
    }
}

void TstProfileScreenController::settingsWithoutAStore()
{
    // A controller with no provider, store or navigator. Its parent hangs below m_root, so cleanup
    // deletes both.
    auto *bare = new ProfileScreenController(new QObject(m_root));
    QSignalSpy closed(bare, &ProfileScreenController::languagePickerCloseRequested);
    QVERIFY(!bare->hasStore());
    QCOMPARE(bare->languageName(), QStringLiteral("System Default"));
    // The picker still opens, its follow-the-system row marked; nothing reacts.
    QCOMPARE(marked(bare->languageOptions()), QStringList{"system"});
    // With a store a choice closes the picker; here the spy must stay empty.
    bare->selectLanguage(QStringLiteral("fr"));
    bare->toggleTheme();
    bare->themeLabelTapped(true);
    QCOMPARE(closed.size(), 0);
    QVERIFY(!bare->dark());
    QVERIFY(m_haptics->kinds().isEmpty());
    // About taps only fold and unfold; no counting, no banner, no version line.
    for (int i = 0; i < 5; ++i)
        bare->aboutTapped();
    // Five taps are an odd number, so the entry ends unfolded.
    QVERIFY(bare->aboutExpanded());
    QCOMPARE(banner(), QString());
    QCOMPARE(bare->versionLine(), QString());
    // The stack's store has not counted these taps either.
    QCOMPARE(m_stack.store->serviceLogTapCount(), 0);
}

// There is one banner entry more than there are gaps, as the first tap has no gap before it.
void TstProfileScreenController::aboutTaps_data()
{
    QTest::addColumn<QList<int>>("gapsMs"); // before each tap after the first
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QStringList>("banners"); // after each tap
    const QString dev = QStringLiteral("Developer mode activated");
    // The limit applies between neighbouring taps, not to the whole run: four gaps of 1999 ms add
    // up to 7996 ms and still unlock.
    QTest::newRow("five quick taps") << QList<int>{1999, 1999, 1999, 1999} << true
                                     << QStringList{"", "", "", "", dev};
    // A gap of exactly 2000 ms is already too long. The fifth tap starts a new count, so nothing
    // is unlocked.
    QTest::newRow("four, a pause of 2 s, one") << QList<int>{100, 100, 100, 2000} << false
                                               << QStringList{"", "", "", "", ""};
    // Taps six and seven show the banner again, so the unlock does not silence the entry.
    QTest::newRow("every tap after the unlock") << QList<int>{10, 10, 10, 10, 500, 500} << true
                                                << QStringList{"", "", "", "", dev, dev, dev};
}

void TstProfileScreenController::aboutTaps()
{
    QFETCH(QList<int>, gapsMs);
    QFETCH(bool, unlocked);
    QFETCH(QStringList, banners);
    QStringList seen;
    // Runs one round more than there are gaps.
    for (int i = 0; i <= gapsMs.size(); ++i) {
        if (i > 0)
            m_stack.clock->advance(std::chrono::milliseconds(gapsMs.at(i - 1)));
        // The banner of the tap before is cleared first, so what is recorded after the tap is that
        // tap's own.
        m_host->dismissCurrent();
        m_stack.clock->runDue();
        m_ctl->aboutTapped();
        seen << banner();
        // The entry folds and unfolds on every tap.
        QCOMPARE(m_ctl->aboutExpanded(), i % 2 == 0);
    }
    // The whole list is compared, so a banner one tap too early fails as well as a missing one.
    QCOMPARE(seen, banners);
    QCOMPARE(m_stack.store->showServiceLogs(), unlocked);
    if (unlocked)
        QCOMPARE(m_host->actionLabel(), QStringLiteral("Go to Dashboard"));
}

void TstProfileScreenController::bannerActionLeadsToTheDashboard()
{
    // The clock stands still between these taps, so they count as one quick run.
    for (int i = 0; i < 5; ++i)
        m_ctl->aboutTapped();
    QVERIFY(m_host->hasAction());
    // Drops what the taps recorded, leaving the feedback of the action alone.
    m_journal.clear();
    m_host->triggerAction();
    QCOMPARE(m_navigator.calls, QStringList{"go /dashboard"});
    QCOMPARE(m_journal, QStringList{"lightImpact"});
}

// The opened column counts how often the plug-in was asked, not how often it succeeded.
void TstProfileScreenController::website_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("plugin"); // none, opens, refuses
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("shownBanner");
    // The plug-in would open it, so the count of 0 shows that the address was held back before the
    // launcher was reached.
    QTest::newRow("placeholder address opens nothing")
        << "https://www.vantorel.example.invalid/" << "opens" << 0
        << "Local demo only — no Ombrask website is configured.";
    QTest::newRow("opened in the browser") << "https://www.ombrask.test/" << "opens" << 1 << "";
    // The plug-in is asked once and says no, and no banner follows. That is unlike the next row,
    // where nobody answers at all.
    QTest::newRow("a refused link shows nothing") << "https://www.ombrask.test/" << "refuses" << 1 << "";
    QTest::newRow("no plug-in answers") << "https://www.ombrask.test/" << "none" << 0 << "Service unavailable";
}

void TstProfileScreenController::website()
{
    QFETCH(QString, url);
    QFETCH(QString, plugin);
    QFETCH(int, opened);
    // Declared first, so the plug-in and the client built on its two ends are destroyed before it.
    PluginBus bus;
    QList<QUrl> asked;
    std::unique_ptr<plugins::UrlLauncherPlugin> runnerSide;
    // For "none" the runner's end stays without a plug-in, and the client's call finds nobody to
    // answer it.
    if (plugin != QLatin1String("none")) {
        const bool answer = plugin == QLatin1String("opens");
        // The handler records the address before it gives its answer, so a refused link is counted
        // too.
        runnerSide = std::make_unique<plugins::UrlLauncherPlugin>(bus.runner(), [&asked, answer](const QUrl &u) {
            asked << u;
            return answer;
        });
    }
    UrlLauncherClient client(bus.app());
    m_ctl->setUrlLauncher(&client);
    m_ctl->setWebsiteUrl(url);
    run(m_ctl->openWebsiteFlow());
    QCOMPARE(asked.size(), opened);
    if (opened)
        QCOMPARE(asked.first(), QUrl(url));
    QTEST(banner(), "shownBanner");
    // value(0) gives an empty string for an empty journal, so absent feedback fails the comparison
    // instead of reading past the end.
    QCOMPARE(m_journal.value(0), QStringLiteral("lightImpact"));
    // The client is local, so the controller must let go of it before the function returns.
    m_ctl->setUrlLauncher(nullptr);
}

void TstProfileScreenController::supportDot_data()
{
    QTest::addColumn<QVariant>("tickets");
    QTest::addColumn<QString>("lastSeen"); // for ticket 41; empty: none
    QTest::addColumn<bool>("dot");
    // The user writes at 09:30 and support answers at 10:00; the seen times below lie before that
    // answer or exactly on it.
    const QVariantList reply{message("user", "2024-03-01T09:30:00"), message("support", "2024-03-01T10:00:00")};
    QTest::newRow("answered, never seen") << QVariant(QVariantList{ticket("admin_responded", reply)}) << "" << true;
    // At equal times there is no dot, so the reply has to be later than the mark. The mark ends in
    // Z while the reply's time has no zone, and the two still count as equal.
    QTest::newRow("seen at the reply's time") << QVariant(QVariantList{ticket("admin_responded", reply)})
                                              << "2024-03-01T10:00:00Z" << false;
    QTest::newRow("seen before the reply") << QVariant(QVariantList{ticket("admin_responded", reply)})
                                           << "2024-03-01T09:00:00" << true;
    // Has the same support reply as the first row, so it is the status alone that keeps the dot
    // away.
    QTest::newRow("open ticket") << QVariant(QVariantList{ticket("open", reply)}) << "" << false;
    // The user's message at 09:30 is later than the mark at 09:00, yet the user's own messages do
    // not count as news.
    QTest::newRow("answered, only the user's messages")
        << QVariant(QVariantList{ticket("admin_responded", QVariantList{message("user", "2024-03-01T09:30:00")})})
        << "2024-03-01T09:00:00" << false;
    // The text is parsed into the same list form. The stray number 3 in the conversation is passed
    // over, and the support reply before it still lights the dot.
    QTest::newRow("conversation as JSON text")
        << QVariant(QVariantList{ticket("admin_responded",
                                        QStringLiteral(R"([{"from":"support","time":"2024-03-01T10:00:00","txt":"x"}, 3])"))})
        << "2024-03-01T09:00:00" << true;
    // A stray item among the tickets weighs more than one inside a conversation: it hides the dot
    // even though the first ticket alone would light it.
    QTest::newRow("a cached item that is no map hides the dot")
        << QVariant(QVariantList{ticket("admin_responded", reply), QStringLiteral("oops")}) << "" << false;
    QTest::newRow("no tickets") << QVariant(QVariantList{}) << "" << false;
}

void TstProfileScreenController::supportDot()
{
    QFETCH(QVariant, tickets);
    QFETCH(QString, lastSeen);
    QFETCH(bool, dot);
    QVERIFY(m_stack.store->setCachedSupportTickets(tickets.toList()));
    // With an empty column no mark is written, which is the case of a ticket never seen.
    if (!lastSeen.isEmpty())
        m_stack.store->markTicketSeen(QStringLiteral("41"), lastSeen);
    QCOMPARE(m_ctl->supportUnread(), dot);
}

// An empty navigation list means that the tap leads nowhere.
void TstProfileScreenController::supportTap_data()
{
    QTest::addColumn<QString>("who"); // none (no provider), signedOut, guest
    QTest::addColumn<QString>("shownBanner");
    QTest::addColumn<QStringList>("navigation");
    QTest::newRow("no provider") << "none" << "Service unavailable" << QStringList{};
    // The way to the profile carries the flag that starts the login guide.
    QTest::newRow("signed out") << "signedOut" << "Please login to continue"
                                << QStringList{"go /profile?showLoginGuide=true"};
    // A guest counts as signed in here and reaches support without a banner.
    QTest::newRow("guest") << "guest" << "" << QStringList{"push /support"};
}

void TstProfileScreenController::supportTap()
{
    QFETCH(QString, who);
    // The signed-out row takes neither branch below: init leaves the usual controller with a
    // provider and no session.
    ProfileScreenController *ctl = m_ctl;
    if (who == QLatin1String("none")) {
        ctl = new ProfileScreenController(new QObject(m_root));
        // It still gets the navigator, so the empty list proves that no navigation was asked for.
        ctl->setNavigator(&m_navigator);
    } else if (who == QLatin1String("guest")) {
        signInAsGuest();
    }
    ctl->openSupport();
    QTEST(banner(), "shownBanner");
    QTEST(m_navigator.calls, "navigation");
}

// This main creates an application object with the GUI parts, which the clipboard test needs.
QTEST_MAIN(TstProfileScreenController)
#include "tst_profilescreencontroller.moc"
