// ZelProvider on an in-process messenger: the connect and disconnect flows against the
// runner's CoreChannelPlugin with the core stand-in and the fake platform, and the
// timing-sensitive rules (late answers, the rule-set timer, the log tail) against a
// scripted runner whose answers and status events the test sends when it wants.

#include "clock.h"
#include "corechannelclient.h"
#include "corechannelplugin.h"
#include "fakeplatform.h"
#include "localizationscope.h"
#include "processreset.h"
#include "zelmessenger.h"
#include "zelprovider.h"

#include <embedding/eventchannel.h>
#include <embedding/inprocessmessenger.h>
#include <embedding/methodchannel.h>
#include <embedding/qt/qttaskrunner.h>
#include <embedding/standardcodec.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>

using namespace std::chrono_literals;

namespace {

// Runs a nested Qt event loop until the coroutine has finished, then returns its result, so queued
// channel messages still get through while the test waits. The virtual clock stands still
// meanwhile: a task that waits for a timer needs the clock advanced first, as
// elevationGrantedStartsAfterTheSettleTime() does.
template <typename T> T await(QCoro::Task<T> task)
{
    // The task can be moved but not copied.
    return QCoro::waitFor(std::move(task));
}

// Lets answers already on their way arrive (real time; the channels are not on the
// virtual clock).
void settle()
{
    // Used before checks that something did not happen, where there is no condition to poll for.
    // Events are processed during the wait, so a stray call or event has a chance to show up.
    QTest::qWait(20);
}

// toggle() takes its configuration as Base64 text, so the tests write the JSON plainly and encode
// it here.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

const QString kConfig = base64("{\"log\":{\"level\":\"info\"}}");

// Records the core calls the app sends and which of them were answered.
class RecordingMessenger final : public emb::BinaryMessenger {
public:
    // Keeps a reference and owns nothing. cleanup() destroys the messenger before this object,
    // which works because the destructor does not touch m_inner.
    explicit RecordingMessenger(emb::BinaryMessenger &inner) : m_inner(inner) {}

    // Sits between the client and the engine side of the messenger. A call is recorded before it
    // is forwarded, so it appears in sent even if its answer is held back for good. Traffic on
    // other channels, such as the status subscription, passes through unrecorded.
    void send(const std::string &channel, emb::Bytes message, emb::BinaryReply reply) override
    {
        if (channel == runner::kCoreChannelName) {
            // A message that does not decode as a method call is still forwarded, but neither
            // recorded nor counted.
            auto call = emb::StandardCodec::decodeMethodCall(message);
            if (call.ok()) {
                sent.push_back(*call.value);
                // The method name is copied into the wrapper because the decoded call is gone by
                // the time the answer comes. The wrapper also holds this, so the recorder has to
                // outlive open replies; cleanup() therefore drops the messenger and both task
                // runners first.
                reply = [this, method = call.value->method, inner = std::move(reply)](std::optional<emb::Bytes> r) {
                    if (inner)
                        inner(std::move(r));
                    // Counted after the inner reply has run, so a test that sees the number rise
                    // knows the client's own reply handler has already returned. An empty answer
                    // counts too.
                    ++answered[method];
                };
            }
        }
        m_inner.send(channel, std::move(message), std::move(reply));
    }
    // Handlers are registered directly on the inner messenger, so messages coming from the runner
    // are not recorded.
    emb::HandlerId setMessageHandler(const std::string &channel, emb::BinaryMessageHandler handler) override
    {
        return m_inner.setMessageHandler(channel, std::move(handler));
    }
    void clearMessageHandler(const std::string &channel, emb::HandlerId id) override
    {
        m_inner.clearMessageHandler(channel, id);
    }

    // The names in the order of sending, repeats included, so that one comparison checks which
    // calls were made, how often and in which order.
    QStringList methods() const
    {
        QStringList names;
        for (const emb::MethodCall &call : sent)
            names << QString::fromStdString(call.method);
        return names;
    }
    // Gives 0 for a method without an answer so far. forget() leaves these counts alone, so a test
    // waiting for a further answer compares with the count it read before, as the Resume step
    // does.
    int answers(const std::string &method) const
    {
        const auto it = answered.find(method);
        return it == answered.end() ? 0 : it->second;
    }
    // Clears the recorded calls but not the answer counts.
    void forget() { sent.clear(); }

