/*
 * Checks the Qt layer on top of the channels: conversion between Value and QVariant in both
 * directions, a task runner that executes posted work on the Qt event loop, and a client and an
 * event stream that turn channel traffic into awaited replies and signals. The conversion tests
 * are data tables, and a value without a faithful counterpart must give an empty result rather
 * than an approximation. The channel tests put both sides on one thread, so replies and events
 * arrive only while QCoro::waitFor or QTRY_COMPARE turns the loop.
 */
#include "embedding/inprocessmessenger.h"
#include "embedding/qt/qtchannels.h"
#include "embedding/qt/qttaskrunner.h"
#include "embedding/qt/variantconversion.h"
#include "embedding/standardcodec.h"

#include <QDateTime>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <thread>

using namespace emb;
using embqt::ErrorKind;

// Lets a Value be stored in a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(emb::Value)

class TestQtAdapter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toVariantKinds_data();
    void toVariantKinds();
    void undecodableValues_data();
    void undecodableValues();
    void fromVariantKinds_data();
    void fromVariantKinds();
    void unsendableVariants_data();
    void unsendableVariants();
    void roundTripThroughTheCodec();

    void tasksPostedFromAThreadRunOnTheUiThreadInOrder();
    void postsAfterTheRunnerIsGoneAreDropped();

    void methodReplies_data();
    void methodReplies();
    void unsendableArgumentIsNotSent();
    void replyOutlivesTheClient();
    void eventStreamSignals();
    void eventStreamWithoutHost();

private:
    // Both sides on the UI thread's loop, as in the program.
    struct Link {
        // The messenger takes both runners in its initialiser, so they must be declared before it;
        // they are then also destroyed after it.
        embqt::QtTaskRunner engineRunner;
        embqt::QtTaskRunner hostRunner;
        InProcessMessenger messenger{engineRunner, hostRunner};
    };
};

void TestQtAdapter::toVariantKinds_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("null") << Value() << QVariant();
    QTest::newRow("bool") << Value(true) << QVariant(true);
    // 1 << 40 does not fit in 32 bits, so a conversion that went through int would lose it.
    // Integers come out as qlonglong whatever their size, as the 1 in the list row shows.
    QTest::newRow("int") << Value(std::int64_t{1} << 40) << QVariant(qlonglong{1} << 40);
    QTest::newRow("double") << Value(2.5) << QVariant(2.5);
    QTest::newRow("text") << Value("\xE5\xA5\x87 STARTED") << QVariant(QString::fromUtf8("\xE5\xA5\x87 STARTED"));
    // The explicit length is needed here and for the bytes below, because a plain literal would
    // end at its first zero byte.
    QTest::newRow("textWithNul") << Value(std::string("a\0b", 3)) << QVariant(QString::fromUtf8("a\0b", 3));
    QTest::newRow("bytes") << Value(Bytes{0, 0xFF, 0xFE}) << QVariant(QByteArray("\x00\xFF\xFE", 3));
    // The null element has to stay in the list as an invalid QVariant; dropping it would shift the
    // elements after it.
    QTest::newRow("list") << Value(ValueList{1, "x", Value()})
                          << QVariant(QVariantList{qlonglong(1), QStringLiteral("x"), QVariant()});
    QTest::newRow("statusEvent") << Value(ValueMap{{"type", "status"}, {"data", "STARTED"}})
                                 << QVariant(QVariantMap{{"type", QStringLiteral("status")},
                                                         {"data", QStringLiteral("STARTED")}});
}

void TestQtAdapter::toVariantKinds()
{
    QFETCH(Value, value);
    QFETCH(QVariant, expected);
    auto got = embqt::toVariant(value);
    QVERIFY(got);
    // Compared separately because QVariant's own comparison converts between numeric types, so an
    // int 1 would pass for a qlonglong 1.
    QCOMPARE(got->typeId(), expected.typeId());
    QCOMPARE(*got, expected);
}

