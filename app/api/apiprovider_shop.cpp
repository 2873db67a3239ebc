// The shop's data in the state object: products and bonuses with their cached copies
// and the background refresh, the bonus claim, the pricing rule, the orders with their
// status filter, the rating, and the signed-in account data load.
#include "apicallrunner.h"
#include "apiprovider.h"
#include "clock.h"
#include "providercall.h"
#include "resultmap.h"
#include "variantnumbers.h"

#include <QDebug>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr auto kShopRefreshInterval = 300s;
constexpr double kTwoYearDays = 730;

bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// The service layer's failure maps, code 0 ones included, say "status": "error".
bool isErrorResult(const QVariantMap &result)
{
    return result.value(QStringLiteral("status")).toString() == QLatin1String("error");
}

// Each entry that is not a map becomes an empty map, so a list position never holds
// something the screens cannot read.
QVariantList mapEntries(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &entry : list)
        out.append(entry.typeId() == QMetaType::QVariantMap ? entry : QVariant(QVariantMap()));
    return out;
}

// The bonus list of an answer's data: the data itself, or the "bonuses" of a map.
QVariantList bonusListOf(const QVariant &data)
{
    if (data.typeId() == QMetaType::QVariantList)
        return mapEntries(data.toList());
    if (data.typeId() == QMetaType::QVariantMap) {
        const QVariant bonuses = data.toMap().value(QStringLiteral("bonuses"));
        if (bonuses.typeId() == QMetaType::QVariantList)
            return mapEntries(bonuses.toList());
    }
    return {};
}

// The order list of an answer's data: its "orders" list, or the data itself.
QVariantList orderListOf(const QVariant &data)
{
    if (data.typeId() == QMetaType::QVariantMap) {
        const QVariant orders = data.toMap().value(QStringLiteral("orders"));
        if (orders.typeId() == QMetaType::QVariantList)
            return mapEntries(orders.toList());
        return {};
    }
    if (data.typeId() == QMetaType::QVariantList)
        return mapEntries(data.toList());
    return {};
}

void logError(const char *what, std::exception_ptr error)
{
    qDebug().noquote() << QString::fromLatin1(what) + ApiCallRunner::errorText(error);
}

void logError(const char *what, const QString &error)
{
    qDebug().noquote() << QString::fromLatin1(what) + error;
}

// The calls handed to the runner are plain coroutines with their own copies: the runner
// may give up on one while it runs on.
// The list, and whether the service gave it now: after a raised error the service
// answers with the list it kept, which is no fresh read.
QCoro::Task<std::pair<QVariantList, bool>> ordersCall(ApiService *service, QPointer<ApiProvider> self, LoadMark *mark)
{
    auto fetch = service->getOrders();
    const QVariantMap answer = co_await fetch;
    if (resultmap::code(answer) != 0) {
        if (self)
            mark->refuse(resultmap::refusal(answer));
        throw UserFacingError(resultmap::messageOr(answer, QStringLiteral("Failed to load orders")));
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    const bool kept = data.typeId() == QMetaType::QVariantMap && data.toMap().value(QStringLiteral("fromCache")).toBool();
    co_return std::pair<QVariantList, bool>(orderListOf(data), !kept);
}

QCoro::Task<bool> cancelOrderCall(QPointer<ApiProvider> self, ApiService *service, QString id)
{
    auto cancel = service->cancelOrder(id);
    const QVariantMap answer = co_await cancel;
    if (resultmap::code(answer) != 0)
        throw UserFacingError(resultmap::messageOr(answer, QStringLiteral("Failed to cancel order")));
    if (self) {
        auto reload = self->loadOrders();
        co_await reload;
    }
    co_return true;
}

} // namespace

// ---- products and bonuses ----

