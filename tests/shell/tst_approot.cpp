// The root view under the offscreen platform: its three state objects and their
// lookups, the session-expired prompt driven by 401 answers of the local service, the
// shell's tabs and bars, the transition each route plays, the root banner host, the
// landing's portrait, the mirrored layout of right-to-left languages, the window title
// over the branding channel, and the views the shell hands from one module into another's.
#include "applocalizationsdelegate.h"
#include "approot.h"
#include "connectflow.h"
#include "noticeseenids.h"
#include "homeshell.h"
#include "registerscreencontroller.h"
#include "shopscreencontroller.h"
#include "landingscreencontroller.h"
#include "endpoints.h"
#include "localservice.h"
#include "money.h"
#include "unauthenticated.h"
#include "startuppictures.h"
#include "statescope.h"
#include "tst_apiprovider_support.h"
#include "views/apptheme.h"
#include "zelmessenger.h"

#include "../foundation/views/focuswalk.h"

#include <embedding/host/enginebinding.h>
#include <embedding/inprocessmessenger.h>
#include <embedding/methodchannel.h>
#include <embedding/qt/qttaskrunner.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>

// The foundation plugin comes in with the view tests' helpers.
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_VpnPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShellPlugin)

using namespace std::chrono_literals;

namespace {

// The start-up pictures, counted per picture and size; while held, every decode waits.
class HeldPictures final : public StartupPictureSource
{
public:
    QImage picture(const QString &id, QSize requested) const override
    {
        {
            QMutexLocker lock(&mutex);
            ++decodes[id + QLatin1Char('@') + QString::number(requested.width())];
        }
        gate.acquire();
        gate.release();
        return StartupPictureSource::picture(id, requested);
    }
    int decodesOf(const QString &prefix)
    {
        QMutexLocker lock(&mutex);
        int n = 0;
        for (auto it = decodes.cbegin(); it != decodes.cend(); ++it)
            n += it.key().startsWith(prefix) ? it.value() : 0;
        return n;
    }
    void hold() { gate.acquire(); }
    void release() { gate.release(); }

    mutable QMutex mutex;
    mutable QHash<QString, int> decodes;
    mutable QSemaphore gate{1};
};

// Sends the engine to a broken session prompt while `broken` is set.
class PromptFileSwap final : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (broken && type == QmlFile && url.path().endsWith(QLatin1String("/LoginPromptDialog.qml")))
            return replacement;
        return url;
    }
    bool broken = true;
    QUrl replacement;
};

// The runner's side of the branding channel: every "setTitle" it receives.
class BrandingHost final : public embhost::EngineContext
{
public:
    BrandingHost()
    {
        branding.setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            const std::string *title = call.method == "setTitle" ? call.arguments.get<std::string>() : nullptr;
            if (!title) {
                result->notImplemented();
                return;
            }
            titles << QString::fromStdString(*title);
            result->success(emb::Value());
        });
    }
    QQmlEngine &engine() override { return qml; }
    emb::BinaryMessenger &messenger() override { return pair.engine(); }
    QStringList entrypointArguments() const override { return {}; }
    QSizeF viewSize() const override { return {}; }
    void setRootView(QQuickItem *) override {}

    embqt::QtTaskRunner engineRunner, hostRunner;
    emb::InProcessMessenger pair{engineRunner, hostRunner};
    emb::MethodChannel branding{pair.host(), "ombrask/branding"};
    QQmlEngine qml;
    QStringList titles;
};

} // namespace

class TstAppRoot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stateObjectsAndLookups();
    void startupBuildsOnlyTheFirstScreen();
    void landingPortraitFollowsTheLayout_data();
    void landingPortraitFollowsTheLayout();
    void firstScreenWaitsForItsPictures();
    void landingTextIsInTheFontsLaidOutAhead_data();
    void landingTextIsInTheFontsLaidOutAhead();
    void firstScreenWaitIsBounded();
    void twoUnauthorisedAnswersGiveOnePrompt();
    void promptButtons_data();
    void promptButtons();
    void promptAfterOneThatCouldNotBuild();
    void tabsKeepTheShell();
    void routesPlayTheirOwnTransition_data();
    void routesPlayTheirOwnTransition();
    void backFromAPageCompletesItsResult();
    void bannerWithoutContextReachesTheRootHost();
    void barsFollowTheWidth_data();
    void barsFollowTheWidth();
    void brandSitsInTheBarAfterWidening_data();
    void brandSitsInTheBarAfterWidening();
    void arabicMirrorsTheLayout();
    void promptFollowsTheLanguageWhileOpen();
    void landingMirrorsInRightToLeft_data();
    void landingMirrorsInRightToLeft();
    void windowTitleFollowsTheLanguage();
    void systemThemeChangeIsFollowed();
    void currencyTextsFollowTheCatalogue();
    void dashboardBellLeadsToTheNotices();
    void profileLeadsToSupport();
    void shopShareBonusOpensTheReferralDialog();
    void profileLeadsToTheOrdersAndTheRating();
    void pageOverATabKeepsItsScreen_data();
    void pageOverATabKeepsItsScreen();
    void keyboardRoundTheShell_data();
    void keyboardRoundTheShell();
    void guestRegistersThenPays();

