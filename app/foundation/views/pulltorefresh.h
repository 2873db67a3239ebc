#pragma once
// The pull-down-to-refresh gesture as a state machine. QML feeds it the press and moves
// of a passive PointHandler (so the list keeps its own events) and the list's scroll
// offset, and draws the header and indicator from its properties. How the pointer's
// gesture ends it reads from the pointer's device: the handler itself reports a cancel
// only after it reported the end, and in some cases (a touch cancel, the window losing
// focus, the pointer taken over by an item outside the view) not as a cancel at all.
// The refresh itself is the screen controller's coroutine, handed over as a RefreshHandler.

#include "clock.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QPointingDevice>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcPullToRefresh)

// A screen controller's refresh coroutine as a QML value: the controller exposes one as
// a property and the view assigns it to PullToRefresh.refreshHandler.
class RefreshHandler
{
    Q_GADGET
    QML_VALUE_TYPE(refreshHandler)

public:
    using Fn = std::function<QCoro::Task<>()>;
    RefreshHandler() = default;
    RefreshHandler(Fn fn) : m_fn(std::move(fn)) {}
    bool isValid() const { return bool(m_fn); }
    QCoro::Task<> operator()() const;

private:
    Fn m_fn;
};
Q_DECLARE_METATYPE(RefreshHandler)

class PullToRefreshController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double dragDistance READ dragDistance NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double spinValue READ spinValue NOTIFY changed)
    // Distance from which the logo shows (scaled 56 in the app; the view passes it in).
    Q_PROPERTY(double logoThreshold READ logoThreshold WRITE setLogoThreshold NOTIFY changed)
    Q_PROPERTY(bool indicatorVisible READ indicatorVisible NOTIFY changed)
    Q_PROPERTY(bool logoVisible READ logoVisible NOTIFY changed)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY changed)
    Q_PROPERTY(bool releaseArmed READ releaseArmed NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(double logoScale READ logoScale NOTIFY changed)
    Q_PROPERTY(double logoRotation READ logoRotation NOTIFY changed)
    Q_PROPERTY(double logoOpacity READ logoOpacity NOTIFY changed)
    Q_PROPERTY(double hintOpacity READ hintOpacity NOTIFY changed)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler WRITE setRefreshHandler NOTIFY refreshHandlerChanged)
    // The area the pull belongs to: the pointer taken by an item outside it, or its
    // window losing focus, cancels the pull.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)

public:
    static constexpr double kShowThreshold = 30;
    static constexpr double kTriggerDistance = 120;
    static constexpr double kDistanceCap = 160;
    static constexpr double kResistance = 0.5;
    static constexpr double kStartSlop = 10;
    static constexpr double kRestDistance = 100;
    static constexpr double kHintGap = 24;
    static constexpr std::chrono::milliseconds kSnapDuration{400};
    static constexpr std::chrono::milliseconds kSpinPeriod{1200};

    explicit PullToRefreshController(QObject *parent = nullptr);
    ~PullToRefreshController() override;

    double dragDistance() const { return m_dragDistance; }
    double progress() const;
    bool refreshing() const { return m_refreshing; }
    bool dragging() const { return m_dragging; }
    bool atTop() const { return m_atTop; }
    double spinValue() const { return m_spinValue; }
    double logoThreshold() const { return m_logoThreshold; }
    void setLogoThreshold(double l);
    bool indicatorVisible() const { return m_dragDistance >= kShowThreshold; }
    bool logoVisible() const { return m_dragDistance >= m_logoThreshold; }
    bool hintVisible() const { return m_dragDistance >= m_logoThreshold + kHintGap; }
    bool releaseArmed() const { return progress() >= 1; }
    QString hintText() const;
    double logoScale() const;
    double logoRotation() const; // radians
    double logoOpacity() const;
    double hintOpacity() const;

    RefreshHandler refreshHandler() const { return m_handler; }
    void setRefreshHandler(const RefreshHandler &handler);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    // The list's scroll offset from its start after every change.
    Q_INVOKABLE void scrolled(double offset);
    Q_INVOKABLE void pointerPressed(int pointId, double y);
    // The press as the view reports it: from then on the device tells how it ends, a
    // release or a cancel.
    Q_INVOKABLE void pointerPressedOn(const QPointingDevice *device, int pointId, double y);
    Q_INVOKABLE void pointerMoved(int pointId, double y);
    Q_INVOKABLE void pointerReleased(int pointId);
    Q_INVOKABLE void pointerCanceled(int pointId);

Q_SIGNALS:
    void changed();
    void refreshHandlerChanged();
    void viewChanged();

private:
    QCoro::Task<> runRefresh();
    // Animates the distance to target over 400 ms (ease-out cubic); a newer run or a new
    // pull supersedes it. Returns when it finished or was superseded.
    QCoro::Task<> animateDistance(double target);
    void setDragDistance(double d);
    void startSpin();
    void stopSpin();
    void followDevice(const QPointingDevice *device);
    void onGrabChanged(QObject *grabber, QPointingDevice::GrabTransition transition, const QEventPoint &point);
    void followWindow();
    bool inView(QObject *grabber) const;

    RefreshHandler m_handler;
    double m_dragDistance = 0;
    double m_dragStartY = 0;
    bool m_refreshing = false;
    bool m_atTop = true;
    bool m_dragging = false;
    std::optional<int> m_activePointer;
    QPointer<QQuickItem> m_view;
    QMetaObject::Connection m_deviceConnection;
    QMetaObject::Connection m_windowConnection;
    double m_logoThreshold = 56;
    double m_spinValue = 0;
    quint64 m_snapRun = 0;
    AppTimer m_spinTimer;
    qint64 m_spinStart = 0;
};
