// The keyed task pool on virtual time: the concurrency bound and the priority share,
// key sharing, priority upgrades, withdrawal before and after a task starts, the task
// time limit, and the fire-once callback lists.

#include "keyedtaskpool.h"
#include "nodetestsupport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Bodies that end when the test says so, with a log of which keys started.
struct Bodies
{
    QStringList started;
    // One gate per key. A second body under the same key overwrites the first entry, so finish
    // reaches only the body that started last.
    QHash<QString, Promise<int>> gates;
    QHash<QString, std::shared_ptr<AbortSignal>> abortSignals;

    // The returned callable keeps this and its own copy of key. It logs nothing until the pool
    // invokes it, which is how the tests tell a queued task from a started one.
    std::function<QCoro::Task<std::optional<int>>(std::shared_ptr<AbortSignal>)> body(const QString &key)
    {
        return [this, key](std::shared_ptr<AbortSignal> signal) { return run(key, std::move(signal)); };
    }
    // The parameters are taken by value because a coroutine copies them into its frame. References
    // could dangle once the body suspends.
    QCoro::Task<std::optional<int>> run(QString key, std::shared_ptr<AbortSignal> signal)
    {
        started.append(key);
        abortSignals.insert(key, signal);
        Promise<int> gate;
        gates.insert(key, gate);
        const auto future = gate.future();
        // The body waits here until finish completes its gate. It records the abort signal but
        // never reacts to it, so an aborted body stays suspended until the test ends it.
        const int v = co_await future;
        co_return v;
    }
    // Completing the gate resumes the body inside this call, so the tests check results and newly
    // started tasks on the next line without running an event loop.
    void finish(const QString &key, int value) { gates[key].complete(value); }
};

} // namespace

// Each test builds its own pool and bodies and shares only the clock, which init replaces before
// every test function.
class TstKeyedTaskPool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
    }
    // The app clock pointer is cleared while the clock it refers to still exists. The next init
    // then destroys that clock by assigning a new one.
    void cleanup() { setAppClock(nullptr); }

    void seventhWaitsForASlot();
    void prioritySharePerLane_data();
    void prioritySharePerLane();
    void sameKeySharesOneTask();
    void priorityUpgradeMovesQueuedTaskOnly();
    void withdrawingOneOfTwoCallers();
    void withdrawingOnlyCallerOfQueuedTask();
    void withdrawingOnlyCallerOfRunningTask();
    void bodyThatNeverEndsTimesOut();
    void bodyErrorAndWrongTypeGiveAbsent();
    void cancelledGroupCreatesNoTask();
    void fireOnceLists();

private:
    std::unique_ptr<VirtualClock> m_clock;
};

void TstKeyedTaskPool::seventhWaitsForASlot()
{
    // The first argument is the number of slots, the second the time limit of one task.
    KeyedTaskPool pool(6, 12s);
    Bodies b;
    auto group = std::make_shared<CancelGroup>();
    QList<std::shared_ptr<Collected<std::optional<int>>>> out;
    // The seven keys differ, so no calls are merged. Bodies 0 to 5 start inside their own start
    // calls and key 6 is left in the queue.
    for (int i = 0; i < 7; ++i) {
        const QString key = QString::number(i);
        out.append(start(pool.run<int>(key, b.body(key), false, group)));
    }
    QCOMPARE(b.started.size(), 6);
    QCOMPARE(pool.runningCount(), 6);
    b.finish("0", 10);
    QVERIFY(out[0]->done);
    QCOMPARE(*out[0]->value, std::optional<int>(10));
    // Finishing key 0 frees a slot and key 6 takes it within the same call, so the running count
    // is back at 6 when it is read.
    QCOMPARE(b.started.last(), QStringLiteral("6"));
    QCOMPARE(pool.runningCount(), 6);
}