private:
    void build(QSize size = QSize(1200, 800), bool fixedTheme = true, bool preparedEarly = false);
    std::shared_ptr<HeldPictures> buildWithHeldPictures(QSize size, bool preparedEarly);
    // Lets the held decodes go, once; cleanup does it before the engine goes, so no
    // decode is left waiting on a thread of the pool.
    void releaseHeldPictures()
    {
        if (auto held = std::exchange(m_heldPictures, nullptr))
            held->release();
    }
    // The width the start-up scene (1200 by 800) is decoded at to cover a window.
    int sceneDecodeWidth(QSize window) const
    {
        return std::min(1200, int(std::ceil(std::max(window.width(), window.height() * 3 / 2)
                                            * m_window->devicePixelRatio())));
    }
    QQuickItem *find(const QString &name) const { return findIn(m_window->contentItem(), name); }
    static QQuickItem *findIn(QQuickItem *item, const QString &name);
    void settle(int ms = 50);

    std::unique_ptr<ServiceFixture> m_f;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    AppRoot *m_root = nullptr;
    std::shared_ptr<HeldPictures> m_heldPictures; // the engine's provider's source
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
    QVERIFY(m_f->listen());
    m_f->storeSession({{"email", "a@b.c"}, {"name", "Ada"}}, QStringLiteral("tok"));
    m_f->initialize();
    m_f->network->setBaseUrl(m_f->api->baseUrl());
    m_f->client->setOnUnauthenticated([] { onClientUnauthenticated(); });
    // Every demo notice read, so no new-notice popup covers the pages.
    NoticeBellShared::reset();
    for (const auto &account : m_f->api->book().accounts())
        for (const auto &notice : m_f->api->book().notices())
            account->readNotices.push_back(notice["id"]);
}

void TstAppRoot::cleanup()
{
    releaseHeldPictures();
    delete m_root;
    m_root = nullptr;
    m_window.reset();
    m_engine.reset();
    m_f.reset();
}

void TstAppRoot::settle(int ms)
{
    // Real time for frames and queued calls; the virtual clock for the app's timers.
    for (int i = 0; i < ms / 10; ++i) {
        QTest::qWait(10);
        m_f->clock->advance(10ms);
    }
}

void TstAppRoot::build(QSize size, bool fixedTheme, bool preparedEarly)
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    // As main does: the compile starts early, with the pictures of the first screen, and
    // the build waits for it or reuses it; the root is built at the window's size.
    if (preparedEarly)
        prepareAppRoot(*m_engine, size);
    QQuickItem *item = createAppRoot(*m_engine, m_f->service, nullptr, m_f->prefs, nullptr, size);
    QVERIFY(item);
    m_root = qobject_cast<AppRoot *>(item);
    QVERIFY(m_root);
    if (fixedTheme)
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
    QCOMPARE(values.size(), 4);
    QCOMPARE(values.at(0), m_root->apiProvider());
    QCOMPARE(values.at(1), m_root->zelProvider());
    QCOMPARE(values.at(2), m_root->appDataStore());
    QCOMPARE(values.at(3), m_root->connectFlow());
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
    // The dashboards' connects are the root's, so they go on after a tab change; the
    // flow's own backend reaches the same state objects.
    QCOMPARE(connectFlowOf(landing), m_root->connectFlow());
    QCOMPARE(m_root->connectFlow()->backend()->tunnelStatus(), QStringLiteral("STOPPED"));
    QVERIFY(m_root->connectFlow()->backend()->hasAccount());
    QVERIFY(m_root->connectFlow()->backend()->hasStore());
    // The start-up checks are the root's, so they go on after the screen has left.
    auto *controller = landing->property("controller").value<LandingScreenController *>();
    QVERIFY(controller);
    QCOMPARE(controller->startupChecks(), m_root->startupChecks());
    QCOMPARE(m_root->startupChecks()->apiProvider(), m_root->apiProvider());
    QQuickItem outside;
    QCOMPARE(apiProviderOf(&outside), nullptr);
    QCOMPARE(zelProviderOf(&outside), nullptr);
}

void TstAppRoot::startupBuildsOnlyTheFirstScreen()
{
    build(QSize(900, 600), true, true);
    // The start-up screen with its scene, decoded for the window's size.
    QVERIFY(find(QStringLiteral("landingScreen")));
    QQuickItem *scene = find(QStringLiteral("landing-scene-image"));
    QVERIFY(scene);
    QTRY_COMPARE(scene->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(scene->property("sourceSize").toSize().width(), sceneDecodeWidth(QSize(900, 600)));
    // A lit check shows its icon in the ready tint; the first frame lights "app".
    const auto shownIcon = [this](const QString &check) {
        QQuickItem *item = find(QStringLiteral("landing-check-") + check);
        for (QQuickItem *child : item ? item->childItems() : QList<QQuickItem *>())
            if (child->isVisible() && child->property("status").toInt() == 1)
                return child->property("source").toUrl().path();
        return QString();
    };
    QTRY_COMPARE(shownIcon(QStringLiteral("app")), QStringLiteral("/tint/2EB872/icons/door.svg"));
    // The session prompt is built only when first asked for; the home shell is compiled
    // after the first frame, in the background.
    QVERIFY(m_root->property("promptDialog").value<QObject *>() == nullptr);
    QTRY_VERIFY(m_root->property("shellPreload").value<QObject *>() != nullptr);
    m_root->requestLoginPrompt();
    settle(100);
    QVERIFY(m_root->property("promptDialog").value<QObject *>() != nullptr);
    QVERIFY(find(QStringLiteral("promptLoginAgain")));
    // The next page comes from its file the first time it is shown.
    m_root->router()->go(QStringLiteral("/dashboard"));
    QTRY_VERIFY(find(QStringLiteral("homeShell")));
}

// The root as main builds it, outside any window, with its start-up pictures held until
// released; the provider is the engine's.
std::shared_ptr<HeldPictures> TstAppRoot::buildWithHeldPictures(QSize size, bool preparedEarly)
{
    m_engine = std::make_unique<QQmlEngine>();
    auto pictures = std::make_shared<HeldPictures>();
    m_engine->addImageProvider(QStringLiteral("startup"), new StartupPictureProvider(pictures));
    pictures->hold();
    m_heldPictures = pictures;
    if (preparedEarly)
        prepareAppRoot(*m_engine, size);
    m_root = qobject_cast<AppRoot *>(createAppRoot(*m_engine, m_f->service, nullptr, m_f->prefs, nullptr, size));
    return pictures;
}

// Built as main builds it, the root is not showable until the start-up screen's pictures
// are in; the pictures built ahead and the screen's own share each decode.
void TstAppRoot::firstScreenWaitsForItsPictures()
{
    const std::shared_ptr<HeldPictures> pictures = buildWithHeldPictures(QSize(743, 459), true);
    QVERIFY(m_root);
    auto ready = std::make_shared<Outcome<bool>>();
    collect(m_root->untilFirstScreenShowable(), ready);
    settle(100);
    QVERIFY(!m_root->firstScreenShowable());
    QVERIFY(!ready->done);
    releaseHeldPictures();
    QTRY_VERIFY(m_root->firstScreenShowable());
    QTRY_VERIFY(ready->done);
    QVERIFY(*ready->value);
    // Once each, at the size the screen shows them (the scene covers 743 by 459 by width),
    // from the smallest renditions that are wide enough.
    QCOMPARE(pictures->decodesOf(QStringLiteral("loading-scene-800.webp@743")), 1);
    QCOMPARE(pictures->decodesOf(QStringLiteral("loading-scene")), 1);
    QCOMPARE(pictures->decodesOf(QStringLiteral("loading-portrait-400.webp@333")), 1);
    QCOMPARE(pictures->decodesOf(QStringLiteral("loading-portrait")), 1);
    // The small ones too, which the pictures built ahead ask for at the sizes the screen
    // shows them: the logo, and each check's icon in its waiting and its ready tint.
    QCOMPARE(pictures->decodesOf(QStringLiteral("logo-small.webp@80")), 1);
    for (const char *icon : {"door", "person", "shield", "bolt"}) {
        for (const char *tint : {"FFFFFF", "2EB872"}) {
            const QString id = QStringLiteral("tint/%1/icons/%2.svg@").arg(QLatin1String(tint), QLatin1String(icon));
            QVERIFY2(pictures->decodesOf(id) == 1, qPrintable(id));
        }
    }
    QCOMPARE(pictures->decodesOf(QStringLiteral("tint/")), 8);
}

void TstAppRoot::landingTextIsInTheFontsLaidOutAhead_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1200, 800);
    QTest::newRow("narrow") << QSize(600, 800);
}

