/*
 * Runs a one-second timer that takes the count from 60 to 0 and then stops itself.
 */
#include "resendcountdown.h"

using namespace std::chrono_literals;

ResendCountdown::ResendCountdown(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(1s);
    connect(&m_timer, &AppTimer::timeout, this, &ResendCountdown::tick);
}

void ResendCountdown::start()
{
    m_remaining = kSeconds;
    m_timer.start();
    Q_EMIT changed();
}

void ResendCountdown::stop()
{
    m_timer.stop();
    if (m_remaining == 0)
        return;
    m_remaining = 0;
    Q_EMIT changed();
}

void ResendCountdown::tick()
{
    if (m_remaining > 0) {
        --m_remaining;
        Q_EMIT changed();
    }
    // Tested after the signal: a slot that called start() has set 60 again, and its timer keeps
    // running.
    if (m_remaining == 0)
        m_timer.stop();
}