void TstKeyedTaskPool::prioritySharePerLane_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("runningPriority");
    // With work in both lanes, priority tasks get four of the six slots and normal tasks the other
    // two.
    QTest::newRow("both lanes full") << 10 << 10 << 4;
    // The split is no fixed reservation: a lane that is alone in having work may fill all six
    // slots.
    QTest::newRow("only priority") << 10 << 0 << 6;
    QTest::newRow("only normal") << 0 << 10 << 0;
}

void TstKeyedTaskPool::prioritySharePerLane()
{
    QFETCH(int, priority);
    QFETCH(int, normal);
    QFETCH(int, runningPriority);
    KeyedTaskPool pool(6, 12s);
    Bodies b;
    auto group = std::make_shared<CancelGroup>();
    // A blocker holds all slots so both queues fill before anything starts.
    QList<std::shared_ptr<Collected<std::optional<int>>>> blockers;
    for (int i = 0; i < 6; ++i)
        blockers.append(start(pool.run<int>("block" + QString::number(i), b.body("block" + QString::number(i)), false, group)));
    for (int i = 0; i < priority; ++i)
        start(pool.run<int>("p" + QString::number(i), b.body("p" + QString::number(i)), true, group));
    for (int i = 0; i < normal; ++i)
        start(pool.run<int>("n" + QString::number(i), b.body("n" + QString::number(i)), false, group));
    // Each finished blocker hands its slot to a queued task, so after six rounds only p and n
    // tasks are running.
    for (int i = 0; i < 6; ++i)
        b.finish("block" + QString::number(i), 0);
    QCOMPARE(pool.runningCount(), 6);
    QCOMPARE(pool.runningPriorityCount(), runningPriority);

    if (priority && normal) {
        // Each finishing task is replaced from its own lane while both have work.
        b.finish("p0", 1);
        // At this point p0 to p3 and n0 and n1 are running. Ending p0 leaves three priority tasks,
        // so p4 follows. Ending n0 leaves one normal task, so n2 follows, and the split is 4 and 2
        // again.
        QCOMPARE(b.started.last(), QStringLiteral("p4"));
        b.finish("n0", 1);
        QCOMPARE(b.started.last(), QStringLiteral("n2"));
        QCOMPARE(pool.runningPriorityCount(), 4);
    }
}

void TstKeyedTaskPool::sameKeySharesOneTask()
{
    KeyedTaskPool pool(6, 12s);
    Bodies b;
    auto g1 = std::make_shared<CancelGroup>();
    auto g2 = std::make_shared<CancelGroup>();
    auto first = start(pool.run<int>("k", b.body("k"), false, g1));
    // This caller joins the task already registered under k. Its own body, which would log
    // "other", is never invoked, although its cancel group is a different one.
    auto second = start(pool.run<int>("k", b.body("other"), false, g2));
    QCOMPARE(b.started, QStringList{"k"});
    b.finish("k", 42);
    QCOMPARE(*first->value, std::optional<int>(42));
    QCOMPARE(*second->value, std::optional<int>(42));
    QCOMPARE(pool.keyCount(), 0);
    // Once finished, the key starts a new task.
    start(pool.run<int>("k", b.body("k"), false, g1));
    QCOMPARE(b.started, (QStringList{"k", "k"}));
}

void TstKeyedTaskPool::priorityUpgradeMovesQueuedTaskOnly()
{
    // A single slot makes the order of starts show exactly how the queue is sorted.
    KeyedTaskPool pool(1, 12s);
    Bodies b;
    auto g = std::make_shared<CancelGroup>();
    start(pool.run<int>("running", b.body("running"), false, g));
    start(pool.run<int>("p1", b.body("p1"), true, g));
    start(pool.run<int>("n1", b.body("n1"), false, g));
    start(pool.run<int>("n2", b.body("n2"), false, g));
    // n2 asked again with priority: it goes behind p1 in the priority lane.
    start(pool.run<int>("n2", b.body("n2"), true, g));
    // A priority ask for the running task changes nothing.
    start(pool.run<int>("running", b.body("running"), true, g));
    // The running task began in the normal lane and is still counted there after the priority
    // request.
    QCOMPARE(pool.runningPriorityCount(), 0);
    b.finish("running", 0);
    b.finish("p1", 0);
    b.finish("n2", 0);
    // p1 was first in the priority lane, the upgraded n2 comes next, and n1 is left for last
    // although it was asked for before the upgrade. n2 appears once because both requests share
    // one task.
    QCOMPARE(b.started, (QStringList{"running", "p1", "n2", "n1"}));
}

