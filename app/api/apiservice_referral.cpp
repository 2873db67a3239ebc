// The referral programme's reads of the session holder: the affiliate information, the
// downline (also the referral statistics), the commission statistics and history, each
// kept in its slot for the screens' next visit.
#include "apiservice.h"
#include "endpoints.h"

namespace {

// Goes into each of the four reads below as the text that stands before their own failure text.
const QString kAuthRequired = QStringLiteral("Authentication required");

// Handed to cachedRead as a plain function, one instance for each record type; the type needs a
// toJson() that json::toVariant accepts.
template<typename T>
QVariant asJson(const T &record)
{
    return json::toVariant(record.toJson());
}

// What the wrappers pass on: the data only with code 0, the fetch's own code and message
// otherwise (the cached data of a 429 or a failure stays behind).
QVariantMap wrapped(const QVariantMap &fetched, const QString &success, const QString &fallback)
{
    // A missing or null code must not pass as success: toLongLong() of an empty QVariant is 0. So
    // an empty fetched map ends as code 500 with the fallback text, while a fetched 429 stays 429.
    const QVariant code = fetched.value(QStringLiteral("code"));
    if (code.isValid() && !code.isNull() && code.toLongLong() == 0)
        return ApiService::resultMap(0, success, fetched.value(QStringLiteral("data")));
    // The fetch's own message wins; the fallback steps in when it is absent or empty.
    const QString message = fetched.value(QStringLiteral("message")).toString();
    QVariantMap failure = ApiService::resultMap(code.isValid() && !code.isNull() ? code.toLongLong() : 500,
                                                message.isEmpty() ? fallback : message);
    // The refusal key is copied when the fetch carried one, so callers can tell its absence from
    // an empty value.
    if (const QVariant refusal = fetched.value(QStringLiteral("refusal")); refusal.isValid())
        failure.insert(QStringLiteral("refusal"), refusal);
    return failure;
}

} // namespace

QCoro::Task<QVariantMap> ApiService::fetchAffiliateInfo()
{
    // The request is built inside a lambda that cachedRead receives, so no request is made here.
    // The lambda holds a plain pointer to the client, which belongs to this object; the object has
    // to outlive the read.
    ApiClient *client = &m_client;
    co_return co_await cachedRead<AffiliateInfo>(
        &CachedResults::affiliateInfo, false, kAuthRequired, QStringLiteral("Failed to fetch affiliate info"),
        [client]() { return AffiliateApi(*client).getInfo(); }, asJson<AffiliateInfo>);
}

QCoro::Task<QVariantMap> ApiService::getReferralCode()
{
    // The code is part of the affiliate information, so this shares that read and its slot, and
    // the caller gets the whole record as data.
    const QVariantMap fetched = co_await fetchAffiliateInfo();
    co_return wrapped(fetched, QStringLiteral("Referral code retrieved"), QStringLiteral("Failed to get referral code"));
}

QCoro::Task<QVariantMap> ApiService::fetchAffiliateDownline(std::optional<qint64> depth)
{
    // A given depth takes the place that force has in the commission reads below. Both kinds of
    // call name the same downline slot, whatever the depth.
    ApiClient *client = &m_client;
    co_return co_await cachedRead<Downline>(
        &CachedResults::downline, depth.has_value(), kAuthRequired, QStringLiteral("Failed to fetch affiliate downline"),
        [client, depth]() { return AffiliateApi(*client).getDownline(DownlineRequest{depth}); }, asJson<Downline>);
}

QCoro::Task<QVariantMap> ApiService::getDownlineData(qint64 depth)
{
    // The plain number turns into a filled optional, so even depth 0 counts as given and
    // has_value() is true.
    const QVariantMap fetched = co_await fetchAffiliateDownline(depth);
    co_return wrapped(fetched, QStringLiteral("Downline data retrieved"), QStringLiteral("Failed to get downline data"));
}

QCoro::Task<QVariantMap> ApiService::getReferralStats()
{
    // No depth is passed, which sets this read apart from getDownlineData although both use the
    // downline slot.
    const QVariantMap fetched = co_await fetchAffiliateDownline();
    co_return wrapped(fetched, QStringLiteral("Referral stats retrieved"), QStringLiteral("Failed to get referral stats"));
}

QCoro::Task<QVariantMap> ApiService::fetchCommissionHistory(bool force)
{
    ApiClient *client = &m_client;
    co_return co_await cachedRead<CommissionList>(
        &CachedResults::commissionHistory, force, kAuthRequired, QStringLiteral("Failed to fetch commission history"),
        [client]() { return CommissionApi(*client).getHistory(); }, asJson<CommissionList>);
}

QCoro::Task<QVariantMap> ApiService::getCommissionHistory(bool force)
{
    // force goes through unchanged to cachedRead; wrapped then swaps in the texts of this call.
    const QVariantMap fetched = co_await fetchCommissionHistory(force);
    co_return wrapped(fetched, QStringLiteral("Commission history retrieved"),
                      QStringLiteral("Failed to get commission history"));
}

QCoro::Task<QVariantMap> ApiService::fetchCommissionStats(bool force)
{
    ApiClient *client = &m_client;
    co_return co_await cachedRead<CommissionSummary>(
        &CachedResults::commissionStats, force, kAuthRequired, QStringLiteral("Failed to fetch commission stats"),
        [client]() { return CommissionApi(*client).getSummary(); }, asJson<CommissionSummary>);
}

QCoro::Task<QVariantMap> ApiService::getCommissionStats(bool force)
{
    const QVariantMap fetched = co_await fetchCommissionStats(force);
    co_return wrapped(fetched, QStringLiteral("Commission stats retrieved"), QStringLiteral("Failed to get commission stats"));
}
