// The shop's calls of the session holder: bonuses, products, the bonus claim, the rule
// document with its pricing tables, the order list with its kept copy, the rating and
// the signed-in account data load.
#include "apicallrunner.h"
#include "apiservice.h"
#include "clock.h"
#include "endpoints.h"
#include "membership.h"
#include "order.h"
#include "pricingrule.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

const QString kCode = QStringLiteral("code");
const QString kMessage = QStringLiteral("message");
const QString kData = QStringLiteral("data");
// Used for two things: the status word of a result map and the status field of an order that
// cancelOrder rewrites.
const QString kStatus = QStringLiteral("status");
// The key under which loadAuthenticatedData writes the bonus result to the session store.
const QString kUserBonusStatus = QStringLiteral("user_bonus_status");
// Written into the page map by orderPage; it neither shortens the list nor goes into the request
// made by getOrders.
constexpr int kOrderPageLimit = 50;
// How long a second caller of loadAuthenticatedData sleeps between two looks at the running load.
constexpr auto kAuthDataPoll = 50ms;

QString messageOr(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

QString errorOf(std::exception_ptr error)
{
    return ApiCallRunner::errorText(error);
}

// A result map with its "status": "success" for code 0, else "error".
QVariantMap statusResult(qint64 code, const QString &message, const QVariant &data)
{
    QVariantMap result = ApiService::resultMap(code, message, data);
    result.insert(kStatus, code == 0 ? QStringLiteral("success") : QStringLiteral("error"));
    return result;
}

// Failures of the shop calls say "error" whatever their code (a success without data
// included).
QVariantMap errorResult(qint64 code, const QString &message, const QVariant &data = {})
{
    QVariantMap result = ApiService::resultMap(code, message, data);
    result.insert(kStatus, QStringLiteral("error"));
    return result;
}

// Keeps the order of the records; an empty vector gives an empty list, not null.
template<typename T>
QVariantList mapsOf(const std::vector<T> &records)
{
    QVariantList out;
    for (const T &record : records)
        out.append(json::toVariant(record.toJson()));
    return out;
}

// Dresses a plain list as a page, with the total taken from the list itself: 3 orders give total
// 3, offset 0, limit 50. The fromCache key is present just when the list is a kept one, so readers
// must treat its absence as false.
QVariantMap orderPage(const QVariantList &orders, bool fromCache)
{
    QVariantMap page{{QStringLiteral("orders"), orders},
                     {QStringLiteral("total"), qint64(orders.size())},
                     {QStringLiteral("offset"), 0},
                     {QStringLiteral("limit"), kOrderPageLimit}};
    if (fromCache)
        page.insert(QStringLiteral("fromCache"), true);
    return page;
}

// Lets a result map name a slot that holds nothing: the key stays and its value is null.
QVariant keptOrNull(const std::optional<QVariantMap> &kept)
{
    return kept ? QVariant(*kept) : QVariant();
}

// A signed-in call that answers one record: 401 without a token, the record's map (or
// null) on success, the server's message or the failure text otherwise.
template<typename T>
QCoro::Task<QVariantMap> recordCall(ApiService *service, QString failure, QString success,
                                    std::function<QCoro::Task<ApiResponse<T>>()> call)
{
    // The request comes as a function and not as a running task, because it must not be made
    // before the session is loaded and the token synced. The strings and the function are taken by
    // value, so they live in the coroutine until the answer is there; service is a bare pointer
    // and has to outlive the call.
    try {
        co_await service->loadStoredSession();
        service->syncClientToken();
        // Checked after the load, since the stored session may be what brings the token.
        if (!service->authToken())
            co_return errorResult(401, QStringLiteral("Not authenticated"));
        auto sending = call();
        const ApiResponse<T> answer = co_await sending;
        if (answer.code != 0)
            co_return errorResult(answer.code, messageOr(answer.message, failure));
        // A success without a record stays a success with null data, unlike getShopProducts, where
        // missing data is a failure.
        co_return statusResult(0, success, answer.data ? json::toVariant(answer.data->toJson()) : QVariant());
    } catch (...) {
        co_return errorResult(500, failure + QStringLiteral(": ") + errorOf(std::current_exception()));
    }
}

} // namespace

