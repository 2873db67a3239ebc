/*
 * Checks that time moved by hand drives timers, sleeping coroutines and AppTimer in the right
 * order. Each test works on a fresh VirtualClock, installed as the app clock so that sleepFor and
 * AppTimer find it; advance runs whatever falls due before it returns.
 */
#include "clock.h"

#include <QCoro/QCoroTask>
#include <QtTest>

using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_owned = std::make_unique<VirtualClock>();
        setAppClock(m_owned.get());
    }
    void cleanup()
    {
        setAppClock(nullptr);
        m_owned.reset();
    }

    void timersFireInDueOrder()
    {
        QStringList fired;
        clk().schedule(3s, [&] { fired << "c"; });
        clk().schedule(1s, [&] { fired << "a"; });
        // Due at the same moment as "a", so the order of scheduling decides between them.
        clk().schedule(1s, [&] { fired << "b"; });
        const auto cancelled = clk().schedule(2s, [&] { fired << "x"; });
        clk().cancel(cancelled);
        clk().advance(2999ms);
        QCOMPARE(fired, (QStringList{"a", "b"}));
        clk().advance(1ms);
        QCOMPARE(fired, (QStringList{"a", "b", "c"}));
        QCOMPARE(clk().pendingTimers(), 0);
    }

    void timerScheduledByATimerFiresInTheSameAdvance()
    {
        int count = 0;
        // The inner delay counts from the moment the outer timer fires: 1 s + 1 s = 2 s, still
        // within this advance. Counted from the end of the advance it would be due at 3 s and
        // count would stay 1.
        clk().schedule(1s, [&] { ++count; clk().schedule(1s, [&] { ++count; }); });
        clk().advance(2s);
        QCOMPARE(count, 2);
    }

    void wallClockMovesWithMonotonicAndCanBeSetBack()
    {
        const qint64 start = clk().wallMicros();
        clk().advance(1500ms);
        QCOMPARE(clk().wallMicros() - start, 1500000);
        // Setting the wall clock back 10 s must leave monotonic time at 1500000, or pending delays
        // would shift with it.
        clk().setWallMicros(start - 10000000);
        QCOMPARE(clk().monotonicMicros(), 1500000);
    }

    void sleepResumesAfterVirtualDelay()
    {
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await sleepFor(30s);
            done = true;
        }();
        clk().advance(29s);
        QVERIFY(!done);
        clk().advance(1s);
        QVERIFY(done);
    }

    void appTimerRepeatsUntilStopped()
    {
        AppTimer timer;
        timer.setInterval(1s);
        int ticks = 0;
        // Stops the timer from inside its own timeout. The advance has room for ten ticks, so a
        // count of 3 shows that the rest were dropped.
        connect(&timer, &AppTimer::timeout, this, [&] { if (++ticks == 3) timer.stop(); });
        timer.start();
        clk().advance(10s);
        QCOMPARE(ticks, 3);
        QVERIFY(!timer.isActive());
    }

private:
    VirtualClock &clk() { return *m_owned; }
    std::unique_ptr<VirtualClock> m_owned;

};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
