/*
 * Turns pointer events on a view into a pull distance, and a release beyond the trigger distance
 * into a run of the refresh handler. Events are matched by id against m_activePointer; the
 * device's grab changes and the window's activity can end a pull too. Logo and hint values come
 * from the distance, or from the spin while m_refreshing is set. The coroutines animateDistance
 * and runRefresh carry on after the release and hold a QPointer to the controller, which they test
 * after waiting, before they touch its members.
 */
#include "views/pulltorefresh.h"

#include "views/curves.h"

#include <QCoro/QCoroTask>
#include <QEventPoint>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

Q_LOGGING_CATEGORY(lcPullToRefresh, "vantorel.views.pulltorefresh")

QCoro::Task<> RefreshHandler::operator()() const
{
    if (m_fn)
        co_await m_fn();
}

PullToRefreshController::PullToRefreshController(QObject *parent) : QObject(parent)
{
    m_spinTimer.setInterval(curves::kFrame);
    connect(&m_spinTimer, &AppTimer::timeout, this, [this] {
        const double period = double(std::chrono::duration_cast<std::chrono::microseconds>(kSpinPeriod).count());
        const double elapsed = double(appClock().monotonicMicros() - m_spinStart);
        // The fraction of the current turn, taken from the clock and not from a tick count: 2.25
        // periods after the start it is 0.25.
        m_spinValue = std::fmod(elapsed, period) / period;
        Q_EMIT changed();
    });
}

PullToRefreshController::~PullToRefreshController() = default;

double PullToRefreshController::progress() const { return std::clamp(m_dragDistance / kTriggerDistance, 0.0, 1.0); }

void PullToRefreshController::setLogoThreshold(double l)
{
    if (l == m_logoThreshold)
        return;
    m_logoThreshold = l;
    Q_EMIT changed();
}

QString PullToRefreshController::hintText() const
{
    if (m_refreshing)
        return QStringLiteral("Refreshing...");
    return releaseArmed() ? QStringLiteral("Release to refresh") : QStringLiteral("Pull to refresh");
}

// Grows from half to full size with the pull; at half the trigger distance it is 0.75.
double PullToRefreshController::logoScale() const { return m_refreshing ? 1.0 : 0.5 + 0.5 * progress(); }

double PullToRefreshController::logoRotation() const
{
    // Both are in radians: a full turn per spin period while refreshing, and at most half a radian
    // while pulling.
    return m_refreshing ? m_spinValue * 2 * std::numbers::pi : 0.5 * progress();
}

double PullToRefreshController::logoOpacity() const
{
    return m_refreshing ? 1.0 : std::clamp(0.4 + 0.6 * progress(), 0.0, 1.0);
}

double PullToRefreshController::hintOpacity() const { return m_refreshing ? 1.0 : std::min(0.9, 0.9 * progress()); }

void PullToRefreshController::setRefreshHandler(const RefreshHandler &handler)
{
    m_handler = handler;
    Q_EMIT refreshHandlerChanged();
}

void PullToRefreshController::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view)
        disconnect(m_view, &QQuickItem::windowChanged, this, &PullToRefreshController::followWindow);
    m_view = view;
    if (m_view)
        connect(m_view, &QQuickItem::windowChanged, this, &PullToRefreshController::followWindow);
    // Called directly because windowChanged reports only later moves. With a null view it still
    // drops the link to the old window.
    followWindow();
    Q_EMIT viewChanged();
}

void PullToRefreshController::followWindow()
{
    disconnect(m_windowConnection);
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (!window)
        return;
    // The list loses its grab when the window loses focus, but the handler keeps
    // watching and would take the later release for the end of the pull.
    m_windowConnection = connect(window, &QWindow::activeChanged, this, [this, window] {
        if (!window->isActive() && m_activePointer)
            pointerCanceled(*m_activePointer);
    });
}

void PullToRefreshController::followDevice(const QPointingDevice *device)
{
    disconnect(m_deviceConnection);
    if (!device)
        return;
    m_deviceConnection = connect(device, &QPointingDevice::grabChanged, this,
                                 [this](QObject *grabber, QPointingDevice::GrabTransition transition,
                                        const QPointerEvent *, const QEventPoint &point) {
                                     onGrabChanged(grabber, transition, point);
                                 });
}

void PullToRefreshController::onGrabChanged(QObject *grabber, QPointingDevice::GrabTransition transition,
                                            const QEventPoint &point)
{
    if (!m_activePointer || point.id() != *m_activePointer)
        return;
    const int id = *m_activePointer;
    // Once the point is up, every grab on it is let go: the first of them is the release.
    if (point.state() == QEventPoint::Released) {
        // This clears m_activePointer, so the grab changes that follow for the same point stop at
        // the first check.
        pointerReleased(id);
        return;
    }
    switch (transition) {
    case QPointingDevice::GrabExclusive:
        // Taken over by something around the view (a pager, a popup): within it, a row
        // handing the pointer to the list is part of the pull.
        if (!inView(grabber))
            pointerCanceled(id);
        break;
    case QPointingDevice::UngrabPassive:
    case QPointingDevice::CancelGrabPassive:
        // The handler lost a pointer that is still down: a touch cancel, the handler taken away.
        if (inView(grabber))
            pointerCanceled(id);
        break;
    default:
        break;
    }
}

bool PullToRefreshController::inView(QObject *grabber) const
{
    // With no view set, every grabber counts as inside: an exclusive grab then does not cancel the
    // pull, while a lost passive grab does.
    if (!m_view)
        return true;
    // A pointer handler belongs to the item it is declared in, its parent.
    QObject *o = grabber;
    while (o && !qobject_cast<QQuickItem *>(o))
        o = o->parent();
    auto *item = qobject_cast<QQuickItem *>(o);
    // A null grabber, or one with no item among its parents, counts as outside.
    return item && (item == m_view || m_view->isAncestorOf(item));
}

