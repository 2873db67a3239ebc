// The main window on the offscreen screen: geometry from the window rules, decorations,
// title, every channel in place before the app runs, when the window shows, and the
// shut-down order.

#include "corechannelplugin.h"
#include "displayfacts.h"
#include "fakeplatform.h"
#include "mainwindow.h"
#include "windowrules.h"

#include <embedding/methodchannel.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

std::optional<emb::MethodResponse> call(emb::BinaryMessenger &messenger, const std::string &channel,
                                        const std::string &method, emb::Value args = {})
{
    emb::MethodChannel client(messenger, channel);
    std::optional<emb::MethodResponse> response;
    client.invokeMethod(method, std::move(args), [&](const emb::MethodResponse &r) { response = r; });
    for (int i = 0; i < 500 && !response; ++i)
        QTest::qWait(10);
    return response;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    runner::FakePlatform os;
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        os.setRoamingAppDataDir(dir.path().toStdString());
        runner::setPlatform(&os);
    }

    void geometryFollowsTheWindowRules()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const double dpr = screen->devicePixelRatio();
        const QRect g = screen->geometry(), a = screen->availableGeometry();
        const auto rect = [dpr](const QRect &r) {
            return windowrules::Rect{int(r.left() * dpr), int(r.top() * dpr), int((r.left() + r.width()) * dpr),
                                     int((r.top() + r.height()) * dpr)};
        };
        const auto p = windowrules::initialPlacement(rect(g), rect(a), dpr, 10, 10, {1165, 720});
        const auto min = windowrules::minimumTrackSize(rect(a), dpr);

        runner::MainWindow window;
        QCOMPARE(window.geometry(), QRect(p.x, p.y, p.size.width, p.size.height));
        QCOMPARE(window.minimumSize(), QSize(min.width, min.height));
        // Never smaller than the golden minimum, never outside the work area's top-left.
        QVERIFY(window.width() >= window.minimumWidth());
        QVERIFY(window.x() >= a.x() && window.y() >= a.y());
        QVERIFY(!window.flags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(window.flags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(window.flags().testFlag(Qt::WindowCloseButtonHint));
    }

    void titleFromTheUiLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("zh-CN") << "zh-CN" << QStringLiteral(VANTOREL_NAME_HANS);
        QTest::newRow("zh_SG.UTF-8") << "zh_SG.UTF-8" << QStringLiteral(VANTOREL_NAME_HANS);
        QTest::newRow("zh-Hans-HK") << "zh-Hans-HK" << QStringLiteral(VANTOREL_NAME_HANS);
        QTest::newRow("zh-TW") << "zh-TW" << QStringLiteral(VANTOREL_NAME_HANT);
        QTest::newRow("zh-HK") << "zh-HK" << QStringLiteral(VANTOREL_NAME_HANT);
        QTest::newRow("en-US") << "en-US" << QStringLiteral(VANTOREL_NAME_LATIN);
    }

    void titleFromTheUiLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QCOMPARE(runner::titleForUiLanguage(language), title);
    }

    // With the software scene graph (the test harness's), the window shows with the app's
    // view and not before: an app that does not start leaves no window drawn.
    void softwareSceneWindowWaitsForTheApp()
    {
        QVERIFY(runner::softwareSceneGraph());
        runner::MainWindow window;
        QVERIFY(window.createEngine({}));
        QVERIFY(!window.runApp(dir.filePath(QStringLiteral("no-such-app.so"))));
        QVERIFY(!window.isVisible());
    }

    // Last: shutDown ends the event loop and arms the (fake) watchdog.
    void channelsBeforeTheAppAndShutDownInOrder()
    {
        runner::MainWindow window;
        QVERIFY(window.createEngine({}));
        emb::BinaryMessenger &app = window.engineHost()->engineMessenger();

        // Every channel answers although no app has run.
        const auto title = call(app, "ombrask/branding", "setTitle", emb::Value("Vantorel test"));
        QVERIFY(title->isSuccess());
        QCOMPARE(window.title(), QStringLiteral("Vantorel test"));
        QVERIFY(call(app, runner::kCoreChannelName, "getZelStatus")->isSuccess());
        QVERIFY(call(app, "dev.vantorel.plugins/connectivity", "check")->isSuccess());
        QVERIFY(call(app, "dev.vantorel.plugins/gallery_saver", "hasAccess")->isSuccess());
        QVERIFY(call(app, "dev.vantorel.plugins/url_launcher", "canLaunch",
                     emb::ValueMap{{emb::Value("url"), emb::Value("ftp://x")}})
                    ->isSuccess());
        QVERIFY(call(app, "dev.vantorel.plugins/share", "share", emb::Value())->error().kind ==
                emb::CallErrorKind::Error);

        window.shutDown();
        QVERIFY(window.engineHost()->qmlEngine() == nullptr);
        for (const char *channel : {"ombrask/branding", runner::kCoreChannelName, "dev.vantorel.plugins/connectivity"})
            QCOMPARE(call(app, channel, "x")->error().kind, emb::CallErrorKind::MissingHandler);
        // The watchdog ends the process 6 s after the shut-down began, whatever happens.
        QVERIFY(os.waitForTerminations(1, std::chrono::seconds(5)));
        QCOMPARE(os.terminations().at(0).exitCode, 0);
        QVERIFY(os.terminations().at(0).at >= std::chrono::seconds(6));
    }

    void cleanupTestCase() { runner::setPlatform(nullptr); }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
