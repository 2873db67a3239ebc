// CoreChannelClient on an in-process messenger: against the runner's CoreChannelPlugin
// (with the core stand-in) for the real answers, and against scripted runners for the
// failures the client must turn into fallbacks.

#include "clock.h"
#include "corechannelclient.h"
#include "corechannelplugin.h"
#include "fakeplatform.h"

#include <embedding/eventchannel.h>
#include <embedding/inprocessmessenger.h>
#include <embedding/methodchannel.h>
#include <embedding/qt/qttaskrunner.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs an event loop until the coroutine finishes, so the queued replies it waits for can still
// arrive on this thread. A coroutine that never completes would hang the test here.
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Lets replies that are already on their way arrive (real time, no virtual time).
void settle()
{
    // Only the real event loop turns here. Under a VirtualClock the client's retry delay stays
    // where it is until advance() is called, so settling can deliver an answer but cannot trigger
    // a retry.
    QTest::qWait(20);
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Counts the "listen" calls the client sends on the status channel.
class CountingMessenger final : public emb::BinaryMessenger {
public:
    // Keeps only a reference, so the wrapped messenger has to outlive this object; cleanup()
    // resets the wrapper first for that reason.
    explicit CountingMessenger(emb::BinaryMessenger &inner) : m_inner(inner) {}

    void send(const std::string &channel, emb::Bytes message, emb::BinaryReply reply) override
    {
        // The message is read before it is moved into the inner send below; swapping the two would
        // decode a moved-from buffer. A message that does not decode, or a method other than
        // "listen", is forwarded without being counted.
        if (channel == runner::kStatusChannelName) {
            auto call = emb::StandardCodec::decodeMethodCall(message);
            if (call.ok() && call.value->method == "listen")
                ++listens;
        }
        m_inner.send(channel, std::move(message), std::move(reply));
    }
    emb::HandlerId setMessageHandler(const std::string &channel, emb::BinaryMessageHandler handler) override
    {
        return m_inner.setMessageHandler(channel, std::move(handler));
    }
    void clearMessageHandler(const std::string &channel, emb::HandlerId id) override
    {
        m_inner.clearMessageHandler(channel, id);
    }

    // Raised at the moment of sending, before any answer exists, so a retry fired by
    // clock.advance() can be checked right after that call.
    int listens = 0;

private:
    emb::BinaryMessenger &m_inner;
};

// How the scripted core channel behaves in a row. MissingHandler means that no channel is
// registered at all; the other three come from a handler that answers.
enum class Answer { MissingHandler, Error, NotImplemented, Null };

} // namespace

// Lets the enum be stored in a QVariant, which is how QtTest carries column values from addColumn
// to QFETCH.
Q_DECLARE_METATYPE(Answer)

class TestCoreChannelClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<runner::FakePlatform> os;
    std::unique_ptr<QTemporaryDir> dir;
    // The messenger is built on references to both runners, one for the engine side and one for
    // the host side, so they have to outlive it.
    std::unique_ptr<embqt::QtTaskRunner> engineRunner, hostRunner;
    std::unique_ptr<emb::InProcessMessenger> messenger;
    std::unique_ptr<CountingMessenger> counting;
    std::unique_ptr<runner::CoreChannelPlugin> plugin;

    // Kept out of init() so that a test decides when the runner appears: at once, late, or not at
    // all. The plugin sits on the host side, while the clients talk through the engine side.
    void registerPlugin()
    {
        plugin = std::make_unique<runner::CoreChannelPlugin>(*hostRunner);
        plugin->Register(messenger->host());
    }

    // A status host that sends the given events to every listener.
    std::unique_ptr<emb::EventChannel> scriptedStatus(std::vector<std::function<void(emb::EventSink &)>> script)
    {
        auto channel = std::make_unique<emb::EventChannel>(messenger->host(), runner::kStatusChannelName);
        // The script is captured by copy, so it does not depend on the caller's vector and would
        // play from its first step again for a further listen.
        channel->setStreamHandler(std::make_unique<emb::StreamHandlerFunctions>(
            [script](const emb::Value &, std::unique_ptr<emb::EventSink> sink) -> std::optional<emb::ErrorEnvelope> {
                // All steps run inside the listen handler itself. The sink is owned by the handler
                // and destroyed when it returns, so nothing can be sent later.
                for (const auto &step : script)
                    step(*sink);
                return std::nullopt;
            },
            nullptr));
        return channel;
    }

