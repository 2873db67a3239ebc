/*
 * Maps one linear run to an eased value per card. The run's changed signal passes through
 * ListEntranceAnimation to the ListEntranceAttached objects set to it, whose valueChanged makes
 * bindings read value and offset again.
 */
#include "views/listentrance.h"

#include "views/curves.h"

#include <algorithm>

namespace stagger {

Interval itemInterval(int index)
{
    // A negative index counts as 0. Index 2 gives 0.16 to 0.46; index 10 gives 0.8 to 1.0, a
    // shorter slice because the end is capped.
    const double begin = std::min(0.08 * std::max(index, 0), 0.9);
    return {begin, std::min(begin + 0.3, 1.0)};
}

double itemValue(double t, int index)
{
    const Interval slice = itemInterval(index);
    return curves::easeOutCubic(curves::interval(t, slice.begin, slice.end));
}

} // namespace stagger

ListEntranceAnimation::ListEntranceAnimation(QObject *parent) : QObject(parent), m_run(stagger::kListDuration)
{
    connect(&m_run, &LinearRun::changed, this, &ListEntranceAnimation::changed);
    connect(&m_run, &LinearRun::finished, this, &ListEntranceAnimation::finished);
}

void ListEntranceAnimation::start() { m_run.start(); }

ListEntranceAttached *ListEntranceAnimation::qmlAttachedProperties(QObject *object)
{
    return new ListEntranceAttached(object);
}

ListEntranceAttached::ListEntranceAttached(QObject *parent) : QObject(parent) {}

void ListEntranceAttached::setAnimation(ListEntranceAnimation *animation)
{
    if (animation == m_animation)
        return;
    // Without dropping both old links, the card would go on signalling for a run it no longer
    // reads.
    disconnect(m_changedLink);
    disconnect(m_destroyedLink);
    m_animation = animation;
    if (animation) {
        m_changedLink = connect(animation, &ListEntranceAnimation::changed, this, &ListEntranceAttached::valueChanged);
        // A run that goes away before its cards leaves them standing, not hidden.
        m_destroyedLink = connect(animation, &QObject::destroyed, this, &ListEntranceAttached::valueChanged);
    }
    Q_EMIT animationChanged();
    Q_EMIT valueChanged();
}

void ListEntranceAttached::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
    Q_EMIT valueChanged();
}

void ListEntranceAttached::setDistance(double distance)
{
    if (distance == m_distance)
        return;
    m_distance = distance;
    Q_EMIT distanceChanged();
    // offset depends on the distance but notifies through valueChanged, so both signals are
    // needed.
    Q_EMIT valueChanged();
}
