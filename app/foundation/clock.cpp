/*
 * Provides time and one-shot timers, either from the system through QTimer or from a hand-driven
 * clock, and builds the coroutine sleep and the repeating timer on top. Callers reach whichever
 * clock is installed through one accessor. Both clocks forget a timer before running its callback,
 * so the callback may cancel its own id or schedule more work.
 */
#include "clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <unordered_map>

namespace {
Clock *g_clock = nullptr;

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}
} // namespace

Clock &appClock()
{
    return g_clock ? *g_clock : systemClock();
}

// Timer ids belong to the clock that issued them, so switch only when no timer is pending; a later
// cancel would go to the new clock.
void setAppClock(Clock *clock)
{
    g_clock = clock;
}

struct SystemClock::Impl
{
    TimerId next = 1;
    std::unordered_map<TimerId, QTimer *> timers;
};

SystemClock::SystemClock() : d(std::make_unique<Impl>()) {}

SystemClock::~SystemClock()
{
    for (auto &[id, timer] : d->timers)
        delete timer;
}

qint64 SystemClock::wallMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::monotonicMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock::TimerId SystemClock::schedule(std::chrono::microseconds delay, std::function<void()> fn)
{
    const TimerId id = d->next++;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounds up to whole milliseconds so a timer isn't asked to fire early: 1500 µs becomes 2 ms,
    // and a negative delay becomes 0.
    const auto ms = std::max<qint64>(0, (delay.count() + 999) / 1000);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)]() {
        auto it = d->timers.find(id);
        if (it == d->timers.end())
            return;
        // This lambda belongs to the timer that is emitting, so deletion has to wait for the event
        // loop.
        it->second->deleteLater();
        d->timers.erase(it);
        fn();
    });
    d->timers.emplace(id, timer);
    timer->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancel(TimerId id)
{
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    d->timers.erase(it);
}

VirtualClock::VirtualClock(qint64 wallMicros) : m_wall(wallMicros) {}

Clock::TimerId VirtualClock::schedule(std::chrono::microseconds delay, std::function<void()> fn)
{
    const TimerId id = m_next++;
    const qint64 due = m_mono + std::max<qint64>(0, delay.count());
    m_timers.emplace(Key{due, id}, std::move(fn));
    m_dueById.emplace(id, due);
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    auto it = m_dueById.find(id);
    if (it == m_dueById.end())
        return;
    m_timers.erase(Key{it->second, id});
    m_dueById.erase(it);
}

qint64 VirtualClock::nextDueMicros() const
{
    return m_timers.empty() ? -1 : m_timers.begin()->first.due;
}

// With timers due at 10 and 20 ms, advancing by 15 ms from 0 fires the first at 10 and stops at
// 15. A callback sees its own due time as now, and timers it adds within the target fire in the
// same call.
void VirtualClock::advance(std::chrono::microseconds d)
{
    const qint64 target = m_mono + std::max<qint64>(0, d.count());
    QCoreApplication::processEvents();
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        auto it = m_timers.begin();
        const qint64 due = it->first.due;
        auto fn = std::move(it->second);
        m_dueById.erase(it->first.id);
        m_timers.erase(it);
        // Moves the wall clock by the same step instead of setting it, which keeps any offset made
        // by setWallMicros.
        m_wall += due - m_mono;
        m_mono = due;
        fn();
        QCoreApplication::processEvents();
    }
    m_wall += target - m_mono;
    m_mono = target;
    QCoreApplication::processEvents();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h)
{
    appClock().schedule(m_delay, [h]() { h.resume(); });
}

AppTimer::AppTimer(QObject *parent) : QObject(parent) {}

AppTimer::~AppTimer()
{
    stop();
}

void AppTimer::start()
{
    stop();
    arm();
}

void AppTimer::stop()
{
    if (m_id != 0) {
        appClock().cancel(m_id);
        m_id = 0;
    }
}

void AppTimer::arm()
{
    m_id = appClock().schedule(m_interval, [this]() {
        // Cleared first, so a single-shot timer already reads as inactive in its slots. Rearming
        // comes before the signal so that a slot calling stop() really ends the repetition.
        m_id = 0;
        if (!m_singleShot)
            arm();
        Q_EMIT timeout();
    });
}

AppTimer *AppTimer::singleShot(std::chrono::milliseconds ms, QObject *context, std::function<void()> fn)
{
    // Destroying the context before the delay is over destroys the timer too, which cancels the
    // wait, and fn does not run.
    auto *timer = new AppTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &AppTimer::timeout, timer, [timer, fn = std::move(fn)]() {
        fn();
        timer->deleteLater();
    });
    timer->start(ms);
    return timer;
}
