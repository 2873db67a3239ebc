/*
 * Checks the coroutine helpers for sharing, joining, limiting and guarding asynchronous work, with
 * time moved by hand. A typical test starts a coroutine, which runs at once up to its first
 * unfinished await, then advances the VirtualClock. Sleepers resume inside that advance call, so
 * results can be compared on the following line without an event loop. Because sleepFor takes its
 * time from the app clock, init has to install the clock before work starts. Coroutines report
 * back by writing to locals of the test body.
 */
#include "async.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Work that ends after a delay on the app clock, counting how often it was started.
QCoro::Task<int> slowValue(std::chrono::milliseconds delay, int value, int *starts = nullptr, bool *finished = nullptr)
{
    // Counted before the first await, so the number rises during the call itself and a test can
    // check it before moving the clock.
    if (starts)
        ++*starts;
    co_await sleepFor(delay);
    if (finished)
        *finished = true;
    co_return value;
}

QCoro::Task<int> slowFailure(std::chrono::milliseconds delay)
{
    co_await sleepFor(delay);
    throw std::runtime_error("boom");
}

} // namespace

class TestAsync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
    }
    void cleanup()
    {
        // The app clock is unset before the object is destroyed, so the app clock does not point
        // at a dead VirtualClock.
        setAppClock(nullptr);
        m_clock.reset();
    }

    void sharedTaskGivesEveryWaiterTheResult()
    {
        int starts = 0;
        SharedTask<int> shared(slowValue(1s, 42, &starts));
        QList<int> got;
        // The lambda is a named local because its coroutine reads the captures through it after
        // resuming. The task is a by-value parameter, so each coroutine frame keeps its own
        // handle.
        auto waiter = [&](SharedTask<int> t) -> QCoro::Task<> { got << co_await t; };
        waiter(shared);
        waiter(shared);
        // 999 ms and then 1 ms bracket the due time of 1 s: nothing may arrive early, and both
        // waiters must be served by the exact tick.
        m_clock->advance(999ms);
        QVERIFY(got.isEmpty());
        m_clock->advance(1ms);
        QCOMPARE(got, (QList<int>{42, 42}));
        // A late waiter gets the kept result at once.
        waiter(shared);
        QCOMPARE(got.size(), 3);
        QCOMPARE(starts, 1);
    }

    void sharedTaskGivesEveryWaiterTheError()
    {
        SharedTask<int> shared(slowFailure(1s));
        int errors = 0;
        auto waiter = [&](SharedTask<int> t) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (const std::runtime_error &) {
                // Each waiter catches separately, so a count of 2 proves that the first catch did
                // not use the stored exception up.
                ++errors;
            }
        };
        waiter(shared);
        waiter(shared);
        m_clock->advance(1s);
        QCOMPARE(errors, 2);
    }

    void singleFlightJoinsARunningOperationAndStartsAfterIt()
    {
        SingleFlight<int> flight;
        int starts = 0;
        auto start = [&] { return slowValue(1s, starts + 1, &starts); };
        SharedTask<int> a = flight.run(start);
        SharedTask<int> b = flight.run(start);
        QCOMPARE(starts, 1);
        QVERIFY(flight.isRunning());
        m_clock->advance(1s);
        QVERIFY(!flight.isRunning());
        // The first operation has ended, so this call starts another instead of joining, and
        // starts goes from 1 to 2. The handles a and b still belong to the first run and stay
        // done.
        flight.run(start);
        QCOMPARE(starts, 2);
        QVERIFY(a.isDone() && b.isDone());
    }

    void promiseCompletesOnceForAllWaiters()
    {
        Promise<> ready;
        int resumed = 0;
        auto waiter = [&](SharedTask<> t) -> QCoro::Task<> {
            co_await t;
            ++resumed;
        };
        waiter(ready.future());
        waiter(ready.future());
        QCOMPARE(resumed, 0);
        ready.complete();
        // Completing again must have no effect: resumed stays at 2, one for each waiter.
        ready.complete();
        QCOMPARE(resumed, 2);
        waiter(ready.future());
        QCOMPARE(resumed, 3);
    }

    void timeoutGivesTheValueInTime()
    {
        std::optional<int> got;
        auto run = [&]() -> QCoro::Task<> { got = co_await withTimeout(slowValue(1s, 7), 2s); };
        run();
        m_clock->advance(1s);
        QCOMPARE(got, 7);
        // The limit's timer was withdrawn.
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void timeoutStopsWaitingButLetsTheWorkFinish()
    {
        bool finished = false;
        bool timedOut = false;
        qint64 timedOutAt = -1;
        auto run = [&]() -> QCoro::Task<> {
            try {
                // Work of 31 s against a limit of 30 s leaves one second in which the timeout has
                // been reported but the work is still running.
                co_await withTimeout(slowValue(31s, 7, nullptr, &finished), 30s);
            } catch (const TimeoutError &e) {
                timedOut = QString::fromStdString(e.what()).contains("TimeoutException");
                timedOutAt = m_clock->monotonicMicros();
            }
        };
        run();
        m_clock->advance(30s);
        QVERIFY(timedOut);
        // 30 s in microseconds. The initial -1 would remain if the handler had not run.
        QCOMPARE(timedOutAt, 30000000);
        QVERIFY(!finished);
        m_clock->advance(1s);
        QVERIFY(finished); // not cancelled; its late result is dropped
    }

    void timeoutPassesTheWorksErrorOn()
    {
        QString error;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await withTimeout(slowFailure(1s), 5s);
            } catch (const std::runtime_error &e) {
                error = e.what();
            }
        };
        run();
        m_clock->advance(1s);
        QCOMPARE(error, QStringLiteral("boom"));
    }

    void waitAtMostOnASharedTask_data()
    {
        QTest::addColumn<int>("workMs");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("ends first") << 1000 << true;
        // With the limit at 1500 ms, work of 1000 ms wins and work of 2000 ms loses. The later
        // extra second takes the clock to 2500 ms, past both.
        QTest::newRow("limit first") << 2000 << false;
    }
    void waitAtMostOnASharedTask()
    {
        QFETCH(int, workMs);
        QFETCH(bool, inTime);
        SharedTask<int> shared(slowValue(std::chrono::milliseconds(workMs), 1));
        // Optional, so that a wait that has not returned yet differs from one that returned false.
        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> { result = co_await waitAtMost(shared, 1500ms); };
        run();
        m_clock->advance(1500ms);
        QCOMPARE(result, inTime);
        // The shared work still ends for other waiters either way.
        m_clock->advance(1s);
        QVERIFY(shared.isDone());
    }

    void livenessTokenEndsWithItsOwner()
    {
        auto owner = std::make_unique<Liveness>();
        Liveness::Token token = owner->token();
        QVERIFY(token.alive());
        owner.reset();
        QVERIFY(!token.alive());

        Liveness dialog;
        Liveness::Token before = dialog.token();
        // Invalidating ends the tokens handed out so far while the owner lives on; a token taken
        // afterwards is alive again.
        dialog.invalidate();
        QVERIFY(!before);
        QVERIFY(dialog.token().alive());
    }

    void continuationChecksItsGuardAfterAwait()
    {
        auto owner = std::make_unique<Liveness>();
        bool touched = false;
        // The token is passed by value, so the frame can still ask it after the owner has been
        // destroyed.
        auto flow = [&](Liveness::Token alive) -> QCoro::Task<> {
            co_await sleepFor(1s);
            if (!alive)
                co_return;
            touched = true;
        };
        flow(owner->token());
        owner.reset(); // the screen went away while the flow waited
        m_clock->advance(1s);
        QVERIFY(!touched);
    }

private:
    std::unique_ptr<VirtualClock> m_clock;
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
