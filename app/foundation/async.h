#pragma once
// Async building blocks of the app, all on QCoro and the app clock:
//  - SharedTask<T>: one running operation that any number of callers await (single
//    flight); each waiter gets its own copy of the result or the error.
//  - Promise<T>: completes a SharedTask by hand (the store's `ready`).
//  - SingleFlight<T>: starts an operation unless one is running, else joins it.
//  - withTimeout / waitAtMost: stop waiting after a limit without cancelling the work,
//    whose late result is dropped.
//  - Liveness: lets a continuation see that its screen or dialog is gone.

#include "clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// Raised by withTimeout. The text carries "TimeoutException" because the user-facing
// error mapping keys on that word.
class TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(std::chrono::milliseconds limit)
        : std::runtime_error("TimeoutException after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
    {
    }
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

namespace asyncdetail {

struct Unit
{
};

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template<typename T>
struct SharedState
{
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        // A resumed waiter may add new waiters or drop the last handle on us; work
        // from a copy and keep ourselves alive through the caller's shared_ptr.
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto h : pending)
            h.resume();
    }
};

} // namespace asyncdetail

template<typename T = void>
class SharedTask
{
    using State = asyncdetail::SharedState<T>;

public:
    // An empty handle: isValid() is false and awaiting it is an error.
    SharedTask() = default;

    // Starts driving task at once; the work runs whether or not anybody waits.
    explicit SharedTask(QCoro::Task<T> &&task) : m_state(std::make_shared<State>())
    {
        drive(m_state, std::move(task));
    }

    bool isValid() const { return bool(m_state); }
    bool isDone() const { return m_state && m_state->done; }
    // The same operation: both handles were made from one task or promise.
    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return *state->value;
            }
        };
        Q_ASSERT(m_state);
        return Awaiter{m_state};
    }

    // The same wait as a QCoro task, for APIs that want one.
    QCoro::Task<T> toTask() const
    {
        const SharedTask self = *this;
        co_return co_await self;
    }

private:
    template<typename U>
    friend class Promise;

    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> m_state;
};

// Completes a SharedTask from outside. Completing twice keeps the first outcome.
template<typename T = void>
class Promise
{
    using State = asyncdetail::SharedState<T>;

public:
    Promise() : m_state(std::make_shared<State>()) {}

    SharedTask<T> future() const
    {
        SharedTask<T> t;
        t.m_state = m_state;
        return t;
    }
    bool isDone() const { return m_state->done; }

    template<typename U = T>
        requires std::is_void_v<U>
    void complete()
    {
        if (m_state->done)
            return;
        m_state->value.emplace();
        auto keep = m_state;
        keep->finish();
    }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        auto keep = m_state;
        keep->finish();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        auto keep = m_state;
        keep->finish();
    }

private:
    std::shared_ptr<State> m_state;
};

// Concurrent callers of run() share one operation: the first starts it, the others
// join it, and once it has ended the next call starts a fresh one.
template<typename T = void>
class SingleFlight
{
public:
    SharedTask<T> run(const std::function<QCoro::Task<T>()> &start)
    {
        if (m_current.isValid() && !m_current.isDone())
            return m_current;
        m_current = SharedTask<T>(start());
        return m_current;
    }
    bool isRunning() const { return m_current.isValid() && !m_current.isDone(); }

private:
    SharedTask<T> m_current;
};

namespace asyncdetail {

// The outcome of a race between some work and a timer on the app clock. Whoever comes
// first resumes the waiter; the other finds it gone and drops its part.
template<typename T>
struct RaceState
{
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool settled = false;
    bool timedOut = false;
    Clock::TimerId timer = 0;
    std::coroutine_handle<> waiter;

    void settle(bool byTimer)
    {
        if (settled)
            return;
        settled = true;
        timedOut = byTimer;
        if (!byTimer)
            appClock().cancel(timer);
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

template<typename T, typename Awaitable>
QCoro::Task<> runRace(std::shared_ptr<RaceState<T>> state, Awaitable work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work;
            if (!state->settled)
                state->value.emplace();
        } else {
            auto v = co_await work;
            if (!state->settled)
                state->value.emplace(std::move(v));
        }
    } catch (...) {
        if (!state->settled)
            state->error = std::current_exception();
    }
    state->settle(false);
}

// Holds a plain pointer and is awaited as a named local: GCC 12 mishandles temporary
// awaiters with non-trivial members (a shared_ptr member was released twice). The
// awaiting coroutine keeps the state alive in its own frame.
template<typename T>
struct RaceAwaiter
{
    RaceState<T> *state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    void await_resume() const noexcept {}
};

template<typename T, typename Awaitable>
std::shared_ptr<RaceState<T>> startRace(Awaitable &&work, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<RaceState<T>>();
    std::weak_ptr<RaceState<T>> weak = state;
    state->timer = appClock().schedule(limit, [weak] {
        if (auto s = weak.lock())
            s->settle(true);
    });
    runRace<T>(state, std::forward<Awaitable>(work));
    return state;
}

template<typename A>
using AwaitResult = decltype(std::declval<A &>().operator co_await().await_resume());

} // namespace asyncdetail

// Awaits work for at most limit. On time it gives the work's value (or rethrows its
// error); past the limit it raises TimeoutError while the work keeps running.
// work is a QCoro::Task or a SharedTask, moved in.
template<typename Awaitable, typename T = std::decay_t<asyncdetail::AwaitResult<Awaitable>>>
QCoro::Task<T> withTimeout(Awaitable work, std::chrono::milliseconds limit)
{
    auto state = asyncdetail::startRace<T>(std::move(work), limit);
    asyncdetail::RaceAwaiter<T> settled{state.get()};
    co_await settled;
    if (state->timedOut)
        throw TimeoutError(limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// Waits for work for at most limit; true when it ended in time. An error of the work
// counts as ended and is not raised: for waits that only pace a flow.
template<typename Awaitable>
QCoro::Task<bool> waitAtMost(Awaitable work, std::chrono::milliseconds limit)
{
    using T = std::decay_t<asyncdetail::AwaitResult<Awaitable>>;
    auto state = asyncdetail::startRace<T>(std::move(work), limit);
    asyncdetail::RaceAwaiter<T> settled{state.get()};
    co_await settled;
    co_return !state->timedOut;
}

// Held by a screen or dialog controller; a coroutine takes a token before its first
// co_await and checks it after each one. The token turns false once the owner is
// destroyed or calls invalidate() (a dialog that closed but lives on).
class Liveness
{
public:
    class Token
    {
    public:
        Token() = default;
        bool alive() const { return m_flag && *m_flag; }
        explicit operator bool() const { return alive(); }

    private:
        friend class Liveness;
        explicit Token(std::shared_ptr<bool> flag) : m_flag(std::move(flag)) {}
        std::shared_ptr<bool> m_flag;
    };

    Liveness() : m_flag(std::make_shared<bool>(true)) {}
    ~Liveness() { *m_flag = false; }
    Liveness(const Liveness &) = delete;
    Liveness &operator=(const Liveness &) = delete;

    Token token() const { return Token(m_flag); }
    bool alive() const { return *m_flag; }
    // Ends every token taken so far; tokens taken afterwards are alive again.
    void invalidate()
    {
        *m_flag = false;
        m_flag = std::make_shared<bool>(true);
    }

private:
    std::shared_ptr<bool> m_flag;
};
