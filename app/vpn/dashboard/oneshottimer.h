#pragma once
// One pending action on the app clock: arming it again replaces what was pending, and
// it is cancelled with its owner, so nothing fires into an object that has gone.

#include "clock.h"

#include <chrono>
#include <functional>

class OneShotTimer
{
public:
    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer &) = delete;
    OneShotTimer &operator=(const OneShotTimer &) = delete;
    ~OneShotTimer() { cancel(); }

    void arm(std::chrono::microseconds delay, std::function<void()> fn)
    {
        cancel();
        m_id = appClock().schedule(delay, [this, fn = std::move(fn)] {
            m_id = 0;
            fn();
        });
    }
    void cancel()
    {
        if (m_id)
            appClock().cancel(m_id);
        m_id = 0;
    }
    bool active() const { return m_id != 0; }

private:
    Clock::TimerId m_id = 0;
};