void TestQtAdapter::undecodableValues_data()
{
    QTest::addColumn<Value>("value");
    const std::string ffFe("\xFF\xFE", 2);
    // One bad text anywhere makes the whole conversion fail, as the list and map rows show; the
    // caller does not get a partly converted value.
    QTest::newRow("ffFe") << Value(ffFe);
    // An overlong form: the two bytes carry the bits of 0x2F, a slash, which UTF-8 must write as a
    // single byte.
    QTest::newRow("overlong") << Value("\xC0\xAF");
    // Decodes to 0xD800, a UTF-16 surrogate, which UTF-8 does not allow.
    QTest::newRow("surrogate") << Value("\xED\xA0\x80");
    // E2 announces a three-byte sequence, but the text ends after two.
    QTest::newRow("truncated") << Value("ok\xE2\x82");
    QTest::newRow("inList") << Value(ValueList{"fine", ffFe});
    QTest::newRow("inMapValue") << Value(ValueMap{{"data", ffFe}});
    QTest::newRow("inMapKey") << Value(ValueMap{{ffFe, "x"}});
    // QVariantMap keys are QStrings, so integer and null keys are refused rather than turned into
    // text.
    QTest::newRow("intKey") << Value(ValueMap{{1, "x"}});
    QTest::newRow("nullKey") << Value(ValueMap{{Value(), "x"}});
}

void TestQtAdapter::undecodableValues()
{
    QFETCH(Value, value);
    // Empty means failure here; a null Value converts to a present but invalid QVariant, so the
    // two cases stay distinct.
    QVERIFY(!embqt::toVariant(value));
}

void TestQtAdapter::fromVariantKinds_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<Value>("expected");

    QTest::newRow("invalid") << QVariant() << Value();
    // This variant is valid and holds a std::nullptr_t, unlike the invalid one above, yet both
    // become the null Value.
    QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << Value();
    QTest::newRow("bool") << QVariant(false) << Value(false);
    QTest::newRow("int") << QVariant(-3) << Value(-3);
    // Above the 32-bit signed maximum of 2147483647: passing through int would give -294967296.
    QTest::newRow("uint") << QVariant(4000000000u) << Value(std::int64_t{4000000000});
    QTest::newRow("longlong") << QVariant(qlonglong{-1} << 50) << Value(std::int64_t{-1} << 50);
    // The largest unsigned value that still fits std::int64_t; larger ones are refused, as the
    // ulonglongTooBig row shows.
    QTest::newRow("ulonglongMax") << QVariant(qulonglong{std::numeric_limits<qint64>::max()})
                                  << Value(std::numeric_limits<std::int64_t>::max());
    QTest::newRow("float") << QVariant(0.5f) << Value(0.5);
    QTest::newRow("text") << QVariant(QString::fromUtf8("\xC3\xA9t\xC3\xA9")) << Value("\xC3\xA9t\xC3\xA9");
    QTest::newRow("bytes") << QVariant(QByteArray("\xFF\xFE", 2)) << Value(Bytes{0xFF, 0xFE});
    QTest::newRow("stringList") << QVariant(QStringList{"a", "b"}) << Value(ValueList{"a", "b"});
    QTest::newRow("hash") << QVariant(QVariantHash{{"k", 1}}) << Value(ValueMap{{"k", 1}});
    QTest::newRow("startZel") << QVariant(QVariantMap{{"config", QStringLiteral("{}")}})
                              << Value(ValueMap{{"config", "{}"}});
}

void TestQtAdapter::fromVariantKinds()
{
    QFETCH(QVariant, variant);
    QFETCH(Value, expected);
    auto got = embqt::fromVariant(variant);
    QVERIFY(got);
    QVERIFY(*got == expected);
}

void TestQtAdapter::unsendableVariants_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::newRow("dateTime") << QVariant(QDateTime::currentDateTimeUtc());
    QTest::newRow("point") << QVariant(QPoint(1, 2));
    QTest::newRow("ulonglongTooBig") << QVariant(std::numeric_limits<qulonglong>::max());
    // A QString can hold half of a surrogate pair, but that has no UTF-8 form, so it is refused
    // instead of replaced by another character.
    QTest::newRow("loneSurrogate") << QVariant(QString(QChar(0xD800)));
    QTest::newRow("nestedInList") << QVariant(QVariantList{1, QPoint(1, 2)});
    QTest::newRow("loneSurrogateKey") << QVariant(QVariantMap{{QString(QChar(0xDC00)), 1}});
}

void TestQtAdapter::unsendableVariants()
{
    QFETCH(QVariant, variant);
    QVERIFY(!embqt::fromVariant(variant));
}