QCoro::Task<void> ApiProvider::loadShopData()
{
    QPointer<ApiProvider> self(this);
    bool shown = false;
    std::vector<SharedTask<>> fetches;
    if (!m_products.isEmpty()) {
        shown = true;
    } else if (m_store && m_store->hasCachedProducts()) {
        m_products = *m_store->products();
        m_productsLoad.know();
        notify();
        shown = true;
    } else {
        fetches.emplace_back(fetchProducts());
    }
    if (!m_bonuses.isEmpty()) {
        shown = true;
    } else if (const auto cached = m_store ? m_store->bonuses() : std::nullopt; cached && !cached->isEmpty()) {
        m_bonuses = *cached;
        m_bonusesLoad.know();
        notify();
        shown = true;
    } else {
        fetches.emplace_back(fetchShopBonuses());
    }
    for (const SharedTask<> &fetch : fetches)
        co_await fetch;
    if (!self || !shown)
        co_return;
    // What was shown gets refreshed behind it; a list without the two-year plan is
    // probably an old one, so the caller waits for the fresh one.
    const SharedTask<> refresh(refreshShopData(false));
    if (m_products.isEmpty() || hasTwoYearPlan(m_products))
        co_return;
    try {
        co_await refresh;
    } catch (...) {
        logError("[ApiProvider] Shop refresh failed: ", std::current_exception());
    }
}

QCoro::Task<void> ApiProvider::refreshShopData(bool force)
{
    QPointer<ApiProvider> self(this);
    if (m_shopRefreshInFlight.isValid() && !m_shopRefreshInFlight.isDone()) {
        const SharedTask<> running = m_shopRefreshInFlight;
        try {
            co_await running;
        } catch (...) {
            // Its own caller hears of the failure.
        }
        if (!self || !force)
            co_return;
    }
    if (!force && m_lastShopRefreshAt && timeSince(*m_lastShopRefreshAt) < kShopRefreshInterval)
        co_return;

    auto pairOf = [](QPointer<ApiProvider> provider) -> QCoro::Task<void> {
        if (!provider)
            co_return;
        const SharedTask<> products(provider->fetchProducts());
        const SharedTask<> bonuses(provider->fetchShopBonuses());
        co_await products;
        co_await bonuses;
    };
    const SharedTask<> pair(pairOf(self));
    m_shopRefreshInFlight = pair;
    auto clearMarker = [self, pair]() {
        if (self && self->m_shopRefreshInFlight == pair)
            self->m_shopRefreshInFlight = SharedTask<>();
    };
    try {
        co_await pair;
    } catch (...) {
        clearMarker();
        throw;
    }
    // A refresh the end of its account let go of does not hold the next account's back.
    if (self && m_shopRefreshInFlight == pair)
        m_lastShopRefreshAt = nowUtc();
    clearMarker();
}

// The calls of the lists, on their own copies: the runner gives up on them after 30 s
// while they run on, and a late list still lands (and says so).
QCoro::Task<bool> ApiProvider::productsCall(QPointer<ApiProvider> self, ApiService *service)
{
    auto fetch = service->getShopProducts();
    const QVariantMap answer = co_await fetch;
    if (!self)
        co_return false;
    // A success without its product list is marked an error: it keeps what is held.
    if (resultmap::code(answer) != 0 || isErrorResult(answer)) {
        self->m_productsLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    self->m_products = data.typeId() == QMetaType::QVariantList ? mapEntries(data.toList()) : QVariantList();
    self->m_productsLoad.learn();
    // An empty answer does not wipe the copy the next start shows first.
    if (self->m_store && !self->m_products.isEmpty())
        self->m_store->setCachedProducts(self->m_products);
    self->notify();
    co_return true;
}

QCoro::Task<bool> ApiProvider::bonusesCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                           bool storeSignedIn)
{
    auto fetch = service->getBonuses();
    const QVariantMap answer = co_await fetch;
    // The answer of the session before: no word on this one's list.
    if (!self || !session.stillCurrent())
        co_return false;
    const QVariant data = answer.value(QStringLiteral("data"));
    if (resultmap::code(answer) != 0 || !isPresent(data)) {
        self->m_bonusesLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    self->m_bonuses = bonusListOf(data);
    self->m_bonusesLoad.learn();
    if (self->m_store && !self->m_bonuses.isEmpty() && (storeSignedIn || !self->isLoggedIn()))
        self->m_store->setCachedBonuses(self->m_bonuses);
    self->notify();
    co_return true;
}

QCoro::Task<void> ApiProvider::fetchProducts()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    m_productsLoad.begin();
    const int before = m_productsLoad.reads;
    notify();
    // The products are everybody's: an answer that comes after a sign-in still serves.
    auto run = runProviderCall<bool>(self, [self, service]() { return productsCall(self, service); },
                                     {.loading = nullptr, .sessionBound = false});
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!self)
        co_return;
    if (ran && !ran->success)
        logError("Error loading products: ", ran->error.value_or(QString()));
    m_productsLoad.end(ran ? std::optional<bool>(m_productsLoad.reads > before) : std::nullopt);
    notify();
}