private Q_SLOTS:
    void init()
    {
        // A new directory for each test keeps files written by one from being seen by the next.
        dir = std::make_unique<QTemporaryDir>();
        os = std::make_unique<runner::FakePlatform>();
        os->setRoamingAppDataDir(dir->path().toStdString());
        // The platform is registered as a raw pointer while the fixture keeps ownership, so
        // cleanup() must unregister it before os is destroyed.
        runner::setPlatform(os.get());
        engineRunner = std::make_unique<embqt::QtTaskRunner>();
        hostRunner = std::make_unique<embqt::QtTaskRunner>();
        messenger = std::make_unique<emb::InProcessMessenger>(*engineRunner, *hostRunner);
        // Only clients given this wrapper are counted; those built on messenger->engine() bypass
        // it.
        counting = std::make_unique<CountingMessenger>(messenger->engine());
    }

    void cleanup()
    {
        // QtTest also runs cleanup() after a failed check, so this is the place that reliably
        // drops the pointer to a test's local VirtualClock.
        setAppClock(nullptr);
        // Users go before what they use: the plugin holds the host runner and is registered on the
        // messenger, the counter refers to the messenger, and the messenger refers to both
        // runners. The platform is unregistered only once the plugin is gone.
        plugin.reset();
        counting.reset();
        messenger.reset();
        engineRunner.reset();
        hostRunner.reset();
        runner::setPlatform(nullptr);
        os.reset();
    }

    void startAndStopFollowTheStatusInOrder()
    {
        registerPlugin();
        CoreChannelClient client(&messenger->engine());
        // The spy is attached before the event loop runs again, so the first status cannot slip
        // past it.
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        // The subscription reports the present state first.
        QTRY_COMPARE(statuses.size(), 1);

        QVERIFY(await(client.startZel(base64("{\"log\":{\"level\":\"info\"}}"))));
        // The reply to startZel and the status events travel on different channels, so the events
        // may still be on their way when the call returns. Three means the initial STOPPED plus
        // STARTING and STARTED.
        QTRY_COMPARE(statuses.size(), 3);
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STARTED"));

        QVERIFY(await(client.stopZel()));
        QTRY_COMPARE(statuses.size(), 5);
        QStringList seen;
        for (const auto &args : statuses)
            seen << args.at(0).toString();
        QCOMPARE(seen, (QStringList{"STOPPED", "STARTING", "STARTED", "STOPPING", "STOPPED"}));
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STOPPED"));
        // A stopped service stops again without a status change.
        QVERIFY(await(client.stopZel()));
    }

    void startThatTheCoreRefusesIsFalse()
    {
        registerPlugin();
        CoreChannelClient client(&messenger->engine());
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        QTRY_COMPARE(statuses.size(), 1);
        QVERIFY(!await(client.startZel(base64("{\"__cairnet_standin\":{\"failStart\":\"no inbound\"}}"))));
        QTRY_COMPARE(statuses.size(), 3);
        QCOMPARE(statuses.at(1).at(0).toString(), QStringLiteral("STARTING"));
        QCOMPARE(statuses.at(2).at(0).toString(), QStringLiteral("STOPPED"));
    }

    // The first three rows fail as Base64 text. The last three are correct Base64, so they can
    // only be refused by a check of the decoded bytes.
    void startSendsNothingForABadConfiguration_data()
    {
        QTest::addColumn<QString>("config");
        QTest::newRow("not Base64") << QStringLiteral("not base64!");
        // "e30=" alone is valid and decodes to {}; the trailing line break is the sole defect, so
        // a decoder that skips whitespace would let this row through.
        QTest::newRow("whitespace inside") << QStringLiteral("e30=\n");
        QTest::newRow("non-ASCII character") << QStringLiteral("e30\u00e9");
        QTest::newRow("bytes not UTF-8") << base64(QByteArray("{\"a\":\"\xff\xfe\"}"));
        // C0 AF is a two-byte spelling of 2F, the slash. UTF-8 allows only the shortest form, so a
        // lenient decoder would accept what a strict one refuses.
        QTest::newRow("overlong UTF-8") << base64(QByteArray("{\"a\":\"\xc0\xaf\"}"));
        // ED A0 80 works out to U+D800, a surrogate, which UTF-8 may not encode even though the
        // byte pattern looks like a regular three-byte sequence.
        QTest::newRow("surrogate in UTF-8") << base64(QByteArray("{\"a\":\"\xed\xa0\x80\"}"));
    }

    void startSendsNothingForABadConfiguration()
    {
        QFETCH(QString, config);
        registerPlugin();
        CoreChannelClient client(&messenger->engine());
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        QTRY_COMPARE(statuses.size(), 1);
        QVERIFY(!await(client.startZel(config)));
        // A round trip after it: had the start gone out, its STARTING would be here.
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STOPPED"));
        // Gives a status event that was overtaken by the getZelStatus reply a chance to arrive
        // before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(statuses.size(), 1);
        // A second witness besides the status: the runner's own output must not show a service
        // start. rfind with position 0 can match only at the beginning of the line, so it acts as
        // a prefix test.
        for (const std::string &line : os->stdoutLines())
            QVERIFY2(line.rfind("Starting Windows service", 0) != 0, line.c_str());
    }

    void runnerAnswersForPathsAndOutbound()
    {
        registerPlugin();
        CoreChannelClient client(&messenger->engine());
        const auto log = await(client.getLogFilePath());
        QVERIFY(log.has_value());
        QVERIFY(log->endsWith(QStringLiteral("com.ombrask.vantorel/debug.log")));
        const auto rules = await(client.getRuleSetDir());
        QVERIFY(rules.has_value());
        // isDir() is true only for an existing directory, so a well-formed path that nobody has
        // created would fail here.
        QVERIFY(QFileInfo(*rules).isDir());
        // The runner does not implement outbound selection.
        QVERIFY(!await(client.selectOutbound(QStringLiteral("Proxy"))));
    }

    // The rows share one set of expectations: a caller gets the same fallback whichever way the
    // runner fails.
    void failuresGiveTheFallbacks_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("no handler") << Answer::MissingHandler;
        QTest::newRow("error answer") << Answer::Error;
        QTest::newRow("not implemented") << Answer::NotImplemented;
        QTest::newRow("null answer") << Answer::Null;
    }

    void failuresGiveTheFallbacks()
    {
        QFETCH(Answer, answer);
        QStringList received;
        std::unique_ptr<emb::MethodChannel> core;
        if (answer != Answer::MissingHandler) {
            core = std::make_unique<emb::MethodChannel>(messenger->host(), runner::kCoreChannelName);
            // received is declared before core and captured by reference, so it is still alive
            // whenever the handler can run.
            core->setMethodCallHandler([&, answer](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> r) {
                received << QString::fromStdString(call.method);
                if (answer == Answer::Error)
                    r->error("BROKEN", "Broken");
                else if (answer == Answer::NotImplemented)
                    r->notImplemented();
                else
                    r->success();
            });
        }
        CoreChannelClient client(&messenger->engine());
        QCOMPARE(await(client.checkZelPermission()), false);
        QCOMPARE(await(client.requestZelPermission()), false);
        // The one yes/no question whose fallback is true: when the answer is unknown, UAC is taken
        // to be on.
        QCOMPARE(await(client.isUacEnabled()), true);
        // "{}" passes the client's own configuration check, so the false comes from the runner's
        // failure; the "startZel" entry in the list below confirms that the call went out.
        QCOMPARE(await(client.startZel(base64("{}"))), false);
        QCOMPARE(await(client.stopZel()), false);
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STOPPED"));
        // The fallback is an empty optional, which a caller can tell apart from an empty path.
        QCOMPARE(await(client.getLogFilePath()), std::optional<QString>());
        QCOMPARE(await(client.getRuleSetDir()), std::optional<QString>());
        QCOMPARE(await(client.selectOutbound(QStringLiteral("direct-out"))), false);
        // Each call must arrive once and in order, so a failure is not retried. The names are
        // those on the wire: isUacEnabled() is sent as "isUACEnabled".
        if (answer != Answer::MissingHandler)
            QCOMPARE(received, (QStringList{"checkZelPermission", "requestZelPermission", "isUACEnabled", "startZel",
                                            "stopZel", "getZelStatus", "getLogFilePath", "getRuleSetDir",
                                            "selectOutbound"}));
    }

    // A null messenger is a permitted argument, and the calls must still complete with their
    // fallbacks instead of waiting for a reply.
    void clientWithoutMessengerGivesFallbacks()
    {
        CoreChannelClient client(nullptr);
        QCOMPARE(await(client.checkZelPermission()), false);
        QCOMPARE(await(client.isUacEnabled()), true);
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STOPPED"));
    }

    void resubscribesOnlyTenTimesPerProcess()
    {
        // Declared ahead of the client, so it is destroyed after it and a pending retry never
        // outlives its clock.
        VirtualClock clock;
        setAppClock(&clock);
        CoreChannelClient client(counting.get());
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        // The retry delay starts when the missing-handler answer arrives. Without settling here,
        // and again at the end of each round, there would be no timer for the next advance to
        // fire.
        settle();
        QCOMPARE(counting->listens, 1);
        // With the first listen included, round 1 sees 1 listen at 299 ms and 2 at 300 ms; round
        // 10 goes from 10 to 11.
        for (int attempt = 1; attempt <= CoreChannelClient::kMaxResubscriptions; ++attempt) {
            clock.advance(299ms);
            QCOMPARE(counting->listens, attempt);
            clock.advance(1ms);
            QCOMPARE(counting->listens, 1 + attempt);
            settle();
        }
        // The eleventh missing-handler error is ignored, and a runner that comes up late
        // is not asked again.
        clock.advance(10s);
        registerPlugin();
        clock.advance(10s);
        settle();
        QCOMPARE(counting->listens, 1 + CoreChannelClient::kMaxResubscriptions);
        QCOMPARE(statuses.size(), 0);
    }

    // A new client has its own allowance: the retries used up in the previous test do not stop
    // this one.
    void resubscriptionFindsALateRunner()
    {
        VirtualClock clock;
        setAppClock(&clock);
        CoreChannelClient client(counting.get());
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        settle();
        clock.advance(300ms);
        QCOMPARE(counting->listens, 2);
        settle();
        // Registered after the second listen has failed, so the third is the first that can
        // succeed. Success ends the retries, which the 5 s at the end confirm.
        registerPlugin();
        clock.advance(300ms);
        QCOMPARE(counting->listens, 3);
        QTRY_COMPARE(statuses.size(), 1);
        QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("STOPPED"));
        clock.advance(5s);
        settle();
        QCOMPARE(counting->listens, 3);
    }

    void malformedAndOtherEventsAreDropped()
    {
        auto status = scriptedStatus({
            [](emb::EventSink &s) { s.success(emb::Value("STARTED")); },
            [](emb::EventSink &s) { s.success(emb::ValueMap{{emb::Value("data"), emb::Value("STARTED")}}); },
            [](emb::EventSink &s) {
                // The data would be a valid status, so only the non-string type can cause the
                // drop. The other malformed entries also carry one defect each.
                s.success(emb::ValueMap{{emb::Value("type"), emb::Value(1)}, {emb::Value("data"), emb::Value("STARTED")}});
            },
            [](emb::EventSink &s) {
                s.success(emb::ValueMap{{emb::Value("type"), emb::Value("log")}, {emb::Value("data"), emb::Value("x")}});
            },
            [](emb::EventSink &s) {
                s.success(emb::ValueMap{{emb::Value("type"), emb::Value("status")}, {emb::Value("data"), emb::Value(3)}});
            },
            [](emb::EventSink &s) { s.success(runner::StatusEvent("STARTING")); },
            // An error event is not a reason to subscribe again.
            [](emb::EventSink &s) { s.error("CORE", "Core trouble"); },
            [](emb::EventSink &s) { s.success(runner::StatusEvent("STARTED")); },
        });
        CoreChannelClient client(counting.get());
        QSignalSpy statuses(&client, &CoreChannelClient::statusChanged);
        QTRY_COMPARE(statuses.size(), 2);
        // The malformed entries carrying "STARTED" come first in the script, so one that leaked
        // through would take the place of STARTING here.
        QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("STARTING"));
        QCOMPARE(statuses.at(1).at(0).toString(), QStringLiteral("STARTED"));
        settle();
        QCOMPARE(counting->listens, 1);
    }

    void lateListenersAndDisposeSeeNoEarlierEvents()
    {
        registerPlugin();
        CoreChannelClient client(&messenger->engine());
        QSignalSpy early(&client, &CoreChannelClient::statusChanged);
        QTRY_COMPARE(early.size(), 1);
        QSignalSpy late(&client, &CoreChannelClient::statusChanged);
        QVERIFY(await(client.startZel(base64("{}"))));
        QTRY_COMPARE(early.size(), 3);
        // Signals are not replayed: the second spy missed the initial STOPPED and sees only
        // STARTING and STARTED.
        QCOMPARE(late.size(), 2);
        // Disposing ends the status signals but not the calls: stopZel and getZelStatus still
        // reach the runner, while STOPPING and STOPPED are no longer reported.
        client.dispose();
        QVERIFY(await(client.stopZel()));
        QCOMPARE(await(client.getZelStatus()), QStringLiteral("STOPPED"));
        QCoreApplication::processEvents();
        QCOMPARE(early.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestCoreChannelClient)
#include "tst_corechannelclient.moc"
