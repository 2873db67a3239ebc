#include "homeshell.h"

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) {}

const QStringList &HomeShellModel::tabLocations()
{
    static const QStringList locations = {QStringLiteral("/dashboard"), QStringLiteral("/shop"), QStringLiteral("/profile")};
    return locations;
}

int HomeShellModel::tabIndexForPath(const QString &path)
{
    if (path.startsWith(QLatin1String("/shop")))
        return 1;
    if (path.startsWith(QLatin1String("/profile")))
        return 2;
    return 0;
}

void HomeShellModel::setRouter(AppRouter *router)
{
    if (m_router == router)
        return;
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    if (router)
        connect(router, &AppRouter::locationChanged, this, &HomeShellModel::currentIndexChanged);
    Q_EMIT routerChanged();
    Q_EMIT currentIndexChanged();
}

void HomeShellModel::setWidth(qreal width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

int HomeShellModel::currentIndex() const
{
    return tabIndexForPath(m_router ? m_router->currentPath() : QString());
}

void HomeShellModel::select(int index)
{
    if (!m_router || index < 0 || index >= tabLocations().size() || index == currentIndex())
        return;
    Q_EMIT hapticFeedback();
    m_router->go(tabLocations().at(index));
}
