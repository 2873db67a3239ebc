// The dashboard's views under offscreen: the screen binds to its controller over the
// scripted backend, the card follows the connect, and the picker lists the countries.
// With VANTOREL_SHOTS set to a folder, the connected dashboard and the picker are saved.

#include "appdashboardbackend.h"
#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"
#include "languagenames.h"
#include "localizationscope.h"
#include "startuptrace.h"

#include "../../foundation/views/quicktestutil.h"

#include <QDir>

Q_IMPORT_QML_PLUGIN(Vantorel_VpnPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)

// The picker over a dashboard controller that the test hands its backend.
constexpr char kPickerScene[] = "import Vantorel.Vpn\nItem {\n"
                                " property alias controller: d\n"
                                " DashboardController { id: d }\n"
                                " ServerPicker { objectName: 'picker'; anchors.fill: parent; dashboard: d }\n}";

class TestDashboardViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<FakeDashboardBackend> fake;

    void shoot(QuickScene &scene, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOREL_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(scene.window.grabWindow().save(dir + QLatin1Char('/') + name));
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

    // The stage sits side by side from 660 px of window width; the header's title is the
    // page's name at every width, never the profile's entry to the website.
    void dashboardWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("title");
        QTest::newRow("659") << 659 << false << "Dashboard";
        QTest::newRow("660") << 660 << true << "Dashboard";
        QTest::newRow("819") << 819 << true << "Dashboard";
        QTest::newRow("820") << 820 << true << "Dashboard";
    }
    void dashboardWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(QString, title);
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                                      " LocalizationScope { locale: 'en' }\n"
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

    // In every language the narrow title is no longer than the wide one and is not the
    // website entry's name.
    void narrowTitleInEveryLocale()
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
            QVERIFY2(!narrow.isEmpty() && narrow.size() <= wide.size(), qPrintable(code));
            QVERIFY2(narrow != c->homepage(), qPrintable(code));
        }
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
        QVERIFY(scene.load("import Vantorel.Vpn\nimport Vantorel.L10n\nItem {\n"
                           " readonly property bool pageRoot: true\n"
                           " LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false") + "\n"
                           " LayoutMirroring.childrenInherit: true\n"
                           " LocalizationScope { locale: '" + locale.toUtf8() + "' }\n"
                           " DashboardScreen { objectName: 'screen'; anchors.fill: parent; outsideHarness: false }\n}",
                           QSize(900, 760)));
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
