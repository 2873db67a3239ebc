/*
 * Derives an eased value, a fade and a slide from one linear run whenever they are read, and
 * passes the run's signals on so that bindings read them again.
 */
#include "views/pageentranceanimation.h"

#include "views/curves.h"

PageEntranceAnimation::PageEntranceAnimation(QObject *parent) : QObject(parent), m_run(curves::kEntranceDuration)
{
    connect(&m_run, &LinearRun::changed, this, &PageEntranceAnimation::changed);
    connect(&m_run, &LinearRun::finished, this, &PageEntranceAnimation::finished);
}

double PageEntranceAnimation::easedProgress() const { return curves::easeOut(progress()); }

double PageEntranceAnimation::fade() const { return m_curved ? curves::entranceFade(progress()) : 1.0; }

QPointF PageEntranceAnimation::slide() const
{
    return m_curved ? QPointF(0, curves::entranceSlideY(progress())) : QPointF(0, 0);
}

void PageEntranceAnimation::startEntrance() { m_run.start(); }

void PageEntranceAnimation::initAnimations()
{
    // Set before the run starts, because start() emits changed at once.
    m_curved = true;
    m_run.start();
}
