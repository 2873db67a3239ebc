// The app library loaded through the engine host with a scripted core channel. The app's
// main runs once per process, so every scenario runs in a child process of this test:
// the child loads libapp.so, answers the permission calls and reports what the app did.

#include <embedding/host/enginehost.h>
#include <embedding/methodchannel.h>

#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <map>

namespace {

bool g_storageReady = false;

void captureTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "StartupTrace" && message.endsWith(QLatin1String("storage ready")))
        g_storageReady = true;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The answers of the scripted runner per scenario: checkZelPermission (first, second),
// requestZelPermission, isUACEnabled. An empty map: no core channel at all.
std::map<std::string, std::vector<bool>> answersFor(const QString &scenario)
{
    if (scenario == QLatin1String("elevated"))
        return {{"checkZelPermission", {true}}};
    if (scenario == QLatin1String("granted-uac-on"))
        return {{"checkZelPermission", {false, false}}, {"requestZelPermission", {true}}, {"isUACEnabled", {true}}};
    if (scenario == QLatin1String("refused"))
        return {{"checkZelPermission", {false}}, {"requestZelPermission", {false}}};
    if (scenario == QLatin1String("uac-off"))
        return {{"checkZelPermission", {false, false}}, {"requestZelPermission", {true}}, {"isUACEnabled", {false}}};
    if (scenario == QLatin1String("became-elevated"))
        return {{"checkZelPermission", {false, true}}, {"requestZelPermission", {true}}};
    return {};
}

int runChild(int argc, char **argv, const QString &scenario, const QString &library)
{
    qInstallMessageHandler(captureTrace);
    QGuiApplication app(argc, argv);
    // Sized, never shown: as the runner's window on the software scene graph until the
    // app's view is in.
    QQuickWindow window;
    window.resize(743, 459);
    embhost::EngineHost host(window, {QStringLiteral("--ignored-by-the-app")});

    QStringList calls;
    std::unique_ptr<emb::MethodChannel> core;
    auto answers = answersFor(scenario);
    if (!answers.empty()) {
        core = std::make_unique<emb::MethodChannel>(host.hostMessenger(), "com.ombrask.vantorel/core");
        core->setMethodCallHandler([&](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            calls << QString::fromStdString(call.method);
            auto &queue = answers[call.method];
            if (queue.empty()) {
                result->error("UNEXPECTED", "Not scripted");
                return;
            }
            const bool answer = queue.front();
            queue.erase(queue.begin());
            result->success(answer);
        });
    }
    // As the runner starts it: the library loaded on a thread while the engine is made.
    if (scenario.startsWith(QLatin1String("preloaded"))) {
        embhost::AppLibraryPreload preload(library);
        preload.wait();
    }
    const bool started = host.runApp(library);
    std::printf("RUN %s\n", started ? "ok" : "failed");
    if (started) {
        // The view comes within a few event loop turns; a main that returned leaves none.
        QTimer poll;
        int turns = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (host.rootView() != nullptr || ++turns > 60)
                app.quit();
        });
        poll.start(25);
        app.exec();
    }
    std::printf("CALLS %s\n", qPrintable(calls.join(QLatin1Char(','))));
    std::printf("VIEW %s\n", host.rootView() ? qPrintable(host.rootView()->objectName()) : "none");
    if (host.rootView())
        std::printf("SIZE %gx%g\n", host.rootView()->width(), host.rootView()->height());
    std::printf("STORAGE %s\n", g_storageReady ? "yes" : "no");
    const bool ownImageLayer = host.qmlEngine()
                               && (host.qmlEngine()->imageProvider(QStringLiteral("appimages"))
                                   || !host.qmlEngine()->urlInterceptors().isEmpty());
    std::printf("IMAGES %s\n", ownImageLayer ? "own" : "toolkit");
    std::fflush(stdout);
    // As the runner does: the app library's objects are not torn down.
    std::_Exit(0);
}

} // namespace

