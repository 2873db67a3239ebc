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
        self->m_availableBalance = data.value(QStringLiteral("available_balance")).toLongLong();
        self->m_walletId = data.value(QStringLiteral("id")).toString();
    }
    // The transactions are loaded whatever the balance call found.
    const QVariantMap transactions = co_await service->getWalletTransactions();
    if (!self || !session.stillCurrent())
        co_return false;
    if (succeededWithData(transactions))
        self->m_walletTransactions = transactions.value(kData).toMap().value(QStringLiteral("transactions")).toList();
    co_return true;
}

QCoro::Task<void> ApiProvider::loadWallet()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    auto call = [self, service, session]() { return walletCall(self, service, session); };
    // Unlike setLoading, the start keeps errorMessage: a wallet load does not wipe what
    // another call reported.
    ProviderCallOptions options;
    options.loading = [](ApiProvider &provider, bool on) {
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
