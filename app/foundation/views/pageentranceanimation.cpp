#include "views/pageentranceanimation.h"

#include "views/curves.h"

#include <algorithm>

PageEntranceAnimation::PageEntranceAnimation(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(curves::kFrame);
    connect(&m_timer, &AppTimer::timeout, this, &PageEntranceAnimation::tick);
}

double PageEntranceAnimation::easedProgress() const { return curves::easeOut(m_progress); }

double PageEntranceAnimation::fade() const { return m_curved ? curves::entranceFade(m_progress) : 1.0; }

QPointF PageEntranceAnimation::slide() const
{
    return m_curved ? QPointF(0, curves::entranceSlideY(m_progress)) : QPointF(0, 0);
}

void PageEntranceAnimation::startEntrance()
{
    m_startMicros = appClock().monotonicMicros();
    m_progress = 0;
    m_timer.start();
    Q_EMIT changed();
}

void PageEntranceAnimation::initAnimations()
{
    m_curved = true;
    startEntrance();
}

void PageEntranceAnimation::tick()
{
    const double elapsed = double(appClock().monotonicMicros() - m_startMicros);
    const double total = double(std::chrono::duration_cast<std::chrono::microseconds>(curves::kEntranceDuration).count());
    m_progress = std::clamp(elapsed / total, 0.0, 1.0);
    if (m_progress >= 1)
        m_timer.stop();
    Q_EMIT changed();
    if (m_progress >= 1)
        Q_EMIT finished();
}
