/*
 * Drives a method channel end to end over a messenger with two sides: a call leaves the engine
 * side as bytes, a handler on the host side answers through a MethodResult, and the answer returns
 * to be decoded into a MethodResponse. Work for each side waits in a task queue, so nothing moves
 * until a test runs the queues, and a test can stop between two steps. The MessengerTest cases go
 * one layer down and use raw byte handlers and responders. The last test uses a MethodResult with
 * no channel at all.
 */
#include "embedding/methodchannel.h"
#include "channelfixture.h"
#include "valueprinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace emb;

namespace {

const char *const channelName = "com.ombrask.vantorel/core";

class MethodChannelTest : public ChannelFixture {
protected:
    // Both channels carry the same name on opposite sides, so what engineSide invokes reaches the
    // handler set on hostSide. The initialisers dereference messenger, so the base fixture must
    // have created it in its constructor; SetUp() would be too late.
    MethodChannel hostSide{messenger->host(), channelName};
    MethodChannel engineSide{messenger->engine(), channelName};

    // Collects the replies in a vector instead of keeping the last one, so a test can tell no
    // reply, one reply and a double reply apart. The callback refers to the local vector, so a
    // handler used with call() has to answer before drain() returns; tests that answer later
    // invoke the method directly.
    std::vector<MethodResponse> call(const std::string &method, Value args = {})
    {
        std::vector<MethodResponse> got;
        engineSide.invokeMethod(method, std::move(args), [&got](const MethodResponse &r) { got.push_back(r); });
        drain();
        return got;
    }
};

struct ReplyCase {
    const char *name;
    // Takes the result by value and so owns it: an answer that does nothing destroys the result
    // unanswered when it returns.
    std::function<void(std::unique_ptr<MethodResult>)> answer;
    MethodResponse expected;
};

class MethodReplies : public MethodChannelTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(MethodReplies, ReachTheCallerOnce)
{
    hostSide.setMethodCallHandler([answer = GetParam().answer](const MethodCall &, std::unique_ptr<MethodResult> result) {
        answer(std::move(result));
    });
    auto got = call("anything", 1);
    // Fatal on purpose, because the next line would index an empty vector if no reply came.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], GetParam().expected);
}

// Two rows reach the same noReply error by different routes. In droppedUnanswered the result dies
// when the lambda returns; in throwingHandler it dies while the exception unwinds, and the
// exception itself must not escape from drain().
INSTANTIATE_TEST_SUITE_P(
    Kinds, MethodReplies,
    testing::Values(
        ReplyCase{"successTrue", [](auto r) { r->success(true); }, MethodResponse::success(true)},
        ReplyCase{"successNull", [](auto r) { r->success(); }, MethodResponse::success()},
        ReplyCase{"successMap", [](auto r) { r->success(ValueMap{{"type", "status"}, {"data", "STOPPED"}}); },
                  MethodResponse::success(ValueMap{{"type", "status"}, {"data", "STOPPED"}})},
        ReplyCase{"errorWithoutMessage", [](auto r) { r->error("START_FAILED"); },
                  MethodResponse::failure({CallErrorKind::Error, "START_FAILED", std::nullopt, {}})},
        ReplyCase{"errorWithMessage", [](auto r) { r->error("INVALID_ARGS", "Arguments must be a map"); },
                  MethodResponse::failure({CallErrorKind::Error, "INVALID_ARGS", "Arguments must be a map", {}})},
        ReplyCase{"errorWithDetails", [](auto r) { r->error("E", "m", ValueList{1, Bytes{2}}); },
                  MethodResponse::failure({CallErrorKind::Error, "E", "m", ValueList{1, Bytes{2}}})},
        ReplyCase{"notImplemented", [](auto r) { r->notImplemented(); },
                  MethodResponse::failure({CallErrorKind::NotImplemented, errorcodes::notImplemented, std::nullopt, {}})},
        ReplyCase{"droppedUnanswered", [](auto) {},
                  MethodResponse::failure(
                      {CallErrorKind::Error, errorcodes::noReply, "The call was dropped without an answer", {}})},
        ReplyCase{"firstCompletionWins",
                  [](auto r) {
                      // The return value tells whether this completion was the one that counted.
                      // The three later attempts return false and send nothing, so the caller
                      // still gets exactly one reply, "first".
                      EXPECT_TRUE(r->success("first"));
                      EXPECT_FALSE(r->error("LATE"));
                      EXPECT_FALSE(r->notImplemented());
                      EXPECT_FALSE(r->success("again"));
                  },
                  MethodResponse::success("first")},
        ReplyCase{"throwingHandler", [](auto) { throw std::runtime_error("boom"); },
                  MethodResponse::failure(
                      {CallErrorKind::Error, errorcodes::noReply, "The call was dropped without an answer", {}})}),
    [](const auto &info) { return info.param.name; });

TEST_F(MethodChannelTest, HandlerSeesTheCallAsSent)
{
    std::optional<MethodCall> seen;
    hostSide.setMethodCallHandler([&](const MethodCall &c, std::unique_ptr<MethodResult> r) {
        // Copied, so that the comparison after call() does not depend on how long the handler's
        // reference stays valid.
        seen = c;
        r->success();
    });
    // Text is passed on as bytes: judging UTF-8 is the handler's business.
    const Value args = ValueMap{{"config", std::string("\xFF\xFE", 2)}, {"extra", 1}};
    call("startZel", args);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "startZel");
    EXPECT_EQ(seen->arguments, args);
}

