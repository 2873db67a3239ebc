/*
 * Recomputes progress from the app clock on each tick, so late ticks do not stretch the run.
 */
#include "views/linearrun.h"

#include "views/curves.h"

#include <algorithm>

LinearRun::LinearRun(std::chrono::milliseconds duration, QObject *parent) : QObject(parent), m_duration(duration)
{
    m_timer.setInterval(curves::kFrame);
    connect(&m_timer, &AppTimer::timeout, this, &LinearRun::tick);
}

void LinearRun::start()
{
    m_startMicros = appClock().monotonicMicros();
    m_progress = 0;
    m_timer.start();
    Q_EMIT changed();
}

void LinearRun::tick()
{
    const double elapsed = double(appClock().monotonicMicros() - m_startMicros);
    const double total = double(std::chrono::duration_cast<std::chrono::microseconds>(m_duration).count());
    // A zero duration counts as complete at the first tick.
    m_progress = total > 0 ? std::clamp(elapsed / total, 0.0, 1.0) : 1.0;
    // Stopped before the signals go out, so a slot on finished() may call start() again.
    if (m_progress >= 1)
        m_timer.stop();
    Q_EMIT changed();
    if (m_progress >= 1)
        Q_EMIT finished();
}
