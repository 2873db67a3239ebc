// What the host reads of its display and the environment before choosing the scene graph.

#include "displayfacts.h"

#include <QQuickWindow>
#include <QtTest>

// Sets environment variables and checks what the host concludes from them, first as plain facts
// and then as the choice of scene graph. init() clears the three variables before each case and
// data row, so a value set by one does not reach the next and no case has to restore it. The facts
// are read anew on each call, while the scene graph choice changes the process, which is why that
// case must stay last.
class TestDisplayFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The test harness picks the software backend itself; each case sets its own.
        for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE"})
            qunsetenv(name);
    }

    // Expects the test to be started on Qt's offscreen platform, where there is no display server
    // to list extensions.
    void readsThePlatformAndNoServerOffscreen()
    {
        const windowrules::DisplayFacts facts = runner::displayFacts();
        QCOMPARE(QString::fromStdString(facts.platform), QStringLiteral("offscreen"));
        QVERIFY(facts.serverExtensions.empty());
        QVERIFY(!facts.backendChosenByUser);
        QVERIFY(!facts.softwareGlRequested);
    }

    void environment_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("userChose");
        QTest::addColumn<bool>("softwareGl");
        QTest::newRow("QT_QUICK_BACKEND") << QByteArray("QT_QUICK_BACKEND") << QByteArray("rhi") << true << false;
        QTest::newRow("QSG_RHI_BACKEND") << QByteArray("QSG_RHI_BACKEND") << QByteArray("opengl") << true << false;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=1") << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("1") << false
                                                 << true;
        // Padding and capitals are deliberate: the value is to be trimmed and compared without
        // regard to case.
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=true") << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray(" TRUE ")
                                                    << false << true;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0") << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("0") << false
                                                 << false;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=false") << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("false")
                                                     << false << false;
        // Set but empty counts as not asked for, just like "0" and "false".
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE empty") << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("")
                                                     << false << false;
    }

    void environment()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(bool, userChose);
        QFETCH(bool, softwareGl);
        qputenv(name.constData(), value);
        const windowrules::DisplayFacts facts = runner::displayFacts();
        QCOMPARE(facts.backendChosenByUser, userChose);
        QCOMPARE(facts.softwareGlRequested, softwareGl);
    }

    // Last: the choice holds for the rest of the process.
    void softwareGlAskedForGivesTheSoftwareSceneGraph()
    {
        // With no variable set there is no reason to leave the default, so nothing is chosen.
        QVERIFY(!runner::chooseSceneGraph());
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        qputenv("QT_QUICK_BACKEND", "rhi");
        QVERIFY(!runner::chooseSceneGraph()); // the user's choice stands
        qunsetenv("QT_QUICK_BACKEND");
        // Only LIBGL_ALWAYS_SOFTWARE=1 is left now, so the same request that gave way to the
        // user's backend above takes effect.
        QVERIFY(runner::chooseSceneGraph());
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    }
};

// Creates a GUI application, without which no platform plugin would be loaded for the facts to
// report.
QTEST_MAIN(TestDisplayFacts)
#include "tst_displayfacts.moc"
