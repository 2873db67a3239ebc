// The dashboard's views under offscreen: the screen binds to its controller over the
// scripted backend, the card follows the connect, and the picker lists the countries.
// With VANTOREL_SHOTS set to a folder, the connected dashboard and the picker are saved.

#include "appdashboardbackend.h"
#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"

#include "../../foundation/views/quicktestutil.h"

#include <QDir>

Q_IMPORT_QML_PLUGIN(Vantorel_VpnPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)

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

    void pickerListsTheCountries()
    {
        QuickScene scene;
        QQuickItem *root = scene.load("import Vantorel.Vpn\nItem {\n"
                                      " property alias controller: d\n"
                                      " DashboardController { id: d }\n"
                                      " ServerPicker { objectName: 'picker'; anchors.fill: parent; dashboard: d }\n}",
                                      QSize(420, 760));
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
