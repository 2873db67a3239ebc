#pragma once
// The app's one source of time. Every timer, sleep, time-out and "now" of the app
// goes through appClock(), so tests swap in VirtualClock and run a 30 s time-out or a
// 24 h cache in milliseconds.

#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

class Clock
{
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    // Wall time: UTC microseconds since the epoch.
    virtual qint64 wallMicros() const = 0;
    // Monotonic time in microseconds; only differences mean anything.
    virtual qint64 monotonicMicros() const = 0;

    // Runs fn once on the UI thread's event loop after delay. Returns an id for cancel().
    virtual TimerId schedule(std::chrono::microseconds delay, std::function<void()> fn) = 0;
    // Cancelling an id that fired or was cancelled already is a no-op.
    virtual void cancel(TimerId id) = 0;

    qint64 wallMillis() const { return wallMicros() / 1000; }
    qint64 monotonicMillis() const { return monotonicMicros() / 1000; }
};

// The clock in force. Tests install a VirtualClock with setAppClock(); nullptr restores
// the system clock. The clock is not owned.
Clock &appClock();
void setAppClock(Clock *clock);

class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;
    qint64 wallMicros() const override;
    qint64 monotonicMicros() const override;
    TimerId schedule(std::chrono::microseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Time moves only when a test says so. Timers fire in due order (ties in scheduling
// order) and the event loop is drained after each, so coroutines resumed by a timer
// run before the next timer fires.
class VirtualClock final : public Clock
{
public:
    // Starts at 2026-01-01T00:00:00Z unless told otherwise.
    explicit VirtualClock(qint64 wallMicros = 1767225600000000LL);
    qint64 wallMicros() const override { return m_wall; }
    qint64 monotonicMicros() const override { return m_mono; }
    TimerId schedule(std::chrono::microseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves both clocks forward by d, firing every timer that falls due on the way.
    void advance(std::chrono::microseconds d);
    // Sets the wall clock (a user setting the clock back); monotonic time is untouched.
    void setWallMicros(qint64 wall) { m_wall = wall; }
    // Fires everything already due (zero-delay timers) without moving time.
    void runDue() { advance(std::chrono::microseconds(0)); }
    int pendingTimers() const { return int(m_timers.size()); }
    // Monotonic time of the next timer, or -1 when none is pending.
    qint64 nextDueMicros() const;

private:
    struct Key
    {
        qint64 due;
        TimerId id;
        bool operator<(const Key &o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    qint64 m_wall;
    qint64 m_mono = 0;
    TimerId m_next = 1;
    std::map<Key, std::function<void()>> m_timers;
    std::map<TimerId, qint64> m_dueById;
};

// co_await sleepFor(2s): resumes on the UI thread after the delay on the app clock.
// The coroutine frame stays alive while suspended (QCoro tasks are not destroyed from
// outside), so the resume is always safe.
class SleepAwaiter
{
public:
    explicit SleepAwaiter(std::chrono::microseconds d) : m_delay(d) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}

private:
    std::chrono::microseconds m_delay;
};

inline SleepAwaiter sleepFor(std::chrono::microseconds d) { return SleepAwaiter(d); }

// A QObject timer on the app clock, for controllers that connect to a signal.
class AppTimer : public QObject
{
    Q_OBJECT
public:
    explicit AppTimer(QObject *parent = nullptr);
    ~AppTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    void setInterval(std::chrono::milliseconds ms) { m_interval = ms; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isActive() const { return m_id != 0; }

    void start();
    void start(std::chrono::milliseconds ms)
    {
        m_interval = ms;
        start();
    }
    void stop();

    // Runs fn once after ms; the returned timer is owned by context.
    static AppTimer *singleShot(std::chrono::milliseconds ms, QObject *context, std::function<void()> fn);

Q_SIGNALS:
    void timeout();

private:
    void arm();
    Clock::TimerId m_id = 0;
    std::chrono::milliseconds m_interval{0};
    bool m_singleShot = false;
};