void TestQtAdapter::roundTripThroughTheCodec()
{
    // Uses the types toVariant gives back, such as qlonglong instead of int. The emoji takes two
    // UTF-16 units in the QString and four bytes in UTF-8, so the text has to be truly recoded in
    // both directions.
    const QVariant original = QVariantMap{
        {"config", QString::fromUtf8("{\"n\":\"\xF0\x9F\x9A\x80\"}")},
        {"list", QVariantList{true, qlonglong(7), 1.25, QByteArray("\0\1", 2), QVariant(), QVariantMap{}}},
    };
    auto value = embqt::fromVariant(original);
    QVERIFY(value);
    auto decoded = StandardCodec::decodeValue(StandardCodec::encodeValue(*value));
    QVERIFY(decoded.ok());
    auto back = embqt::toVariant(*decoded.value);
    QVERIFY(back);
    QCOMPARE(*back, original);
}

void TestQtAdapter::tasksPostedFromAThreadRunOnTheUiThreadInOrder()
{
    embqt::QtTaskRunner runner;
    QThread *ui = QThread::currentThread();
    QList<int> order;
    bool allOnUi = true;
    // The worker only posts. The tasks that touch order and allOnUi are meant to run on this
    // thread, so neither variable has a lock.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            runner.post([&, i] {
                allOnUi = allOnUi && QThread::currentThread() == ui;
                order.append(i);
            });
    });
    // Joined before the loop turns, so all 100 tasks are already queued when the next line checks
    // that none has run.
    worker.join();
    QVERIFY(order.isEmpty()); // nothing runs before the loop turns
    QTRY_COMPARE(order.size(), 100);
    QVERIFY(allOnUi);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(order[i], i);
}

void TestQtAdapter::postsAfterTheRunnerIsGoneAreDropped()
{
    std::atomic<int> ran{0};
    auto runner = std::make_unique<embqt::QtTaskRunner>();
    // Posted while the runner is alive and still queued when it is destroyed. Destroying the
    // runner has to cancel the task, or processEvents() would run it.
    runner->post([&] { ++ran; });
    runner.reset();
    QCoreApplication::processEvents();
    QCOMPARE(ran.load(), 0);
}

void TestQtAdapter::methodReplies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // For the success rows kind, code and message are fillers that the test does not read. In the
    // failure rows a null message means that the text is not compared.
    QTest::newRow("successFromWorker") << "worker" << true << QVariant(true) << 0 << QString() << QString();
    QTest::newRow("nullSuccess") << "null" << true << QVariant() << 0 << QString() << QString();
    QTest::newRow("error") << "error" << false << QVariant() << int(ErrorKind::Error) << "INVALID_ARGS"
                           << "Arguments must be a map";
    QTest::newRow("notImplemented") << "selectOutbound" << false << QVariant() << int(ErrorKind::NotImplemented)
                                    << "NOT_IMPLEMENTED" << QString();
    // The host answers with success here. The failure arises in the client, where the text cannot
    // become a QString, and must surface as a malformed reply rather than a success with damaged
    // text.
    QTest::newRow("invalidUtf8Reply") << "badText" << false << QVariant() << int(ErrorKind::Malformed)
                                      << "MALFORMED_REPLY" << QString();
}

void TestQtAdapter::methodReplies()
{
    QFETCH(QString, method);
    QFETCH(bool, ok);
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, message);

    Link link;
    MethodChannel host(link.messenger.host(), "com.ombrask.vantorel/core");
    std::vector<std::thread> workers;
    host.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method == "worker")
            workers.emplace_back([r = std::move(result)] { r->success(true); });
        else if (call.method == "null")
            result->success();
        else if (call.method == "error")
            result->error("INVALID_ARGS", "Arguments must be a map");
        else if (call.method == "badText")
            result->success(std::string("\xFF\xFE", 2));
        else
            result->notImplemented();
    });

    embqt::MethodClient client(link.messenger.engine(), QStringLiteral("com.ombrask.vantorel/core"));
    embqt::MethodReply reply = QCoro::waitFor(client.invoke(method));
    // The thread exists only after waitFor has turned the loop and run the handler, so it cannot
    // be joined earlier. The join stands above the comparisons because they return on failure, and
    // destroying a std::thread that is still joinable terminates the program.
    for (auto &w : workers)
        w.join();

    QCOMPARE(reply.isSuccess(), ok);
    if (ok) {
        QCOMPARE(reply.value, value);
        return;
    }
    QCOMPARE(int(reply.error.kind), kind);
    QCOMPARE(reply.error.code, code);
    // Tests for null, not for empty, so a row could still demand an empty message.
    if (!message.isNull())
        QCOMPARE(reply.error.message, message);
}