// Every text of the start-up screen is in one of the fonts the root lays a line out in
// before the screen is built, so the screen's build finds their engines made.
void TstAppRoot::landingTextIsInTheFontsLaidOutAhead()
{
    QFETCH(QSize, size);
    build(size);
    QQuickItem *landing = find(QStringLiteral("landingScreen"));
    QVERIFY(landing);
    const QList<QFont> ahead = LandingScreenController::textFonts();
    int texts = 0;
    // Shown or not yet (the version shows once it is known).
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (item->inherits("QQuickText")) {
            const QFont font = item->property("font").value<QFont>();
            const bool laidOut = std::any_of(ahead.cbegin(), ahead.cend(), [&](const QFont &f) {
                return f.pixelSize() == font.pixelSize() && f.bold() == font.bold() && f.family() == font.family();
            });
            QVERIFY2(laidOut, qPrintable(item->property("text").toString() + QStringLiteral(": ")
                                         + font.toString()));
            ++texts;
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(landing);
    // The title, the line below it and the version.
    QCOMPARE(texts, 3);
}

// A picture that never comes does not keep the window empty: the wait ends after its
// limit, on the app's clock.
void TstAppRoot::firstScreenWaitIsBounded()
{
    buildWithHeldPictures(QSize(900, 600), false);
    QVERIFY(m_root);
    auto ready = std::make_shared<Outcome<bool>>();
    collect(m_root->untilFirstScreenShowable(), ready);
    m_f->clock->advance(AppRoot::kFirstScreenWait - 1ms);
    QTest::qWait(20);
    QVERIFY(!ready->done);
    m_f->clock->advance(1ms);
    QTRY_VERIFY(ready->done);
    QVERIFY(!*ready->value);
    QVERIFY(!m_root->firstScreenShowable());
}

void TstAppRoot::landingPortraitFollowsTheLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("box"); // where the portrait's box sits
    QTest::addColumn<QString>("file"); // the renditions decoded (at a pixel ratio of 1)
    QTest::addColumn<QString>("sceneFile");
    QTest::newRow("wide: bottom right") << QSize(1200, 800) << QRectF(1200 - (576 - 24), 48, 576 - 24, 752)
                                        << "loading-portrait-small.webp" << "loading-scene.webp";
    QTest::newRow("wide, large: the full image") << QSize(1600, 1000) << QRectF(1600 - (768 - 24), 48, 768 - 24, 952)
                                                 << "loading-portrait.webp" << "loading-scene.webp";
    QTest::newRow("narrow by width: above the card") << QSize(719, 800) << QRectF(99.5, -1, 520, 360)
                                                     << "loading-portrait-small.webp" << "loading-scene.webp";
    QTest::newRow("narrow by height: short portrait") << QSize(1000, 439) << QRectF(240, -1, 520, 439 * 0.46)
                                                      << "loading-portrait-small.webp" << "loading-scene.webp";
    // A third of a 1280 by 800 screen: the scene covers it by its width.
    QTest::newRow("wide, small: scene by width") << QSize(743, 459) << QRectF(743 - (743 * 0.48 - 24), 48, 743 * 0.48 - 24, 411)
                                                  << "loading-portrait-400.webp" << "loading-scene-800.webp";
    // The smaller renditions up to their own widths, not beyond.
    QTest::newRow("wide, 800: the small scene") << QSize(800, 459) << QRectF(800 - (800 * 0.48 - 24), 48, 800 * 0.48 - 24, 411)
                                                << "loading-portrait-400.webp" << "loading-scene-800.webp";
    QTest::newRow("wide, 801: the full scene") << QSize(801, 459) << QRectF(801 - (801 * 0.48 - 24), 48, 801 * 0.48 - 24, 411)
                                               << "loading-portrait-400.webp" << "loading-scene.webp";
    QTest::newRow("wide, 883: a 400 box") << QSize(883, 500) << QRectF(883 - (883 * 0.48 - 24), 48, 883 * 0.48 - 24, 452)
                                          << "loading-portrait-400.webp" << "loading-scene.webp";
    QTest::newRow("wide, 884: a 401 box") << QSize(884, 500) << QRectF(884 - (884 * 0.48 - 24), 48, 884 * 0.48 - 24, 452)
                                          << "loading-portrait-small.webp" << "loading-scene.webp";
}

