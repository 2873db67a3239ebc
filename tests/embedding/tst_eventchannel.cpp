/*
 * Checks event streams from the client's listen to the host's sink and back. A listen call reaches
 * the stream handler, which receives a sink; events put into that sink travel to the client's
 * listener, where a recorder turns each delivery into a line of text. Nothing moves until a queue
 * is drained, so each test chooses which messages are still under way when the next step happens.
 * One fixture has a host handler installed, the other starts without one to cover a client that
 * comes first.
 */
#include "embedding/eventchannel.h"
#include "channelfixture.h"
#include "valueprinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace emb;

namespace {

const char *const channelName = "com.ombrask.vantorel/status";

Value statusEvent(const char *status)
{
    // The recorder prints only the "data" entry, so the status text alone identifies an event.
    return ValueMap{{"type", "status"}, {"data", status}};
}

// Records what reaches the client, as one readable line per delivery.
struct Recorder {
    std::vector<std::string> lines;

    // The callbacks hold a pointer to this recorder, so it must stay in place for as long as
    // deliveries can reach them.
    EventChannel::Listener listener()
    {
        return {[this](const Value &v) {
                    const auto *m = v.get<ValueMap>();
                    // When the event is not a map the iterator is a mere placeholder; the test of
                    // m in the next statement keeps it from being used, and the line becomes
                    // "event ?".
                    const auto it = m ? m->find("data") : ValueMap::const_iterator{};
                    lines.push_back("event " + (m && it != m->end() ? *it->second.get<std::string>() : "?"));
                },
                [this](const CallError &e) {
                    // Prints the kind as its number, then the code and the message, with "-" for
                    // no message. An error event BAD with the text "went wrong" gives "error 0 BAD
                    // went wrong".
                    lines.push_back("error " + std::to_string(static_cast<int>(e.kind)) + " " + e.code + " " +
                                    e.message.value_or("-"));
                },
                [this] { lines.push_back("end"); }};
    }
};

// A stream handler that keeps its sink and logs the calls it gets, like the runner's.
class StatusStream : public StreamHandler {
public:
    std::vector<std::string> calls;
    std::unique_ptr<EventSink> sink;
    std::string current = "STOPPED";
    std::optional<ErrorEnvelope> listenError;

    std::optional<ErrorEnvelope> onListen(const Value &args, std::unique_ptr<EventSink> events) override
    {
        // Any argument that is not a string is logged as "null", not just a missing one.
        calls.push_back("listen " + (args.is<std::string>() ? *args.get<std::string>() : std::string("null")));
        // Returning here destroys the unused sink and leaves the member as it was.
        if (listenError)
            return listenError;
        sink = std::move(events);
        // Sends the current state from inside onListen, before the listen call itself has been
        // answered. The client must accept an event that early, or a new listener would miss the
        // initial state.
        sink->success(statusEvent(current.c_str()));
        return std::nullopt;
    }

    std::optional<ErrorEnvelope> onCancel(const Value &args) override
    {
        calls.push_back("cancel " + (args.is<std::string>() ? *args.get<std::string>() : std::string("null")));
        sink.reset();
        return std::nullopt;
    }
};

class EventChannelTest : public ChannelFixture {
protected:
    void SetUp() override
    {
        auto handler = std::make_unique<StatusStream>();
        // The channel owns the handler; this pointer only watches it and dangles once another
        // handler, or null, is set.
        stream = handler.get();
        hostSide.setStreamHandler(std::move(handler));
    }

    EventChannel hostSide{messenger->host(), channelName};
    EventChannel engineSide{messenger->engine(), channelName};
    StatusStream *stream = nullptr;
    Recorder got;
};

using Lines = std::vector<std::string>;

TEST_F(EventChannelTest, ListenGetsTheCurrentStateThenEveryChangeInOrder)
{
    engineSide.listen("args", got.listener());
    drain();
    // onListen ran during the drain above; before it there is no sink to use.
    ASSERT_TRUE(stream->sink);
    stream->sink->success(statusEvent("STARTING"));
    stream->sink->success(statusEvent("STARTED"));
    drain();
    EXPECT_EQ(stream->calls, Lines{"listen args"});
    EXPECT_EQ(got.lines, (Lines{"event STOPPED", "event STARTING", "event STARTED"}));
}

TEST_F(EventChannelTest, CancelSilencesTheSink)
{
    engineSide.listen({}, got.listener());
    drain();
    // release leaves the member empty, so the reset in onCancel destroys nothing and the sink
    // lives on past the cancel. Its later event must still not reach the client.
    auto *oldSink = stream->sink.release(); // a handler that forgets to drop it
    engineSide.cancel("bye");
    drain();
    oldSink->success(statusEvent("STARTED"));
    delete oldSink;
    drain();
    EXPECT_EQ(stream->calls, (Lines{"listen null", "cancel bye"}));
    EXPECT_EQ(got.lines, Lines{"event STOPPED"});
}

TEST_F(EventChannelTest, ASecondListenCancelsTheFirstStream)
{
    engineSide.listen("one", got.listener());
    drain();
    auto *firstSink = stream->sink.release();
    Recorder second;
    engineSide.listen("two", second.listener());
    drain();
    firstSink->success(statusEvent("STALE"));
    delete firstSink;
    stream->sink->success(statusEvent("STARTED"));
    drain();
    // The first stream is cancelled before the second begins, with no argument, since the client
    // never called cancel itself.
    EXPECT_EQ(stream->calls, (Lines{"listen one", "cancel null", "listen two"}));
    // The replaced listener gets neither the stale event nor an "end".
    EXPECT_EQ(got.lines, Lines{"event STOPPED"});
    EXPECT_EQ(second.lines, (Lines{"event STOPPED", "event STARTED"}));
}

TEST_F(EventChannelTest, ErrorEventsKeepTheSubscription)
{
    engineSide.listen({}, got.listener());
    drain();
    stream->sink->error("BAD", "went wrong", 7);
    stream->sink->success(statusEvent("STARTED"));
    drain();
    // The detail value 7 is not part of the recorded line, so this checks only code and message.
    EXPECT_EQ(got.lines, (Lines{"event STOPPED", "error 0 BAD went wrong", "event STARTED"}));
}

TEST_F(EventChannelTest, EndOfStreamIsDeliveredOnceAndLast)
{
    engineSide.listen({}, got.listener());
    drain();
    stream->sink->endOfStream();
    // The first end closes the sink, so both the second end and the event after it must vanish.
    stream->sink->endOfStream();
    stream->sink->success(statusEvent("STARTED"));
    drain();
    EXPECT_EQ(got.lines, (Lines{"event STOPPED", "end"}));
}

TEST_F(EventChannelTest, ListenErrorReachesTheListener)
{
    // Makes onListen refuse before it stores the sink or sends the current state, so the error is
    // the only delivery.
    stream->listenError = ErrorEnvelope{"DENIED", "not now", {}};
    engineSide.listen({}, got.listener());
    drain();
    EXPECT_EQ(got.lines, Lines{"error 0 DENIED not now"});
}

TEST_F(EventChannelTest, CancelWithoutListenIsAnError)
{
    // A plain method channel on the same name can send what the event client would not: a cancel
    // with no stream, and an unknown method. Both are answered by the channel without calling the
    // handler.
    MethodChannel raw(messenger->engine(), channelName);
    std::vector<MethodResponse> replies;
    raw.invokeMethod("cancel", {}, [&](const MethodResponse &r) { replies.push_back(r); });
    raw.invokeMethod("pause", {}, [&](const MethodResponse &r) { replies.push_back(r); });
    drain();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].error().code, errorcodes::noActiveStream);
    EXPECT_EQ(replies[1].error().kind, CallErrorKind::NotImplemented);
    EXPECT_TRUE(stream->calls.empty());
}