void TstKeyedTaskPool::withdrawingOneOfTwoCallers()
{
    KeyedTaskPool pool(6, 12s);
    Bodies b;
    auto g1 = std::make_shared<CancelGroup>();
    auto g2 = std::make_shared<CancelGroup>();
    auto first = start(pool.run<int>("k", b.body("k"), false, g1));
    auto second = start(pool.run<int>("k", b.body("k"), false, g2));
    g1->cancelAll();
    QVERIFY(first->done);
    QCOMPARE(*first->value, std::optional<int>());
    // The withdrawn caller gets absent at once, but the body is aborted only when no caller is
    // left, and g2 still waits for it.
    QVERIFY(!b.abortSignals["k"]->aborted());
    b.finish("k", 7);
    QCOMPARE(*second->value, std::optional<int>(7));
}

void TstKeyedTaskPool::withdrawingOnlyCallerOfQueuedTask()
{
    KeyedTaskPool pool(1, 12s);
    Bodies b;
    auto keep = std::make_shared<CancelGroup>();
    auto drop = std::make_shared<CancelGroup>();
    start(pool.run<int>("busy", b.body("busy"), false, keep));
    auto queued = start(pool.run<int>("q", b.body("q"), false, drop));
    drop->cancelAll();
    QVERIFY(queued->done);
    QCOMPARE(pool.queuedCount(), 0);
    // The one remaining key is "busy". The withdrawn task has left both the queue and the key
    // table, so the slot freed below starts nothing.
    QCOMPARE(pool.keyCount(), 1);
    b.finish("busy", 1);
    QCOMPARE(b.started, QStringList{"busy"});
}

void TstKeyedTaskPool::withdrawingOnlyCallerOfRunningTask()
{
    KeyedTaskPool pool(1, 12s);
    Bodies b;
    auto g = std::make_shared<CancelGroup>();
    auto caller = start(pool.run<int>("k", b.body("k"), false, g));
    auto oldSignal = b.abortSignals["k"];
    g->cancelAll();
    QVERIFY(caller->done);
    QCOMPARE(*caller->value, std::optional<int>());
    QVERIFY(oldSignal->aborted());
    // The old body still holds the only slot; a new request for the key is a new task.
    auto g2 = std::make_shared<CancelGroup>();
    auto again = start(pool.run<int>("k", b.body("k"), false, g2));
    QCOMPARE(b.started.size(), 1);
    // The second body has not started yet, so the gate under k still belongs to the first one.
    // Withdrawal does not free the slot; the end of the old body does.
    b.finish("k", 5); // the old body winds down with a value nobody gets
    QCOMPARE(b.started.size(), 2);
    QVERIFY(!again->done);
    // The second body has put its own gate under k by now, so this value reaches the new caller.
    b.finish("k", 6);
    QCOMPARE(*again->value, std::optional<int>(6));
}

void TstKeyedTaskPool::bodyThatNeverEndsTimesOut()
{
    KeyedTaskPool pool(1, 12s);
    Bodies b;
    auto g = std::make_shared<CancelGroup>();
    auto stuck = start(pool.run<int>("stuck", b.body("stuck"), false, g));
    auto next = start(pool.run<int>("next", b.body("next"), false, g));
    // One millisecond short of the 12 s limit nothing may happen; the next step lands exactly on
    // it.
    m_clock->advance(11999ms);
    QVERIFY(!stuck->done);
    m_clock->advance(1ms);
    QVERIFY(stuck->done);
    QCOMPARE(*stuck->value, std::optional<int>());
    QVERIFY(b.abortSignals["stuck"]->aborted());
    // Unlike a withdrawn task, a timed-out one gives up its slot even though its body is still
    // suspended.
    QCOMPARE(b.started.last(), QStringLiteral("next"));
    // A late value after the limit goes nowhere.
    b.finish("stuck", 3);
    // The limit counts from the start of a task, not from the request. Both were requested at time
    // 0, yet "next" began at 12 s and has not expired.
    QVERIFY(!next->done);
}