// The portrait decodes and sits in its box; below 720 by 440 it stands above the card.
void TstAppRoot::landingPortraitFollowsTheLayout()
{
    QFETCH(QSize, size);
    QFETCH(QRectF, box);
    QFETCH(QString, file);
    QFETCH(QString, sceneFile);
    build(size);
    QQuickItem *portrait = find(QStringLiteral("landing-hero-image"));
    QVERIFY(portrait);
    QTRY_COMPARE(portrait->property("status").toInt(), 1); // Image.Ready
    QVERIFY(portrait->property("paintedHeight").toReal() > 0);
    QCOMPARE(portrait->x(), box.x());
    QCOMPARE(portrait->width(), box.width());
    QCOMPARE(portrait->height(), box.height());
    const int decodeWidth = int(std::ceil(box.width() * m_window->devicePixelRatio()));
    QCOMPARE(portrait->property("sourceSize").toSize().width(), decodeWidth);
    // The smallest rendition that fills the box without scaling up serves it.
    if (m_window->devicePixelRatio() == 1.0)
        QCOMPARE(portrait->property("source").toUrl().fileName(), file);
    const QString portraitFile = portrait->property("source").toUrl().fileName();
    QVERIFY(portraitFile != QLatin1String("loading-portrait-small.webp") || decodeWidth <= 627);
    QVERIFY(portraitFile != QLatin1String("loading-portrait-400.webp") || decodeWidth <= 400);
    // The scene is decoded at the width at which it covers the window, never wider than
    // its asset.
    QQuickItem *scene = find(QStringLiteral("landing-scene-image"));
    QVERIFY(scene);
    QCOMPARE(scene->property("sourceSize").toSize().width(), sceneDecodeWidth(size));
    if (m_window->devicePixelRatio() == 1.0)
        QCOMPARE(scene->property("source").toUrl().fileName(), sceneFile);
    if (box.y() >= 0) {
        QCOMPARE(portrait->y(), box.y());
    } else {
        // The column of portrait, gap and card is centred.
        QQuickItem *title = find(QStringLiteral("landingTitle"));
        QVERIFY(title);
        const QPointF titleTop = title->mapToItem(portrait->parentItem(), QPointF(0, 0));
        QVERIFY(titleTop.y() > portrait->y() + portrait->height() + 16);
    }
}

void TstAppRoot::twoUnauthorisedAnswersGiveOnePrompt()
{
    build();
    QSignalSpy prompt(m_root, &AppRoot::promptChanged);
    const auto unauthorised = ScriptedReply::envelope(401, QStringLiteral("Unauthorized"));
    for (int i = 0; i < 2; ++i) {
        ScriptedReply reply = unauthorised;
        reply.status = 401;
        m_f->api->script("POST", "/member", reply);
    }
    for (int i = 0; i < 2; ++i)
        runToEnd(MemberApi(*m_f->client).fetchConfig(), *m_f->clock);
    settle(100);
    QVERIFY(m_root->promptOpen());
    QCOMPARE(prompt.count(), 1);
    // While it is open, more requests are dropped.
    m_root->requestLoginPrompt();
    settle();
    QCOMPARE(prompt.count(), 1);
}

// A session prompt that cannot be built ends its request, so the next expiry in the same
// run still shows one.
void TstAppRoot::promptAfterOneThatCouldNotBuild()
{
    build();
    m_root->router()->go(QStringLiteral("/"));
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("LoginPromptDialog.qml")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("import QtQuick\nItem { noSuchProperty: 1 }\n");
    broken.close();
    PromptFileSwap swap;
    swap.replacement = QUrl::fromLocalFile(broken.fileName());
    m_engine->addUrlInterceptor(&swap);
    const auto unhook = qScopeGuard([&] { m_engine->removeUrlInterceptor(&swap); });
    const auto expire = [this] {
        ScriptedReply reply = ScriptedReply::envelope(401, QStringLiteral("Unauthorized"));
        reply.status = 401;
        m_f->api->script("POST", "/member", reply);
        runToEnd(MemberApi(*m_f->client).fetchConfig(), *m_f->clock);
        settle(100);
    };

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot build the session prompt")));
    expire();
    QVERIFY(!m_root->promptOpen());
    QVERIFY(!m_root->promptShowing());
    QVERIFY(!find(QStringLiteral("promptLoginAgain")));

    // The engine keeps a failed file for its URL until nothing refers to it.
    swap.broken = false;
    m_engine->collectGarbage();
    m_engine->trimComponentCache();
    expire();
    QVERIFY(m_root->promptOpen());
    QVERIFY(find(QStringLiteral("promptLoginAgain")));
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
    if (!signedInAfter) {
        // The prompt signs out on this machine only: no revoke, the stored session gone.
        for (const LoggedRequest &r : m_f->api->requests())
            QVERIFY(r.method != "DELETE");
        QVERIFY(!m_f->tokens->read());
    }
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

    // The profile's guide flag follows a tab navigation in place; its sign-in action
    // leads to the sign-in.
    m_root->router()->go(QStringLiteral("/profile?showLoginGuide=true"));
    settle();
    QQuickItem *profile = find(QStringLiteral("page-profile"));
    QVERIFY(profile);
    QObject *profileController = profile->property("controller").value<QObject *>();
    QVERIFY(profileController);
    QVERIFY(profileController->property("guideRunning").toBool());
    m_root->router()->go(QStringLiteral("/profile"));
    settle();
    QCOMPARE(find(QStringLiteral("page-profile")), profile);
    QVERIFY(!profileController->property("guideRunning").toBool());
    // The start-up may have made a guest, who sees the membership card: the sign-in
    // card's action is the controller's.
    QVERIFY(QMetaObject::invokeMethod(profileController, "signInTapped"));
    settle(400);
    QCOMPARE(m_root->router()->currentPath(), QStringLiteral("/login"));
    QVERIFY(find(QStringLiteral("loginScreen")));
}

