/*
 * Turns location strings into page entries and keeps them on one stack whose last element is the
 * page in view. go() and push() both run through navigate(), which follows redirects, asks the
 * guard, builds the entry, and then either swaps the shell's tab or changes the stack. navigate()
 * and pop() first remember whether a pop was possible, change m_pages, and leave the signals and
 * the results of departed pages to settle(). A view that follows the signals therefore finds the
 * stack already in its new state.
 */
#include "approuter.h"

#include "apiprovider.h"
#include "statescope.h"

#include <QJSEngine>
#include <QUrlQuery>

#include <utility>

// The first page is placed directly, with no guard check and no signal, so the stack is non-empty
// from the start; pop() and navigate() keep at least one page on it.
AppRouter::AppRouter(QObject *parent) : Navigator(parent)
{
    m_pages.append({entryFor(QStringLiteral("/")), nullptr});
}

AppRouter::~AppRouter()
{
    // A destroyed result completes with null, so no awaiting controller hangs.
    for (Page &page : m_pages)
        delete page.result;
}

// The static table is built once and never changes, so the pointers routeFor() hands out stay
// valid. A row that leaves out its last two fields is a page outside the shell with no redirect.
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

// The match is exact and takes a path without its query: "/wallet" is found, while "/wallet/" and
// "/wallet?x=1" give null.
const AppRouter::Route *AppRouter::routeFor(const QString &path)
{
    for (const Route &route : routes()) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

namespace {

// Cuts the query off: "/shop?from=purchase" gives "/shop", and both "" and "?a=1" give "/".
QString pathOf(const QString &location)
{
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? location : location.left(q);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

// Public paths pass without looking for a provider. An unknown path is not public, so a signed-out
// user is sent to "/login" and only a signed-in one sees the not-found page.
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
    // When a key is repeated the later value replaces the earlier one: "?from=a&from=b" leaves
    // "b".
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        queryMap.insert(key, value);

    QVariantMap entry{{QStringLiteral("path"), path},
                      {QStringLiteral("location"), location},
                      {QStringLiteral("query"), queryMap}};
    const Route *route = routeFor(path);
    // This entry carries no "tab", "fromPurchase" or "showLoginGuide"; reading those from it gives
    // an invalid QVariant, which converts to false or an empty string.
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
    // Both flags compare the exact, case-sensitive text: "?showLoginGuide=true" sets the flag,
    // "True" or "1" does not.
    entry.insert(QStringLiteral("fromPurchase"), queryMap.value(QStringLiteral("from")).toString() == QLatin1String("purchase"));
    entry.insert(QStringLiteral("showLoginGuide"),
                 queryMap.value(QStringLiteral("showLoginGuide")).toString() == QLatin1String("true"));
    return entry;
}

QVariantList AppRouter::stack() const
{
    QVariantList entries;
    for (const Page &page : m_pages)
        entries.append(page.entry);
    return entries;
}

QString AppRouter::location() const
{
    return top().value(QStringLiteral("location")).toString();
}

QString AppRouter::currentPath() const
{
    return top().value(QStringLiteral("path")).toString();
}

AppRouter::Transition AppRouter::transitionOf(const Page &page)
{
    return Transition(page.entry.value(QStringLiteral("transition")).toInt());
}

// Creates the result on first request and returns the same object afterwards. Explicit C++
// ownership keeps the JavaScript engine from collecting it, since its life ends in settle() or in
// the destructor.
DialogResult *AppRouter::resultOf(Page &page)
{
    if (!page.result) {
        page.result = new DialogResult(this);
        QJSEngine::setObjectOwnership(page.result, QJSEngine::CppOwnership);
    }
    return page.result;
}

// For a push that has no page to wait on. It is already complete with a null value, and it is
// deleted once control returns to the event loop, so a caller must not keep the pointer.
DialogResult *AppRouter::finishedResult()
{
    auto *result = new DialogResult(this);
    QJSEngine::setObjectOwnership(result, QJSEngine::CppOwnership);
    result->complete(QVariant());
    result->deleteLater();
    return result;
}

void AppRouter::go(const QString &location)
{
    navigate(location, Mode::Go);
}

DialogResult *AppRouter::push(const QString &location)
{
    return navigate(location, Mode::Push);
}

void AppRouter::pop(const QVariant &value)
{
    // The bottom page stays, and a value passed to such a pop is dropped.
    if (m_pages.size() <= 1)
        return;
    const bool couldPop = canPop();
    // The page comes off before settle() runs, so top() there is the page revealed, while the
    // transition played is that of the page leaving.
    Page leaving = m_pages.takeLast();
    const Transition played = transitionOf(leaving);
    settle(QStringLiteral("pop"), played, couldPop, {leaving}, value);
}

// The leaving pages are held by value, so a slot or a resumed caller that navigates again cannot
// disturb this loop. Pages that left together all complete with the same value, bottom first.
void AppRouter::settle(const QString &operation, Transition played, bool couldPop, QList<Page> leaving,
                       const QVariant &value)
{
    Q_EMIT locationChanged();
    if (canPop() != couldPop)
        Q_EMIT canPopChanged();
    Q_EMIT navigated(operation, top(), played);
    // After the view has followed, so a resumed caller sees where the app now is.
    for (Page &page : leaving) {
        // Null when nobody asked for this page's result, as for pages placed by go().
        if (!page.result)
            continue;
        page.result->complete(value);
        page.result->deleteLater();
    }
}

DialogResult *AppRouter::navigate(const QString &requested, Mode mode)
{
    QString location = requested;
    // Redirects resolve before the guard sees the location.
    for (int hops = 0; hops < 4; ++hops) {
        // A redirect replaces the whole location, query included: "/about?x=1" becomes
        // "/dashboard". The hop limit ends the loop even if routes were to redirect to each other.
        const Route *route = routeFor(pathOf(location));
        if (route == nullptr || route->redirect.isEmpty())
            break;
        location = route->redirect;
    }
    if (!guard(location)) {
        // The screen is never built; "/login" is public, so this cannot loop.
        navigate(QStringLiteral("/login"), Mode::Go);
        return mode == Mode::Push ? finishedResult() : nullptr;
    }
    const QVariantMap entry = entryFor(location);
    const bool toShell = entry.value(QStringLiteral("kind")) == QLatin1String("shell");
    const auto isShell = [](const Page &page) { return page.entry.value(QStringLiteral("kind")) == QLatin1String("shell"); };
    const bool couldPop = canPop();

    if (mode == Mode::Go) {
        // Within the shell only its tab changes; the shell itself stays in place, and
        // the pages above it leave as a pop would.
        if (toShell && !m_pages.isEmpty() && isShell(m_pages.first())) {
            // With "/dashboard", "/wallet" and "/order" stacked, go("/shop") takes off the last
            // two, turns the shell's entry into "/shop" and plays the slide of "/order", the page
            // that was on top. The shell's own result, if it has one, stays pending because the
            // shell has not left.
            QList<Page> leaving = m_pages.mid(1);
            m_pages.resize(1);
            m_pages.first().entry = entry;
            if (leaving.isEmpty()) {
                settle(QStringLiteral("tab"), Transition::None, couldPop, {});
            } else {
                const Transition played = transitionOf(leaving.last());
                settle(QStringLiteral("unwind"), played, couldPop, std::move(leaving));
            }
            return nullptr;
        }
        // The old pages move out whole as the new one takes their place, so m_pages is not seen
        // empty; their results complete with null in settle().
        QList<Page> leaving = std::exchange(m_pages, {Page{entry, nullptr}});
        settle(QStringLiteral("replace"), transitionOf(m_pages.last()), couldPop, std::move(leaving));
        return nullptr;
    }
    // Only a shell on top is reused. With "/wallet" above it, push("/shop") goes on below and
    // stacks a second shell entry.
    if (toShell && !m_pages.isEmpty() && isShell(m_pages.last())) {
        // The shell on top is the page pushed to: its result is the caller's.
        m_pages.last().entry = entry;
        // Repeated tab pushes share this one result, which completes when the shell itself leaves.
        // The guarded pointer turns null if the object is deleted while slots run inside settle(),
        // and the caller then gets a finished result instead.
        const QPointer<DialogResult> result = resultOf(m_pages.last());
        settle(QStringLiteral("tab"), Transition::None, couldPop, {});
        return result ? result.data() : finishedResult();
    }
    m_pages.append({entry, nullptr});
    // Taken before the view builds the page, which may already navigate on.
    const QPointer<DialogResult> result = resultOf(m_pages.last());
    settle(QStringLiteral("push"), transitionOf(m_pages.last()), couldPop, {});
    return result ? result.data() : finishedResult();
}
