/*
 * Runs keyed jobs, a limited number at a time, and lets callers asking for the same key share one
 * run. A call to runAny joins or queues a task, adds a waiter and calls pump, which starts tasks
 * while slots are free; drive races the body against the time limit, and finish answers the
 * waiters and pumps again. A cancelled group reaches withdraw, which releases that caller with an
 * empty value and drops the task once nobody waits for it. Queues, counters and key map are
 * changed without locks, so calls belong on one thread.
 */
#include "keyedtaskpool.h"

#include "race.h"

FireOnceCallbacks::Id FireOnceCallbacks::add(std::function<void()> fn)
{
    // After firing, a new callback runs at once and is not stored, so a late registration still
    // hears of the event.
    if (m_fired) {
        try {
            fn();
        } catch (...) {
        }
        return 0;
    }
    const Id id = m_next++;
    m_entries.emplace_back(id, std::move(fn));
    m_byId.emplace(id, std::prev(m_entries.end()));
    return id;
}

void FireOnceCallbacks::remove(Id id)
{
    const auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    m_entries.erase(it->second);
    m_byId.erase(it);
}

void FireOnceCallbacks::fire()
{
    if (m_fired)
        return;
    // Set before the callbacks run, so a nested fire() returns at once and a nested add() calls
    // its function directly.
    m_fired = true;
    // Callbacks may remove themselves or others while this runs; each one taken here is
    // still called once.
    Entries pending = std::move(m_entries);
    m_entries.clear();
    // The index is emptied too, so a remove() made by a callback finds nothing and cannot disturb
    // the entries being walked.
    m_byId.clear();
    for (auto &entry : pending) {
        try {
            entry.second();
        } catch (...) {
        }
    }
}

struct KeyedTaskPool::Waiter
{
    Promise<std::any> completer;
    std::shared_ptr<CancelGroup> group;
    FireOnceCallbacks::Id withdrawId = 0;
    std::weak_ptr<Task> task;
    // Valid only while listed is true; withdraw checks the flag before it erases through this
    // iterator.
    std::list<std::shared_ptr<Waiter>>::iterator position;
    bool listed = false;
};

struct KeyedTaskPool::Task
{
    QString key;
    Body body;
    std::list<std::shared_ptr<Waiter>> waiters;
    std::shared_ptr<AbortSignal> abortSignal = std::make_shared<AbortSignal>();
    bool priority = false;
    bool started = false;
    bool finished = false;
    // Fixed at the start so that finish lowers the same counters start raised.
    bool startedAsPriority = false;
    // Null once the task has left its queue, when queuePosition must no longer be used.
    Queue *queue = nullptr;
    Queue::iterator queuePosition;
};

// A concurrency of 0 or less is raised to 1, as pump would otherwise never start a task.
KeyedTaskPool::KeyedTaskPool(int concurrency, std::chrono::milliseconds taskTimeLimit)
    : m_concurrency(std::max(1, concurrency)), m_timeLimit(taskTimeLimit)
{
}

KeyedTaskPool::~KeyedTaskPool()
{
    *m_alive = false;
}

QCoro::Task<std::any> KeyedTaskPool::runAny(const QString &key, Body body, bool priority,
                                             std::shared_ptr<CancelGroup> group)
{
    if (!group)
        group = std::make_shared<CancelGroup>();
    if (group->cancelled())
        co_return std::any();

    // A caller joining an existing task gets that task's result; its own body is not used.
    TaskPtr task = m_tasksByKey.value(key);
    if (!task) {
        task = std::make_shared<Task>();
        task->key = key;
        task->body = std::move(body);
        task->priority = priority;
        Queue &queue = priority ? m_priorityQueue : m_normalQueue;
        task->queue = &queue;
        task->queuePosition = queue.insert(queue.end(), task);
        m_tasksByKey.insert(key, task);
    } else if (priority && !task->priority && !task->started) {
        // A waiting task moves to the end of the priority queue when a priority caller joins. One
        // already started keeps the class it was counted under.
        task->priority = true;
        if (task->queue == &m_normalQueue) {
            m_normalQueue.erase(task->queuePosition);
            task->queue = &m_priorityQueue;
            task->queuePosition = m_priorityQueue.insert(m_priorityQueue.end(), task);
        }
    }

    auto waiter = std::make_shared<Waiter>();
    waiter->group = group;
    waiter->task = task;
    waiter->position = task->waiters.insert(task->waiters.end(), waiter);
    waiter->listed = true;
    std::weak_ptr<Waiter> weakWaiter = waiter;
    std::weak_ptr<bool> alive = m_alive;
    waiter->withdrawId = group->add([this, weakWaiter, alive] {
        const auto w = weakWaiter.lock();
        if (w && alive.lock() && *alive.lock())
            withdraw(w);
    });
    // Taken before pump(), which may run a body to its end, and complete this waiter, before it
    // returns.
    const SharedTask<std::any> result = waiter->completer.future();
    pump();
    std::any value = co_await result;
    co_return value;
}

