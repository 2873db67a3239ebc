// The dashboard's views under offscreen: the screen binds to its controller over the
// scripted backend, the card follows the connect, the header's refresh button lies on the
// bar without a box of its own in either theme, and so do the tool buttons on the status
// card, the usage row, the logs tile and the connecting notice (in Arabic too), the
// latency pill shows its own drawings, and the picker lists the countries.
// With VANTOREL_SHOTS set to a folder, the connected dashboard and the picker are saved.

#include "appdashboardbackend.h"
#include "connectflow.h"
#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"
#include "languagenames.h"
#include "localizationscope.h"
#include "startuptrace.h"
#include "views/apptheme.h"
#include "zelprovider.h"

#include "../../foundation/views/contrastcheck.h"
#include "../../foundation/views/focuswalk.h"
#include "../../foundation/views/quicktestutil.h"
#include "../../foundation/views/restinglook.h"

#include <QDir>
#include <QRegularExpression>

Q_IMPORT_QML_PLUGIN(Vantorel_VpnPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)

// The picker over a dashboard controller that the test hands its backend.
constexpr char kPickerScene[] = "import Vantorel.Vpn\nItem {\n"
                                " property alias controller: d\n"
                                " DashboardController { id: d }\n"
                                " ServerPicker { objectName: 'picker'; anchors.fill: parent; dashboard: d }\n}";

// The status words ZelProvider gives, from the catalogue the case names.
class WordedBackend final : public FakeDashboardBackend
{
public:
    const AppLocalizations *catalogue = nullptr;
    QString statusLabel() const override { return ZelProvider::statusLabelFor(status, catalogue); }
    QString buttonLabel() const override { return ZelProvider::buttonLabelFor(status, busy, catalogue); }
};

class TestDashboardViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<FakeDashboardBackend> fake;

    // The screen as "screen" over the page its dialogs open over, in the locale (the root's
    // `locale`, which a test may switch), mirrored in Arabic.
    static QByteArray screenIn(const QByteArray &locale)
    {
        return "import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
               " readonly property bool pageRoot: true\n"
               + focuswalk::switchableLocale(locale) +
               " DashboardScreen { objectName: 'screen'; anchors.fill: parent; outsideHarness: false }\n}";
    }

    void shoot(QuickScene &scene, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOREL_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(scene.window.grabWindow().save(dir + QLatin1Char('/') + name));
    }

    // The dashboard in the locale, quota warning and logs switch on, started on the fake.
    DashboardController *showStarted(QuickScene &scene, const QByteArray &locale)
    {
        fake->quotaWarning = true;
        fake->logsSwitch = true;
        if (!scene.load(screenIn(locale), QSize(1200, 1000)))
            return nullptr;
        auto *dash = scene.find("screen")->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
        return dash;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        setAppClock(clock.get());
        fake = std::make_unique<FakeDashboardBackend>();
        static const char *cs[] = {"US", "DE", "GB", "JP", "SG", "FR", "NL", "CA", "AU", "KR", "SE", "CH"};
        for (int i = 0; i < 60; ++i)
            fake->serverList.append(QVariantMap{{"country", QString::fromLatin1(cs[i % 12])}});
    }
    void cleanup()
    {
        fake.reset();
        setAppClock(nullptr);
        clock.reset();
    }

    void connectedDashboard()
    {
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nDashboardScreen { outsideHarness: false }", QSize(1000, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        QVERIFY(dash);
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
        dash->connectPressed();
        clock->advance(10ms);
        QVERIFY(!dash->cardEnabled());
        clock->advance(10s);
        QCoreApplication::processEvents();
        QCOMPARE(dash->status(), QStringLiteral("STARTED"));
        QCOMPARE(dash->statusText(), QStringLiteral("Connected"));
        QVERIFY(scene.find("dashboard-connection-control"));
        QTest::qWait(400); // the pill's cross-fade runs on the animation clock
        shoot(scene, "dashboard_connected.png");
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    // The shell hands the screen the app's backend in QML; outside the root view it finds
    // no state objects and shows only what needs none.
    void screenTakesTheAppBackendFromQml()
    {
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nDashboardScreen {\n id: s\n outsideHarness: false\n"
                                      " backend: AppDashboardBackend { context: s }\n}",
                                      QSize(800, 700));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        QVERIFY(dash);
        QVERIFY(qobject_cast<AppDashboardBackend *>(dash->backend()));
        QTest::qWait(50);
        QVERIFY(!dash->hasTunnel());
        QVERIFY(!dash->hasAccount());
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    // Every visual state in both themes: the fill runs corner to corner, the scene layer
    // is drawn in the theme, and the pill takes the theme's colours.
    void cardLook_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("pose");
        for (bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("disconnected, %s", theme) << "STOPPED" << false << dark << "disconnected";
            QTest::addRow("connecting, %s", theme) << "STARTING" << true << dark << "connecting";
            QTest::addRow("connected, %s", theme) << "STARTED" << false << dark << "connected";
            QTest::addRow("disconnecting, %s", theme) << "STOPPING" << true << dark << "disconnecting";
        }
    }
    void cardLook()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(bool, dark);
        QFETCH(QString, pose);
        QuickScene scene;
        const QByteArray qml = "import Vantorel.Vpn\nRectangle {\n color: '" +
                               QByteArray(dark ? "#0B1220" : "#F4F7F5") +
                               "'\n ConnectionStatusCard { objectName: 'card'; anchors.fill: parent; status: '" +
                               status.toLatin1() + "'; busy: " + (busy ? "true" : "false") +
                               "; dark: " + (dark ? "true" : "false") + "; statusLabel: 'Label' }\n}";
        QQuickItem *root = scene.load(qml, QSize(400, 400));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        QQuickItem *card = scene.find("card");
        QVERIFY(card);
        const qreal side = card->property("side").toReal();
        QCOMPARE(side, 400.0);

        auto *fill = card->findChild<QObject *>("cardGradient");
        QVERIFY(fill);
        QCOMPARE(fill->property("x1").toReal(), 0.0);
        QCOMPARE(fill->property("y1").toReal(), 0.0);
        QCOMPARE(fill->property("x2").toReal(), side);
        QCOMPARE(fill->property("y2").toReal(), side);

        QQuickItem *sceneLayer = scene.find("cardScene");
        QVERIFY(sceneLayer);
        QVERIFY(sceneLayer->isVisible());
        QCOMPARE(sceneLayer->property("dark").toBool(), dark);
        QVERIFY(sceneLayer->width() > 0.9 * side);

        QQuickItem *shown = scene.find("connection-pose-" + pose);
        QVERIFY(shown);
        QTest::qWait(600); // the pose switch runs on the animation clock
        QCOMPARE(shown->opacity(), 1.0);
        QCOMPARE(shown->scale(), 1.0);

        QQuickItem *pill = scene.find("cardPill");
        QVERIFY(pill);
        const QColor pillColour = pill->property("color").value<QColor>();
        const QColor expected = dark ? QColor::fromRgbF(0x16 / 255.0, 0x3E / 255.0, 0x34 / 255.0, 0.86)
                                     : QColor::fromRgbF(1, 1, 1, 0.82);
        QCOMPARE(pillColour.rgb(), expected.rgb());
        QVERIFY(qAbs(pillColour.alphaF() - expected.alphaF()) < 0.01);
        QVERIFY(scene.find("cardPillText") && scene.find("cardGlow"));
        QCOMPARE(scene.find("cardPillText")->property("color").value<QColor>(),
                 dark ? QColor(Qt::white) : QColor(0x24, 0x4E, 0x42));
        QCOMPARE(scene.find("cardGlow")->opacity(), pose == QLatin1String("connected") ? 1.0 : 0.0);
        if (!busy)
            shoot(scene, QStringLiteral("card_%1_%2.png").arg(pose, dark ? "dark" : "light"));
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    // A state the card settles in after the user clicked through a connect (and a
    // disconnect) draws exactly as a fresh start in that state, the pointer still resting
    // where it clicked: nothing of another pose or of the press is left over the disc.
    // A fractional side, as a wide window gives the card (the tint over it split by a seam
    // there), and a whole one.
    void cardSettlesAsAFreshStart_data()
    {
        QTest::addColumn<int>("clicks"); // 1: connect; 2: connect, then disconnect
        QTest::addColumn<qreal>("side");
        QTest::addColumn<bool>("dark");
        QTest::newRow("connected, 400, light") << 1 << 400.0 << false;
        QTest::newRow("disconnected, 400, light") << 2 << 400.0 << false;
        QTest::newRow("connected, 297.75, light") << 1 << 297.75 << false;
        QTest::newRow("disconnected, 297.75, dark") << 2 << 297.75 << true;
    }
    void cardSettlesAsAFreshStart()
    {
        QFETCH(int, clicks);
        QFETCH(qreal, side);
        QFETCH(bool, dark);
        const auto load = [&](QuickScene &scene, const char *status) -> QQuickItem * {
            const QByteArray qml = "import Vantorel.Vpn\nRectangle {\n color: '" +
                                   QByteArray(dark ? "#0B1220" : "#F4F7F5") +
                                   "'\n ConnectionStatusCard { objectName: 'card'; anchors.centerIn: parent; width: " +
                                   QByteArray::number(side) + "; height: width; status: '" + status +
                                   "'; dark: " + (dark ? "true" : "false") + " }\n}";
            if (!scene.load(qml, QSize(460, 460)))
                return nullptr;
            return scene.find("card");
        };
        const auto settle = [] { QTest::qWait(800); }; // the pose switch and the fades run on the animation clock
        const char *last = clicks == 1 ? "STARTED" : "STOPPED";
        const auto label = [](QQuickItem *card) {
            card->setProperty("statusLabel", card->property("status").toString() == "STARTED" ? "Connected" : "Disconnected");
        };

        QuickScene fresh;
        QQuickItem *freshCard = load(fresh, last);
        QVERIFY2(freshCard, qPrintable(fresh.warnings.join('\n')));
        label(freshCard);
        settle();

        QuickScene cycled;
        QQuickItem *card = load(cycled, "STOPPED");
        QVERIFY2(card, qPrintable(cycled.warnings.join('\n')));
        label(card);
        settle();
        QSignalSpy taps(card, SIGNAL(tapped()));
        for (int i = 0; i < clicks; ++i) {
            const bool connecting = i == 0;
            // The press shows the highlight; the release takes it away again.
            const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
            QTest::mousePress(&cycled.window, Qt::LeftButton, {}, centre);
            QQuickItem *tint = cycled.find("cardPressTint");
            QVERIFY(tint && tint->isVisible());
            QTest::mouseRelease(&cycled.window, Qt::LeftButton, {}, centre);
            QVERIFY(!tint->isVisible());
            QCOMPARE(taps.count(), i + 1);
            card->setProperty("busy", true);
            card->setProperty("enabled_", false);
            card->setProperty("status", connecting ? "STARTING" : "STOPPING");
            card->setProperty("statusLabel", connecting ? "Connecting..." : "Disconnecting...");
            settle();
            card->setProperty("busy", false);
            card->setProperty("enabled_", true);
            card->setProperty("status", connecting ? "STARTED" : "STOPPED");
            label(card);
            settle();
        }

        // Only the state's own pose is left, whole.
        const QString shownPose = clicks == 1 ? "connected" : "disconnected";
        for (const char *pose : {"disconnected", "connecting", "connected", "disconnecting"}) {
            QQuickItem *layer = cycled.find(QStringLiteral("connection-pose-") + pose);
            QVERIFY(layer);
            const bool shown = shownPose == QLatin1String(pose);
            QCOMPARE(layer->opacity(), shown ? 1.0 : 0.0);
            QCOMPARE(layer->isVisible(), shown);
            if (shown)
                QCOMPARE(layer->scale(), 1.0);
        }

        const auto image = [](QuickScene &scene, QQuickItem *item) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return scene.window.grabWindow().copy(r.toAlignedRect());
        };
        const QImage before = image(fresh, freshCard), after = image(cycled, card);
        QCOMPARE(after.size(), before.size());
        // The software scene graph repaints only what changed, and a gradient repainted from
        // another edge may round a level differently: more than that is drawn differently.
        int differing = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                differing += most > 2 ? 1 : 0;
            }
        }
        if (differing > 0 && !qEnvironmentVariableIsEmpty("VANTOREL_SHOTS")) {
            const QString dir = qEnvironmentVariable("VANTOREL_SHOTS");
            QDir().mkpath(dir);
            const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "_");
            before.save(dir + "/card_fresh_" + name + ".png");
            after.save(dir + "/card_cycled_" + name + ".png");
        }
        QCOMPARE(differing, 0);
        QVERIFY2(cycled.warnings.isEmpty(), qPrintable(cycled.warnings.join('\n')));
    }

    // The stage sits side by side from 660 px of window width; the header's title is the
    // page's longer name from 820 px and its short one below.
    void dashboardWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("longTitle");
        QTest::newRow("659") << 659 << false << "en" << false;
        QTest::newRow("660") << 660 << true << "en" << false;
        QTest::newRow("819") << 819 << true << "en" << false;
        QTest::newRow("820") << 820 << true << "en" << true;
        for (const char *locale : {"de", "fr", "ja", "ar"}) {
            QTest::addRow("800, %s", locale) << 800 << true << locale << false;
            QTest::addRow("1200, %s", locale) << 1200 << true << locale << true;
        }
    }
    void dashboardWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(QString, locale);
        QFETCH(bool, longTitle);
        const std::unique_ptr<AppLocalizations> c = catalogueForLocale(CatalogueLocale::fromTag(locale));
        const QString title = longTitle ? c->connectionDashboard() : c->dashboard();
        QVERIFY(c->connectionDashboard() != c->dashboard());
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                                      " LocalizationScope { locale: '" + locale.toLatin1() + "' }\n"
                                      " DashboardScreen { objectName: 'screen'; anchors.fill: parent; outsideHarness: false }\n}",
                                      QSize(width, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        QQuickItem *screen = scene.find("screen");
        QVERIFY(screen);
        QTest::qWait(20);
        QQuickItem *stage = scene.find("dashboard-connection-stage");
        QQuickItem *header = scene.find("dashboardHeader");
        QVERIFY(stage && header);
        QCOMPARE(stage->property("wide").toBool(), wide);
        QCOMPARE(header->property("title").toString(), title);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    void headerRefreshLiesOnTheBar_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void headerRefreshLiesOnTheBar()
    {
        QFETCH(bool, dark);
        AppTheme::instance()->setDark(dark);
        auto light = qScopeGuard([] { AppTheme::instance()->setDark(false); });
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                                      " LocalizationScope { locale: 'en' }\n"
                                      " DashboardScreen { anchors.fill: parent; outsideHarness: false }\n}",
                                      QSize(900, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        QTest::qWait(50);
        QQuickItem *button = scene.find("dashboardRefresh");
        QVERIFY(button);
        const QRectF area = QuickScene::sceneRect(button);
        // Beside the button, the bar; the button's corners, off its icon, look the same.
        const QColor bar = scene.pixelAt(QPointF(area.left() - 4, area.center().y()));
        for (const QPointF corner : {area.topLeft() + QPointF(2, 2), area.bottomRight() - QPointF(2, 2)}) {
            const QColor drawn = scene.pixelAt(corner);
            QVERIFY2(qAbs(drawn.red() - bar.red()) <= 6 && qAbs(drawn.green() - bar.green()) <= 6
                         && qAbs(drawn.blue() - bar.blue()) <= 6,
                     qPrintable(drawn.name() + QLatin1String(" on the bar's ") + bar.name()));
        }
    }

    // The tool buttons on the status card, the usage row, the logs tile and the connecting
    // notice draw no box of their own: the card or the notice shows around their icons,
    // which stand out from it.
    void toolButtonsShowWhatLiesUnder_data()
    {
        addThemeRows();
    }
    void toolButtonsShowWhatLiesUnder()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, locale);
        const ThemeInForce theme(dark);
        fake->quotaWarning = true;
        fake->logsSwitch = true;
        QuickScene scene;
        QVERIFY(scene.load(screenIn(locale), QSize(900, 1000)));
        QQuickItem *screen = scene.find("screen");
        auto *dash = screen->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        dash->toggleLogsSection(); // the copy button shows on the open tile
        QTest::qWait(300);
        for (const QString name : {"route-mode-info", "dashboardUsageInfo", "dashboardLogsCopy"}) {
            const QString fault = restingLookFault(scene, scene.find(name));
            QVERIFY2(fault.isEmpty(), qPrintable(name + QLatin1String(": ") + fault));
        }

        QObject *popup = screen->findChild<QObject *>(QStringLiteral("connectingDialog"));
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(scene.shown("connectingClose"));
        QTest::qWait(300); // the dialog's entrance
        const QString fault = restingLookFault(scene, scene.find("connectingClose"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    void readable_data()
    {
        contrast::addRows({"disconnected", "connected", "no logs yet", "logs", "routing", "usage", "servers", "connecting"});
    }
    // Every text and icon of the dashboard and its dialogs reads against what lies under
    // it: the status card in each state, the usage row and the logs, the sheets and the
    // connecting notice.
    void readable()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        QFETCH(QByteArray, locale);
        const ThemeInForce theme(dark);
        QuickScene scene;
        DashboardController *dash = showStarted(scene, locale);
        QVERIFY(dash);
        QQuickItem *screen = scene.find("screen");
        QTest::qWait(50);
        if (state == QLatin1String("connected")) {
            dash->connectPressed();
            clock->advance(10s);
            QCoreApplication::processEvents();
            QTRY_COMPARE(dash->status(), QStringLiteral("STARTED"));
        } else if (state == QLatin1String("no logs yet") || state == QLatin1String("logs")) {
            if (state == QLatin1String("logs"))
                fake->lines = {QStringLiteral("[I] core started"), QStringLiteral("[E] dial failed"),
                               QStringLiteral("[W] slow handshake"), QStringLiteral("[D] route table"),
                               QStringLiteral("[V] packet trace")};
            dash->toggleLogsSection();
        } else if (state == QLatin1String("connecting")) {
            QObject *popup = screen->findChild<QObject *>(QStringLiteral("connectingDialog"));
            QVERIFY(popup);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            QTRY_VERIFY(scene.shown("connectingTitle"));
        } else if (state != QLatin1String("disconnected")) {
            const char *method = state == QLatin1String("routing") ? "showRoutingModeDialog"
                                 : state == QLatin1String("usage") ? "showUsageLimitDialog"
                                                                   : "showServerListDialog";
            QVERIFY(QMetaObject::invokeMethod(screen, method));
            QTRY_VERIFY(scene.shown("dialogTitle"));
        }
        QTest::qWait(500); // the card's cross-fades and the dialogs' entrance
        // The status card's scene is a picture, not a text to read.
        QVERIFY_READABLE(scene, contrast::shownRoot(scene), {QStringLiteral("cardScene")});
    }

    // From the keyboard: Tab once round the dashboard and its sheets reaches the controls in
    // reading order and marks each, in either theme and in Arabic, also after the theme or
    // the language is switched while the dashboard is shown; the arrows point ahead.
    void keyboard_data()
    {
        focuswalk::addRows();
    }
    void keyboard()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, switchTo);
        const ThemeInForce theme(dark);
        QuickScene scene;
        DashboardController *dash = showStarted(scene, locale);
        QVERIFY(dash);
        QQuickItem *screen = scene.find("screen");
        QTest::qWait(500); // the card's cross-fades
        focuswalk::switchLive(scene, scene.root.get(), switchTo);
        const bool mirrored = locale == "ar" || switchTo == "ar";
        QVERIFY_KEYBOARD(scene, contrast::shownRoot(scene), mirrored,
                         (QStringList{"dashboardRefresh", "route-mode-info", "dashboardRegionTile",
                                      "connectionStatusCard", "dashboardUsageInfo", "dashboardLogsTile"}),
                         {QStringLiteral("cardScene")});
        for (const char *sheet : {"showServerListDialog", "showRoutingModeDialog"}) {
            QVERIFY(QMetaObject::invokeMethod(screen, sheet));
            QTRY_VERIFY(scene.shown("dialogTitle"));
            QTest::qWait(500); // the sheet's entrance
            const QStringList order = qstrcmp(sheet, "showServerListDialog") == 0
                                          ? QStringList{"serverPickerSmart", "serverEntry-US"}
                                          : QStringList{"routing-option-smart", "routing-option-global"};
            QVERIFY_KEYBOARD(scene, contrast::shownRoot(scene), mirrored, order);
            QTest::keyClick(&scene.window, Qt::Key_Escape);
            QTRY_VERIFY(!scene.shown("dialogTitle"));
        }
    }

    // In every language the narrow title is the page's short name and the wide one its
    // longer name, which differ; neither is the website entry's name.
    void titlesInEveryLocale()
    {
        QuickScene scene;
        QVERIFY(scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                           " property alias scope: scope\n"
                           " LocalizationScope { id: scope; locale: 'en' }\n"
                           " DashboardScreen { objectName: 'screen'; anchors.fill: parent; outsideHarness: false }\n}",
                           QSize(659, 760)));
        auto *scope = scene.root->property("scope").value<LocalizationScope *>();
        QQuickItem *header = scene.find("dashboardHeader");
        QVERIFY(scope && header);
        for (const LanguageName &language : appLanguageNames()) {
            const QString &code = language.tag;
            scope->setLocale(code);
            scene.window.resize(659, 760);
            scene.root->setWidth(659);
            const QString narrow = header->property("title").toString();
            scene.window.resize(820, 760);
            scene.root->setWidth(820);
            const QString wide = header->property("title").toString();
            const AppLocalizations *c = catalogueOf(header);
            QVERIFY(c);
            QCOMPARE(narrow, c->dashboard());
            QCOMPARE(wide, c->connectionDashboard());
            QVERIFY2(!narrow.isEmpty() && narrow != wide, qPrintable(code));
            QVERIFY2(narrow != c->homepage() && wide != c->homepage(), qPrintable(code));
        }
    }

    // A connect tap with no session while the guest account is owed, or with a
    // membership that could not be read, says in the screen's language that the service
    // cannot be reached, and goes nowhere.
    void gateTellsAnOutageInTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("setup");
        for (const char *locale : {"en", "de", "ar"}) {
            for (const char *setup : {"owed", "unknown"})
                QTest::addRow("%s %s", setup, locale) << QString::fromLatin1(locale) << QString::fromLatin1(setup);
        }
    }
    void gateTellsAnOutageInTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, setup);
        const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
        const QString told = expected->unableToConnectToServer();
        if (locale != QLatin1String("en"))
            QVERIFY(told != QLatin1String("Unable to connect to server"));
        QuickScene scene;
        QVERIFY(scene.load(screenIn(locale.toUtf8()), QSize(900, 760)));
        auto *dash = scene.find("screen")->property("controller").value<DashboardController *>();
        QVERIFY(dash);
        if (setup == QLatin1String("owed")) {
            fake->loggedIn = false;
            fake->owed = true;
        } else {
            fake->member = false;
            fake->membershipExpired = true;
            fake->memberUnknown = true;
        }
        dash->setBackend(fake.get());
        dash->start();
        clock->runDue();
        dash->connectPressed();
        clock->advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(fake->banners.size(), 1);
        QCOMPARE(fake->banners[0].kind, QStringLiteral("error"));
        QCOMPARE(fake->banners[0].text, told);
        QCOMPARE(fake->routes, QStringList());
        QVERIFY(fake->toggles.isEmpty());
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    // The dashboard's sheets and its connecting notice in German and Arabic: titled, and
    // mirrored with the page.
    void dialogsSpeakTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dialog");
        for (const char *locale : {"de", "ar"}) {
            for (const char *dialog : {"routing", "usage", "servers", "connecting"})
                QTest::addRow("%s %s", dialog, locale) << QString::fromLatin1(locale) << QString::fromLatin1(dialog);
        }
    }
    void dialogsSpeakTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dialog);
        const bool mirrored = locale == QLatin1String("ar");
        const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
        QuickScene scene;
        QVERIFY(scene.load(screenIn(locale.toUtf8()), QSize(900, 760)));
        QQuickItem *screen = scene.find("screen");
        screen->property("controller").value<DashboardController *>()->setBackend(fake.get());
        QTest::qWait(20);
        if (dialog == QLatin1String("connecting")) {
            QObject *popup = screen->findChild<QObject *>(QStringLiteral("connectingDialog"));
            QVERIFY(popup);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            QTRY_VERIFY(scene.shown("connectingTitle"));
            QCOMPARE(scene.text("connectingTitle"), expected->connectingTakingLonger());
            QVERIFY(onStartSide(scene.find("connectingIcon"), scene.find("connectingTitle")->parentItem(), mirrored));
            return;
        }
        const char *method = dialog == QLatin1String("routing") ? "showRoutingModeDialog"
                             : dialog == QLatin1String("usage") ? "showUsageLimitDialog"
                                                                : "showServerListDialog";
        QVERIFY(QMetaObject::invokeMethod(screen, method));
        QTRY_VERIFY(scene.shown("dialogTitle"));
        const QString title = dialog == QLatin1String("routing") ? expected->routingMode()
                              : dialog == QLatin1String("usage") ? expected->monthlyUsageLimit()
                                                                 : expected->selectServerLocation();
        QCOMPARE(scene.text("dialogTitle"), title);
        QTRY_VERIFY(scene.find("dialogTitle")->width() > 0);
        QVERIFY(onStartSide(scene.find("dialogIcon"), scene.find("dialogContent"), mirrored));
    }

    // The dashboard tab is left while the service holds the configuration and shown
    // again: the new screen shows the same connect, in the user's language, with its own
    // first-connection notice; the connect ends in "Connected" with one start. So does a
    // restart for a new region whose screen went during the stop. A connect that ends
    // badly while no dashboard is shown says so in that language too.
    void connectOutlivesItsScreen_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("de") << "de";
        QTest::newRow("ar") << "ar";
    }
    void connectOutlivesItsScreen()
    {
        QFETCH(QString, locale);
        const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
        QuickScene scene;
        QVERIFY(scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                           " LocalizationScope { locale: '" + locale.toUtf8() + "' }\n"
                           " Loader { objectName: 'dashboardTab'; anchors.fill: parent\n"
                           "  sourceComponent: Component { DashboardScreen { outsideHarness: false } } }\n}",
                           QSize(900, 760)));
        QQuickItem *tab = scene.find("dashboardTab");
        QVERIFY(tab);
        WordedBackend backend;
        backend.catalogue = catalogueOf(tab);
        QVERIFY(backend.catalogue);
        backend.configDelay = 30s;
        auto *flow = new ConnectFlow(&backend, scene.root.get());
        backend.flow = flow;
        const auto show = [&]() -> QPointer<DashboardController> {
            tab->setProperty("active", true);
            auto *item = tab->property("item").value<QQuickItem *>();
            auto *dash = item ? item->property("controller").value<DashboardController *>() : nullptr;
            if (dash) {
                dash->setBackend(&backend);
                dash->start();
                clock->runDue();
                QCoreApplication::processEvents();
            }
            return dash;
        };

        QPointer<DashboardController> first = show();
        QVERIFY(first);
        first->connectPressed();
        clock->advance(10ms);
        QCOMPARE(scene.text("dashboardStatusText"), expected->connecting());
        clock->advance(5100ms);
        QTRY_VERIFY(scene.shown("connectingTitle"));

        tab->setProperty("active", false);
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!scene.shown("connectingTitle"));

        QPointer<DashboardController> second = show();
        QVERIFY(second);
        QCOMPARE(scene.text("dashboardStatusText"), expected->connecting());
        second->connectPressed(); // nothing while the first connect runs
        clock->advance(5100ms);
        QTRY_VERIFY(scene.shown("connectingTitle"));
        QCOMPARE(scene.text("connectingTitle"), expected->connectingTakingLonger());
        clock->advance(25s);
        QCOMPARE(backend.status, QStringLiteral("STARTED"));
        QTRY_COMPARE(scene.text("dashboardStatusText"), expected->connected());
        QTRY_VERIFY(!scene.shown("connectingTitle"));
        QCOMPARE(backend.toggles.size(), 1);
        QCOMPARE(backend.getConfigCalls, 1);
        QVERIFY(backend.banners.isEmpty());

        // A region chosen while connected, the tab left while the tunnel stops for it:
        // shown again once it is down, the screen says it is connecting until the tunnel
        // is up on the new region (down at 1.22 s, seen so at 1.37 s, up at 2.47 s).
        backend.configDelay = 50ms;
        backend.stopDelay = 1050ms;
        second->applyNodeSelection(QStringLiteral("DE"));
        clock->advance(500ms);
        tab->setProperty("active", false);
        QTRY_VERIFY(!second);
        clock->advance(800ms);
        QCOMPARE(backend.status, QStringLiteral("STOPPED"));
        QPointer<DashboardController> third = show();
        QVERIFY(third);
        QCOMPARE(scene.text("dashboardStatusText"), expected->connecting());
        clock->advance(3s);
        QTRY_COMPARE(scene.text("dashboardStatusText"), expected->connected());
        QCOMPARE(backend.toggles.size(), 3);
        QCOMPARE(backend.toggles.last(), std::optional<QString>(QStringLiteral("BUILT(RAW1,DE)")));
        QVERIFY(backend.banners.isEmpty());

        // Down again, then a connect that comes up stopped on an expired membership,
        // judged after the tab was left.
        third->connectPressed();
        clock->advance(2s);
        QCOMPARE(backend.status, QStringLiteral("STOPPED"));
        backend.outcomes = {QStringLiteral("STOPPED")};
        backend.storedExpired = true;
        third->connectPressed();
        clock->advance(10ms);
        tab->setProperty("active", false);
        QTRY_VERIFY(!third);
        clock->advance(10s);
        QCOMPARE(backend.banners.size(), 1);
        QCOMPARE(backend.banners[0].text, expected->membershipExpiredPleaseRenew());
        QVERIFY(backend.routes.isEmpty());
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    // Without state objects the sections show nothing, the logs card its placeholder.
    void sectionsWithoutData()
    {
        fake->tunnel = false;
        fake->account = false;
        fake->logsSwitch = true;
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nDashboardScreen { outsideHarness: false }", QSize(900, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        QTest::qWait(20);
        for (const char *hidden : {"dashboardStatusCard", "dashboard-connection-control", "dashboardRegionTile",
                                   "dashboardUsageRow", "dashboardGuestBanner", "dashboardLogsTile"})
        {
            QQuickItem *item = scene.find(hidden);
            QVERIFY2(item, hidden);
            QVERIFY2(!item->isVisible(), hidden);
        }
        QVERIFY(scene.find("dashboardLogsPlaceholder")->isVisible());
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    void logCountInTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("count");
        QTest::newRow("en") << "en" << "3 log entries";
        QTest::newRow("de") << "de" << "3 Protokolleinträge";
    }
    void logCountInTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, count);
        fake->logsSwitch = true;
        fake->lines = {"[I] one", "[W] two", "[E] three"};
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                                      " property alias controller: s.controller\n"
                                      " LocalizationScope { locale: '" + locale.toLatin1() + "' }\n"
                                      " DashboardScreen { id: s; anchors.fill: parent; outsideHarness: false }\n}",
                                      QSize(900, 1400));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        dash->toggleLogsSection();
        QTest::qWait(50);
        QQuickItem *label = scene.find("dashboardLogCount");
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), count);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    void firstFrameIsTraced()
    {
        StartupTrace::reset();
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nDashboardScreen { outsideHarness: false }", QSize(800, 700));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        QTRY_VERIFY(StartupTrace::marks().contains(QStringLiteral("dashboard first frame")));
    }

    // Without an account provider the picker shows nothing, not even the automatic entry.
    void pickerWithoutAccountShowsNothing()
    {
        fake->account = false;
        QuickScene scene;
        QQuickItem *root = scene.load(kPickerScene, QSize(420, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        root->property("controller").value<DashboardController *>()->setBackend(fake.get());
        QTest::qWait(20);
        QQuickItem *smart = scene.find("serverPickerSmart");
        QVERIFY(smart);
        QVERIFY(!smart->isVisible());
        QCOMPARE(scene.find("picker")->property("count").toInt(), 0);
    }

    // The first seconds after opening, when users tap, are those of the ping results: a
    // row pressed before one and released after it still chooses its country.
    void pickerKeepsAPressedRowThroughAPingResult_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("its own country's result") << "own";
        QTest::newRow("another country's result") << "other";
        QTest::newRow("a change of the dashboard") << "dashboard";
    }
    void pickerKeepsAPressedRowThroughAPingResult()
    {
        QFETCH(QString, during);
        QuickScene scene;
        QQuickItem *root = scene.load(kPickerScene, QSize(420, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        QTRY_COMPARE(fake->pingRuns, 1);
        QPointer<QQuickItem> row = scene.find("serverEntry-DE");
        QVERIFY(row);
        const QPoint at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();

        QTest::mousePress(&scene.window, Qt::LeftButton, {}, at);
        if (during == QLatin1String("dashboard"))
            emit dash->changed();
        else
            fake->lastPingCallback(QVariantMap{{"country", during == QLatin1String("own") ? "DE" : "JP"}}, 42);
        QCoreApplication::processEvents();
        QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, at);

        QVERIFY(row);
        QCOMPARE(fake->zoneName, QStringLiteral("DE"));
        QVERIFY(!fake->smartZone);
        // The result reached its row's pill all the same.
        QQuickItem *pill = scene.find(during == QLatin1String("other") ? "serverLatency-JP" : "serverLatency-DE");
        QVERIFY(pill);
        const int best = pill->property("progress").value<LatencyProgress>().bestOrMinusOne();
        QCOMPARE(best, during == QLatin1String("dashboard") ? -1 : 42);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }

    void pickerListsTheCountries()
    {
        QuickScene scene;
        QQuickItem *root = scene.load(kPickerScene, QSize(420, 760));
        QVERIFY2(root, qPrintable(scene.warnings.join('\n')));
        auto *dash = root->property("controller").value<DashboardController *>();
        dash->setBackend(fake.get());
        QTest::qWait(50);
        auto *picker = scene.find("picker");
        QVERIFY(picker);
        QCOMPARE(picker->property("count").toInt(), 12);
        // The list came after the view was built: the pings start once it is there, and
        // a later rebuild does not start them again.
        QCOMPARE(fake->pingRuns, 1);
        emit fake->accountChanged();
        QTest::qWait(20);
        QCOMPARE(fake->pingRuns, 1);
        shoot(scene, "server_picker.png");
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
    }
};

QTEST_MAIN(TestDashboardViews)
#include "tst_dashboardviews.moc"
