#include "approuter.h"

#include "apiprovider.h"
#include "statescope.h"

#include <QUrlQuery>

AppRouter::AppRouter(QObject *parent) : QObject(parent)
{
    m_stack.append(entryFor(QStringLiteral("/")));
}

const QList<AppRouter::Route> &AppRouter::routes()
{
    using T = Transition;
    static const QList<Route> table = {
        {QStringLiteral("/"), QStringLiteral("landing"), QStringLiteral("Vantorel"), T::Fade},
        {QStringLiteral("/about"), QStringLiteral("about"), QString(), T::None, false, QStringLiteral("/dashboard")},
        {QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("Login"), T::Fade},
        {QStringLiteral("/register"), QStringLiteral("register"), QStringLiteral("Register"), T::Fade},
        {QStringLiteral("/wallet"), QStringLiteral("wallet"), QStringLiteral("Wallet"), T::Slide},
        {QStringLiteral("/order"), QStringLiteral("order"), QStringLiteral("Orders"), T::Slide},
        {QStringLiteral("/device"), QStringLiteral("device"), QStringLiteral("Devices"), T::Slide},
        {QStringLiteral("/referral"), QStringLiteral("referral"), QStringLiteral("Referral"), T::Slide},
        {QStringLiteral("/notices"), QStringLiteral("notices"), QStringLiteral("Notices"), T::Slide},
        {QStringLiteral("/support"), QStringLiteral("support"), QStringLiteral("Support"), T::Slide},
        {QStringLiteral("/user"), QStringLiteral("user"), QStringLiteral("Account"), T::Slide},
        {QStringLiteral("/dashboard"), QStringLiteral("dashboard"), QStringLiteral("Dashboard"), T::None, true},
        {QStringLiteral("/shop"), QStringLiteral("shop"), QStringLiteral("Shop"), T::None, true},
        {QStringLiteral("/profile"), QStringLiteral("profile"), QStringLiteral("Profile"), T::None, true},
    };
    return table;
}

const QStringList &AppRouter::publicPaths()
{
    static const QStringList paths = {QStringLiteral("/"),         QStringLiteral("/login"), QStringLiteral("/register"),
                                      QStringLiteral("/about"),    QStringLiteral("/dashboard"),
                                      QStringLiteral("/shop"),     QStringLiteral("/profile")};
    return paths;
}

const AppRouter::Route *AppRouter::routeFor(const QString &path)
{
    for (const Route &route : routes()) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

namespace {

QString pathOf(const QString &location)
{
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? location : location.left(q);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

bool AppRouter::guard(const QString &location) const
{
    if (publicPaths().contains(pathOf(location)))
        return true;
    // No provider above the context counts as signed out.
    const ApiProvider *provider = m_guardContext ? apiProviderOf(m_guardContext) : nullptr;
    return provider != nullptr && provider->isLoggedIn();
}

QVariantMap AppRouter::entryFor(const QString &location)
{
    const QString path = pathOf(location);
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    const QUrlQuery query(q < 0 ? QString() : location.mid(q + 1));
    QVariantMap queryMap;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        queryMap.insert(key, value);

    QVariantMap entry{{QStringLiteral("path"), path},
                      {QStringLiteral("location"), location},
                      {QStringLiteral("query"), queryMap}};
    const Route *route = routeFor(path);
    if (route == nullptr) {
        entry.insert(QStringLiteral("kind"), QStringLiteral("notFound"));
        entry.insert(QStringLiteral("name"), QStringLiteral("notFound"));
        entry.insert(QStringLiteral("title"), QStringLiteral("Page not found"));
        entry.insert(QStringLiteral("transition"), int(Transition::Fade));
        return entry;
    }
    entry.insert(QStringLiteral("name"), route->name);
    entry.insert(QStringLiteral("title"), route->title);
    entry.insert(QStringLiteral("transition"), int(route->transition));
    entry.insert(QStringLiteral("kind"), route->inShell ? QStringLiteral("shell") : QStringLiteral("page"));
    if (route->inShell)
        entry.insert(QStringLiteral("tab"), route->name);
    entry.insert(QStringLiteral("fromPurchase"), queryMap.value(QStringLiteral("from")).toString() == QLatin1String("purchase"));
    entry.insert(QStringLiteral("showLoginGuide"),
                 queryMap.value(QStringLiteral("showLoginGuide")).toString() == QLatin1String("true"));
    return entry;
}

QString AppRouter::location() const
{
    return top().value(QStringLiteral("location")).toString();
}

QString AppRouter::currentPath() const
{
    return top().value(QStringLiteral("path")).toString();
}

void AppRouter::go(const QString &location)
{
    navigate(location, Mode::Go);
}

void AppRouter::push(const QString &location)
{
    navigate(location, Mode::Push);
}

void AppRouter::pop()
{
    if (m_stack.size() <= 1)
        return;
    m_stack.removeLast();
    Q_EMIT locationChanged();
    Q_EMIT navigated(QStringLiteral("pop"), top());
}

void AppRouter::navigate(const QString &requested, Mode mode)
{
    QString location = requested;
    // Redirects resolve before the guard sees the location.
    for (int hops = 0; hops < 4; ++hops) {
        const Route *route = routeFor(pathOf(location));
        if (route == nullptr || route->redirect.isEmpty())
            break;
        location = route->redirect;
    }
    if (!guard(location)) {
        // The screen is never built; "/login" is public, so this cannot loop.
        navigate(QStringLiteral("/login"), Mode::Go);
        return;
    }
    const QVariantMap entry = entryFor(location);
    const bool toShell = entry.value(QStringLiteral("kind")) == QLatin1String("shell");
    if (mode == Mode::Go) {
        // Within the shell only its tab changes; the shell itself stays in place.
        if (toShell && !m_stack.isEmpty() && m_stack.first().toMap().value(QStringLiteral("kind")) == QLatin1String("shell")) {
            const bool covered = m_stack.size() > 1;
            m_stack = {entry};
            Q_EMIT locationChanged();
            Q_EMIT navigated(covered ? QStringLiteral("unwind") : QStringLiteral("tab"), entry);
            return;
        }
        m_stack = {entry};
        Q_EMIT locationChanged();
        Q_EMIT navigated(QStringLiteral("replace"), entry);
        return;
    }
    if (toShell && !m_stack.isEmpty() && top().value(QStringLiteral("kind")) == QLatin1String("shell")) {
        m_stack.last() = entry;
        Q_EMIT locationChanged();
        Q_EMIT navigated(QStringLiteral("tab"), entry);
        return;
    }
    m_stack.append(entry);
    Q_EMIT locationChanged();
    Q_EMIT navigated(QStringLiteral("push"), entry);
}