    std::vector<emb::MethodCall> sent;
    std::map<std::string, int> answered;

private:
    emb::BinaryMessenger &m_inner;
};

// A runner whose answers the test sets, whose held calls it answers later, and whose
// status events it sends at will. Like the real one it reports its status on every
// subscription and answers "getZelStatus" with the last status it sent.
class ScriptedRunner {
public:
    // Both handlers capture this, so the object must stay at one address for as long as they are
    // registered; the fixture keeps it behind a unique_ptr.
    explicit ScriptedRunner(emb::BinaryMessenger &host)
        : m_core(host, runner::kCoreChannelName), m_status(host, runner::kStatusChannelName)
    {
        m_core.setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> r) {
            // Checked before answers, so a held method stays open even though it has an entry
            // there. The set is read when the call arrives: inserting a name later affects the
            // calls after that and leaves earlier ones answered.
            if (held.count(call.method)) {
                m_pending.emplace_back(call.method, std::move(r));
                return;
            }
            // A method without an entry gets notImplemented, so erasing an entry imitates a runner
            // that does not know the call.
            const auto it = answers.find(call.method);
            if (it == answers.end())
                r->notImplemented();
            else
                r->success(it->second);
        });
        m_status.setStreamHandler(std::make_unique<emb::StreamHandlerFunctions>(
            [this](const emb::Value &, std::unique_ptr<emb::EventSink> sink) -> std::optional<emb::ErrorEnvelope> {
                // The sink is stored before the first status goes out, and a new subscription
                // replaces the previous sink. Returning nullopt tells the channel that listening
                // succeeded.
                m_sink = std::move(sink);
                m_sink->success(runner::StatusEvent(status()));
                return std::nullopt;
            },
            nullptr));
    }

    // The "getZelStatus" entry is the one place the status is kept. It must exist and hold a
    // string, since at() throws without the entry and the pointer from get() is dereferenced
    // unchecked.
    std::string status() const { return *answers.at("getZelStatus").get<std::string>(); }
    // Updates the answer before sending the event, so a status query that arrives after the event
    // agrees with it. With no subscriber yet, just the answer changes and the later subscription
    // reports it.
    void send(const std::string &status)
    {
        answers["getZelStatus"] = status;
        if (m_sink)
            m_sink->success(runner::StatusEvent(status));
    }
    // Lets a test wait until a held call has really reached the runner before it lets other things
    // happen.
    int pending(const std::string &method) const
    {
        return int(std::count_if(m_pending.begin(), m_pending.end(), [&](const auto &p) { return p.first == method; }));
    }
    // Answers the oldest held call of method.
    bool answer(const std::string &method, const emb::Value &value)
    {
        // Calls are appended as they arrive, so the first match from the front is the oldest. If
        // none is held the function returns false, which callers check with QVERIFY.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->first == method) {
                // The result is taken out before erase() destroys its entry, and the entry is gone
                // before the answer is sent, so code reacting to the answer finds the queue
                // already up to date.
                auto result = std::move(it->second);
                m_pending.erase(it);
                result->success(value);
                return true;
            }
        }
        return false;
    }

    // By default the calls succeed, but startZel and stopZel send no status event of their own:
    // after a start the provider stays at its old status until the test calls send(). The null log
    // path stands until useScriptedRunner() replaces it.
    std::map<std::string, emb::Value> answers{
        {"checkZelPermission", true}, {"requestZelPermission", true}, {"startZel", true},
        {"stopZel", true},            {"getZelStatus", "STOPPED"},    {"getLogFilePath", emb::Value()},
        {"selectOutbound", true},
    };
    // Methods whose calls are parked in m_pending instead of being answered at once.
    std::set<std::string> held;

private:
    emb::MethodChannel m_core;
    emb::EventChannel m_status;
    // Null until the app subscribes; send() checks for that.
    std::unique_ptr<emb::EventSink> m_sink;
    std::deque<std::pair<std::string, std::unique_ptr<emb::MethodResult>>> m_pending;
};

// Stands in for the application's lifecycle source: the test announces the states itself and can
// count who is still listening.
class FakeLifecycle final : public AppLifecycleSource {
public:
    // The returned Subscription removes its observer by id. Ids count up and are not reused, so
    // ending an old subscription cannot remove a newer observer. The callback holds this, so the
    // source has to outlive its subscribers.
    Subscription observe(std::function<void(AppLifecycleState)> onChange) override
    {
        const int id = m_next++;
        m_observers.emplace(id, std::move(onChange));
        return Subscription([this, id] { m_observers.erase(id); });
    }
    void announce(AppLifecycleState state)
    {
        // Loops over a copy, because an observer may subscribe or unsubscribe while being called
        // and would otherwise invalidate the iteration. One removed during the round is still
        // called in that round.
        auto observers = m_observers;
        for (auto &[id, fn] : observers)
            fn(state);
    }
    int observerCount() const { return int(m_observers.size()); }

private:
    std::map<int, std::function<void(AppLifecycleState)>> m_observers;
    int m_next = 1;
};

// The context a test hands to toggle(). Gone starts out as the English view and is deleted while
// the toggle is under way; None stands for a null context.
enum class View { Scoped, German, None, Gone, WithoutCatalogue };

// One step of a scripted connection. Which field counts depends on kind: status for Event, time
// for Advance and ClockJump, refreshes for Expect; Resume uses none.
struct Step {
    enum Kind { Event, Advance, ClockJump, Resume, Expect } kind;
    QString status;
    std::chrono::milliseconds time{0};
    // The total since the test began, not the number since the previous step.
    int refreshes = 0;
};
using Script = QList<Step>;

Step status(const char *s) { return {Step::Event, QString::fromLatin1(s)}; }
// Moves the virtual clock, so timers that fall due on the way fire.
Step advance(std::chrono::milliseconds t) { return {Step::Advance, {}, t}; }
// The wall clock moves on without the timers (the machine slept).
Step clockJump(std::chrono::milliseconds t) { return {Step::ClockJump, {}, t}; }
// Played as a pause followed by a resume.
Step resume() { return {Step::Resume}; }
Step expect(int refreshes) { return {Step::Expect, {}, 0ms, refreshes}; }

} // namespace

// QFETCH and addColumn carry these types through QVariant, which needs them declared as metatypes.
// The macro specialises a template and so has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(runner::LaunchOutcome)

