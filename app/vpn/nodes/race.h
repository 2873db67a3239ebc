#pragma once
// A race between some work and its end conditions: an abort signal and a time limit on
// the app clock. The first to arrive decides; a value that arrives after that goes to
// the clean-up (a socket that connected too late is closed, not leaked).

#include "clock.h"
#include "keyedtaskpool.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

template<typename T>
struct RaceOutcome
{
    std::optional<QString> error; // "timeout", "aborted" or "error"
    std::optional<T> value;
};

namespace racedetail {

template<typename T>
struct State
{
    bool settled = false;
    RaceOutcome<T> outcome;
    Clock::TimerId timer = 0;
    std::shared_ptr<AbortSignal> abort;
    FireOnceCallbacks::Id abortId = 0;
    std::function<void(T)> cleanup;
    std::coroutine_handle<> waiter;

    void settle(RaceOutcome<T> result)
    {
        if (settled)
            return;
        settled = true;
        outcome = std::move(result);
        if (timer)
            appClock().cancel(timer);
        if (abort && abortId)
            abort->removeOnAbort(abortId);
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

template<typename T, typename Work>
QCoro::Task<> drive(std::shared_ptr<State<T>> state, Work work)
{
    try {
        T value = co_await work;
        if (state->settled) {
            if (state->cleanup) {
                try {
                    state->cleanup(std::move(value));
                } catch (...) {
                }
            }
        } else {
            state->settle({std::nullopt, std::move(value)});
        }
    } catch (...) {
        state->settle({QStringLiteral("error"), std::nullopt});
    }
}

template<typename T>
struct Awaiter
{
    std::shared_ptr<State<T>> state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    RaceOutcome<T> await_resume() const { return std::move(state->outcome); }
};

} // namespace racedetail

// Waits for whichever comes first: work's value, work's error ("error"), the abort
// signal ("aborted", also when it fired before the call) or the time limit ("timeout").
// Work is a QCoro::Task<T> or SharedTask<T>, moved in.
template<typename T, typename Work>
QCoro::Task<RaceOutcome<T>> raceOutcome(std::function<void(T)> cleanup, std::optional<std::chrono::microseconds> timeLimit,
                                        std::shared_ptr<AbortSignal> abort, Work work)
{
    auto state = std::make_shared<racedetail::State<T>>();
    state->cleanup = std::move(cleanup);
    state->abort = abort;
    std::weak_ptr<racedetail::State<T>> weak = state;
    if (abort) {
        state->abortId = abort->onAbort([weak] {
            if (auto s = weak.lock())
                s->settle({QStringLiteral("aborted"), std::nullopt});
        });
    }
    if (!state->settled && timeLimit) {
        state->timer = appClock().schedule(*timeLimit, [weak] {
            if (auto s = weak.lock()) {
                s->timer = 0;
                s->settle({QStringLiteral("timeout"), std::nullopt});
            }
        });
    }
    racedetail::drive<T>(state, std::move(work));
    // Named awaiter and result: GCC 12 mishandles temporaries of a co_awaited
    // expression that completes without suspending.
    racedetail::Awaiter<T> awaiter{state};
    RaceOutcome<T> outcome = co_await awaiter;
    co_return outcome;
}