void KeyedTaskPool::pump()
{
    // With 6 slots, priority tasks stop at 4 while normal ones wait, leaving 2 for those; with 2
    // slots the share is 1. If no normal task waits, priority tasks may fill every slot.
    const int priorityShare = std::max(1, m_concurrency - 2);
    while (m_runningCount < m_concurrency) {
        Queue *from = nullptr;
        if (!m_priorityQueue.empty() && (m_normalQueue.empty() || m_runningPriorityCount < priorityShare))
            from = &m_priorityQueue;
        else if (!m_normalQueue.empty())
            from = &m_normalQueue;
        else
            break;
        TaskPtr task = from->front();
        from->pop_front();
        task->queue = nullptr;
        start(task);
    }
}

void KeyedTaskPool::start(const TaskPtr &task)
{
    task->started = true;
    task->startedAsPriority = task->priority;
    if (task->startedAsPriority)
        ++m_runningPriorityCount;
    // Counted before drive, since a body that never suspends reaches finish within that call.
    ++m_runningCount;
    drive(task);
}

QCoro::Task<> KeyedTaskPool::drive(TaskPtr task)
{
    std::weak_ptr<bool> alive = m_alive;
    std::any value;
    try {
        QCoro::Task<std::any> work = task->body(task->abortSignal);
        auto racing = raceOutcome<std::any>({}, m_timeLimit, nullptr, std::move(work));
        auto outcome = co_await racing;
        // The signal asks the overdue body to stop, and finish reads it to give the waiters an
        // empty value.
        if (outcome.error == QLatin1String("timeout"))
            task->abortSignal->abort();
        else if (outcome.value)
            value = std::move(*outcome.value);
    } catch (...) {
    }
    // The pool may have been destroyed during the wait, so its members are touched only if the
    // flag still says it lives.
    if (const auto a = alive.lock(); a && *a)
        finish(task, std::move(value));
}

void KeyedTaskPool::finish(const TaskPtr &task, std::any value)
{
    --m_runningCount;
    if (task->startedAsPriority)
        --m_runningPriorityCount;
    task->finished = true;
    // Forgotten before any waiter resumes, so a caller that asks for the key again starts a fresh
    // run.
    forgetKey(task);
    const std::any result = task->abortSignal->aborted() ? std::any() : std::move(value);
    const auto waiters = std::move(task->waiters);
    task->waiters.clear();
    // Every waiter is unlisted and unregistered before the first is completed: a resumed caller
    // may cancel a group, and withdraw must then find nothing left to do.
    for (const auto &w : waiters) {
        w->listed = false;
        w->group->remove(std::exchange(w->withdrawId, 0));
    }
    for (const auto &w : waiters)
        w->completer.complete(result);
    pump();
}

void KeyedTaskPool::withdraw(const std::shared_ptr<Waiter> &waiter)
{
    const TaskPtr task = waiter->task.lock();
    if (!task || !waiter->listed)
        return;
    task->waiters.erase(waiter->position);
    waiter->listed = false;
    waiter->group->remove(std::exchange(waiter->withdrawId, 0));

    // The task's fate is settled before the caller resumes, so a caller that asks for the
    // same key again at once gets a fresh task rather than the one being dropped.
    if (task->waiters.empty() && !task->finished) {
        forgetKey(task);
        if (!task->started) {
            dequeue(task);
            task->finished = true;
        }
    }
    waiter->completer.complete(std::any());
    // A started task keeps its slot until its body ends or its time is up.
    if (task->waiters.empty() && task->started && !task->finished)
        task->abortSignal->abort();
}

void KeyedTaskPool::dequeue(const TaskPtr &task)
{
    if (task->queue) {
        task->queue->erase(task->queuePosition);
        task->queue = nullptr;
    }
}

void KeyedTaskPool::forgetKey(const TaskPtr &task)
{
    const auto it = m_tasksByKey.constFind(task->key);
    // A dropped task may still be running when a new one takes its key; the comparison keeps the
    // old task's finish from removing the newer entry.
    if (it != m_tasksByKey.constEnd() && *it == task)
        m_tasksByKey.erase(it);
}