class TestZelProvider : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<runner::FakePlatform> os;
    std::unique_ptr<embqt::QtTaskRunner> engineRunner, hostRunner;
    std::unique_ptr<emb::InProcessMessenger> messenger;
    // The client talks to this recorder instead of directly to the messenger.
    std::unique_ptr<RecordingMessenger> rec;
    // A test sets up either this real plugin or the scripted runner below; both would answer on
    // the same core channel.
    std::unique_ptr<runner::CoreChannelPlugin> plugin;
    std::unique_ptr<ScriptedRunner> scripted;
    std::unique_ptr<CoreChannelClient> client;
    // Not rebuilt in init(), so an observer left behind by an earlier test would show up in the
    // count that disposeEndsEverything() checks.
    FakeLifecycle lifecycle;
    // Raised by the callback given to the provider; init() sets it back because the test object is
    // shared by the test functions.
    int refreshes = 0;
    std::unique_ptr<ZelProvider> provider;

    // The views: one under an English scope, one under a German scope, one without a
    // scope; each tree has its banner host.
    std::unique_ptr<QObject> englishRoot, germanRoot, bareRoot;
    std::unique_ptr<BannerHostModel> englishHost, germanHost, bareHost;
    // QPointer turns null when its view is deleted, whether by the Gone row or together with its
    // root.
    QPointer<QObject> englishView, germanView, bareView;

    QString logPath() const { return dir->filePath(QStringLiteral("service.log")); }

    // The file is closed when f leaves scope, so the bytes are written out before the next tick()
    // lets the provider read.
    void appendLog(const QByteArray &bytes)
    {
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // Truncates first, which is how a rotated log looks to the provider. With empty bytes it just
    // creates an empty file.
    void rewriteLog(const QByteArray &bytes)
    {
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // One step of exactly the tail interval, enough for the provider to pick up what was written
    // since the last read.
    void tick() { clock->advance(ZelProvider::kLogTailInterval); }

    // Builds one widget-like tree: a root, an optional localization scope, a banner host bound to
    // the root, and a view below it. The root owns the scope and the view through QObject
    // parentage. A null locale leaves the scope out, so no catalogue can be found above that view.
    void tree(std::unique_ptr<QObject> &root, std::unique_ptr<BannerHostModel> &host, QPointer<QObject> &view,
              const char *locale)
    {
        root = std::make_unique<QObject>();
        if (locale)
            (new LocalizationScope(root.get()))->setLocale(QString::fromLatin1(locale));
        host = std::make_unique<BannerHostModel>();
        host->setScope(root.get());
        view = new QObject(root.get());
    }

    // Returns the text of the first active host, or an empty string if none is showing, so
    // comparing with an empty string checks the three trees at once. It does not say which host it
    // was; in most rows the language of the text does.
    QString bannerText() const
    {
        for (BannerHostModel *host : {englishHost.get(), germanHost.get(), bareHost.get()})
            if (host->active())
                return host->message();
        return {};
    }

    // The provider on whichever runner is registered, once its first status and log
    // path answers are in and the first log read has run.
    void startProvider()
    {
        provider = std::make_unique<ZelProvider>(
            client.get(), ZelProvider::Sources{&lifecycle, [this] { ++refreshes; }});
        // The two questions are answered over the channel and in no fixed order, so both are
        // awaited. The log path must be known before runDue(), or there would be no first read to
        // run.
        QTRY_VERIFY(rec->answers("getZelStatus") >= 1 && rec->answers("getLogFilePath") >= 1);
        // The first log read is queued on the virtual clock; this runs what is already due without
        // moving time on.
        clock->runDue();
        // Drops the calls made at startup, so that methods() shows just what the test itself
        // causes.
        rec->forget();
    }

    // Call this before startProvider(), which needs the client. Elevation must be chosen on the
    // fake platform before a toggle asks for permission.
    void useRealRunner()
    {
        plugin = std::make_unique<runner::CoreChannelPlugin>(*hostRunner);
        plugin->Register(messenger->host());
        client = std::make_unique<CoreChannelClient>(rec.get());
    }

    // The log path has to be in place before the provider starts, since it asks for the path once
    // at startup. Without it the answer stays null and there is nothing to tail.
    void useScriptedRunner(bool withLog = true)
    {
        scripted = std::make_unique<ScriptedRunner>(messenger->host());
        if (withLog)
            scripted->answers["getLogFilePath"] = logPath().toStdString();
        client = std::make_unique<CoreChannelClient>(rec.get());
    }

    // Sends the event and waits until the provider shows the status, because the event crosses the
    // channel asynchronously. After dispose() the provider no longer follows events, so that test
    // calls scripted->send() directly.
    void sendStatus(const char *status)
    {
        scripted->send(status);
        QTRY_COMPARE(provider->status(), QString::fromLatin1(status));
    }

    // Gone shares the English view with Scoped; the test deletes it after the toggle has started.
    QObject *viewFor(View v)
    {
        switch (v) {
        case View::Scoped:
        case View::Gone:
            return englishView;
        case View::German:
            return germanView;
        case View::WithoutCatalogue:
            return bareView;
        case View::None:
            break;
        }
        return nullptr;
    }

private Q_SLOTS:
    // Builds the fixture from the bottom up: the clock and the platform are installed globally
    // before anything can ask for them, and the task runners exist before the messenger that
    // refers to them. The runner, client and provider are left to each test.
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        setAppClock(clock.get());
        dir = std::make_unique<QTemporaryDir>();
        os = std::make_unique<runner::FakePlatform>();
        // Placed inside the temporary directory, so whatever is written there disappears with it
        // and one test cannot see another's files.
        os->setRoamingAppDataDir(dir->filePath(QStringLiteral("roaming")).toStdString());
        runner::setPlatform(os.get());
        runnertest::resetProcessState();
        engineRunner = std::make_unique<embqt::QtTaskRunner>();
        hostRunner = std::make_unique<embqt::QtTaskRunner>();
        messenger = std::make_unique<emb::InProcessMessenger>(*engineRunner, *hostRunner);
        rec = std::make_unique<RecordingMessenger>(messenger->engine());
        refreshes = 0;
        tree(englishRoot, englishHost, englishView, "en");
        tree(germanRoot, germanHost, germanView, "de");
        tree(bareRoot, bareHost, bareView, nullptr);
    }

    // Tears down from the top, users before what they use. It also runs after a failed test, when
    // some members were not created; reset() on an empty pointer does nothing.
    void cleanup()
    {
        // First, because the provider holds raw pointers to the client and the lifecycle source.
        provider.reset();
        client.reset();
        plugin.reset();
        scripted.reset();
        messenger.reset();
        engineRunner.reset();
        hostRunner.reset();
        // After the messenger and the runners, whose open replies may still point into the
        // recorder.
        rec.reset();
        englishHost.reset();
        germanHost.reset();
        bareHost.reset();
        englishRoot.reset();
        germanRoot.reset();
        bareRoot.reset();
        // The global pointer is cleared before the platform it refers to is destroyed; the clock
        // below follows the same order.
        runner::setPlatform(nullptr);
        os.reset();
        dir.reset();
        setAppClock(nullptr);
        clock.reset();
    }

    // ---- connect and disconnect through the runner ----

    void startAndStopFollowTheRunner()
    {
        // With administrator rights the permission check succeeds, so no elevation is requested
        // and the toggle goes straight on to startZel.
        os->setAdministrator(true);
        useRealRunner();
        startProvider();
        QCOMPARE(provider->status(), QStringLiteral("STOPPED"));
        // The sign-in's stop is never a start, nor a permission request.
        await(provider->stopTunnel());
        QCOMPARE(rec->methods(), QStringList());
        QStringList seen;
        // Notes the status and the busy flag at each change signal, so the order of the
        // transitions is checked and not just where they end.
        connect(provider.get(), &ZelProvider::changed, this,
                [&] { seen << provider->status() + (provider->isBusy() ? "+busy" : ""); });

        await(provider->toggle(germanView, kConfig));
        // The toggle's task may finish before the status events have arrived, so the final status
        // is polled for.
        QTRY_COMPARE(provider->status(), QStringLiteral("STARTED"));
        // Busy is raised while the old status still stands, remains through STARTING, and is
        // cleared together with the arrival of STARTED.
        QCOMPARE(seen, (QStringList{"STOPPED+busy", "STARTING+busy", "STARTED"}));
        QCOMPARE(rec->methods(), (QStringList{"checkZelPermission", "startZel"}));
        QVERIFY(provider->canToggle());
        QCOMPARE(provider->statusLabel(germanView), QStringLiteral("Verbunden"));
        QCOMPARE(provider->buttonLabel(englishView), QStringLiteral("Disconnect"));
        QCOMPARE(provider->statusPrimaryColor(), QColor(0x4C, 0xAF, 0x50));

        rec->forget();
        seen.clear();
        // The same call that sent nothing while stopped now sends stopZel, because the tunnel is
        // up.
        await(provider->stopTunnel());
        QTRY_COMPARE(provider->status(), QStringLiteral("STOPPED"));
        QCOMPARE(seen, (QStringList{"STARTED+busy", "STOPPING+busy", "STOPPED"}));
        QCOMPARE(rec->methods(), QStringList{"stopZel"});
        QCOMPARE(provider->buttonLabel(englishView), QStringLiteral("Connect"));
        QCOMPARE(bannerText(), QString());
    }

    // The sent column shows how far each connect got: the permission check comes first, then the
    // elevation request, then the configuration, and startZel last. An empty banner means that no
    // host may show one.
    void refusedConnects_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<runner::LaunchOutcome>("launch");
        QTest::addColumn<View>("view");
        QTest::addColumn<bool>("hasConfig");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("status");

        using runner::LaunchOutcome;
        const QStringList asked{"checkZelPermission", "requestZelPermission"};
        const QString refused = base64("{\"__cairnet_standin\":{\"failStart\":\"no inbound\"}}");
        QTest::newRow("elevation declined") << false << LaunchOutcome::Cancelled << View::Scoped << true << kConfig
                                            << "Service permission required" << asked << "STOPPED";
        QTest::newRow("elevation failed, German view")
            << false << LaunchOutcome::Failed << View::German << true << kConfig << "Dienstberechtigung erforderlich"
            << asked << "STOPPED";
        QTest::newRow("elevation declined, no view")
            << false << LaunchOutcome::Cancelled << View::None << true << kConfig << "" << asked << "STOPPED";
        QTest::newRow("elevation declined, view gone meanwhile")
            << false << LaunchOutcome::Cancelled << View::Gone << true << kConfig << "" << asked << "STOPPED";
        // The banner cannot be worded: the toggle fails as a whole.
        QTest::newRow("elevation declined, view without catalogue")
            << false << LaunchOutcome::Cancelled << View::WithoutCatalogue << true << kConfig << "" << asked
            << "INVALID";
        // hasConfig false passes nullopt. The permission check has been sent all the same, so the
        // configuration is looked at after it.
        QTest::newRow("no configuration") << true << LaunchOutcome::Started << View::Scoped << false << ""
                                          << "Service configuration not available"
                                          << QStringList{"checkZelPermission"} << "STOPPED";
        // An empty string is treated like a missing configuration, and this message is not
        // translated even under the German scope.
        QTest::newRow("empty configuration, German view: fixed English text")
            << true << LaunchOutcome::Started << View::German << true << "" << "Service configuration not available"
            << QStringList{"checkZelPermission"} << "STOPPED";
        QTest::newRow("core refuses the start")
            << true << LaunchOutcome::Started << View::Scoped << true << refused << "Failed to start service"
            << QStringList{"checkZelPermission", "startZel"} << "STOPPED";
        QTest::newRow("core refuses the start, German view")
            << true << LaunchOutcome::Started << View::German << true << refused
            << "Dienst konnte nicht gestartet werden" << QStringList{"checkZelPermission", "startZel"} << "STOPPED";
        QTest::newRow("configuration not Base64: nothing reaches the runner")
            << true << LaunchOutcome::Started << View::Scoped << true << "%%%" << "Failed to start service"
            << QStringList{"checkZelPermission"} << "STOPPED";
    }

    // Runs one refused connect against the real plugin and checks the banner, the status, the
    // calls sent and the elevation attempts.
    void refusedConnects()
    {
        QFETCH(bool, admin);
        QFETCH(runner::LaunchOutcome, launch);
        QFETCH(View, view);
        QFETCH(bool, hasConfig);
        QFETCH(QString, config);
        QFETCH(QString, banner);
        QFETCH(QStringList, sent);
        QFETCH(QString, status);
        os->setAdministrator(admin);
        // Matters for the rows without administrator rights; with them no launch is attempted, so
        // their launch column has no effect.
        os->setLaunchResult({launch, 1223});
        useRealRunner();
        startProvider();

        // ignoreMessage() also fails the test if the warning does not appear, so this checks the
        // log text as well.
        if (view == View::WithoutCatalogue)
            QTest::ignoreMessage(QtWarningMsg, "[ZelProvider] Toggle failed: no message catalogue above the view context");
        // The coroutine starts running at the call and stops at its first wait, so the view below
        // is deleted in the middle of the toggle and not before it.
        auto toggle = provider->toggle(viewFor(view), hasConfig ? std::optional<QString>(config) : std::nullopt);
        if (view == View::Gone)
            delete englishView.data();
        await(std::move(toggle));
        // Gives a late banner or an extra call the chance to appear before the comparisons.
        settle();
        QCOMPARE(bannerText(), banner);
        QCOMPARE(provider->isBusy(), false);
        QCOMPARE(provider->status(), status);
        QCOMPARE(rec->methods(), sent);
        // A refused elevation is tried once and not repeated.
        QCOMPARE(os->launches().size(), admin ? 0u : 1u);
    }

    void elevationGrantedStartsAfterTheSettleTime()
    {
        os->setLaunchResult({runner::LaunchOutcome::Started, 0});
        useRealRunner();
        startProvider();
        auto toggle = provider->toggle(englishView, kConfig);
        // Permission has now been granted and the provider is waiting out the settle time on the
        // virtual clock.
        QTRY_COMPARE(rec->answers("requestZelPermission"), 1);
        // One millisecond short of the settle time: startZel must not have been sent, and the
        // provider must still be busy.
        clock->advance(ZelProvider::kPermissionSettle - 1ms);
        settle();
        QCOMPARE(rec->methods(), (QStringList{"checkZelPermission", "requestZelPermission"}));
        QVERIFY(provider->isBusy());
        // Completes the settle time. This has to come before the await, which does not move the
        // virtual clock.
        clock->advance(1ms);
        await(std::move(toggle));
        QTRY_COMPARE(provider->status(), QStringLiteral("STARTED"));
        QCOMPARE(rec->methods(), (QStringList{"checkZelPermission", "requestZelPermission", "startZel"}));
        QCOMPARE(bannerText(), QString());
        // The runner ends its unelevated self once the elevated copy runs.
        QVERIFY(os->waitForTerminations(1, 2000ms));
    }

    void runnersDebugLogIsTailed()
    {
        os->setAdministrator(true);
        useRealRunner();
        startProvider();
        QVERIFY(provider->logFile().has_value());
        // The runner's opening line may be preceded by one other line, so the first two positions
        // are both accepted.
        QVERIFY(provider->logLines().first().endsWith(QStringLiteral("Log file initialized")) ||
                provider->logLines().at(1).endsWith(QStringLiteral("Log file initialized")));
        await(provider->toggle(englishView, base64("{\"__cairnet_standin\":{\"logLines\":[\"core is up\"]}}")));
        // The real runner's threads write the line; a loaded machine may take its time.
        QDeadlineTimer deadline(30000ms);
        // Mixes two clocks: tick() makes the provider read on virtual time, settle() gives the
        // runner's threads real time to write. The deadline is in real time, so a line that does
        // not come ends the loop and the check below reports the whole log.
        while (!provider->logLines().last().endsWith(QStringLiteral("core is up")) && !deadline.hasExpired()) {
            tick();
            settle();
        }
        QVERIFY2(provider->logLines().last().endsWith(QStringLiteral("core is up")),
                 qPrintable(provider->logLines().join('\n')));
    }

    // ---- the state rules, on the scripted runner ----

    void toggleIgnoredWhileBusyOrTransient_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("requestUnderWay");
        QTest::addColumn<bool>("busy");
        // The status is still STOPPED here; it is the unfinished first request that makes the
        // provider busy.
        QTest::newRow("a connect under way") << "STOPPED" << true << true;
        // A transient status reported by the runner makes the provider busy even though the app
        // asked for nothing.
        QTest::newRow("STARTING") << "STARTING" << false << true;
        QTest::newRow("STOPPING") << "STOPPING" << false << true;
        // Neither a start nor a stop fits, and nothing may leave the toggle stuck busy.
        QTest::newRow("a status the runner does not name") << "PAUSED" << false << false;
    }

    void toggleIgnoredWhileBusyOrTransient()
    {
        QFETCH(QString, status);
        QFETCH(bool, requestUnderWay);
        QFETCH(bool, busy);
        useScriptedRunner();
        startProvider();
        if (requestUnderWay) {
            // Holding the permission check keeps the first toggle unfinished for the rest of the
            // test. Its task is deliberately not awaited, since it would not end.
            scripted->held.insert("checkZelPermission");
            provider->toggle(englishView, kConfig);
        } else {
            sendStatus(qPrintable(status));
        }
        // Removes the first toggle's own call, so anything recorded from here on comes from the
        // second one.
        rec->forget();
        await(provider->toggle(englishView, kConfig));
        settle();
        QCOMPARE(rec->methods(), QStringList());
        QCOMPARE(provider->isBusy(), busy);
        // For the unnamed status canToggle() is true, yet the toggle above sent nothing: the flag
        // rules out busy and transient states and does not promise that a request will follow.
        QCOMPARE(provider->canToggle(), !busy && status != "STARTING" && status != "STOPPING");
        QCOMPARE(provider->status(), status);
    }

    // The meanwhile column holds what happens between the question and its answer: nothing, the
    // word "start" for a connect, or a comma-separated list of status events.
    void refreshAdoptsOnlyWhenNothingCameFirst_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::newRow("nothing: adopted") << "" << "STARTED" << "STARTED" << false;
        QTest::newRow("nothing, a transient answer: adopted busy") << "" << "STOPPING" << "STOPPING" << true;
        // startZel said yes but its status events are still to come.
        QTest::newRow("a start under way") << "start" << "STARTED" << "STOPPED" << true;
        QTest::newRow("a newer event") << "STARTING" << "STOPPED" << "STARTING" << true;
        // The status reads STOPPED both when the question is sent and when the answer comes, so
        // comparing the texts would not reveal that the answer is out of date. The provider has to
        // notice that events arrived in between.
        QTest::newRow("events that came back to the same text") << "STARTED,STOPPED" << "STARTED" << "STOPPED"
                                                                 << false;
    }

    void refreshAdoptsOnlyWhenNothingCameFirst()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, answer);
        QFETCH(QString, status);
        QFETCH(bool, busy);
        useScriptedRunner();
        startProvider();
        // Held after startProvider(), so the status question asked at startup has been answered
        // normally.
        scripted->held.insert("getZelStatus");
        auto refresh = provider->refreshStatus();
        // The question must have reached the runner before anything else happens, or the order
        // under test would not be the one played.
        QTRY_COMPARE(scripted->pending("getZelStatus"), 1);
        // The scripted runner agrees to startZel without sending an event, so the provider stays
        // at STOPPED and busy. The late STARTED must not end that wait.
        if (meanwhile == "start") {
            await(provider->toggle(englishView, kConfig));
            QCOMPARE(rec->methods().last(), QStringLiteral("startZel"));
        } else if (!meanwhile.isEmpty()) {
            for (const QString &s : meanwhile.split(','))
                sendStatus(qPrintable(s));
        }
        QVERIFY(scripted->answer("getZelStatus", answer.toStdString()));
        await(std::move(refresh));
        QCOMPARE(provider->status(), status);
        QCOMPARE(provider->isBusy(), busy);
    }

    // Each script plays status events and passing time, with Expect steps checking the running
    // total of refreshes in between.
    void ruleSetRefreshOncePerConnection_data()
    {
        QTest::addColumn<Script>("script");
        // Steps store milliseconds, so the provider's delay is converted once for the rows that
        // need its exact edge.
        const auto tenMinutes = std::chrono::duration_cast<std::chrono::milliseconds>(ZelProvider::kRuleSetRefreshDelay);
        // One millisecond before the delay the count is 0, at the delay it is 1, and a further 24
        // hours leave it at 1: the timer does not repeat.
        QTest::newRow("ten minutes into a connection")
            << Script{status("STARTED"), advance(tenMinutes - 1ms), expect(0), advance(1ms), expect(1),
                      advance(24h), expect(1)};
        // The second STARTED comes at 5 minutes. The timer still counts from the first, so 5 more
        // minutes bring the refresh; had it been restarted, the count there would be 0.
        QTest::newRow("STARTED twice arms the timer once")
            << Script{status("STARTED"), advance(5min), status("STARTED"), advance(5min), expect(1), advance(10min),
                      expect(1)};
        QTest::newRow("leaving STARTED cancels")
            << Script{status("STARTED"), advance(5min), status("STOPPING"), status("STOPPED"), advance(30min), expect(0)};
        // The second connection gets its full delay: at 10 minutes less 1 ms the total is still 1,
        // and 1 ms later it is 2.
        QTest::newRow("a new connection refreshes again")
            << Script{status("STARTED"), advance(10min), expect(1), status("STOPPED"), status("STARTED"),
                      advance(10min - 1ms), expect(1), advance(1ms), expect(2)};
        QTest::newRow("resume after 9 minutes leaves it to the timer")
            << Script{status("STARTED"), advance(9min), resume(), expect(0), advance(1min), expect(1)};
        // The timers have seen 9 minutes but the wall clock says 10, so the resume does the
        // refresh itself. The timer had 1 minute left, and the hour that follows shows that it was
        // cancelled.
        QTest::newRow("resume 10 minutes in refreshes once and ends the timer")
            << Script{status("STARTED"), advance(9min), clockJump(1min), resume(), expect(1), advance(1h), expect(1)};
        // The wall clock is far past the delay at this resume, but the connection has had its
        // refresh already.
        QTest::newRow("resume after the timer's refresh does not repeat it")
            << Script{status("STARTED"), advance(10min), expect(1), clockJump(1h), resume(), expect(1)};
        QTest::newRow("resume finds the tunnel down")
            << Script{status("STARTED"), advance(1min), status("STOPPED"), clockJump(20min), resume(), expect(0)};
    }

    void ruleSetRefreshOncePerConnection()
    {
        QFETCH(Script, script);
        useScriptedRunner();
        startProvider();
        for (const Step &step : script) {
            switch (step.kind) {
            case Step::Event:
                sendStatus(qPrintable(step.status));
                break;
            case Step::Advance:
                clock->advance(step.time);
                break;
            case Step::ClockJump:
                // Sets the wall clock alone, so no timer fires. The time is converted to
                // microseconds: 1 minute adds 60,000,000.
                clock->setWallMicros(clock->wallMicros() + std::chrono::microseconds(step.time).count());
                break;
            case Step::Resume: {
                // A resume makes the provider ask for the status again. Waiting for one answer
                // more than before shows that the question is through, and settle() leaves room
                // for what the provider does with it.
                const int asked = rec->answers("getZelStatus");
                lifecycle.announce(AppLifecycleState::paused);
                lifecycle.announce(AppLifecycleState::resumed);
                QTRY_COMPARE(rec->answers("getZelStatus"), asked + 1);
                settle();
                break;
            }
            case Step::Expect:
                QCOMPARE(refreshes, step.refreshes);
                break;
            }
        }
    }

    // An empty outbound marks the rows in which the call must return false and send nothing.
    void selectRoutingOutboundOnlyWhileConnected_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("outbound");
        QTest::newRow("global while connected") << "STARTED" << true << "Proxy";
        QTest::newRow("smart while connected") << "STARTED" << false << "direct-out";
        QTest::newRow("stopped") << "STOPPED" << true << "";
        QTest::newRow("connecting") << "STARTING" << false << "";
    }

    void selectRoutingOutboundOnlyWhileConnected()
    {
        QFETCH(QString, status);
        QFETCH(bool, global);
        QFETCH(QString, outbound);
        useScriptedRunner();
        startProvider();
        sendStatus(qPrintable(status));
        // The result says whether the selection was made, so it is expected to be true exactly in
        // the rows that name an outbound.
        QCOMPARE(await(provider->selectRoutingOutbound(global)), !outbound.isEmpty());
        if (outbound.isEmpty()) {
            QCOMPARE(rec->methods(), QStringList());
            return;
        }
        QCOMPARE(rec->methods(), QStringList{"selectOutbound"});
        // The check above has shown that exactly one call was sent, so front() is that call.
        const emb::ValueMap &args = *rec->sent.front().arguments.get<emb::ValueMap>();
        QCOMPARE(QString::fromStdString(*args.at("outboundTag").get<std::string>()), outbound);
        // The group is the same in both modes; the mode decides which outbound is picked in it.
        QCOMPARE(QString::fromStdString(*args.at("groupTag").get<std::string>()), QStringLiteral("DomesticSplit"));
    }

    // The status label and the colour depend on the status alone, while the button label also
    // looks at the busy flag. Rows that differ just in busy show this.
    void labelsAndColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<QString>("buttonLabel");
        QTest::addColumn<QColor>("primary");
        const QColor green(0x4C, 0xAF, 0x50), orange(0xFF, 0x98, 0x00), red(0xF4, 0x43, 0x36);
        QTest::newRow("connected") << "STARTED" << false << "Connected" << "Disconnect" << green;
        QTest::newRow("connected, stop under way") << "STARTED" << true << "Connected" << "Disconnecting..." << green;
        QTest::newRow("starting") << "STARTING" << true << "Connecting..." << "Connecting..." << orange;
        // The transient label comes from the status itself and does not need the busy flag.
        QTest::newRow("stopping") << "STOPPING" << false << "Disconnecting..." << "Disconnecting..." << orange;
        QTest::newRow("stopped") << "STOPPED" << false << "Disconnected" << "Connect" << red;
        QTest::newRow("stopped, start under way") << "STOPPED" << true << "Disconnected" << "Connecting..." << red;
        QTest::newRow("invalid") << "INVALID" << false << "Disconnected" << "Connect" << red;
        QTest::newRow("invalid, start under way") << "INVALID" << true << "Disconnected" << "Connecting..." << red;
        QTest::newRow("unknown") << "PAUSED" << false << "Disconnected" << "Connect" << red;
        // Busy in an unnamed status reads as disconnecting, whereas busy in STOPPED or INVALID
        // reads as connecting.
        QTest::newRow("unknown, busy") << "PAUSED" << true << "Disconnected" << "Disconnecting..." << red;
    }

    void labelsAndColours()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(QString, statusLabel);
        QFETCH(QString, buttonLabel);
        QFETCH(QColor, primary);
        const AppLocalizations *english = catalogueOf(englishView);
        QVERIFY(english);
        QCOMPARE(ZelProvider::statusLabelFor(status, english), statusLabel);
        QCOMPARE(ZelProvider::buttonLabelFor(status, busy, english), buttonLabel);
        // Without a catalogue the English texts stand.
        QCOMPARE(ZelProvider::buttonLabelFor(status, busy, nullptr), buttonLabel);
        // Shade 500 is the primary colour, lower shades are lighter and higher ones darker. A
        // shade number the swatch does not have gives an invalid colour.
        const ColorSwatch swatch = ZelProvider::swatchFor(status);
        QCOMPARE(swatch.primaryColor(), primary);
        QCOMPARE(swatch.shade(500), primary);
        QVERIFY(swatch.shade(50).lightness() > swatch.shade(500).lightness());
        QVERIFY(swatch.shade(900).lightness() < swatch.shade(500).lightness());
        QVERIFY(!swatch.shade(450).isValid());
    }

    // ---- the service log tail ----

    void logTextBecomesLines_data()
    {
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QStringList>("lines");
        // The first read yields "a" and keeps "b" back; the second completes it to "bc".
        QTest::newRow("line split across reads") << QByteArrayList{"a\nb", "c\n"} << QStringList{"a", "bc"};
        // Lines holding nothing but spaces or tabs are dropped like empty ones, but the spaces
        // around a kept line stay.
        QTest::newRow("blank lines dropped, spaces kept")
            << QByteArrayList{"\n  \n\t\n  x  \n\n"} << QStringList{"  x  "};
        QTest::newRow("no line break yet") << QByteArrayList{"pending"} << QStringList{};
        // The two bytes of one UTF-8 character arrive in different reads. Decoding each read by
        // itself would turn them into replacement characters.
        QTest::newRow("character split across reads")
            << QByteArrayList{"caf\xc3", "\xa9\n"} << QStringList{QStringLiteral("caf\u00e9")};
        // The literal is split because the b would otherwise be taken as a further digit of the
        // hex escape.
        QTest::newRow("malformed bytes replaced")
            << QByteArrayList{"a\xff" "b\n"} << QStringList{QStringLiteral("a\ufffdb")};
    }

    void logTextBecomesLines()
    {
        QFETCH(QByteArrayList, reads);
        QFETCH(QStringList, lines);
        // An empty file must exist at the start, so that the first read finds no text and the
        // chunks below are the first the provider sees.
        rewriteLog({});
        useScriptedRunner();
        startProvider();
        // Created after startup, so the signals of the first status and log read are not counted.
        QSignalSpy changes(provider.get(), &ZelProvider::changed);
        for (const QByteArray &bytes : reads) {
            appendLog(bytes);
            // A tick after each chunk makes it a read of its own; without it the chunks would
            // arrive joined and the split cases would test nothing.
            tick();
        }
        QCOMPARE(provider->logLines(), lines);
        // A read that completes no line must not signal a change.
        QCOMPARE(changes.isEmpty(), lines.isEmpty());
    }

    void rotatedLogIsReadFromItsTop()
    {
        rewriteLog("first entry\nsecond entry\n");
        useScriptedRunner();
        startProvider();
        QCOMPARE(provider->logLines(), (QStringList{"first entry", "second entry"}));
        // The new file has 14 bytes where 25 were already read. A file shorter than the read
        // position means a new log, so reading restarts at its top and the old lines go.
        rewriteLog("[log rotated]\n");
        tick();
        QCOMPARE(provider->logLines(), QStringList{"[log rotated]"});
        // Reading goes on from the end of the new content, so the rotation line is not read twice.
        appendLog("three\n");
        tick();
        QCOMPARE(provider->logLines(), (QStringList{"[log rotated]", "three"}));
    }

    void logKeepsTheNewest7000Lines()
    {
        QByteArray text;
        for (int i = 1; i <= ZelProvider::kMaxLogLines + 1; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        rewriteLog(text);
        useScriptedRunner();
        startProvider();
        QCOMPARE(provider->logLines().size(), ZelProvider::kMaxLogLines);
        QCOMPARE(provider->logLines().first(), QStringLiteral("line 2"));
        // One more line pushes out one more from the front, so the size stays at the limit. The
        // number in the text assumes a limit of 7000.
        appendLog("line 7002\n");
        tick();
        QCOMPARE(provider->logLines().size(), ZelProvider::kMaxLogLines);
        QCOMPARE(provider->logLines().first(), QStringLiteral("line 3"));
        QCOMPARE(provider->logLines().last(), QStringLiteral("line 7002"));
    }

    // The fraction of a second has three digits when the time is in whole milliseconds and six
    // otherwise: .123 in the first row, .004056 in the second. The note about shortening appears
    // above 1000 lines, not at 1000.
    void exportText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("wallMicros");
        QTest::addColumn<QString>("header");
        // The test runs with TZ=UTC.
        QTest::newRow("no lines") << 0 << 1767225600123000LL
                                  << "=== Service Logs ===\nExported at: 2026-01-01T00:00:00.123\nTotal entries: 0\n\n";
        QTest::newRow("three lines, microseconds") << 3 << 1767229261004056LL
                                                   << "=== Service Logs ===\nExported at: 2026-01-01T01:01:01.004056\n"
                                                      "Total entries: 3\n\n";
        QTest::newRow("1000 lines: no note") << 1000 << 1767225600000000LL
                                             << "=== Service Logs ===\nExported at: 2026-01-01T00:00:00.000\n"
                                                "Total entries: 1000\n\n";
        QTest::newRow("1500 lines: the last 1000")
            << 1500 << 1767225600000000LL
            << "=== Service Logs ===\nExported at: 2026-01-01T00:00:00.000\nTotal entries: 1500\n"
               "(showing last 1000 of 1500 entries)\n\n";
    }

    void exportText()
    {
        QFETCH(int, count);
        QFETCH(qint64, wallMicros);
        QFETCH(QString, header);
        QByteArray text;
        // The leading space is part of the line and has to survive into the export.
        for (int i = 1; i <= count; ++i)
            text += " entry " + QByteArray::number(i) + '\n';
        rewriteLog(text);
        useScriptedRunner();
        startProvider();
        // Set after startup, so the export time is exactly the row's value.
        clock->setWallMicros(wallMicros);
        QString expected = header;
        // The first exported line: 1500 lines start at 501, which leaves 1000; 3 lines start at 1;
        // with 0 lines the loop does not run.
        for (int i = std::max(1, count - 999); i <= count; ++i)
            expected += QStringLiteral(" entry %1\n").arg(i);
        QCOMPARE(provider->exportLogsText(), expected);
    }

    void clearEmptiesTheFileAndStartsOver()
    {
        rewriteLog("old\n");
        useScriptedRunner();
        startProvider();
        QCOMPARE(provider->logLines(), QStringList{"old"});
        // Created after the first read, so the single signal counted below belongs to clearLogs().
        QSignalSpy changes(provider.get(), &ZelProvider::changed);
        provider->clearLogs();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(provider->logLines(), QStringList());
        QCOMPARE(QFileInfo(logPath()).size(), 0);
        // "new\n" is just as long as the old content. If clearing had not also put the read
        // position back to 0, the file would seem to hold nothing new.
        appendLog("new\n");
        tick();
        QCOMPARE(provider->logLines(), QStringList{"new"});
    }

    // Covers a clear that comes between the scheduling of a read and its run: the read must not
    // bring lines back, and later reads must still work.
    void clearDuringAReadDropsTheRead()
    {
        rewriteLog("one\n");
        useScriptedRunner();
        // Built by hand because startProvider() would call runDue() and so finish the read this
        // test needs to catch halfway.
        provider = std::make_unique<ZelProvider>(client.get(), ZelProvider::Sources{&lifecycle, [] {}});
        // The first read starts as soon as the path is known and waits for its turn.
        QTRY_VERIFY(provider->isReadingLogs());
        provider->clearLogs();
        // Gives the overtaken read its turn; it has to end without adding lines and without
        // leaving the reading flag set.
        clock->runDue();
        QVERIFY(!provider->isReadingLogs());
        QCOMPARE(provider->logLines(), QStringList());
        appendLog("two\n");
        tick();
        QCOMPARE(provider->logLines(), QStringList{"two"});
    }

    void noLogPathMeansNoTail()
    {
        useScriptedRunner(false);
        // Has to be announced before the provider starts, since the warning comes while it handles
        // the path answer.
        QTest::ignoreMessage(QtWarningMsg, "[ZelProvider] Error: No log path returned from native");
        startProvider();
        QVERIFY(!provider->logFile());
        tick();
        QCOMPARE(provider->logLines(), QStringList());
        // Clearing without a log file must be harmless: there is no file to empty and the list
        // stays as it was.
        provider->clearLogs();
        QCOMPARE(provider->logLines(), QStringList());
    }

    // ---- dispose ----

    void disposeEndsEverything()
    {
        rewriteLog("kept\n");
        useScriptedRunner();
        startProvider();
        // Arms the rule-set timer, so dispose() has that timer to cancel as well as the log tail.
        sendStatus("STARTED");
        QCOMPARE(lifecycle.observerCount(), 1);
        // Disposing the provider also disposes the client it was given, although the test owns
        // that object.
        provider->dispose();
        QVERIFY(client->isDisposed());
        QCOMPARE(lifecycle.observerCount(), 0);
        QCOMPARE(clock->pendingTimers(), 0);

        // Sent on the runner directly, because sendStatus() would wait for a status the provider
        // must no longer take over.
        scripted->send("STOPPED");
        appendLog("after\n");
        // Long enough for the rule-set refresh, had its timer survived.
        clock->advance(ZelProvider::kRuleSetRefreshDelay);
        settle();
        // On a disposed provider the toggle still completes, so a caller awaiting it does not
        // hang, but it sends nothing.
        await(provider->toggle(englishView, kConfig));
        QVERIFY(!await(provider->selectRoutingOutbound(true)));
        // The last status and lines remain readable after dispose(); they are frozen, not cleared.
        QCOMPARE(provider->status(), QStringLiteral("STARTED"));
        QCOMPARE(provider->logLines(), QStringList{"kept"});
        QCOMPARE(refreshes, 0);
        QCOMPARE(rec->methods(), QStringList());
    }
};

// Supplies main() with a Qt application. The .moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestZelProvider)
#include "tst_zelprovider.moc"
