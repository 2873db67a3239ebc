// The app's main against a stand-in engine context, and its start-up helpers: the
// failing service seam, asset images on the toolkit's own cache, the test-harness check, the
// unauthenticated hook and the platform services.

#include "appmain.h"
#include "appstartup.h"
#include "async.h"
#include "platformservices.h"
#include "startuptrace.h"
#include "testharness.h"
#include "unauthenticated.h"

#include <embedding/host/enginebinding.h>
#include <embedding/inprocessmessenger.h>
#include <embedding/methodchannel.h>
#include <embedding/qt/qttaskrunner.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <optional>
#include <stdexcept>

namespace {

// Runs appMain against a fake engine context and a fake startup seam, and checks in what order
// things happen and what reaches the window. The host end of an in-process messenger answers the
// core channel, while FakeStartup counts calls and notes the state at each one. When appMain
// finishes its start it passes a root item to the context, which merely collects it, so the tests
// spin the event loop until one appears. The context, the warning list and the StartupTrace marks
// are shared by the whole process; a case that starts appMain therefore clears the collected roots
// first and deletes its own root at the end.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps warnings for the tests to search and passes every message on, so the usual test output
// stays intact. Other severities are not collected, so a failure logged as critical would not be
// found in g_warnings.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Collects the roots it is given instead of showing them. It does not delete them, so each test
// must delete the root it received.
class FakeContext final : public embhost::EngineContext {
public:
    QQmlEngine &engine() override { return qml; }
    emb::BinaryMessenger &messenger() override { return messenger_.engine(); }
    QStringList entrypointArguments() const override { return {}; }
    QSizeF viewSize() const override { return size; }
    void setRootView(QQuickItem *root) override { roots << root; }
    emb::InProcessMessenger &messengerPair() { return messenger_; }

    embqt::QtTaskRunner engineRunner, hostRunner;
    // Constructed from the two runners. Members initialise in declaration order, so the runners
    // must stay declared above it.
    emb::InProcessMessenger messenger_{engineRunner, hostRunner};
    QQmlEngine qml;
    QList<QQuickItem *> roots;
    // A default QSizeF is invalid (-1 by -1), which stands for a window without a size until a
    // test sets one.
    QSizeF size;
};

// Counters and snapshots start fresh because each test makes its own instance; it must outlive the
// appMain task that uses it.
class FakeStartup final : public AppStartup {
public:
    QCoro::Task<void> initializeApiService() override
    {
        ++initializations;
        if (fail)
            throw std::runtime_error("preferences store unavailable");
        // This statement makes the function a coroutine, so the exception above is stored in the
        // task and surfaces where the task is awaited, not at the call.
        co_return;
    }
    void ensureStartupSequence() override
    {
        ++sequences;
        // Read at the moment of the call, because by the time the test looks the mark is there
        // whatever the order was.
        storageReadyBeforeSequence = StartupTrace::marks().contains(QStringLiteral("storage ready"));
    }
    void prepareRootView(QQmlEngine &, QSizeF) override
    {
        ++preparations;
        // True only if neither the service initialisation nor the storage mark came before this
        // call.
        preparedFirst = initializations == 0 && !StartupTrace::marks().contains(QStringLiteral("storage ready"));
    }
    QQuickItem *createRootView(QQmlEngine &, CoreChannelClient &, QSizeF size) override
    {
        requestedSize = size;
        // Has no parent, so nothing but the test's own delete frees it.
        return new QQuickItem;
    }
    QCoro::Task<void> untilRootViewReady(QQuickItem &) override
    {
        // With no promise set the coroutine ends without suspending, so the root counts as ready
        // at once.
        if (rootReady)
            co_await rootReady->future();
    }

    bool fail = false;
    int preparations = 0;
    bool preparedFirst = false;
    int initializations = 0;
    int sequences = 0;
    bool storageReadyBeforeSequence = false;
    QSizeF requestedSize;
    // When set, the root view is ready once this completes.
    std::optional<Promise<>> rootReady;
};

} // namespace