QCoro::Task<void> ApiProvider::fetchShopBonuses()
{
    auto run = runBonusesLoad(true, false);
    co_await run;
}

QCoro::Task<void> ApiProvider::runBonusesLoad(bool storeSignedIn, bool flagged)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    m_bonusesLoad.begin();
    const int before = m_bonusesLoad.reads;
    if (flagged)
        m_isLoadingBonuses = true;
    notify();
    auto run = runProviderCall<bool>(
        self, [self, service, session, storeSignedIn]() { return bonusesCall(self, service, session, storeSignedIn); },
        {.loading = nullptr});
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!self)
        co_return;
    if (ran && !ran->success)
        logError("Error loading bonuses: ", ran->error.value_or(QString()));
    // A failure keeps the list shown (this account's: another one's was reset at its
    // sign-in), so an outage never reads as having no bonuses.
    m_bonusesLoad.end(ran ? std::optional<bool>(m_bonusesLoad.reads > before) : std::nullopt);
    if (flagged)
        m_isLoadingBonuses = false;
    notify();
}

QCoro::Task<void> ApiProvider::loadBonuses(bool force)
{
    // Every call fetches: the flag is the screens' to show, not a gate. Only the public
    // list is everybody's to show at the next start.
    Q_UNUSED(force);
    auto run = runBonusesLoad(false, true);
    co_await run;
}

QCoro::Task<bool> ApiProvider::claimBonus(QString name)
{
    if (!isLoggedIn())
        co_return false;
    QPointer<ApiProvider> self(this);
    bool claimed = false;
    try {
        auto claim = m_apiService.claimBonus(name);
        const QVariantMap answer = co_await claim;
        claimed = resultmap::code(answer) == 0;
    } catch (...) {
        logError("Error claiming bonus: ", std::current_exception());
    }
    // Claimed or not, the cards and the membership show the service's view after it.
    if (self) {
        auto reloading = loadBonuses();
        co_await reloading;
    }
    if (self) {
        auto refreshing = refreshMembership();
        co_await refreshing;
    }
    co_return claimed;
}

bool ApiProvider::hasTwoYearPlan(const QVariantList &products)
{
    return std::any_of(products.cbegin(), products.cend(), [](const QVariant &product) {
        if (product.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariant period = product.toMap().value(QStringLiteral("period"));
        return json::isNumber(period) && period.toDouble() == kTwoYearDays;
    });
}

// ---- pricing rule ----

QCoro::Task<bool> ApiProvider::pricingRuleCall(QPointer<ApiProvider> self, ApiService *service)
{
    auto fetch = service->getPricingRule();
    const QVariantMap answer = co_await fetch;
    if (self && resultmap::code(answer) != 0)
        self->m_pricingRuleLoad.refuse(resultmap::refusal(answer));
    // A late rule is kept by the service; its arrival is news for the prices shown.
    if (self && resultmap::code(answer) == 0)
        self->notify();
    co_return resultmap::code(answer) == 0;
}

QCoro::Task<void> ApiProvider::loadPricingRule()
{
    // The service keeps the rule once read: a call after that answers at once. One read
    // runs at a time; a caller meanwhile waits for that one.
    if (pricingRuleKnown())
        co_return;
    if (!m_pricingRuleRead.isValid() || m_pricingRuleRead.isDone())
        m_pricingRuleRead = SharedTask<>(readPricingRule());
    const SharedTask<> reading = m_pricingRuleRead;
    co_await reading;
}

QCoro::Task<void> ApiProvider::readPricingRule()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    m_pricingRuleLoad.begin();
    notify();
    auto call = [self, service]() { return pricingRuleCall(self, service); };
    auto run = runProviderCall<bool>(self, std::move(call), {.loading = nullptr, .sessionBound = false});
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!self)
        co_return;
    // Known by the service's kept rule (pricingRuleKnown), also one a late answer brings.
    m_pricingRuleLoad.end(ran ? std::optional<bool>(pricingRuleKnown()) : std::nullopt);
    notify();
}

// ---- orders ----

