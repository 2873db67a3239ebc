/*
 * Keeps the home shell's selected tab in step with the router. A selection only asks the router to
 * go to the tab's location; the index changes when locationChanged brings followRouter() back to
 * read the stack.
 */
#include "homeshell.h"

#include "haptics.h"

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) {}

// The order must agree with the numbers tabIndexForPath() returns, because select() uses the index
// to look up the location.
const QStringList &HomeShellModel::tabLocations()
{
    static const QStringList locations = {QStringLiteral("/dashboard"), QStringLiteral("/shop"), QStringLiteral("/profile")};
    return locations;
}

// Matches by prefix, and any other path counts as the dashboard's tab, 0.
int HomeShellModel::tabIndexForPath(const QString &path)
{
    if (path.startsWith(QLatin1String("/shop")))
        return 1;
    if (path.startsWith(QLatin1String("/profile")))
        return 2;
    return 0;
}

// Searches from the top down, so with "/shop" under "/wallet" the answer is 1; without a shell
// there is none.
std::optional<int> HomeShellModel::shellTabIndex(const QVariantList &stack)
{
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        const QVariantMap entry = it->toMap();
        if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("shell"))
            return tabIndexForPath(entry.value(QStringLiteral("path")).toString());
    }
    return std::nullopt;
}

void HomeShellModel::setRouter(AppRouter *router)
{
    if (m_router == router)
        return;
    // Without this the former router's moves would still reach followRouter().
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    if (router)
        connect(router, &AppRouter::locationChanged, this, &HomeShellModel::followRouter);
    Q_EMIT routerChanged();
    followRouter();
}

void HomeShellModel::followRouter()
{
    // A page pushed over the shell, or one replacing it while the shell plays its way
    // out, keeps the tab it covers: switching it would rebuild the tab's page beneath.
    const std::optional<int> index = m_router ? shellTabIndex(m_router->stack()) : std::nullopt;
    if (!index || *index == m_currentIndex)
        return;
    m_currentIndex = *index;
    Q_EMIT currentIndexChanged();
}

void HomeShellModel::setWidth(qreal width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

void HomeShellModel::select(int index)
{
    if (!m_router || index < 0 || index >= tabLocations().size() || index == currentIndex())
        return;
    appHaptics().selectionClick();
    Q_EMIT hapticFeedback();
    m_router->go(tabLocations().at(index));
}