// Lets the optional pass through the QtTest data table, where an absent value must stay distinct
// from an empty one.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestAppMain : public QObject
{
    Q_OBJECT

private:
    // One context for the process: the core channel client is created once and keeps it.
    FakeContext context;
    // Declared after the context so that it is destroyed before the messenger it was created on.
    std::unique_ptr<emb::MethodChannel> core;

private Q_SLOTS:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(collect);
        core = std::make_unique<emb::MethodChannel>(context.messengerPair().host(), "com.ombrask.vantorel/core");
        // Replies to every method, if only with "not implemented", so no call from the app is left
        // waiting.
        core->setMethodCallHandler([](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            if (call.method == "checkZelPermission")
                result->success(true);
            else
                result->notImplemented();
        });
    }

    void mainRunsTheRootView_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("sequences");
        QTest::newRow("service initialised") << false << 1;
        // The failure is logged and the window still comes up, without the sequence.
        QTest::newRow("service initialisation throws") << true << 0;
    }

    void mainRunsTheRootView()
    {
        QFETCH(bool, fail);
        QFETCH(int, sequences);
        FakeStartup startup;
        startup.fail = fail;
        context.roots.clear();
        g_warnings.clear();
        auto task = appMain(context, startup);
        // Waits with the event loop running, since the channel traffic passes through the two task
        // runners.
        QTRY_COMPARE(context.roots.size(), 1);
        QVERIFY(task.isReady());
        // The root view's compile is started before anything is awaited.
        QCOMPARE(startup.preparations, 1);
        QVERIFY(startup.preparedFirst);
        QCOMPARE(startup.initializations, 1);
        QCOMPARE(startup.sequences, sequences);
        // Expected in both rows: a failed service initialisation must not keep the mark from being
        // set.
        QVERIFY(StartupTrace::marks().contains(QStringLiteral("storage ready")));
        if (sequences)
            QVERIFY(startup.storageReadyBeforeSequence);
        // Checked both ways: the failing row must log the text of the exception, the other row
        // must not.
        const bool logged = !g_warnings.filter(QStringLiteral("preferences store unavailable")).isEmpty();
        QCOMPARE(logged, fail);
        QCOMPARE(embhost::EngineBinding::context(), &context);
        delete context.roots.first();
    }

    // The root is built at the size the window gives it and enters the window only once
    // it says it is ready, not before.
    void rootEntersTheWindowWhenReady()
    {
        FakeStartup startup;
        // Creates the pending promise, so untilRootViewReady suspends until complete() is called
        // below.
        startup.rootReady.emplace();
        context.size = QSizeF(743, 459);
        context.roots.clear();
        auto task = appMain(context, startup);
        // requestedSize is invalid until createRootView stores the size, so a valid value shows
        // that the root has been built and appMain has come as far as waiting for it.
        QTRY_VERIFY(startup.requestedSize.isValid());
        QCOMPARE(startup.requestedSize, QSizeF(743, 459));
        // Gives a premature handover time to happen; without this wait the empty list would prove
        // little.
        QTest::qWait(50);
        QVERIFY(context.roots.isEmpty());
        QVERIFY(!task.isReady());
        startup.rootReady->complete();
        QTRY_COMPARE(context.roots.size(), 1);
        QVERIFY(task.isReady());
        delete context.roots.first();
        // The context is shared, so the size goes back to invalid for the cases that follow.
        context.size = QSizeF();
    }

    // Decoded images live in Qt Quick's pixmap cache alone: an asset loads straight from
    // the resources, with no provider or URL rewrite of the app's in between.
    void assetImagesUseTheToolkitCacheAlone()
    {
        FakeStartup startup;
        context.roots.clear();
        auto task = appMain(context, startup);
        QTRY_COMPARE(context.roots.size(), 1);
        // Looked at after appMain has run on this engine, so an interceptor installed during
        // start-up would be counted.
        QCOMPARE(context.qml.urlInterceptors().size(), 0);
        QQmlComponent component(&context.qml);
        component.setData("import QtQuick\nImage { source: \"qrc:/assets/logo.png\" }", QUrl("qrc:/test/Logo.qml"));
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("source").toUrl(), QUrl("qrc:/assets/logo.png"));
        delete context.roots.first();
    }

    void testHarnessIsSeenByPresence_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<bool>("outside");
        QTest::newRow("set") << std::optional<QByteArray>("1") << false;
        QTest::newRow("set but empty") << std::optional<QByteArray>("") << false;
        QTest::newRow("absent") << std::optional<QByteArray>() << true;
    }

    // Presence alone decides: an empty value still means inside the harness, and only an unset
    // variable means outside.
    void testHarnessIsSeenByPresence()
    {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(bool, outside);
        const QByteArray saved = qgetenv(kTestHarnessVariable);
        if (value)
            qputenv(kTestHarnessVariable, *value);
        else
            qunsetenv(kTestHarnessVariable);
        QCOMPARE(isOutsideTestHarness(), outside);
        qputenv(kTestHarnessVariable, saved);
    }

    // Four calls give two prompts: the first comes before a request is registered and the last
    // after it is cleared. Clearing also matters because the lambda refers to the local counter,
    // which ends with this test.
    void unauthenticatedAsksTheRootViewOnceRegistered()
    {
        int prompts = 0;
        onClientUnauthenticated();
        setLoginPromptRequest([&] { ++prompts; });
        onClientUnauthenticated();
        onClientUnauthenticated();
        setLoginPromptRequest({});
        onClientUnauthenticated();
        QCOMPARE(prompts, 2);
    }

    // The task must be finished on return, without a turn of the event loop.
    void platformServicesInitialiseAtOnce()
    {
        auto task = PlatformServices::instance().initialize();
        QVERIFY(task.isReady());
        QCOMPARE(&PlatformServices::instance(), &PlatformServices::instance());
    }
};

QTEST_MAIN(TestAppMain)
#include "tst_appmain.moc"
