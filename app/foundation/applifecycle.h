#pragma once
// The app's lifecycle: the main window hidden or minimised pauses the app, shown again
// resumes it. One source for the process; observers read the current state and follow
// its changes. Tests drive it with setState.

#include "subscription.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <map>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycleSource
{
public:
    virtual ~AppLifecycleSource() = default;
    virtual Subscription observe(std::function<void(AppLifecycleState)> onChange) = 0;
};

class AppLifecycle : public QObject, public AppLifecycleSource
{
    Q_OBJECT

public:
    static AppLifecycle &instance();

    AppLifecycleState state() const { return m_state; }
    // Follows the window's visibility from now on (the window of the root view); none
    // stops following. A window not shown yet leaves the state alone: the app is
    // starting, not going to the background.
    void watchWindow(QWindow *window);
    QWindow *watchedWindow() const { return m_window; }
    // Announces a state to every observer; the same state twice is announced once.
    void setState(AppLifecycleState state);
    Subscription observe(std::function<void(AppLifecycleState)> onChange) override;
    int observerCount() const { return int(m_observers.size()); }

    static AppLifecycleState stateForVisibility(QWindow::Visibility visibility);

private:
    AppLifecycle() = default;
    AppLifecycleState m_state = AppLifecycleState::resumed;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_connection;
    std::map<quint64, std::function<void(AppLifecycleState)>> m_observers;
    quint64 m_nextId = 1;
};
