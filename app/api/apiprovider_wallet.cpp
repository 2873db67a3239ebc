// The wallet of the state object: the balance with its held and available parts and
// the transactions, loaded one after the other.
#include "apiprovider.h"
#include "providercall.h"

namespace {

const QString kData = QStringLiteral("data");

bool succeededWithData(const QVariantMap &result)
{
    const QVariant code = result.value(QStringLiteral("code"));
    const QVariant data = result.value(kData);
    return code.isValid() && !code.isNull() && code.toLongLong() == 0 && data.isValid() && !data.isNull();
}

} // namespace

// The runner may give up on the call after 30 s while it runs on, so the call applies
// its answers itself: a late answer of this sign-in still lands, one of an earlier
// sign-in never does. The fields are written silently; the loading callback's end
// publishes them.
QCoro::Task<bool> ApiProvider::walletCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session)
{
    const QVariantMap wallet = co_await service->getWallet();
    if (!self || !session.stillCurrent())
        co_return false;
    if (succeededWithData(wallet)) {
        const QVariantMap data = wallet.value(kData).toMap();
        self->m_walletBalance = data.value(QStringLiteral("balance")).toLongLong();
        self->m_heldBalance = data.value(QStringLiteral("clearing_balance")).toLongLong();
        // A wallet that names no available part (or null) has all of its balance available.
        const QVariant available = data.value(QStringLiteral("available_balance"));
        self->m_availableBalance = available.isValid() && !available.isNull() ? available.toLongLong()
                                                                              : self->m_walletBalance;
        self->m_walletId = data.value(QStringLiteral("id")).toString();
        self->m_walletLoad.learn();
    }
    // The transactions are loaded whatever the balance call found.
    const QVariantMap transactions = co_await service->getWalletTransactions();
    if (!self || !session.stillCurrent())
        co_return false;
    if (succeededWithData(transactions)) {
        self->m_walletTransactions = transactions.value(kData).toMap().value(QStringLiteral("transactions")).toList();
        self->m_walletTransactionsLoad.learn();
    }
    co_return true;
}

QCoro::Task<void> ApiProvider::loadWallet()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    auto call = [self, service, session]() { return walletCall(self, service, session); };
    // Each part ends as got or not by whether its answer came while the run lasted: a
    // code other than 0 or an answer without data gets nothing, as a time-out does. They
    // end with the loading flag, so its notification publishes both; an answer of the
    // session before tells the next account nothing.
    m_walletLoad.begin();
    m_walletTransactionsLoad.begin();
    const int balances = m_walletLoad.reads;
    const int lists = m_walletTransactionsLoad.reads;
    // Unlike setLoading, the start keeps errorMessage: a wallet load does not wipe what
    // another call reported.
    ProviderCallOptions options;
    options.loading = [session, balances, lists](ApiProvider &provider, bool on) {
        if (!on) {
            const bool current = session.stillCurrent();
            auto got = [current](const LoadMark &mark, int before) {
                return current ? std::optional<bool>(mark.reads > before) : std::nullopt;
            };
            provider.m_walletLoad.end(got(provider.m_walletLoad, balances));
            provider.m_walletTransactionsLoad.end(got(provider.m_walletTransactionsLoad, lists));
        }
        provider.m_isLoading = on;
        provider.notify();
    };
    auto run = runProviderCall<bool>(self, std::move(call), std::move(options));
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!ran || !self)
        co_return;
    if (!ran->success) {
        m_errorMessage = QStringLiteral("Failed to load wallet data");
        notify();
    }
}