QCoro::Task<QVariantMap> ApiService::getBonuses()
{
    const QString failure = QStringLiteral("Failed to get bonuses");
    try {
        // Loading comes before the choice below: asked too early, a stored but unread session
        // would look signed out and get the public list.
        co_await loadStoredSession();
        syncClientToken();
        // Signed out, the public list: the same names without the account's states.
        auto fetch = m_authToken ? BonusApi(m_client).getBonuses() : PublicApi(m_client).publicBonuses();
        // Both branches give the same task type, so one path handles the two lists from here on.
        const ApiResponse<std::vector<Bonus>> answer = co_await fetch;
        if (answer.code == 0)
            co_return statusResult(0, QStringLiteral("Bonuses retrieved successfully"),
                                   answer.data ? mapsOf(*answer.data) : QVariantList());
        // Failures carry an empty list as data, so a screen can loop over data without looking at
        // the code first.
        QVariantMap refused = errorResult(answer.code, messageOr(answer.message, failure), QVariantList());
        withRefusal(refused, answer);
        co_return refused;
    } catch (...) {
        co_return errorResult(500, failure + QStringLiteral(": ") + errorOf(std::current_exception()), QVariantList());
    }
}

QCoro::Task<QVariantMap> ApiService::getShopProducts()
{
    const QString failure = QStringLiteral("Failed to get shop products");
    try {
        co_await loadStoredSession();
        syncClientToken();
        auto fetch = ProductApi(m_client).getProducts();
        const ApiResponse<ProductList> answer = co_await fetch;
        // The product list is taken out of its record, so data is the bare list of products, as
        // with the bonuses.
        if (answer.code == 0 && answer.data)
            co_return statusResult(0, QStringLiteral("Shop products retrieved"), mapsOf(answer.data->products));
        // A success without a product list is still a failure, with its code 0.
        QVariantMap refused = errorResult(answer.code, messageOr(answer.message, failure), QVariantList());
        withRefusal(refused, answer);
        co_return refused;
    } catch (...) {
        co_return errorResult(500, failure + QStringLiteral(": ") + errorOf(std::current_exception()), QVariantList());
    }
}

QCoro::Task<QVariantMap> ApiService::claimBonus(QString name)
{
    // The name is copied into the lambda, because recordCall invokes it after the session load has
    // been awaited. The signed-in check and the failure texts are recordCall's work.
    ApiClient *client = &m_client;
    auto claim = recordCall<Bonus>(this, QStringLiteral("Failed to claim bonus"), QStringLiteral("Bonus claimed successfully"),
                                   [client, name]() { return BonusApi(*client).claimBonus(BonusClaimRequest{name}); });
    co_return co_await claim;
}