void TstKeyedTaskPool::bodyErrorAndWrongTypeGiveAbsent()
{
    KeyedTaskPool pool(6, 12s);
    auto g = std::make_shared<CancelGroup>();
    auto failing = start(pool.run<int>(
        "e", [](std::shared_ptr<AbortSignal>) -> QCoro::Task<std::optional<int>> {
            throw std::runtime_error("boom");
            // This line is not reached, but it makes the lambda a coroutine. Without it the
            // exception would leave the call itself instead of being stored in the returned task.
            co_return 1;
        },
        false, g));
    QVERIFY(failing->done);
    QCOMPARE(*failing->value, std::optional<int>());

    // A caller of another type sharing the key gets absent, not a bad cast.
    Promise<QString> gate;
    auto text = start(pool.run<QString>(
        "t", [gate](std::shared_ptr<AbortSignal>) -> QCoro::Task<std::optional<QString>> {
            // The captured gate is read before the first suspension. After that the body uses only
            // locals in its own frame and no longer needs the closure.
            const auto future = gate.future();
            QString v = co_await future;
            co_return v;
        },
        false, g));
    // This caller joins the task that yields a QString, so its own body never runs. The type check
    // is made per caller: it gets absent while the first caller still gets "x".
    auto number = start(pool.run<int>("t", [](std::shared_ptr<AbortSignal>) -> QCoro::Task<std::optional<int>> { co_return 1; }, false, g));
    gate.complete(QStringLiteral("x"));
    QCOMPARE(*text->value, std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(*number->value, std::optional<int>());
}

void TstKeyedTaskPool::cancelledGroupCreatesNoTask()
{
    KeyedTaskPool pool(6, 12s);
    Bodies b;
    auto g = std::make_shared<CancelGroup>();
    g->cancelAll();
    auto out = start(pool.run<int>("k", b.body("k"), false, g));
    // The answer is there without any suspension, and no body or key entry was created that would
    // need cleaning up.
    QVERIFY(out->done);
    QCOMPARE(*out->value, std::optional<int>());
    QVERIFY(b.started.isEmpty());
    QCOMPARE(pool.keyCount(), 0);
}

void TstKeyedTaskPool::fireOnceLists()
{
    CancelGroup group;
    QStringList calls;
    // Declared ahead of the first callback so that it can be captured by reference. The id is
    // assigned below, before anything fires.
    FireOnceCallbacks::Id second = 0;
    group.add([&] {
        calls << "a";
        group.remove(second); // removing another while firing: it still runs once
        // An exception from one callback must not keep the following ones from running, so "b" is
        // still expected.
        throw std::runtime_error("swallowed");
    });
    second = group.add([&] { calls << "b"; });
    const auto removed = group.add([&] { calls << "never"; });
    // Removal before the list fires does take effect, in contrast to the removal made from inside
    // the first callback.
    group.remove(removed);
    group.cancelAll();
    // The second call finds a list that has already fired; otherwise "a" and "b" would appear
    // twice.
    group.cancelAll();
    QCOMPARE(calls, (QStringList{"a", "b"}));
    // A callback added after the cancellation runs at once inside add. AbortSignal keeps the same
    // rule below, so late registration cannot miss the event.
    group.add([&] { calls << "late"; });
    QCOMPARE(calls.last(), QStringLiteral("late"));

    AbortSignal signal;
    signal.abort();
    bool ran = false;
    signal.onAbort([&] { ran = true; });
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(TstKeyedTaskPool)
#include "tst_keyedtaskpool.moc"
