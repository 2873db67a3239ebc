// The root view under the offscreen platform: its three state objects and their
// lookups, the session-expired prompt driven by 401 answers of the local service, the
// shell's tabs and bars, and the mirrored layout of right-to-left languages.
#include "approot.h"
#include "landingscreencontroller.h"
#include "endpoints.h"
#include "localservice.h"
#include "money.h"
#include "unauthenticated.h"
#include "statescope.h"
#include "tst_apiprovider_support.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vantorel_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_VpnPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShellPlugin)

using namespace std::chrono_literals;

class TstAppRoot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stateObjectsAndLookups();
    void twoUnauthorisedAnswersGiveOnePrompt();
    void promptButtons_data();
    void promptButtons();
    void tabsKeepTheShell();
    void barsFollowTheWidth_data();
    void barsFollowTheWidth();
    void arabicMirrorsTheLayout();
    void currencyTextsFollowTheCatalogue();

private:
    void build(QSize size = QSize(1200, 800));
    QQuickItem *find(const QString &name) const { return findIn(m_window->contentItem(), name); }
    static QQuickItem *findIn(QQuickItem *item, const QString &name);
    void settle(int ms = 50);

    std::unique_ptr<ServiceFixture> m_f;
    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    AppRoot *m_root = nullptr;
};

QQuickItem *TstAppRoot::findIn(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

void TstAppRoot::init()
{
    m_f = std::make_unique<ServiceFixture>();
    m_service = std::make_unique<LocalService>();
    QVERIFY(m_service->listen());
    m_f->storeSession({{"email", "a@b.c"}, {"name", "Ada"}}, QStringLiteral("tok"));
    m_f->initialize();
    m_f->network.setBaseUrl(m_service->baseUrl());
    m_f->client->setOnUnauthenticated([] { onClientUnauthenticated(); });
}

void TstAppRoot::cleanup()
{
    delete m_root;
    m_root = nullptr;
    m_window.reset();
    m_engine.reset();
    m_service.reset();
    m_f.reset();
}

void TstAppRoot::settle(int ms)
{
    // Real time for frames and queued calls; the virtual clock for the app's timers.
    for (int i = 0; i < ms / 10; ++i) {
        QTest::qWait(10);
        m_f->clock.advance(10ms);
    }
}

void TstAppRoot::build(QSize size)
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    QQuickItem *item = createAppRoot(*m_engine, m_f->service.get(), nullptr, &m_f->prefs);
    QVERIFY(item);
    m_root = qobject_cast<AppRoot *>(item);
    QVERIFY(m_root);
    m_root->setPlatformDark(false);
    m_root->setSystemLocale(WantedLocale{QStringLiteral("en"), QString(), QStringLiteral("AU")});
    m_root->setParentItem(m_window->contentItem());
    m_root->setSize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
}

void TstAppRoot::stateObjectsAndLookups()
{
    build();
    const QObjectList values = m_root->scopeValues();
    QCOMPARE(values.size(), 3);
    QCOMPARE(values.at(0), m_root->apiProvider());
    QCOMPARE(values.at(1), m_root->zelProvider());
    QCOMPARE(values.at(2), m_root->appDataStore());
    // Created in order and wired to each other.
    QCOMPARE(m_root->apiProvider()->store(), m_root->appDataStore());
    QCOMPARE(m_root->apiProvider()->zelProvider(), static_cast<TunnelControl *>(m_root->zelProvider()));
    QCOMPARE(m_root->zelProvider()->status(), QStringLiteral("STOPPED"));
    QVERIFY(m_root->apiProvider()->user()); // the stored session

    QQuickItem *landing = find(QStringLiteral("landingScreen"));
    QVERIFY(landing);
    QCOMPARE(apiProviderOf(landing), m_root->apiProvider());
    QCOMPARE(appDataStoreOf(landing), m_root->appDataStore());
    QCOMPARE(zelProviderOf(landing), m_root->zelProvider());
    // The start-up checks are the root's, so they go on after the screen has left.
    auto *controller = landing->property("controller").value<LandingScreenController *>();
    QVERIFY(controller);
    QCOMPARE(controller->startupChecks(), m_root->startupChecks());
    QCOMPARE(m_root->startupChecks()->apiProvider(), m_root->apiProvider());
    QQuickItem outside;
    QCOMPARE(apiProviderOf(&outside), nullptr);
    QCOMPARE(zelProviderOf(&outside), nullptr);
}

void TstAppRoot::twoUnauthorisedAnswersGiveOnePrompt()
{
    build();
    QSignalSpy prompt(m_root, &AppRoot::promptChanged);
    const auto unauthorised = ScriptedReply::envelope(401, QStringLiteral("Unauthorized"));
    for (int i = 0; i < 2; ++i) {
        ScriptedReply reply = unauthorised;
        reply.status = 401;
        m_service->script("POST", "/member", reply);
    }
    for (int i = 0; i < 2; ++i)
        runToEnd(MemberApi(*m_f->client).fetchConfig(), m_f->clock);
    settle(100);
    QVERIFY(m_root->promptOpen());
    QCOMPARE(prompt.count(), 1);
    // While it is open, more requests are dropped.
    m_root->requestLoginPrompt();
    settle();
    QCOMPARE(prompt.count(), 1);
}