TEST_F(EventChannelTest, UndecodableEventIsReportedAndSkipped)
{
    engineSide.listen({}, got.listener());
    drain();
    // Goes past the sink straight to the client, with bytes that do not decode. The listener gets
    // an error and the subscription stays alive for the next event.
    messenger->host().send(channelName, {0, 99}, {});
    stream->sink->success(statusEvent("STARTED"));
    drain();
    ASSERT_EQ(got.lines.size(), 3u);
    // rfind with position 0 matches only at the start, so the rest of the message may change
    // freely.
    EXPECT_EQ(got.lines[1].rfind("error 3 MALFORMED_REPLY", 0), 0u) << got.lines[1];
    EXPECT_EQ(got.lines[2], "event STARTED");
}

TEST_F(EventChannelTest, SinkOutlivingItsChannelIsHarmless)
{
    engineSide.listen({}, got.listener());
    drain();
    // Moved out first, because the handler dies with the next call and would take its sink along.
    // From then on the stream pointer must not be used.
    auto sink = std::move(stream->sink);
    hostSide.setStreamHandler(nullptr); // destroys the handler, keeps our sink
    sink->success(statusEvent("STARTED"));
    sink->endOfStream();
    drain();
    // Not even an "end" arrives, because the sink lost its stream together with the handler.
    EXPECT_EQ(got.lines, Lines{"event STOPPED"});
}

class EventClientTest : public ChannelFixture {
protected:
    EventChannel engineSide{messenger->engine(), channelName};
    Recorder got;
};

TEST_F(EventClientTest, ListenWithoutHostIsTheMissingHandlerError)
{
    engineSide.listen({}, got.listener());
    drain();
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].rfind("error 2 MISSING_HANDLER", 0), 0u) << got.lines[0];
}

TEST_F(EventClientTest, AnswerToAnAbandonedListenIsDropped)
{
    // The client retries after a missing handler; the old failure must not reach the retry.
    Recorder first;
    engineSide.listen({}, first.listener());
    // Drains the host only: the listen finds no handler, and its failure now waits in the engine's
    // queue.
    host.runUntilIdle();
    // Gives up the first listen while that failure is still undelivered. The drain at the end
    // delivers it, and neither recorder may see it.
    engineSide.cancel();
    EventChannel hostSide(messenger->host(), channelName);
    hostSide.setStreamHandler(std::make_unique<StatusStream>());
    engineSide.listen({}, got.listener());
    drain();
    EXPECT_TRUE(first.lines.empty());
    EXPECT_EQ(got.lines, Lines{"event STOPPED"});
}

TEST_F(EventClientTest, StreamHandlerFunctionsForward)
{
    EventChannel hostSide(messenger->host(), channelName);
    std::unique_ptr<EventSink> kept;
    int cancels = 0;
    // The two functions stand in for onListen and onCancel, so the first must keep the sink itself
    // if events are to follow later.
    hostSide.setStreamHandler(std::make_unique<StreamHandlerFunctions>(
        [&](const Value &, std::unique_ptr<EventSink> s) -> std::optional<ErrorEnvelope> {
            kept = std::move(s);
            kept->success(statusEvent("STARTED"));
            return std::nullopt;
        },
        [&](const Value &) -> std::optional<ErrorEnvelope> {
            ++cancels;
            return std::nullopt;
        }));
    engineSide.listen({}, got.listener());
    drain();
    engineSide.cancel();
    drain();
    // The cancel reaches the host function but adds no line at the client.
    EXPECT_EQ(got.lines, Lines{"event STARTED"});
    EXPECT_EQ(cancels, 1);
}

} // namespace