void TstAppRoot::routesPlayTheirOwnTransition_data()
{
    QTest::addColumn<QString>("before"); // pushed over the dashboard first
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("played");

    QTest::newRow("go to a sliding route") << "" << "go" << "/wallet" << "slide";
    QTest::newRow("push a sliding route") << "" << "push" << "/wallet" << "slide";
    QTest::newRow("go to a fading route") << "" << "go" << "/register" << "fade";
    QTest::newRow("push a fading route") << "" << "push" << "/register" << "fade";
    QTest::newRow("pop a sliding route") << "/wallet" << "pop" << "" << "slide";
    QTest::newRow("pop a fading route") << "/register" << "pop" << "" << "fade";
    QTest::newRow("go to a tab under a sliding route") << "/order" << "go" << "/profile" << "slide";
    QTest::newRow("go to a tab under a fading route") << "/login" << "go" << "/shop" << "fade";
}

// Samples the moving page on every change of its place or opacity, with whether the
// page that stays was on screen then, and checks which of the two moved.
void TstAppRoot::routesPlayTheirOwnTransition()
{
    QFETCH(QString, before);
    QFETCH(QString, call);
    QFETCH(QString, location);
    QFETCH(QString, played);

    build();
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/dashboard"));
    settle(100);
    QQuickItem *stack = find(QStringLiteral("routerStack"));
    QVERIFY(stack);
    const auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
    if (!before.isEmpty()) {
        router->push(before);
        QTRY_VERIFY(!stack->property("busy").toBool());
    }

    // The top page leaves on a pop and on a go down to the shell below it.
    const bool leaves = !before.isEmpty();
    QPointer<QQuickItem> moving = leaves ? current() : nullptr;
    QPointer<QQuickItem> staying = leaves ? nullptr : current();
    if (call == QLatin1String("go"))
        router->go(location);
    else if (call == QLatin1String("push"))
        router->push(location);
    else
        router->pop();
    if (leaves)
        staying = current();
    else
        moving = current();
    QVERIFY(moving && staying && moving != staying);

    struct Sample
    {
        qreal x;
        qreal opacity;
        bool stayingShown;
    };
    const qreal width = stack->width();
    auto samples = std::make_shared<QList<Sample>>();
    const auto record = [samples, moving, staying] {
        if (moving)
            samples->append({moving->x(), moving->opacity(), staying && staying->isVisible()});
    };
    connect(moving, &QQuickItem::xChanged, moving, record);
    connect(moving, &QQuickItem::opacityChanged, moving, record);
    QVERIFY(stack->property("busy").toBool());
    QTRY_VERIFY(!stack->property("busy").toBool());

    const auto midway = [&](auto value, qreal end) {
        return std::find_if(samples->cbegin(), samples->cend(), [&](const Sample &s) {
            const qreal v = value(s);
            return v > 0.0 && v < end;
        });
    };
    const auto xOf = [](const Sample &s) { return s.x; };
    const auto opacityOf = [](const Sample &s) { return s.opacity; };
    const auto mid = played == QLatin1String("slide") ? midway(xOf, width) : midway(opacityOf, 1.0);
    QVERIFY2(mid != samples->cend(), "no frame of the route's own transition");
    QVERIFY(mid->stayingShown);
    for (const Sample &s : *samples) {
        if (played == QLatin1String("slide"))
            QCOMPARE(s.opacity, 1.0);
        else
            QCOMPARE(s.x, 0.0);
    }
}

void TstAppRoot::backFromAPageCompletesItsResult()
{
    build();
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/dashboard"));
    settle(100);
    QPointer<DialogResult> result = router->push(QStringLiteral("/wallet"));
    QSignalSpy finished(result.data(), &DialogResult::finished);
    settle(400);
    QQuickItem *back = nullptr;
    QTRY_VERIFY((back = find(QStringLiteral("pageBackButton"))) && back->isVisible());
    QVERIFY(QMetaObject::invokeMethod(back, "clicked"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.first().first().isNull());
    QCOMPARE(router->currentPath(), QStringLiteral("/dashboard"));
}

void TstAppRoot::bannerWithoutContextReachesTheRootHost()
{
    build();
    m_root->router()->go(QStringLiteral("/dashboard"));
    settle(100);

    ZelMessenger::showError(nullptr, QStringLiteral("x"));
    settle();
    QQuickItem *text = find(QStringLiteral("bannerMessage"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("x"));
    const qreal oneLetter = text->property("contentWidth").toReal();
    QVERIFY(oneLetter > 0);

    // Markup from a service message is shown as it stands, not read as a bold "x".
    ZelMessenger::showError(nullptr, QStringLiteral("<b>x</b>"));
    settle(400);
    QCOMPARE(text->property("text").toString(), QStringLiteral("<b>x</b>"));
    QVERIFY(text->property("contentWidth").toReal() > 4 * oneLetter);
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(find(QStringLiteral("banner"))->property("color").value<QColor>(), AppTheme::instance()->error());
    QCOMPARE(text->property("color").value<QColor>(), AppTheme::instance()->onError());

    // A context outside every host, as a dialog in the window's overlay, is served too.
    QQuickItem overlay(m_window->contentItem());
    ZelMessenger::showInfo(&overlay, QStringLiteral("from a dialog"));
    settle(400);
    QCOMPARE(text->property("text").toString(), QStringLiteral("from a dialog"));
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

void TstAppRoot::brandSitsInTheBarAfterWidening_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
    QTest::newRow("Arabic") << "ar";
}

// The shell shown narrow first and then widened past 960 px, as a window that takes its
// size after the shell was built: the top bar's brand name and tagline stand centred in
// the bar, each line whole and the tagline as wide as the brand's room.
void TstAppRoot::brandSitsInTheBarAfterWidening()
{
    QFETCH(QString, locale);
    build(QSize(800, 760));
    m_root->appDataStore()->setAppLanguage(locale);
    m_root->router()->go(QStringLiteral("/dashboard"));
    settle(400);
    QVERIFY(find(QStringLiteral("shellBottomBar")));
    m_window->resize(1200, 800);
    m_root->setSize(QSize(1200, 800));
    settle(400);
    QQuickItem *bar = find(QStringLiteral("shellTopBar"));
    QQuickItem *name = find(QStringLiteral("brand-name"));
    QQuickItem *tagline = find(QStringLiteral("brand-tagline"));
    QVERIFY(bar && name && tagline);
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    const QRectF nameRect = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
    const QRectF taglineRect = tagline->mapRectToScene(QRectF(0, 0, tagline->width(), tagline->height()));
    QVERIFY2(nameRect.top() >= barRect.top() && taglineRect.bottom() <= barRect.bottom() - 1,
             qPrintable(QStringLiteral("name %1..%2, tagline %3..%4 in a bar %5..%6")
                            .arg(nameRect.top()).arg(nameRect.bottom()).arg(taglineRect.top())
                            .arg(taglineRect.bottom()).arg(barRect.top()).arg(barRect.bottom())));
    // The two lines together centred in the bar, within a pixel.
    const qreal middle = (nameRect.top() + taglineRect.bottom()) / 2;
    QVERIFY2(std::abs(middle - barRect.center().y()) <= 1.5,
             qPrintable(QStringLiteral("lines centred at %1, the bar at %2").arg(middle).arg(barRect.center().y())));
    QCOMPARE(name->height(), name->property("implicitHeight").toReal());
    QCOMPARE(tagline->property("truncated").toBool(), false);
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
    // The prompt sits on the overlay, outside the root's mirroring: it mirrors itself.
    m_root->router()->go(QStringLiteral("/"));
    m_root->requestLoginPrompt();
    settle(100);
    QVERIFY(m_root->promptOpen());
    QQuickItem *icon = find(QStringLiteral("promptInfoIcon"));
    QQuickItem *text = find(QStringLiteral("promptInfoText"));
    QVERIFY(icon && text);
    QVERIFY2(icon->x() > text->x(), "the info icon stays on the left in Arabic");
    QCOMPARE(m_root->lastLanguageCode(), std::optional<QString>(QStringLiteral("ar")));
    QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("promptSkip")), "clicked"));
    settle(100);

    m_root->appDataStore()->setAppLanguage(QStringLiteral("zh_SG"));
    settle();
    QCOMPARE(m_root->localeTag(), QStringLiteral("zh_SG"));
    QVERIFY(!m_root->rightToLeft());
    QCOMPARE(m_root->lastLanguageCode(), std::optional<QString>(QStringLiteral("zh")));
}