// Walks one channel name through three states: no handler yet, a handler that declines the method,
// and a handler taken away again. The caller gets a reply in each state, and the error kind tells
// an absent host from an unknown method.
TEST_F(MethodChannelTest, MissingHandlerIsNotNotImplemented)
{
    auto none = call("getZelStatus");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].error().kind, CallErrorKind::MissingHandler);
    EXPECT_EQ(none[0].error().code, errorcodes::missingHandler);

    hostSide.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->notImplemented(); });
    auto unknown = call("selectOutbound");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].error().kind, CallErrorKind::NotImplemented);

    // An empty function unregisters the handler instead of installing one that cannot be called.
    hostSide.setMethodCallHandler({});
    auto cleared = call("getZelStatus");
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].error().kind, CallErrorKind::MissingHandler);
}

TEST_F(MethodChannelTest, RepliesArriveOnlyThroughTheCallersQueue)
{
    hostSide.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success(1); });
    int replies = 0;
    engineSide.invokeMethod("m", {}, [&](const MethodResponse &) { ++replies; });
    // invokeMethod only queues the call; neither the handler nor the callback runs inside it.
    EXPECT_EQ(replies, 0);
    // This runs the handler, but its answer is posted to the engine's queue, so the count stays at
    // 0 until that queue runs its single task.
    host.runUntilIdle();
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(engine.runUntilIdle(), 1u);
    EXPECT_EQ(replies, 1);
}

TEST_F(MethodChannelTest, ALaterAnswerStillArrivesAndRepliesKeepTheirOrder)
{
    // Moving the results in here keeps them alive after the handler returns, which stops them from
    // being answered with noReply on destruction.
    std::vector<std::unique_ptr<MethodResult>> held;
    hostSide.setMethodCallHandler(
        [&](const MethodCall &, std::unique_ptr<MethodResult> r) { held.push_back(std::move(r)); });
    std::vector<std::string> order;
    for (const char *name : {"a", "b", "c"})
        engineSide.invokeMethod(name, {}, [&order, name](const MethodResponse &) { order.push_back(name); });
    drain();
    ASSERT_EQ(held.size(), 3u);
    EXPECT_TRUE(order.empty());
    // Completed in the order third, first, second, so the callbacks must run as c, a, b: replies
    // follow the order of the answers, not that of the calls.
    held[2]->success();
    held[0]->success();
    held[1]->success();
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(MethodChannelTest, BytesThatAreNotACallGetAnError)
{
    hostSide.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult>) { FAIL(); });
    std::optional<Bytes> reply;
    // Sent below the channel, since invokeMethod could not produce these bytes. In the codec 3
    // starts a 32-bit integer, whereas a call must start with its name as text, so the handler is
    // not reached and the sender gets an encoded error.
    messenger->engine().send(channelName, Bytes{3, 1}, [&](std::optional<Bytes> r) { reply = std::move(r); });
    drain();
    ASSERT_TRUE(reply);
    auto response = decodeMethodReply(channelName, reply);
    ASSERT_FALSE(response.isSuccess());
    EXPECT_EQ(response.error().kind, CallErrorKind::Error);
    EXPECT_EQ(response.error().code, errorcodes::malformedCall);
}