QCoro::Task<QVariantMap> ApiService::getPricingRule()
{
    // A kept document is answered without a request, and without setting the pricing tables again.
    // Only a successful read fills the slot, so a failed one is tried anew on the next call.
    if (m_cached.pricingRule)
        co_return QVariantMap(*m_cached.pricingRule);
    const QString failure = QStringLiteral("Failed to get rule");
    try {
        auto fetch = PublicApi(m_client).getRule();
        const ApiResponse<Json> answer = co_await fetch;
        if (answer.code != 0 || !answer.data)
            co_return answerFailure(answer, failure);
        // Refers into answer, which stays alive in the coroutine until the return; the tables and
        // the result below are copies made from it.
        const Json &data = *answer.data;
        // A rule that still wraps its rule under "rule" counts by that one; a "rule" that
        // is no object leaves the pricing tables alone. Shapes that do not fit are
        // skipped: the document still serves its other keys.
        const Json *inner = data.is_object() ? json::find(data, "rule") : nullptr;
        // {"rule": {"display_prices": {}}} is read from the inner object and {"display_prices":
        // {}} from the document itself, while {"rule": 5} skips both tables.
        if (!inner || inner->is_object()) {
            const Json &rule = inner ? *inner : data;
            const Json *prices = json::find(rule, "display_prices");
            // The two tables are checked in turn. An ill-shaped display_prices stops both, so the
            // price ids are not changed without it; an ill-shaped subscription_price_ids leaves
            // just the ids alone, with the display prices already set.
            if (!prices || prices->is_object()) {
                // A missing key is not the same as an ill-shaped one: it passes nullopt on to
                // PricingRule, whereas a wrong shape makes no call at all.
                PricingRule::setDisplayPrices(prices ? std::optional(json::toVariant(*prices).toMap()) : std::nullopt);
                const Json *ids = json::find(rule, "subscription_price_ids");
                if (!ids || ids->is_object())
                    PricingRule::setSubscriptionPriceIds(ids ? std::optional(json::toVariant(*ids).toMap()) : std::nullopt);
            }
        }
        // Callers get the whole document, including a "rule" wrapper, not the part picked for the
        // tables.
        const QVariantMap result = resultMap(0, QStringLiteral("Rule retrieved"), json::toVariant(data));
        // Filled last, so an error raised while reading or converting leaves the slot empty and
        // the next call asks again.
        m_cached.pricingRule = result;
        co_return result;
    } catch (...) {
        co_return resultMap(500, failure + QStringLiteral(": ") + errorOf(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> ApiService::getOrders()
{
    co_await loadStoredSession();
    syncClientToken();
    // Without a token no request is made; the 401 still carries the order list in memory, not
    // marked as fromCache.
    if (!m_authToken)
        co_return resultMap(401, QStringLiteral("Authentication required"), orderPage(m_orders, false));
    // Taken before the request leaves, so that stillCurrent() can tell after the wait whether the
    // session that asked is still the one in force.
    const SessionGuard session(*this);
    try {
        auto fetch = OrderApi(m_client).getOrders<Order>(Order::fromJson);
        const ApiResponse<std::vector<Order>> answer = co_await fetch;
        // Must come before m_orders is read or written: after a change of account during the wait,
        // this answer would otherwise fill or show the list of somebody else's session.
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        // With a kept list a rate limit answers 429 plus that list. With none it falls through to
        // the general failure below, as there is nothing to show.
        if (isRateLimited(answer) && !m_orders.isEmpty()) {
            QVariantMap limited = resultMap(429, kRateLimitedMessage, orderPage(m_orders, true));
            withRefusal(limited, answer);
            co_return limited;
        }
        if (answer.code == 0 && answer.data) {
            // The whole list is replaced, not merged, and an empty answer empties it. Publishing
            // follows the assignment so that listeners get the new list.
            m_orders = mapsOf(*answer.data);
            publishOrders();
            co_return resultMap(0, QStringLiteral("Orders retrieved successfully"), orderPage(m_orders, false));
        }
        const QString failure = QStringLiteral("Failed to fetch orders");
        // The kept page goes along with the failure when there is one; otherwise the data is null,
        // so an empty page cannot pass for "no orders".
        co_return answerFailure(answer, failure, m_orders.isEmpty() ? QVariant() : orderPage(m_orders, true));
    } catch (...) {
        // The wait may also end in an exception after the session changed, so the same check
        // guards the kept list here.
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        // The kept list serves as an answer of its own.
        if (!m_orders.isEmpty())
            co_return resultMap(0, QStringLiteral("Orders retrieved from cache"), orderPage(m_orders, true));
        co_return resultMap(500, QStringLiteral("Failed to fetch orders: ") + errorOf(std::current_exception()),
                            orderPage({}, false));
    }
}

QCoro::Task<QVariantMap> ApiService::cancelOrder(QString id)
{
    const QString failure = QStringLiteral("Failed to cancel order");
    co_await loadStoredSession();
    syncClientToken();
    if (!m_authToken)
        co_return resultMap(401, QStringLiteral("Authentication required"));
    const SessionGuard session(*this);
    try {
        auto cancel = OrderApi(m_client).cancelOrder(id);
        const ApiResponse<NoData> answer = co_await cancel;
        // A refusal is passed on before the session check because it touches no kept state.
        if (answer.code != 0)
            co_return resultMap(answer.code, messageOr(answer.message, failure));
        // The order may be cancelled by now, but m_orders can belong to another session, so the
        // list is left alone.
        if (!session.stillCurrent())
            co_return sessionChangedResult();
        // The list shows the cancel at once; the reload that follows confirms it.
        for (QVariant &entry : m_orders) {
            // toMap() gives a copy; the change reaches the list only through the assignment back
            // to entry.
            QVariantMap order = entry.toMap();
            // Ids are compared as text, so an id kept as the number 12 matches "12".
            if (order.value(QStringLiteral("id")).toString() != id)
                continue;
            order.insert(kStatus, QStringLiteral("cancelled"));
            entry = order;
            // Published just when an entry was changed. An id that is not in the kept list still
            // ends in success, with the list as it was.
            publishOrders();
            break;
        }
        co_return resultMap(0, QStringLiteral("Order cancelled successfully"));
    } catch (...) {
        qDebug().noquote() << "[ApiService] Cancel order request failed";
        // Unlike the other calls, the error's own text is left out of the message.
        co_return resultMap(500, failure);
    }
}

QCoro::Task<QVariantMap> ApiService::getRating()
{
    // A signed-in user without a rating record gets code 0 and null data from recordCall.
    ApiClient *client = &m_client;
    auto read = recordCall<Rating>(this, QStringLiteral("Failed to get rating"), QStringLiteral("Rating retrieved successfully"),
                                   [client]() { return ReviewApi(*client).getReview(); });
    co_return co_await read;
}

QCoro::Task<QVariantMap> ApiService::submitRating(int stars)
{
    // stars is copied into the lambda for the later send, and the answered rating comes back as
    // data.
    ApiClient *client = &m_client;
    auto send = recordCall<Rating>(this, QStringLiteral("Failed to submit rating"),
                                   QStringLiteral("Rating submitted successfully"),
                                   [client, stars]() { return ReviewApi(*client).submitReview(ReviewRequest{stars}); });
    co_return co_await send;
}

QCoro::Task<QVariantMap> ApiService::loadAuthenticatedData(bool fast)
{
    // A load of this session is running: wait for it and read what it kept. One of an
    // earlier session keeps nothing, so it is not waited for; a wait that outlives its
    // session goes on to a load of its own.
    if (isLoadingAuthData && m_authDataLoadGeneration == m_tokenGeneration) {
        // The generation is remembered because m_tokenGeneration can move on during each pause.
        const quint64 waitedFor = m_tokenGeneration;
        // The wait ends when the flag drops, when another load takes over, or when the session
        // changes. Waiting in generation 7, a sign-out that moves it to 8 ends the loop at the
        // next look, at most about one pause later.
        while (isLoadingAuthData && m_authDataLoadGeneration == waitedFor && m_tokenGeneration == waitedFor) {
            auto pause = sleepFor(kAuthDataPoll);
            co_await pause;
        }
        // Still the same session: the code 0 says that the other load has ended, not how it went,
        // so the caller reads the kept results. After a change of session the code goes on below.
        if (m_tokenGeneration == waitedFor)
            co_return resultMap(0, QStringLiteral("Already loading"));
    }
    // Both are needed: authDataLoaded is set once both answers were good, and isCacheFresh()
    // limits how long they serve.
    if (authDataLoaded && isCacheFresh())
        co_return resultMap(0, QStringLiteral("Using cached auth data"));
    co_await loadStoredSession();
    syncClientToken();
    if (!m_authToken)
        co_return resultMap(401, QStringLiteral("Not authenticated"));

    const SessionGuard session(*this);
    // There is no co_await between this read and the two assignments after it, so flag and
    // generation describe the same session.
    const quint64 generation = m_tokenGeneration;
    isLoadingAuthData = true;
    m_authDataLoadGeneration = generation;
    // Only the load of the session in force ends the flag: a late one of an earlier
    // session must not end the load that runs for this one.
    auto endLoad = [this, generation]() {
        // If the load of generation 4 ends while the one of generation 5 runs, 4 differs from 5
        // and the flag stays up for the newer load. Each way out after the flag is raised has to
        // call this, or later callers would go on polling.
        if (m_authDataLoadGeneration == generation) {
            isLoadingAuthData = false;
            m_authDataLoadGeneration.reset();
        }
    };
    // Reads the slots at the moment it is called, so the catch below also sees what this load has
    // already stored.
    auto keptResults = [this]() {
        return QVariantMap{{QStringLiteral("membership"), keptOrNull(m_cached.membership)},
                           {QStringLiteral("bonusStatus"), keptOrNull(m_cached.bonusStatus)}};
    };
    try {
        // Both leave before either is awaited.
        SharedTask<ApiResponse<MembershipInfo>> member(
            MemberApi(m_client).getMember<MembershipInfo>(MembershipInfo::fromJson, fast));
        SharedTask<ApiResponse<std::vector<Bonus>>> bonus(BonusApi(m_client).getBonuses(fast));
        // The waits are one after the other, but the requests run side by side, so the total is
        // about the slower of the two and not their sum.
        const ApiResponse<MembershipInfo> memberAnswer = co_await member;
        const ApiResponse<std::vector<Bonus>> bonusAnswer = co_await bonus;
        // Checked once both answers are in and before any slot is touched; an answer for an
        // earlier session is dropped whole.
        if (!session.stillCurrent()) {
            endLoad();
            co_return sessionChangedResult();
        }
        // One limited answer is enough, provided something is kept. The other answer is then not
        // stored, even a good one; with both slots empty the code goes on and keeps whatever
        // succeeded.
        if ((isRateLimited(memberAnswer) || isRateLimited(bonusAnswer)) && (m_cached.membership || m_cached.bonusStatus)) {
            endLoad();
            co_return resultMap(429, kRateLimitedMessage, keptResults());
        }
        // Each slot is filled by its own answer, so a refused one leaves its earlier result in
        // place.
        if (memberAnswer.code == 0)
            m_cached.membership = resultMap(0, memberAnswer.message,
                                            memberAnswer.data ? json::toVariant(memberAnswer.data->toJson()) : QVariant());
        if (bonusAnswer.code == 0) {
            // The list sits under "bonuses" inside data, one level deeper than getBonuses returns
            // it; this shape is both kept and stored.
            const QVariantMap status =
                resultMap(0, bonusAnswer.message,
                          QVariantMap{{QStringLiteral("bonuses"), bonusAnswer.data ? mapsOf(*bonusAnswer.data) : QVariantList()}});
            m_cached.bonusStatus = status;
            markBonusStatusLoaded();
            // The store is optional. The slot is filled before the write is awaited, so memory has
            // the result even when the write raises; the catch then answers and the marks below
            // are not set.
            if (m_sessionStore) {
                auto store = m_sessionStore->setString(kUserBonusStatus, QString::fromStdString(json::fromVariant(status).dump()));
                co_await store;
            }
        }
        // With one good answer out of two the load is not marked complete here, so a first load
        // that half succeeded is repeated by the next call.
        if (memberAnswer.code == 0 && bonusAnswer.code == 0) {
            authDataLoaded = true;
            markCacheFilled();
        }
        endLoad();
        co_return resultMap(0, QStringLiteral("Authenticated data loaded"));
    } catch (...) {
        endLoad();
        const QString error = QStringLiteral("Failed to load authenticated data: ") + errorOf(std::current_exception());
        // Kept results accompany the error but do not turn it into a success: the code is 500
        // either way.
        if (!m_cached.membership && !m_cached.bonusStatus)
            co_return resultMap(500, error);
        co_return resultMap(500, error + QStringLiteral(". Using cached data."), keptResults());
    }
}