QCoro::Task<void> ApiProvider::loadOrders(int limit, int offset)
{
    // The service answers the whole list; paging is not sent.
    Q_UNUSED(limit);
    Q_UNUSED(offset);
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    m_ordersLoad.begin();
    const int before = m_ordersLoad.reads;
    LoadMark *mark = &m_ordersLoad;
    auto run = runProviderCall<std::pair<QVariantList, bool>>(
        self, [service, self, mark]() { return ordersCall(service, self, mark); });
    const std::optional<ApiResult<std::pair<QVariantList, bool>>> ran = co_await run;
    if (!self)
        co_return;
    if (!ran) {
        m_ordersLoad.end(std::nullopt);
        notify();
        co_return;
    }
    if (ran->success && ran->data) {
        m_orders = ran->data->first;
        if (ran->data->second)
            m_ordersLoad.learn();
        else
            m_ordersLoad.know();
    } else {
        m_errorMessage = ran->error;
    }
    // Got: a list of the service's came while it ran (its stream counts, a late one too).
    m_ordersLoad.end(m_ordersLoad.reads > before);
    notify();
}

QCoro::Task<bool> ApiProvider::cancelOrder(QString id)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    return runReportedFlag([self, service, id]() { return cancelOrderCall(self, service, id); });
}

QVariantList ApiProvider::filteredOrders() const
{
    if (m_orderStatusFilter == QLatin1String("all"))
        return m_orders;
    QVariantList out;
    for (const QVariant &order : m_orders)
        if (order.toMap().value(QStringLiteral("status")).toString() == m_orderStatusFilter)
            out.append(order);
    return out;
}

void ApiProvider::setOrderStatusFilter(const QString &status)
{
    m_orderStatusFilter = status;
    notify();
}

// ---- rating ----

QCoro::Task<std::optional<int>> ApiProvider::loadRating()
{
    if (!isLoggedIn())
        co_return std::nullopt;
    try {
        auto fetch = m_apiService.getRating();
        const QVariantMap answer = co_await fetch;
        const QVariant data = answer.value(QStringLiteral("data"));
        if (resultmap::code(answer) != 0 || !isPresent(data))
            co_return std::nullopt;
        if (data.typeId() != QMetaType::QVariantMap)
            throw FormatError(std::string("Rating data is not a map"));
        const QVariant stars = data.toMap().value(QStringLiteral("stars"));
        if (!json::isNumber(stars))
            co_return std::nullopt;
        co_return int(std::clamp<qint64>(qint64(stars.toDouble()), std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
    } catch (...) {
        logError("Error loading rating: ", std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ApiProvider::submitRating(int stars)
{
    if (!isLoggedIn())
        co_return false;
    try {
        auto send = m_apiService.submitRating(stars);
        const QVariantMap answer = co_await send;
        co_return resultmap::code(answer) == 0;
    } catch (...) {
        logError("Error submitting rating: ", std::current_exception());
        co_return false;
    }
}

// ---- signed-in account data ----

QCoro::Task<void> ApiProvider::loadAuthenticatedData(bool fast)
{
    if (!isLoggedIn())
        co_return;
    QPointer<ApiProvider> self(this);
    const SessionGuard session(m_apiService);
    auto load = m_apiService.loadAuthenticatedData(fast);
    co_await load;
    if (!self || !session.stillCurrent())
        co_return;

    // The kept membership applies even when this load's request failed: the last good
    // status stays in force.
    if (const auto kept = m_apiService.cached().membership; kept && resultmap::code(*kept) == 0) {
        const QVariant data = kept->value(QStringLiteral("data"));
        if (data.typeId() == QMetaType::QVariantMap) {
            try {
                auto apply = applyMemberStatus(data.toMap());
                co_await apply;
            } catch (...) {
                // An unreadable expiry keeps the membership as it was; the bonuses still load.
                logError("[ApiProvider] Could not apply the member status: ", std::current_exception());
            }
            if (!self || !session.stillCurrent())
                co_return;
        }
    }

    if (!m_bonusesLoadedOnce) {
        if (const auto fresh = m_apiService.freshCachedBonuses()) {
            m_bonuses = *fresh;
            m_isLoadingBonuses = false;
        } else {
            auto loading = loadBonuses();
            co_await loading;
            if (!self || !session.stillCurrent())
                co_return;
        }
        m_bonusesLoadedOnce = true;
    }

    (void)SharedTask<bool>(loadNotices());
    notify();
}
