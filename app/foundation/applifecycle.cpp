/*
 * Turns the visibility of one watched window into an app state and passes each change to the
 * registered observers. Window signals and direct setState calls take the same path, which drops
 * repeats.
 */
#include "applifecycle.h"


AppLifecycle &AppLifecycle::instance()
{
    // Never deleted, so the pointer captured by each Subscription stays valid until the process
    // ends.
    static auto *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycleState AppLifecycle::stateForVisibility(QWindow::Visibility visibility)
{
    switch (visibility) {
    case QWindow::Hidden:
    case QWindow::Minimized:
        return AppLifecycleState::paused;
    default:
        return AppLifecycleState::resumed;
    }
}

void AppLifecycle::watchWindow(QWindow *window)
{
    disconnect(m_connection);
    m_window = window;
    if (!window)
        return;
    m_connection = connect(window, &QWindow::visibilityChanged, this,
                           [this](QWindow::Visibility v) { setState(stateForVisibility(v)); });
    if (window->isVisible())
        setState(stateForVisibility(window->visibility()));
}

void AppLifecycle::setState(AppLifecycleState state)
{
    if (state == m_state)
        return;
    m_state = state;
    forEachObserver(m_observers, [state](const std::function<void(AppLifecycleState)> &observer) {
        // The copy keeps the callable alive if the observer drops its own subscription, and so its
        // map entry, while running.
        auto fn = observer;
        fn(state);
    });
}

Subscription AppLifecycle::observe(std::function<void(AppLifecycleState)> onChange)
{
    const quint64 id = m_nextId++;
    m_observers.emplace(id, std::move(onChange));
    return Subscription([this, id] { m_observers.erase(id); });
}
