// The wallet reads of the session holder: the balance of GET "/wallet" and the
// transactions of POST "/wallet", as result maps. Neither raises: what the request
// layer raises (a client without a base URL) becomes code 500 with the call's text.
#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"

namespace {

const QString kAuthRequired = QStringLiteral("Authentication required");

QVariantMap walletData(const WalletInfo &w)
{
    return QVariantMap{
        {QStringLiteral("id"), w.id},
        {QStringLiteral("balance"), w.balance},
        // Both names carry the held amount: readers of either find it.
        {QStringLiteral("held_balance"), w.clearingBalance},
        {QStringLiteral("clearing_balance"), w.clearingBalance},
        {QStringLiteral("available_balance"), w.availableBalance},
        {QStringLiteral("next_available_at"),
         w.nextAvailableAt ? QVariant(w.nextAvailableAt->toIso8601()) : QVariant::fromValue(nullptr)},
        {QStringLiteral("currency"), w.currency},
        {QStringLiteral("status"), w.status},
    };
}

QVariantMap transactionsData(const WalletTransactions &w)
{
    QVariantList transactions;
    transactions.reserve(qsizetype(w.transactions.size()));
    for (const Json &item : w.transactions)
        transactions.append(json::toVariant(item));
    return QVariantMap{
        {QStringLiteral("wallet_id"), w.walletId},
        {QStringLiteral("balance"), w.balance},
        {QStringLiteral("currency"), w.currency},
        {QStringLiteral("transactions"), transactions},
    };
}

} // namespace

QCoro::Task<QVariantMap> ApiService::getWallet()
{
    const QString failure = QStringLiteral("Failed to get wallet info");
    try {
        co_await loadStoredSession();
        syncClientToken();
        if (!m_authToken)
            co_return resultMap(401, kAuthRequired);
        auto get = WalletApi(m_client).getWallet();
        const ApiResponse<WalletInfo> answer = co_await get;
        if (answer.code == 0 && answer.data)
            co_return resultMap(0, QStringLiteral("Wallet info retrieved"), walletData(*answer.data));
        // A success without data stays code 0, without data.
        co_return answerFailure(answer, failure);
    } catch (...) {
        co_return resultMap(500, failure + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> ApiService::getWalletTransactions()
{
    const QString failure = QStringLiteral("Failed to get transactions");
    try {
        co_await loadStoredSession();
        syncClientToken();
        if (!m_authToken)
            co_return resultMap(401, kAuthRequired);
        auto post = WalletApi(m_client).getTransactions();
        const ApiResponse<WalletTransactions> answer = co_await post;
        if (answer.code == 0 && answer.data)
            co_return resultMap(0, QStringLiteral("Transactions retrieved"), transactionsData(*answer.data));
        co_return answerFailure(answer, failure);
    } catch (...) {
        co_return resultMap(500, failure + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
    }
}
