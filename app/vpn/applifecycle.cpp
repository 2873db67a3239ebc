/*
 * Maps the watched window's visibility to paused or resumed and calls the observers when that
 * state changes; a new observer is not told the current state.
 */
#include "applifecycle.h"

AppLifecycle &AppLifecycle::instance()
{
    // Never deleted, so a Subscription that ends during static destruction still finds the map it
    // erases from.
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
    // The signal reports later changes only, so the present visibility is read here.
    setState(stateForVisibility(window->visibility()));
}

void AppLifecycle::setState(AppLifecycleState state)
{
    // Minimized then Hidden is paused both times, so observers hear it once.
    if (state == m_state)
        return;
    m_state = state;
    // An observer may cancel itself or others while it runs: walk a copy of the ids.
    std::vector<quint64> ids;
    for (const auto &entry : m_observers)
        ids.push_back(entry.first);
    for (quint64 id : ids) {
        const auto it = m_observers.find(id);
        if (it != m_observers.end()) {
            // The copy keeps the callable alive if it erases its own entry while running.
            auto fn = it->second;
            fn(state);
        }
    }
}

Subscription AppLifecycle::observe(std::function<void(AppLifecycleState)> onChange)
{
    const quint64 id = m_nextId++;
    m_observers.emplace(id, std::move(onChange));
    return Subscription([this, id] { m_observers.erase(id); });
}