TEST_F(MethodChannelTest, UndecodableReplyIsMalformed)
{
    // A raw handler takes the place of the channel's own. An envelope starts with 0 for success or
    // 1 for an error, so 9 cannot be decoded and the fault is reported on the calling side.
    messenger->host().setMessageHandler(channelName, [](const Bytes &, BinaryResponder respond) { respond({9}); });
    auto got = call("m");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error().kind, CallErrorKind::Malformed);
}

// Both channels register under one name, so the second handler replaces the first. When the first
// channel is destroyed it must notice that the registration is no longer its own and leave it in
// place.
TEST_F(MethodChannelTest, DroppingAReplacedChannelKeepsTheNewHandler)
{
    auto first = std::make_unique<MethodChannel>(messenger->host(), channelName);
    first->setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success("old"); });
    auto second = std::make_unique<MethodChannel>(messenger->host(), channelName);
    second->setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success("new"); });
    first.reset();
    auto got = call("m");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], MethodResponse::success("new"));

    // This channel does own the current handler, so its destruction removes it and the same call
    // now finds none.
    second.reset();
    got = call("m");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error().kind, CallErrorKind::MissingHandler);
}

class MessengerTest : public ChannelFixture {};

TEST_F(MessengerTest, QueuedDeliveriesDieWithTheMessenger)
{
    BinaryResponder held;
    messenger->host().setMessageHandler(channelName, [&](const Bytes &, BinaryResponder r) { held = std::move(r); });
    int replies = 0;
    messenger->engine().send(channelName, {1}, [&](std::optional<Bytes>) { ++replies; });
    messenger->engine().send(channelName, {2}, [&](std::optional<Bytes>) { ++replies; });
    // Runs one task only: the first message is delivered and its responder kept, while the second
    // is still queued when the messenger goes.
    host.runOne();
    ASSERT_TRUE(held);
    // Queues a reply for the engine side that has not run yet, so the reset below leaves pending
    // work in both directions.
    held({0, 0});
    messenger.reset();
    drain();
    held({0, 0}); // a late answer from a worker finds nothing to touch
    EXPECT_EQ(replies, 0);
}

TEST_F(MessengerTest, EachMessageIsAnsweredOnce)
{
    messenger->host().setMessageHandler(channelName, [](const Bytes &m, BinaryResponder r) {
        // The echo settles the message; the second answer must be ignored, so the sender sees {7}
        // and not {42}.
        r(m);
        r({42});
    });
    std::vector<std::optional<Bytes>> replies;
    messenger->engine().send(channelName, {7}, [&](std::optional<Bytes> b) { replies.push_back(std::move(b)); });
    drain();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Bytes{7}));
}

TEST_F(MessengerTest, SidesHaveTheirOwnHandlers)
{
    // The same name on both sides: each send reaches only the other side.
    std::vector<std::string> seen;
    messenger->host().setMessageHandler(channelName, [&](const Bytes &, BinaryResponder r) {
        seen.push_back("host");
        r({});
    });
    messenger->engine().setMessageHandler(channelName, [&](const Bytes &, BinaryResponder r) {
        seen.push_back("engine");
        r({});
    });
    // An empty message with an empty callback: the handlers still respond although nobody waits
    // for the reply. The expected order below depends on drain() running the host's queue before
    // the engine's.
    messenger->engine().send(channelName, {}, {});
    messenger->host().send(channelName, {}, {});
    drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"host", "engine"}));
}

TEST(MethodResult, StandsAloneForHandlerTests)
{
    std::vector<MethodResponse> got;
    {
        MethodResult result([&](MethodResponse r) { got.push_back(std::move(r)); });
        EXPECT_FALSE(result.completed());
        EXPECT_TRUE(result.error("NO_SERVICE", "Service not initialized"));
        EXPECT_TRUE(result.completed());
    }
    // Checked after the inner scope so that the destructor has run: a completed result must not
    // add the noReply error that an unanswered one gives.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], MethodResponse::failure({CallErrorKind::Error, "NO_SERVICE", "Service not initialized", {}}));
}

} // namespace
