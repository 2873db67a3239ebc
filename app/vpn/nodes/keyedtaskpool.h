#pragma once
// One bounded pool for every latency measurement: at most `concurrency` tasks at a
// time, one task per key shared by all its callers, a priority lane that cannot starve
// the normal one, a time limit per task, and withdrawal through a CancelGroup. A task
// that loses its last caller is dropped before it starts or aborted after.

#include "async.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

// A fire-once list of callbacks. Firing runs a copy of the list in order, each callback
// in its own error guard; a callback added after the firing runs at once.
class FireOnceCallbacks
{
public:
    using Id = quint64;

    bool fired() const { return m_fired; }
    // Returns an id for remove(); 0 when the list had fired and fn ran at once.
    Id add(std::function<void()> fn);
    void remove(Id id);
    void fire();
    int size() const { return int(m_entries.size()); }

private:
    using Entries = std::list<std::pair<Id, std::function<void()>>>;
    bool m_fired = false;
    Id m_next = 1;
    Entries m_entries;
    std::unordered_map<Id, Entries::iterator> m_byId;
};

// Fired when a task's callers are gone or its time is up; the task's body listens.
class AbortSignal
{
public:
    bool aborted() const { return m_callbacks.fired(); }
    void abort() { m_callbacks.fire(); }
    FireOnceCallbacks::Id onAbort(std::function<void()> fn) { return m_callbacks.add(std::move(fn)); }
    void removeOnAbort(FireOnceCallbacks::Id id) { m_callbacks.remove(id); }

private:
    FireOnceCallbacks m_callbacks;
};

// Owned by whoever started pings or probes; cancelling it withdraws from all of them at
// once. Cancelled once: new work takes a new group.
class CancelGroup
{
public:
    bool cancelled() const { return m_callbacks.fired(); }
    FireOnceCallbacks::Id add(std::function<void()> fn) { return m_callbacks.add(std::move(fn)); }
    void remove(FireOnceCallbacks::Id id) { m_callbacks.remove(id); }
    void cancelAll() { m_callbacks.fire(); }

private:
    FireOnceCallbacks m_callbacks;
};

class KeyedTaskPool
{
public:
    // The work of a task; an empty std::any is "no result".
    using Body = std::function<QCoro::Task<std::any>(std::shared_ptr<AbortSignal>)>;

    KeyedTaskPool(int concurrency, std::chrono::milliseconds taskTimeLimit);
    ~KeyedTaskPool();
    KeyedTaskPool(const KeyedTaskPool &) = delete;
    KeyedTaskPool &operator=(const KeyedTaskPool &) = delete;

    // The task's result for this caller, or an empty any (no result, aborted, withdrawn).
    // Never raises. A caller whose group is already cancelled gets an empty any at once.
    QCoro::Task<std::any> runAny(const QString &key, Body body, bool priority, std::shared_ptr<CancelGroup> group);

    // The same, typed: the result when the task's value is a T, else none.
    template<typename T>
    QCoro::Task<std::optional<T>> run(QString key,
                                      std::function<QCoro::Task<std::optional<T>>(std::shared_ptr<AbortSignal>)> body,
                                      bool priority, std::shared_ptr<CancelGroup> group)
    {
        Body erased = [body = std::move(body)](std::shared_ptr<AbortSignal> signal) {
            return eraseResult<T>(body, std::move(signal));
        };
        auto running = runAny(key, std::move(erased), priority, std::move(group));
        std::any result = co_await running;
        if (const T *v = std::any_cast<T>(&result))
            co_return *v;
        co_return std::nullopt;
    }

    int concurrency() const { return m_concurrency; }
    std::chrono::milliseconds taskTimeLimit() const { return m_timeLimit; }
    int runningCount() const { return m_runningCount; }
    int runningPriorityCount() const { return m_runningPriorityCount; }
    int queuedCount() const { return int(m_priorityQueue.size() + m_normalQueue.size()); }
    int keyCount() const { return int(m_tasksByKey.size()); }

private:
    template<typename T>
    static QCoro::Task<std::any> eraseResult(std::function<QCoro::Task<std::optional<T>>(std::shared_ptr<AbortSignal>)> body,
                                             std::shared_ptr<AbortSignal> signal)
    {
        auto working = body(std::move(signal));
        std::optional<T> value = co_await working;
        if (!value)
            co_return std::any();
        co_return std::any(std::move(*value));
    }

    struct Task;
    struct Waiter;
    using TaskPtr = std::shared_ptr<Task>;
    using Queue = std::list<TaskPtr>;

    void pump();
    void start(const TaskPtr &task);
    QCoro::Task<> drive(TaskPtr task);
    void finish(const TaskPtr &task, std::any value);
    void withdraw(const std::shared_ptr<Waiter> &waiter);
    void dequeue(const TaskPtr &task);
    void forgetKey(const TaskPtr &task);

    int m_concurrency;
    std::chrono::milliseconds m_timeLimit;
    Queue m_priorityQueue;
    Queue m_normalQueue;
    QHash<QString, TaskPtr> m_tasksByKey;
    int m_runningCount = 0;
    int m_runningPriorityCount = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