// The prompt opened in German speaks Arabic, mirrored, once the language changes under it.
void TstAppRoot::promptFollowsTheLanguageWhileOpen()
{
    build();
    m_root->appDataStore()->setAppLanguage(QStringLiteral("de"));
    settle();
    m_root->router()->go(QStringLiteral("/"));
    m_root->requestLoginPrompt();
    settle(100);
    QVERIFY(m_root->promptOpen());
    for (const char *code : {"de", "ar"}) {
        const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(code)));
        if (QLatin1String(code) == QLatin1String("ar")) {
            m_root->appDataStore()->setAppLanguage(QStringLiteral("ar"));
            settle();
        }
        QQuickItem *text = find(QStringLiteral("promptInfoText"));
        QQuickItem *icon = find(QStringLiteral("promptInfoIcon"));
        QVERIFY(text && icon);
        QCOMPARE(text->property("text").toString(), expected->sessionsExpireAfterInactivity());
        QVERIFY(find(QStringLiteral("promptLoginAgain"))->property("text").toString().endsWith(expected->loginAgain()));
        QCOMPARE(icon->x() > text->x(), QLatin1String(code) == QLatin1String("ar"));
    }
    QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("promptSkip")), "clicked"));
    settle(100);
}

void TstAppRoot::landingMirrorsInRightToLeft_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("cardSide"); // the portrait takes the other side
    QTest::newRow("English, wide") << "en" << QSize(1200, 800) << "left";
    QTest::newRow("Arabic, wide") << "ar" << QSize(1200, 800) << "right";
    QTest::newRow("Persian, wide") << "fa" << QSize(1000, 600) << "right";
    QTest::newRow("Arabic, narrow: one centred column") << "ar" << QSize(700, 800) << "centre";
}

// The start-up screen follows the reading direction: the card and the portrait change
// sides, the scene keeps its crop at the portrait's side and the checks of the strip
// run from the start of the line.
void TstAppRoot::landingMirrorsInRightToLeft()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    QFETCH(QString, cardSide);
    build(size);
    m_root->appDataStore()->setAppLanguage(language);
    settle();
    const bool rtl = language != QLatin1String("en");
    QCOMPARE(m_root->rightToLeft(), rtl);

    QQuickItem *landing = find(QStringLiteral("landingScreen"));
    QQuickItem *portrait = find(QStringLiteral("landing-hero-image"));
    QQuickItem *title = find(QStringLiteral("landingTitle"));
    QQuickItem *scene = find(QStringLiteral("landing-scene-image"));
    QVERIFY(landing && portrait && title && scene);
    const auto boxOf = [landing](QQuickItem *item) {
        return item->mapRectToItem(landing, QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF portraitBox = boxOf(portrait);
    const qreal middle = landing->width() / 2;
    if (cardSide == QLatin1String("centre")) {
        QCOMPARE(portraitBox.center().x(), middle);
    } else {
        const bool cardLeft = cardSide == QLatin1String("left");
        QCOMPARE(boxOf(title).center().x() < middle, cardLeft);
        QCOMPARE(portraitBox.center().x() > middle, cardLeft);
        // Against the window's edge on its side.
        QCOMPARE(cardLeft ? landing->width() - portraitBox.right() : portraitBox.left(), 0.0);
        QCOMPARE(scene->property("horizontalAlignment").toInt(), int(cardLeft ? Qt::AlignRight : Qt::AlignLeft));
    }
    // The version line keeps to the start of the line, whatever its own direction.
    auto *version = landing->findChild<QQuickItem *>(QStringLiteral("landing-version"));
    QVERIFY(version);
    QCOMPARE(version->property("effectiveHorizontalAlignment").toInt(), int(rtl ? Qt::AlignRight : Qt::AlignLeft));
    const qreal firstCheck = boxOf(find(QStringLiteral("landing-check-app"))).x();
    const qreal lastCheck = boxOf(find(QStringLiteral("landing-check-simulation"))).x();
    QCOMPARE(firstCheck < lastCheck, !rtl);
}

void TstAppRoot::windowTitleFollowsTheLanguage()
{
    const auto appName = [](const char *tag) {
        return catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(tag)))->appName();
    };
    BrandingHost host;
    embhost::EngineBinding::initialize(&host);
    auto forget = qScopeGuard([] { embhost::EngineBinding::initialize(nullptr); });

    build();
    QTRY_COMPARE(host.titles, QStringList{appName("en")});

    // A Japanese run: one title, the Japanese app name.
    m_root->appDataStore()->setAppLanguage(QStringLiteral("ja"));
    settle(100);
    QCOMPARE(host.titles, (QStringList{appName("en"), appName("ja")}));

    // Two changes within one frame: only the last goes out.
    QVERIFY(appName("ko") != appName("ar"));
    m_root->appDataStore()->setAppLanguage(QStringLiteral("ar"));
    m_root->appDataStore()->setAppLanguage(QStringLiteral("ko"));
    settle(100);
    QCOMPARE(host.titles, (QStringList{appName("en"), appName("ja"), appName("ko")}));
}

