// The router: the entry guard, redirects, query parameters, the shell's tab switches,
// push and pop with the pushed page's result, and the not-found page.
#include "approuter.h"
#include "apiprovider.h"
#include "dialogresultwait.h"
#include "haptics.h"
#include "homeshell.h"
#include "tst_apiprovider_support.h"
#include "valuescope.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives a router with no view attached and reads the outcome from its stack and from the
// operation name and page map that its navigated signal carries. Cases that need a user sign in on
// a service fixture, build a provider over it and pass that to the router through a scope; the
// rest run with no guard context, which counts as signed out. The slots ending in _data fill the
// tables that Qt Test feeds row by row to the slot of the same name. Shell cases point a shell
// model at the same router and check that its tab follows.
class TstAppRouter : public QObject
{
    Q_OBJECT

private slots:
    void guard_data();
    void guard();
    void aboutGoesToDashboard();
    void queryParameters();
    void tabSwitchesKeepTheShell();
    void pageOverShellAndBack();
    void pushedPageResult_data();
    void pushedPageResult();
    void canPopFollowsTheStack();
    void resultWatchedFromQml();
    void notFound();
    void tabIndex_data();
    void tabIndex();
    void shellLayoutAndSelect();
    void tabUnderAPage_data();
    void tabUnderAPage();
};

// Seven guarded paths with three sessions each give 21 rows. The six open paths need only the
// weakest session, no provider at all, and the query row brings the total to 28.
void TstAppRouter::guard_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("session"); // 0 no provider, 1 signed out, 2 signed in
    QTest::addColumn<QString>("ends");

    const QStringList guarded = {"/wallet", "/order", "/device", "/referral", "/notices", "/support", "/user"};
    for (const QString &path : guarded) {
        QTest::addRow("%s signed out", qPrintable(path)) << path << 1 << "/login";
        QTest::addRow("%s without provider", qPrintable(path)) << path << 0 << "/login";
        QTest::addRow("%s signed in", qPrintable(path)) << path << 2 << path;
    }
    const QStringList open = {"/", "/login", "/register", "/dashboard", "/shop", "/profile"};
    for (const QString &path : open)
        QTest::addRow("%s public", qPrintable(path)) << path << 0 << path;
    // The expected end has no query because currentPath leaves it out; location is what keeps it.
    QTest::newRow("query ignored by guard") << "/profile?showLoginGuide=true" << 1 << "/profile";
}

void TstAppRouter::guard()
{
    QFETCH(QString, location);
    QFETCH(int, session);
    QFETCH(QString, ends);

    ServiceFixture f;
    // The session exists before the provider is built over the fixture, an order the other
    // signed-in cases keep too.
    if (session == 2)
        f.signIn({{"email", "a@b.c"}});
    ApiProvider provider(*f.service);
    ValueScope scope;
    // Session 0 leaves the scope empty, so the router has a context but finds no provider in it.
    // That is a different route to the sign-in page than session 1, where a provider is found but
    // nobody is signed in.
    if (session > 0)
        scope.values = {&provider};

    // Declared after the scope and provider, so it is destroyed before them and its guard context
    // outlives it.
    AppRouter router;
    router.setGuardContext(&scope);
    QSignalSpy navigated(&router, &AppRouter::navigated);
    router.go(location);
    QCOMPARE(router.currentPath(), ends);
    // A blocked page is never built: nothing but its follow-up reaches the view.
    for (const auto &args : navigated)
        QCOMPARE(args.at(1).toMap().value("path").toString(), ends);
}

void TstAppRouter::aboutGoesToDashboard()
{
    AppRouter router;
    QSignalSpy navigated(&router, &AppRouter::navigated);
    router.go(QStringLiteral("/about"));
    QCOMPARE(router.currentPath(), QStringLiteral("/dashboard"));
    // One signal for the whole call: the redirect is resolved before anything is announced, so the
    // view gets no separate step for "/about".
    QCOMPARE(navigated.count(), 1);
    router.push(QStringLiteral("/about"));
    QCOMPARE(router.currentPath(), QStringLiteral("/dashboard"));
}

