/*
 * Runs method calls across real threads and checks that each gets one answer, on the right thread
 * and in order. The engine side sends and the host side answers, and both queues are drained by
 * the test's own thread, so handlers and reply callbacks run there while workers only send calls
 * or complete results. That is why the reply counters and containers need no lock. Tests wait by
 * pumping the queues, since a blocking wait would stop the very deliveries they wait for.
 */
#include "embedding/methodchannel.h"
#include "channelfixture.h"
#include "valueprinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace emb;

namespace {

const char *const channelName = "com.ombrask.vantorel/core";

// Both channels are built on the messenger of the base fixture, which is constructed before them.
// Threads put in workers must be joined by the test, because destroying a joinable std::thread
// ends the process.
class ChannelThreads : public ChannelFixture {
protected:
    // Drains both queues on this thread until `done` holds.
    template <typename Pred> void pumpUntil(Pred done)
    {
        while (!done()) {
            // An empty pass only means that a worker has not posted yet, so the thread yields and
            // looks again.
            if (host.runUntilIdle() + engine.runUntilIdle() == 0)
                std::this_thread::yield();
        }
    }

    MethodChannel hostSide{messenger->host(), channelName};
    MethodChannel engineSide{messenger->engine(), channelName};
    std::vector<std::thread> workers;
};

TEST_F(ChannelThreads, WorkersAnswerAndRepliesArriveOnTheCallersThread)
{
    constexpr int calls = 64;
    hostSide.setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        // Like the runner: the worker owns the result and completes it exactly once.
        workers.emplace_back([arg = call.arguments, r = std::move(result)] {
            // Calls 3, 7, 11 and so on, 16 of the 64, destroy the result unanswered. The caller
            // must then get a noReply error instead of waiting forever.
            if (*arg.get<std::int64_t>() % 4 == 3)
                return; // dropped unanswered on the worker
            r->success(arg);
        });
    });
    const auto caller = std::this_thread::get_id();
    std::map<std::int64_t, MethodResponse> replies;
    for (int i = 0; i < calls; ++i) {
        // i is captured by value because the loop has moved on by the time the reply arrives.
        engineSide.invokeMethod("work", i, [&, i](const MethodResponse &r) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_TRUE(replies.emplace(i, r).second) << "second reply to " << i;
        });
    }
    pumpUntil([&] { return replies.size() == calls; });
    for (auto &w : workers)
        w.join();
    // With the workers finished, one more drain brings out any late second reply, which the
    // emplace check above would report.
    drain();
    ASSERT_EQ(replies.size(), std::size_t{calls});
    for (const auto &[i, r] : replies) {
        if (i % 4 == 3) {
            EXPECT_EQ(r.error().code, errorcodes::noReply) << i;
        } else {
            EXPECT_EQ(r, MethodResponse::success(i));
        }
    }
}

// Order is promised per sender, not between senders, so each has its own list. Element 1 of the
// echoed pair is the call's number and must come back as 0 to 199.
TEST_F(ChannelThreads, ConcurrentSendersKeepTheirOwnOrder)
{
    constexpr int senders = 8;
    constexpr int perSender = 200;
    hostSide.setMethodCallHandler(
        [](const MethodCall &call, std::unique_ptr<MethodResult> result) { result->success(call.arguments); });
    std::vector<std::vector<std::int64_t>> seen(senders);
    std::atomic<int> total{0};
    for (int s = 0; s < senders; ++s) {
        workers.emplace_back([&, s] {
            for (int i = 0; i < perSender; ++i) {
                engineSide.invokeMethod("m", ValueList{s, i}, [&, s](const MethodResponse &r) {
                    seen[s].push_back(*(*r.value().get<ValueList>())[1].get<std::int64_t>());
                    ++total;
                });
            }
        });
    }
    pumpUntil([&] { return total.load() == senders * perSender; });
    for (auto &w : workers)
        w.join();
    for (int s = 0; s < senders; ++s) {
        ASSERT_EQ(seen[s].size(), std::size_t{perSender});
        for (int i = 0; i < perSender; ++i)
            ASSERT_EQ(seen[s][i], i) << "sender " << s;
    }
}

TEST_F(ChannelThreads, HandlerChangesRacingWithSendsAnswerEveryCall)
{
    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    std::thread toggler([&] {
        // A second channel object on the same name changes the handler that the engine's calls
        // reach; hostSide sets none in this test.
        MethodChannel other(messenger->host(), channelName);
        while (!stop.load()) {
            other.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success(); });
            other.setMethodCallHandler({});
            ++toggles;
        }
    });
    // How the calls fall depends on the scheduler: batches go out until both outcomes
    // have been seen, so a loaded machine still exercises the race.
    while (toggles.load() == 0)
        std::this_thread::yield();
    constexpr int batch = 100;
    constexpr int maxBatches = 500;
    int sent = 0;
    int answered = 0;
    int missing = 0;
    // Goes on while only one outcome has been seen. With 100 answered and 100 missing it sends
    // another batch; with 200 answered and 60 missing it stops.
    for (int b = 0; b < maxBatches && (missing == 0 || missing == answered); ++b) {
        for (int i = 0; i < batch; ++i, ++sent) {
            engineSide.invokeMethod("m", {}, [&](const MethodResponse &r) {
                ++answered;
                if (!r.isSuccess()) {
                    EXPECT_EQ(r.error().kind, CallErrorKind::MissingHandler);
                    ++missing;
                }
            });
        }
        pumpUntil([&] { return answered == sent; });
        ASSERT_EQ(answered, sent);
    }
    // Must come before the join, as the toggler loops until it sees the flag.
    stop = true;
    toggler.join();
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, answered);
}

} // namespace