void TestQtAdapter::unsendableArgumentIsNotSent()
{
    Link link;
    MethodChannel host(link.messenger.host(), "c");
    int calls = 0;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> r) {
        ++calls;
        r->success();
    });
    embqt::MethodClient client(link.messenger.engine(), QStringLiteral("c"));
    auto reply = QCoro::waitFor(client.invoke(QStringLiteral("startZel"), QVariant(QPoint(1, 2))));
    // A QPoint has no Value counterpart, so the client itself answers with InvalidArgument.
    QCOMPARE(int(reply.error.kind), int(ErrorKind::InvalidArgument));

    // The temporary client lives until the end of the full expression, which includes the wait.
    // Nobody serves this name, so the reply is MissingHandler, a different kind from the refused
    // argument above.
    auto missing = QCoro::waitFor(
        embqt::MethodClient(link.messenger.engine(), QStringLiteral("nobody")).invoke(QStringLiteral("m")));
    QCOMPARE(int(missing.error.kind), int(ErrorKind::MissingHandler));
    // Gives a call that was sent by mistake the chance to reach the handler before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

void TestQtAdapter::replyOutlivesTheClient()
{
    Link link;
    MethodChannel host(link.messenger.host(), "c");
    host.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success("late"); });
    auto client = std::make_unique<embqt::MethodClient>(link.messenger.engine(), QStringLiteral("c"));
    auto task = client->invoke(QStringLiteral("getZelStatus"));
    // The loop has not turned since invoke(), so the reply is still outstanding; the task must be
    // able to finish without the client object.
    client.reset();
    auto reply = QCoro::waitFor(std::move(task));
    QVERIFY(reply.isSuccess());
    QCOMPARE(reply.value.toString(), QStringLiteral("late"));
}

void TestQtAdapter::eventStreamSignals()
{
    Link link;
    EventChannel host(link.messenger.host(), "com.ombrask.vantorel/status");
    std::unique_ptr<EventSink> sink;
    host.setStreamHandler(std::make_unique<StreamHandlerFunctions>(
        [&](const Value &, std::unique_ptr<EventSink> s) -> std::optional<ErrorEnvelope> {
            // The sink is kept for use after the handler returns, and the first event is sent from
            // inside the listen call, before the listener has been told that it succeeded.
            sink = std::move(s);
            sink->success(ValueMap{{"type", "status"}, {"data", "STOPPED"}});
            return std::nullopt;
        },
        [&](const Value &) -> std::optional<ErrorEnvelope> {
            sink.reset();
            return std::nullopt;
        }));

    embqt::EventStream stream(link.messenger.engine(), QStringLiteral("com.ombrask.vantorel/status"));
    // The spies are attached before listen(), so no signal can slip past them.
    QSignalSpy events(&stream, &embqt::EventStream::eventReceived);
    QSignalSpy errors(&stream, &embqt::EventStream::errorReceived);
    QSignalSpy ended(&stream, &embqt::EventStream::ended);
    stream.listen();
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events[0][0].toMap().value("data").toString(), QStringLiteral("STOPPED"));

    // This event cannot be converted, so it becomes a Malformed error and the stream carries on.
    // Together the four calls yield one error, a second error, one event and the end.
    sink->success(ValueMap{{"type", "status"}, {"data", std::string("\xFF\xFE", 2)}});
    sink->error("E", "m", Value());
    sink->success(ValueMap{{"type", "status"}, {"data", "STARTED"}});
    sink->endOfStream();
    // The end is sent last, so once it has arrived the event and error counts below are final.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1][0].toMap().value("data").toString(), QStringLiteral("STARTED"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(int(errors[0][0].value<embqt::ChannelError>().kind), int(ErrorKind::Malformed));
    QCOMPARE(errors[1][0].value<embqt::ChannelError>().code, QStringLiteral("E"));
    QVERIFY(!stream.isListening());
}

void TestQtAdapter::eventStreamWithoutHost()
{
    Link link;
    embqt::EventStream stream(link.messenger.engine(), QStringLiteral("com.ombrask.vantorel/status"));
    QSignalSpy errors(&stream, &embqt::EventStream::errorReceived);
    // No channel serves this name on the host side, so the listen request itself fails and the
    // failure is delivered through errorReceived.
    stream.listen();
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(int(errors[0][0].value<embqt::ChannelError>().kind), int(ErrorKind::MissingHandler));
    QVERIFY(stream.isListening()); // errors do not end the subscription
}

// Runs the tests under a QCoreApplication, which provides the event loop the runners need without
// a GUI.
QTEST_GUILESS_MAIN(TestQtAdapter)
#include "tst_qtadapter.moc"