// The flags in the page map come from exact values: "from" has to be "purchase" and
// "showLoginGuide" has to be "true". Another value, such as "shop" or "1", leaves the flag false.
void TstAppRouter::queryParameters()
{
    AppRouter router;
    router.go(QStringLiteral("/register?from=purchase"));
    QVERIFY(router.top().value("fromPurchase").toBool());
    router.go(QStringLiteral("/register?from=shop"));
    QVERIFY(!router.top().value("fromPurchase").toBool());
    router.go(QStringLiteral("/profile?showLoginGuide=true"));
    QVERIFY(router.top().value("showLoginGuide").toBool());
    QCOMPARE(router.location(), QStringLiteral("/profile?showLoginGuide=true"));
    router.go(QStringLiteral("/profile?showLoginGuide=1"));
    QVERIFY(!router.top().value("showLoginGuide").toBool());
}

void TstAppRouter::tabSwitchesKeepTheShell()
{
    AppRouter router;
    QSignalSpy navigated(&router, &AppRouter::navigated);
    router.go(QStringLiteral("/dashboard"));
    // The first tab still has to bring in the shell, hence "replace". Taking the signal off the
    // list also leaves the spy empty, so each takeFirst in the loop reads the switch just made.
    QCOMPARE(navigated.takeFirst().at(0).toString(), QStringLiteral("replace"));
    for (const QString &tab : {QStringLiteral("/shop"), QStringLiteral("/profile"), QStringLiteral("/dashboard")}) {
        router.go(tab);
        const auto args = navigated.takeFirst();
        QCOMPARE(args.at(0).toString(), QStringLiteral("tab"));
        QCOMPARE(args.at(1).toMap().value("transition").toInt(), int(AppRouter::Transition::None));
        QCOMPARE(router.depth(), 1);
    }
}

void TstAppRouter::pageOverShellAndBack()
{
    ServiceFixture f;
    f.signIn({{"email", "a@b.c"}});
    ApiProvider provider(*f.service);
    ValueScope scope;
    // "/wallet", "/order" and "/support" are guarded; without a signed-in provider these steps
    // would end on "/login" instead.
    scope.values = {&provider};
    AppRouter router;
    router.setGuardContext(&scope);
    QSignalSpy navigated(&router, &AppRouter::navigated);

    router.go(QStringLiteral("/shop"));
    router.push(QStringLiteral("/wallet"));
    QCOMPARE(router.depth(), 2);
    QCOMPARE(navigated.last().at(0).toString(), QStringLiteral("push"));
    QCOMPARE(navigated.last().at(1).toMap().value("transition").toInt(), int(AppRouter::Transition::Slide));
    router.pop();
    QCOMPARE(router.currentPath(), QStringLiteral("/shop"));
    router.pop(); // the last page stays
    QCOMPARE(router.depth(), 1);

    // Going to a page replaces the shell; going back to a tab from above unwinds to it.
    router.push(QStringLiteral("/order"));
    // The stack is the shell with "/order" on top. The shell is kept and moved to the profile tab
    // while the page above it goes, so depth falls from 2 to 1.
    router.go(QStringLiteral("/profile"));
    QCOMPARE(navigated.last().at(0).toString(), QStringLiteral("unwind"));
    QCOMPARE(router.depth(), 1);
    // "/support" is not a tab, so the shell itself is replaced and depth stays 1.
    router.go(QStringLiteral("/support"));
    QCOMPARE(navigated.last().at(0).toString(), QStringLiteral("replace"));
    QCOMPARE(router.depth(), 1);
}

// "resumed" tells whether the wait on "/wallet" ends. "value" is compared only when it does, and
// "endsOn" only while a router still exists.
void TstAppRouter::pushedPageResult_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("endsOn");

    QTest::newRow("pop with a value") << "pop true" << true << QVariant(true) << "/shop";
    QTest::newRow("pop without a value") << "pop" << true << QVariant() << "/shop";
    QTest::newRow("go to a tab below") << "go /profile" << true << QVariant() << "/profile";
    QTest::newRow("stack replaced") << "go /login" << true << QVariant() << "/login";
    // Two pages go at once here: the wait has to end even though "/wallet" was not on top when the
    // stack was replaced.
    QTest::newRow("stack replaced by a page over it") << "push /order, go /device" << true << QVariant() << "/device";
    // The 7 belongs to "/order", the page that pops. "/wallet" is uncovered again and still open,
    // so its own wait goes on.
    QTest::newRow("a page above it pops") << "push /order, pop 7" << false << QVariant() << "/wallet";
    QTest::newRow("a shell pushed over it") << "push /shop" << false << QVariant() << "/shop";
    QTest::newRow("router destroyed") << "destroy" << true << QVariant() << "";
}