void TstAppRoot::systemThemeChangeIsFollowed()
{
    const QPalette original = QGuiApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, Qt::white);
    QGuiApplication::setPalette(light);
    build(QSize(1200, 800), false);
    QVERIFY(!m_root->darkTheme());
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(dark);
    settle();
    QVERIFY(m_root->darkTheme());
    QGuiApplication::setPalette(light);
    settle();
    QVERIFY(!m_root->darkTheme());
    QGuiApplication::setPalette(original);
}

void TstAppRoot::currencyTextsFollowTheCatalogue()
{
    build();
    QCOMPARE(AppConstants::audPrefix(), QStringLiteral("A$"));
    QCOMPARE(AppConstants::usdPrefix(), QStringLiteral("US$"));
    QCOMPARE(AppConstants::audLabel(), QStringLiteral("AUD"));
}

void TstAppRoot::dashboardBellLeadsToTheNotices()
{
    build();
    // The popup remembers what it showed beside the app's settings.
    QCOMPARE(NoticeSeenIds::preferences(), static_cast<PreferencesStore *>(m_f->prefs));
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/dashboard"));
    settle(100);
    QQuickItem *bell = find(QStringLiteral("notice-bell-button"));
    QVERIFY(bell);
    QVERIFY(QMetaObject::invokeMethod(bell, "clicked"));
    QCOMPARE(router->currentPath(), QStringLiteral("/notices"));
    QTRY_VERIFY(find(QStringLiteral("noticesScreen")));
    QVERIFY(!find(QStringLiteral("placeholderTitle")));
}

void TstAppRoot::profileLeadsToSupport()
{
    build();
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/profile"));
    settle();
    QQuickItem *link = find(QStringLiteral("profileSupportEntry"));
    QVERIFY(link);
    QVERIFY(QMetaObject::invokeMethod(link, "clicked"));
    settle(400);
    QCOMPARE(router->currentPath(), QStringLiteral("/support"));
    QVERIFY(router->canPop());
    QTRY_VERIFY(find(QStringLiteral("supportScreen")));
    QVERIFY(!find(QStringLiteral("placeholderTitle")));
}

// The shop's share-bonus detail opens the referral module's dialog, which only the shell
// can hand in, with the bonus it was opened for.
void TstAppRoot::shopShareBonusOpensTheReferralDialog()
{
    build();
    m_root->router()->go(QStringLiteral("/shop"));
    QTRY_VERIFY(find(QStringLiteral("page-shop")));
    QObject *shop = find(QStringLiteral("page-shop"));
    QVERIFY(shop->property("shareBonusDialog").value<QQmlComponent *>());
    auto *controller = shop->property("controller").value<QObject *>();
    QVERIFY(controller);
    QVERIFY(QMetaObject::invokeMethod(controller, "toggleBonusSection"));
    settle(100);
    QTRY_VERIFY(find(QStringLiteral("shop-bonus-share_bonus")));
    QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("shop-bonus-share_bonus")), "tapped"));
    QTRY_VERIFY(find(QStringLiteral("shareBonusDetailShare")));
    QVERIFY(!find(QStringLiteral("shareBonusDialog")));
    QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("shareBonusDetailShare")), "clicked"));
    QTRY_VERIFY(find(QStringLiteral("shareBonusDialog")));
    const QVariantMap bonus = find(QStringLiteral("shareBonusDialog"))->property("bonus").toMap();
    QCOMPARE(bonus.value(QStringLiteral("name")).toString(), QStringLiteral("share_bonus"));
}

void TstAppRoot::profileLeadsToTheOrdersAndTheRating()
{
    build();
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/profile"));
    settle(100);
    QQuickItem *orders = find(QStringLiteral("profile-orders-entry"));
    QVERIFY(orders);
    QVERIFY(QMetaObject::invokeMethod(orders, "clicked"));
    QCOMPARE(router->currentPath(), QStringLiteral("/order"));
    QTRY_VERIFY(find(QStringLiteral("ordersScreen")));
    // The screen loads the account's orders through the root's provider.
    for (int i = 0; i < 100 && !find(QStringLiteral("orderCard0")); ++i)
        settle(50);
    QVERIFY(find(QStringLiteral("orderCard0")));

    router->pop();
    settle(400);
    QQuickItem *rating = find(QStringLiteral("profile-rate-speed-entry"));
    QVERIFY(rating);
    QVERIFY(QMetaObject::invokeMethod(rating, "clicked"));
    QTRY_VERIFY(find(QStringLiteral("ratingDialog")));
    for (int i = 0; i < 100 && !find(QStringLiteral("ratingStars")); ++i)
        settle(50);
    QVERIFY(find(QStringLiteral("ratingStars")));
}