class TestAppHost : public QObject
{
    Q_OBJECT

private:
    QMap<QString, QString> runScenario(const QString &scenario, const QString &library)
    {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--scenario"), scenario, QStringLiteral("--library"), library});
        child.start();
        [&] { QVERIFY(child.waitForFinished(30000)); }();
        QMap<QString, QString> report;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                report.insert(QString::fromUtf8(line.left(blank)), QString::fromUtf8(line.mid(blank + 1)));
        }
        return report;
    }

private Q_SLOTS:
    void handshake_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("storage");
        QTest::newRow("elevated") << "elevated" << "checkZelPermission" << "appRoot" << "yes";
        QTest::newRow("not elevated, granted, UAC on: main returns")
            << "granted-uac-on" << "checkZelPermission,requestZelPermission,checkZelPermission,isUACEnabled"
            << "none" << "no";
        QTest::newRow("request refused") << "refused" << "checkZelPermission,requestZelPermission" << "appRoot"
                                         << "yes";
        QTest::newRow("UAC off") << "uac-off"
                                 << "checkZelPermission,requestZelPermission,checkZelPermission,isUACEnabled"
                                 << "appRoot" << "yes";
        QTest::newRow("elevated by the request") << "became-elevated"
                                                 << "checkZelPermission,requestZelPermission,checkZelPermission"
                                                 << "appRoot" << "yes";
        QTest::newRow("no channel") << "none" << "" << "appRoot" << "yes";
        QTest::newRow("preloaded, no channel") << "preloaded" << "" << "appRoot" << "yes";
    }

    void handshake()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, calls);
        QFETCH(QString, view);
        QFETCH(QString, storage);
        const auto report = runScenario(scenario, QStringLiteral(VANTOREL_APP_LIBRARY));
        QCOMPARE(report.value(QStringLiteral("RUN")), QStringLiteral("ok"));
        // The handshake comes first; after it the root view's VPN state object asks for
        // the status and the log path, and nothing else reaches the runner.
        const QStringList made = report.value(QStringLiteral("CALLS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList handshakeCalls = calls.split(QLatin1Char(','), Qt::SkipEmptyParts);
        QCOMPARE(made.mid(0, handshakeCalls.size()), handshakeCalls);
        for (const QString &later : made.mid(handshakeCalls.size()))
            QVERIFY2(later == QLatin1String("getZelStatus") || later == QLatin1String("getLogFilePath"), qPrintable(later));
        QCOMPARE(report.value(QStringLiteral("VIEW")), view);
        // The view takes the window's size although the window has not shown yet.
        if (view != QLatin1String("none"))
            QCOMPARE(report.value(QStringLiteral("SIZE")), QStringLiteral("743x459"));
        QCOMPARE(report.value(QStringLiteral("STORAGE")), storage);
        // Decoded images stay in the toolkit's own cache: no provider or URL rewrite of the app's.
        QCOMPARE(report.value(QStringLiteral("IMAGES")), QStringLiteral("toolkit"));
    }

    void appThatCannotBeMadeIsAFailure_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing library") << QStringLiteral("/nonexistent/data/libapp.so");
        QTest::newRow("library without the entry") << QStringLiteral(VANTOREL_OTHER_LIBRARY);
    }

    void appThatCannotBeMadeIsAFailure()
    {
        QFETCH(QString, library);
        // Also after a preload, whose own failure leaves the report to runApp.
        for (const QString &scenario : {QStringLiteral("none"), QStringLiteral("preloaded")}) {
            const auto report = runScenario(scenario, library);
            QCOMPARE(report.value(QStringLiteral("RUN")), QStringLiteral("failed"));
        }
    }

    void libraryLivesInDataBesideTheProgram()
    {
        QCOMPARE(embhost::EngineHost::appLibraryPath(QStringLiteral("/opt/vantorel")),
                 QStringLiteral("/opt/vantorel/data/libapp.so"));
    }
};

int main(int argc, char **argv)
{
    for (int i = 1; i + 3 < argc; ++i)
        if (qstrcmp(argv[i], "--scenario") == 0 && qstrcmp(argv[i + 2], "--library") == 0)
            return runChild(1, argv, QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 3]));
    QCoreApplication app(argc, argv);
    TestAppHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apphost.moc"