void PullToRefreshController::scrolled(double offset)
{
    // A negative offset, as when a list overshoots its start, still counts as the top.
    const bool top = offset <= 0;
    if (top == m_atTop)
        return;
    m_atTop = top;
    Q_EMIT changed();
}

void PullToRefreshController::pointerPressed(int pointId, double y)
{
    // A second finger or button while a pull is open does not take it over.
    if (m_refreshing || (m_activePointer && m_dragging))
        return;
    // The new press may come from another device, or from none that is followed, so the old
    // device's grab changes must not decide about it.
    disconnect(m_deviceConnection);
    m_activePointer = pointId;
    m_dragStartY = y;
    m_dragging = false;
    Q_EMIT changed();
}

void PullToRefreshController::pointerPressedOn(const QPointingDevice *device, int pointId, double y)
{
    pointerPressed(pointId, y);
    // A press refused above with another id leaves the open pull's device link as it is.
    if (m_activePointer == pointId)
        followDevice(device);
}

void PullToRefreshController::pointerMoved(int pointId, double y)
{
    if (m_refreshing || m_activePointer != pointId)
        return;
    if (!m_dragging && m_atTop && y - m_dragStartY > kStartSlop) {
        m_dragging = true;
        // Measured again from here, so the distance grows from near zero and does not jump by the
        // slop, or by the travel made while the list was still scrolling to its top.
        m_dragStartY = y;
        // The finger takes over from a snap-back still running.
        ++m_snapRun;
        Q_EMIT changed();
    }
    if (!m_dragging)
        return;
    const double d = y - m_dragStartY;
    if (d > 0)
        setDragDistance(std::clamp(d * kResistance, 0.0, kDistanceCap));
}

void PullToRefreshController::pointerReleased(int pointId)
{
    if (m_activePointer != pointId)
        return;
    m_activePointer.reset();
    disconnect(m_deviceConnection);
    if (!m_dragging)
        return;
    m_dragging = false;
    Q_EMIT changed();
    // Neither task is awaited: a QCoro task starts at once and runs on after its Task object is
    // dropped. A distance of zero has nothing to snap back.
    if (m_dragDistance >= kTriggerDistance)
        runRefresh();
    else if (m_dragDistance > 0)
        animateDistance(0);
}

// Ends the pull without a refresh, however far it had gone.
void PullToRefreshController::pointerCanceled(int pointId)
{
    if (m_activePointer != pointId)
        return;
    m_activePointer.reset();
    disconnect(m_deviceConnection);
    const bool wasDragging = m_dragging;
    m_dragging = false;
    if (wasDragging)
        Q_EMIT changed();
    // Not tied to wasDragging: a press during a snap-back leaves a distance above zero without a
    // drag. While refreshing, the distance belongs to runRefresh.
    if (m_dragDistance > 0 && !m_refreshing)
        animateDistance(0);
}

void PullToRefreshController::setDragDistance(double d)
{
    if (d == m_dragDistance)
        return;
    m_dragDistance = d;
    Q_EMIT changed();
}

void PullToRefreshController::startSpin()
{
    m_spinStart = appClock().monotonicMicros();
    m_spinValue = 0;
    m_spinTimer.start();
}

void PullToRefreshController::stopSpin()
{
    m_spinTimer.stop();
    m_spinValue = 0;
    Q_EMIT changed();
}

QCoro::Task<> PullToRefreshController::animateDistance(double target)
{
    QPointer<PullToRefreshController> self(this);
    // Each run takes a higher number, which ends an older loop at its next wake-up; otherwise two
    // loops would write the distance in turn. pointerMoved raises it too when a drag begins.
    const quint64 run = ++m_snapRun;
    const double start = m_dragDistance;
    const qint64 t0 = appClock().monotonicMicros();
    const double total = double(std::chrono::duration_cast<std::chrono::microseconds>(kSnapDuration).count());
    for (;;) {
        co_await sleepFor(curves::kFrame);
        // The pointer is tested first, because m_snapRun cannot be read once the controller is
        // gone.
        if (!self || m_snapRun != run)
            co_return;
        const double t = std::clamp(double(appClock().monotonicMicros() - t0) / total, 0.0, 1.0);
        // With start 80 and target 0, an eased value of 0.75 gives 20.
        setDragDistance(start + curves::easeOutCubic(t) * (target - start));
        if (t >= 1)
            co_return;
    }
}

QCoro::Task<> PullToRefreshController::runRefresh()
{
    QPointer<PullToRefreshController> self(this);
    // Set before anything else, so presses and moves are ignored from here on.
    m_refreshing = true;
    Q_EMIT changed();
    // Not awaited, so the handler starts while the view is still moving to its rest distance. If
    // the handler ends sooner, the snap-back below takes over from this run.
    animateDistance(kRestDistance);
    startSpin();

    // A failing handler must not leave the view stuck in its refreshing state, and an
    // exception escaping here would end the app.
    const RefreshHandler handler = m_handler;
    try {
        // The copy lives in this coroutine's frame, so replacing the handler or destroying the
        // controller during the wait does not pull it from under the running call.
        co_await handler();
    } catch (const std::exception &e) {
        qCWarning(lcPullToRefresh).noquote() << "[PullToRefresh] Refresh failed:" << e.what();
    } catch (...) {
        qCWarning(lcPullToRefresh) << "[PullToRefresh] Refresh failed";
    }
    if (!self)
        co_return;

    stopSpin();
    // m_refreshing stays set until the distance is back at 0, so no new pull can begin during the
    // snap-back and the logo keeps its full size.
    co_await animateDistance(0);
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT changed();
}
