#pragma once
// A one-shot signal a coroutine can wait on, fired from a Qt slot, a clock timer or
// another coroutine. The waiter resumes from the event loop, never inside the firing
// call, so a slot may fire it and go on touching its own object.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>

class Latch
{
public:
    Latch() : m_state(std::make_shared<State>()) {}

    void fire() const
    {
        if (m_state->fired)
            return;
        m_state->fired = true;
        if (auto h = std::exchange(m_state->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
    }

    bool await_ready() const noexcept { return m_state->fired; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { m_state->waiter = h; }
    void await_resume() const noexcept {}

private:
    struct State
    {
        bool fired = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};