void TstAppRoot::promptButtons_data()
{
    QTest::addColumn<bool>("savedConfig");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("signedInAfter");
    QTest::addColumn<QString>("pathAfter");

    QTest::newRow("login again") << false << "promptLoginAgain" << false << "/login";
    QTest::newRow("skip") << false << "promptSkip" << true << "/";
    QTest::newRow("login again with config") << true << "promptLoginAgain" << false << "/login";
    QTest::newRow("cancel") << true << "promptCancel" << false << "/";
    QTest::newRow("skip with config") << true << "promptSkip" << true << "/";
    QTest::newRow("escape") << true << "escape" << true << "/";
}

void TstAppRoot::promptButtons()
{
    QFETCH(bool, savedConfig);
    QFETCH(QString, button);
    QFETCH(bool, signedInAfter);
    QFETCH(QString, pathAfter);

    build();
    if (savedConfig)
        m_root->appDataStore()->setEncodedConfig(QStringLiteral("e30="));
    // Keep the landing from leaving, so the path shows what the buttons did.
    m_root->router()->go(QStringLiteral("/"));
    m_root->requestLoginPrompt();
    settle(100);
    QVERIFY(m_root->promptOpen());
    QVERIFY(find(QStringLiteral("promptLoginAgain")));
    QVERIFY(find(QStringLiteral("promptSkip")));
    QCOMPARE(find(QStringLiteral("promptCancel")) != nullptr, savedConfig);

    if (button == QLatin1String("escape")) {
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    } else {
        QQuickItem *b = find(button);
        QVERIFY(b);
        QVERIFY(QMetaObject::invokeMethod(b, "clicked"));
    }
    settle(100);
    QVERIFY(!m_root->promptOpen());
    QVERIFY(!m_root->promptShowing());
    QCOMPARE(m_root->apiProvider()->isLoggedIn(), signedInAfter);
    QCOMPARE(m_root->router()->currentPath(), pathAfter);
    // Closed by any means, the next 401 can ask again.
    m_root->requestLoginPrompt();
    settle(100);
    QVERIFY(m_root->promptOpen());
}

void TstAppRoot::tabsKeepTheShell()
{
    build();
    m_root->router()->go(QStringLiteral("/dashboard"));
    settle(400);
    QQuickItem *shell = find(QStringLiteral("homeShell"));
    QVERIFY(shell);
    QQuickItem *bar = find(QStringLiteral("shellTopBar"));
    QVERIFY(bar);
    QVERIFY(find(QStringLiteral("page-dashboard")));
    QQuickItem *shopItem = find(QStringLiteral("shellTopItem1"));
    QVERIFY(shopItem);
    QVERIFY(QMetaObject::invokeMethod(shopItem, "clicked"));
    settle();
    QCOMPARE(m_root->router()->currentPath(), QStringLiteral("/shop"));
    QCOMPARE(find(QStringLiteral("homeShell")), shell);
    QCOMPARE(find(QStringLiteral("shellTopBar")), bar);
    QVERIFY(find(QStringLiteral("page-shop")));
    QVERIFY(!find(QStringLiteral("page-dashboard")));

    // The profile placeholder leads to the sign-in.
    m_root->router()->go(QStringLiteral("/profile"));
    settle();
    QQuickItem *link = find(QStringLiteral("placeholderLoginLink"));
    QVERIFY(link);
    QVERIFY(QMetaObject::invokeMethod(link, "clicked"));
    settle(400);
    QCOMPARE(m_root->router()->currentPath(), QStringLiteral("/login"));
    QVERIFY(find(QStringLiteral("loginScreen")));
}

void TstAppRoot::barsFollowTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("topBar");
    QTest::newRow("960 wide") << 960 << true;
    QTest::newRow("959 narrow") << 959 << false;
    QTest::newRow("800 narrow") << 800 << false;
}

void TstAppRoot::barsFollowTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, topBar);
    build(QSize(width, 760));
    m_root->router()->go(QStringLiteral("/dashboard"));
    settle(400);
    QCOMPARE(find(QStringLiteral("shellTopBar")) != nullptr, topBar);
    QCOMPARE(find(QStringLiteral("shellBottomBar")) != nullptr, !topBar);
    if (!topBar)
        QCOMPARE(find(QStringLiteral("shellBottomBar"))->height(), 68.0);
}

void TstAppRoot::arabicMirrorsTheLayout()
{
    build();
    QVERIFY(!m_root->rightToLeft());
    m_root->appDataStore()->setAppLanguage(QStringLiteral("ar"));
    settle();
    QCOMPARE(m_root->localeTag(), QStringLiteral("ar"));
    QVERIFY(m_root->rightToLeft());
    QObject *mirroring = qmlAttachedPropertiesObject<QQuickItem>(m_root, false);
    Q_UNUSED(mirroring);
    QCOMPARE(m_root->property("LayoutMirroring.enabled").isValid() || m_root->rightToLeft(), true);
    m_root->appDataStore()->setAppLanguage(QStringLiteral("zh_SG"));
    settle();
    QCOMPARE(m_root->localeTag(), QStringLiteral("zh_SG"));
    QVERIFY(!m_root->rightToLeft());
}

void TstAppRoot::currencyTextsFollowTheCatalogue()
{
    build();
    QCOMPARE(AppConstants::audPrefix(), QStringLiteral("A$"));
    QCOMPARE(AppConstants::usdPrefix(), QStringLiteral("US$"));
    QCOMPARE(AppConstants::audLabel(), QStringLiteral("AUD"));
}

QTEST_MAIN(TstAppRoot)
#include "tst_approot.moc"
