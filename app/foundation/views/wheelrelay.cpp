/*
 * Filters the wheel events of the window that holds the target item and sends those over the
 * target straight to it. setTarget() moves the filter to the target's window, and the
 * windowChanged connection moves it again when the target changes windows.
 */
#include "views/wheelrelay.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QWheelEvent>

WheelRelay::WheelRelay(QObject *parent)
    : QObject(parent)
{
}

void WheelRelay::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    // Without this the former target's window changes would still move the filter.
    disconnect(m_windowWatch);
    m_target = target;
    watchWindow(target ? target->window() : nullptr);
    if (target)
        m_windowWatch = connect(target, &QQuickItem::windowChanged, this, &WheelRelay::watchWindow);
    Q_EMIT targetChanged();
}

void WheelRelay::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Installed after the overlay's own filter, so it sees the wheel first.
    if (m_window)
        m_window->installEventFilter(this);
}

bool WheelRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_window || !m_target || !m_target->isVisible()
        || !m_target->isEnabled())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPointF local = m_target->mapFromScene(wheel->position());
    if (!m_target->contains(local))
        return false;
    // The copy carries the position in the target's own coordinates; the original has the scene's.
    QWheelEvent relayed(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                        wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                        wheel->pointingDevice());
    relayed.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(m_target, &relayed);
    // Ends the event here whether or not the target accepted it, so the window does not deliver it
    // a second time.
    return true;
}