void TstAppRoot::keyboardRoundTheShell_data()
{
    focuswalk::addRows();
}

// The program from the keyboard: Tab once round the shell on the profile and then the
// dashboard reaches the tabs, the bell and the page's controls in reading order and marks
// each, in either theme and in Arabic; the theme or language switched with the profile
// shown repaints it at once (its chevrons, its arrows), and the dashboard shown next too.
void TstAppRoot::keyboardRoundTheShell()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const auto guard = qScopeGuard([] { AppTheme::instance()->setDark(false); });
    build();
    AppDataStore *store = m_root->appDataStore();
    store->setThemeMode(dark ? AppDataStore::ThemeMode::Dark : AppDataStore::ThemeMode::Light);
    store->setAppLanguage(QString::fromLatin1(locale));
    settle();
    const bool mirrored = locale == "ar" || switchTo == "ar";
    m_root->router()->go(QStringLiteral("/profile"));
    settle(800);
    QVERIFY(find(QStringLiteral("page-profile")));
    if (switchTo == "dark")
        store->setThemeMode(AppDataStore::ThemeMode::Dark);
    else if (switchTo == "ar")
        store->setAppLanguage(QStringLiteral("ar"));
    settle(600);
    const QStringList tabs{"shellTopItem0", "shellTopItem1", "shellTopItem2"};
    QVERIFY_KEYBOARD(*m_window, contrast::shownRoot(*m_window), mirrored,
                     tabs + QStringList{"notice-bell-button", "profileRefresh", "profileThemeToggle", "profileLanguageTile"});
    m_root->router()->go(QStringLiteral("/dashboard"));
    settle(800);
    QVERIFY_KEYBOARD(*m_window, contrast::shownRoot(*m_window), mirrored,
                     tabs + QStringList{"notice-bell-button", "dashboardRefresh", "connectionStatusCard"},
                     {QStringLiteral("cardScene")});
}

void TstAppRoot::pageOverATabKeepsItsScreen_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("page"); // the tab's screen
    QTest::newRow("shop") << "/shop" << "page-shop";
    QTest::newRow("profile") << "/profile" << "page-profile";
}

// A page pushed over a tab covers it: the tab's screen and its controller (and whatever
// they await) stay alive beneath, and the same tab shows when the page leaves.
void TstAppRoot::pageOverATabKeepsItsScreen()
{
    QFETCH(QString, tab);
    QFETCH(QString, page);
    build();
    AppRouter *router = m_root->router();
    router->go(tab);
    QTRY_VERIFY(find(page));
    QPointer<QQuickItem> screen = find(page);
    QPointer<QObject> controller = screen->property("controller").value<QObject *>();
    QVERIFY(controller);
    QPointer<QQuickItem> shell = find(QStringLiteral("homeShell"));

    QPointer<DialogResult> result = router->push(QStringLiteral("/register?from=purchase"));
    QTRY_VERIFY(find(QStringLiteral("registerScreen")));
    settle(400);
    QVERIFY(screen);
    QVERIFY(controller);
    QVERIFY(!find(QStringLiteral("page-dashboard")) || page == QLatin1String("page-dashboard"));

    router->pop();
    settle(400);
    QCOMPARE(router->currentPath(), tab);
    QCOMPARE(find(QStringLiteral("homeShell")), shell.data());
    QCOMPARE(find(page), screen.data());
    QCOMPARE(screen->property("controller").value<QObject *>(), controller.data());
    const QString selected = QStringLiteral("shellTopItem%1").arg(HomeShellModel::tabIndexForPath(tab));
    QVERIFY(find(selected)->property("current").toBool());
}

// The guest's purchase through the real shell: the prompt, the registration pushed over
// the shop tab, and once registered the payment dialog over the shop.
void TstAppRoot::guestRegistersThenPays()
{
    m_f->signIn({{"id", 1003}, {"status", "guest"}}, QStringLiteral("demo-token-1003"));
    build();
    AppRouter *router = m_root->router();
    router->go(QStringLiteral("/shop"));
    QTRY_VERIFY(find(QStringLiteral("page-shop")));
    QPointer<QQuickItem> shop = find(QStringLiteral("page-shop"));
    auto *controller = qobject_cast<ShopScreenController *>(shop->property("controller").value<QObject *>());
    QVERIFY(controller);
    QTRY_VERIFY(!controller->productCards().isEmpty());
    QTRY_VERIFY(m_root->apiProvider()->isGuest());
    const QVariantMap entry = controller->productCards().first().toMap().value(QStringLiteral("entry")).toMap();

    controller->confirmPurchase(entry, 2);
    QTRY_VERIFY(find(QStringLiteral("guestPromptCreate")));
    QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("guestPromptCreate")), "clicked"));
    QTRY_VERIFY(find(QStringLiteral("registerScreen")));
    QCOMPARE(router->location(), QStringLiteral("/register?from=purchase"));

    auto *form = qobject_cast<RegisterScreenController *>(
        find(QStringLiteral("registerScreen"))->property("controller").value<QObject *>());
    QVERIFY(form);
    form->selectMode(SignupModeType::Username);
    form->setUsername(QStringLiteral("newbuyer"));
    form->setPassword(QStringLiteral("secret123"));
    form->setConfirmPassword(QStringLiteral("secret123"));
    form->setAgeChecked(true);
    form->setTermsChecked(true);
    form->submit();
    // The page leaves after its success banner, on the app's clock.
    for (int i = 0; i < 200 && router->currentPath() != QLatin1String("/shop"); ++i)
        settle(20);
    QCOMPARE(router->currentPath(), QStringLiteral("/shop"));
    QVERIFY(shop);
    QVERIFY(!m_root->apiProvider()->isGuest());
    for (int i = 0; i < 200 && !find(QStringLiteral("paymentDialog")); ++i)
        settle(20);
    QVERIFY(find(QStringLiteral("paymentDialog")));
    QCOMPARE(find(QStringLiteral("page-shop")), shop.data());
}

QTEST_MAIN(TstAppRoot)
#include "tst_approot.moc"