// "/wallet" is pushed over the shop tab and awaited; each action ends its page or not.
void TstAppRouter::pushedPageResult()
{
    QFETCH(QString, action);
    QFETCH(bool, resumed);
    QFETCH(QVariant, value);
    QFETCH(QString, endsOn);

    ServiceFixture f;
    f.signIn({{"email", "a@b.c"}});
    ApiProvider provider(*f.service);
    ValueScope scope;
    scope.values = {&provider};
    // Held by pointer so that the "destroy" step can end the router in mid-test while the wait is
    // still being watched.
    auto router = std::make_unique<AppRouter>();
    router->setGuardContext(&scope);
    router->go(QStringLiteral("/shop"));
    auto wait = awaitResult(router->push(QStringLiteral("/wallet")));

    // An action is a small script: "push /order, pop 7" becomes two steps, the first with verb
    // "push" and argument "/order". A bare "pop" gives an empty argument.
    for (const QString &step : action.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1);
        // Has to come before the numeric branch, where "true" would go through toInt and pop with
        // 0.
        if (verb == QLatin1String("pop") && arg == QLatin1String("true"))
            router->pop(true);
        else if (verb == QLatin1String("pop") && !arg.isEmpty())
            router->pop(arg.toInt());
        else if (verb == QLatin1String("pop"))
            router->pop();
        else if (verb == QLatin1String("go"))
            router->go(arg);
        else if (verb == QLatin1String("push"))
            router->push(arg);
        else if (verb == QLatin1String("destroy"))
            router.reset();
    }
    if (router)
        QCOMPARE(router->currentPath(), endsOn);
    if (resumed) {
        // Polls with the event loop running, so the wait may also resume a little after the step
        // that ended the page.
        QTRY_VERIFY(wait->resumed);
        QCOMPARE(wait->value, value);
    } else {
        // Gives a wrong resumption time to show up; checking at once could miss one still queued
        // in the event loop.
        QTest::qWait(20);
        QVERIFY(!wait->resumed);
    }
}

void TstAppRouter::canPopFollowsTheStack()
{
    AppRouter router;
    QSignalSpy canPop(&router, &Navigator::canPopChanged);
    router.go(QStringLiteral("/dashboard"));
    QVERIFY(!router.canPop());
    router.pop(); // the last page stays
    QCOMPARE(router.depth(), 1);
    router.push(QStringLiteral("/register"));
    QVERIFY(router.canPop());
    router.push(QStringLiteral("/login"));
    router.go(QStringLiteral("/shop"));
    QVERIFY(!router.canPop());
    // The first push turns canPop on and the unwinding go turns it off. The second push, the
    // refused pop and the first go leave it as it was, so they add no signal.
    QCOMPARE(canPop.count(), 2);

    // Signed out, a guarded push ends on the sign-in: the page never shows, so its
    // result is already null.
    DialogResult *blocked = router.push(QStringLiteral("/wallet"));
    QVERIFY(blocked->isDone());
    QVERIFY(blocked->value().isNull());
    QCOMPARE(router.currentPath(), QStringLiteral("/login"));
}

void TstAppRouter::resultWatchedFromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
QtObject {
    property var router
    property var got: "unset"
    property bool couldPop
    function open() {
        const result = router.push("/register?from=purchase")
        couldPop = router.canPop
        result.finished.connect(function (value) { got = value })
    }
    function close() { router.pop(true) }
})", QUrl(QStringLiteral("qrc:/test/Caller.qml")));
    AppRouter router;
    // Declared last and so destroyed first, before the router it refers to and the engine it runs
    // in.
    std::unique_ptr<QObject> caller(component.createWithInitialProperties({{"router", QVariant::fromValue(&router)}}));
    QVERIFY2(caller, qPrintable(component.errorString()));
    QVERIFY(QMetaObject::invokeMethod(caller.get(), "open"));
    // Read inside open() right after the push, so canPop has to be up to date by the time push
    // returns.
    QVERIFY(caller->property("couldPop").toBool());
    QVERIFY(router.top().value("fromPurchase").toBool());
    QVERIFY(QMetaObject::invokeMethod(caller.get(), "close"));
    // No event loop runs between close() and this check: the finished handler has to be called
    // within pop itself.
    QCOMPARE(caller->property("got"), QVariant(true));
    // A new router already stands on "/", which is what gives the pushed page something to return
    // to.
    QCOMPARE(router.currentPath(), QStringLiteral("/"));
}

void TstAppRouter::notFound()
{
    AppRouter router;
    router.go(QStringLiteral("/nowhere"));
    // Outside the public paths: signed out, it ends on the sign-in.
    QCOMPARE(router.currentPath(), QStringLiteral("/login"));

    ServiceFixture f;
    f.signIn({{"email", "a@b.c"}});
    ApiProvider provider(*f.service);
    ValueScope scope;
    scope.values = {&provider};
    // The same router now gets a signed-in context. The guard lets the unknown path through this
    // time, and only then does the not-found page appear.
    router.setGuardContext(&scope);
    router.go(QStringLiteral("/nowhere"));
    QCOMPARE(router.top().value("kind").toString(), QStringLiteral("notFound"));
}

// Matching is by prefix, so "/shopping" counts as the shop. A path that belongs to no tab falls
// back to 0, the dashboard's index.
void TstAppRouter::tabIndex_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::newRow("dashboard") << "/dashboard" << 0;
    QTest::newRow("shop") << "/shop" << 1;
    QTest::newRow("shop prefix") << "/shopping" << 1;
    QTest::newRow("profile") << "/profile" << 2;
    QTest::newRow("other") << "/wallet" << 0;
}

void TstAppRouter::tabIndex()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QCOMPARE(HomeShellModel::tabIndexForPath(path), index);
}

void TstAppRouter::shellLayoutAndSelect()
{
    AppRouter router;
    router.go(QStringLiteral("/dashboard"));
    HomeShellModel shell;
    shell.setRouter(&router);
    // The wide layout starts at 960 inclusive; one less is already narrow.
    shell.setWidth(960);
    QVERIFY(shell.wide());
    shell.setWidth(959);
    QVERIFY(!shell.wide());

    QSignalSpy haptic(&shell, &HomeShellModel::hapticFeedback);
    QSignalSpy navigated(&router, &AppRouter::navigated);
    RecordingHaptics impulses;
    setAppHaptics(&impulses);
    shell.select(0); // the current tab does nothing
    QCOMPARE(haptic.count(), 0);
    QCOMPARE(navigated.count(), 0);
    QVERIFY(impulses.kinds().isEmpty());
    shell.select(2);
    // The recorder keeps what it noted, so it is taken out first and its list compared afterwards.
    setAppHaptics(nullptr);
    QCOMPARE(haptic.count(), 1);
    QCOMPARE(impulses.kinds(), QList<HapticKind>{HapticKind::SelectionClick});
    QCOMPARE(router.currentPath(), QStringLiteral("/profile"));
    QCOMPARE(shell.currentIndex(), 2);
}

void TstAppRouter::tabUnderAPage_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("then"); // after the push: "pop", or a location to go to
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("changes"); // of the shell's current index after the tab's own

    QTest::newRow("shop, page on top") << "/shop" << "" << 1 << 0;
    QTest::newRow("shop, page popped") << "/shop" << "pop" << 1 << 0;
    QTest::newRow("profile, page popped") << "/profile" << "pop" << 2 << 0;
    QTest::newRow("dashboard, page popped") << "/dashboard" << "pop" << 0 << 0;
    // The one row where the index moves: the shell goes from shop, 1, to profile, 2, in a single
    // change.
    QTest::newRow("another tab from the page") << "/shop" << "/profile" << 2 << 1;
    // The leaving shell keeps its tab while it plays its way out.
    QTest::newRow("a page replaces the shell") << "/shop" << "/login" << 1 << 0;
}

void TstAppRouter::tabUnderAPage()
{
    QFETCH(QString, tab);
    QFETCH(QString, then);
    QFETCH(int, index);
    QFETCH(int, changes);

    AppRouter router;
    router.go(tab);
    HomeShellModel shell;
    shell.setRouter(&router);
    const int tabIndex = shell.currentIndex();
    // Created after the tab's own navigation, so it counts only what the push and the follow-up
    // cause.
    QSignalSpy changed(&shell, &HomeShellModel::currentIndexChanged);
    router.push(QStringLiteral("/register?from=purchase"));
    // The path on top is no tab and would map to 0. With shop or profile below, this shows that
    // the shell keeps its own tab rather than following the covering page.
    QCOMPARE(shell.currentIndex(), tabIndex);
    if (then == QLatin1String("pop"))
        router.pop();
    else if (!then.isEmpty())
        router.go(then);
    QCOMPARE(shell.currentIndex(), index);
    QCOMPARE(changed.count(), changes);
}

// Runs on a core application without a display, which is enough because the QML used here is a
// plain QtObject; the event loop that the waits need is still there.
QTEST_GUILESS_MAIN(TstAppRouter)
#include "tst_approuter.moc"
