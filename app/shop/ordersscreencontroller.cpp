#include "ordersscreencontroller.h"

#include "applocalizations.h"
#include "localizationscope.h"
#include "statescope.h"
#include "zelmessenger.h"

OrdersScreenController::OrdersScreenController(QObject *parent) : QObject(parent) {}

ApiProvider *OrdersScreenController::apiProvider() const
{
    if (m_apiProvider)
        return m_apiProvider;
    return apiProviderOf(this);
}

void OrdersScreenController::setApiProvider(ApiProvider *provider)
{
    if (m_apiProvider == provider)
        return;
    m_apiProvider = provider;
    watchProvider(provider);
    Q_EMIT providerChanged();
    Q_EMIT changed();
}

void OrdersScreenController::watchProvider(ApiProvider *provider)
{
    if (m_watchedProvider == provider)
        return;
    disconnect(m_providerConnection);
    m_watchedProvider = provider;
    if (provider)
        m_providerConnection = connect(provider, &ApiProvider::changed, this, &OrdersScreenController::changed);
}

const AppLocalizations *OrdersScreenController::catalogue() const
{
    return catalogueOf(this);
}

QVariantList OrdersScreenController::orders() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->orders() : QVariantList();
}

QVariantList OrdersScreenController::filteredOrders() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->filteredOrders() : QVariantList();
}

QString OrdersScreenController::statusFilter() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->orderStatusFilter() : QStringLiteral("all");
}

bool OrdersScreenController::isLoading() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoading();
}

QString OrdersScreenController::errorMessage() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->errorMessage().value_or(QString()) : QString();
}

bool OrdersScreenController::hasError() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->errorMessage().has_value();
}

void OrdersScreenController::firstFrame()
{
    if (m_started)
        return;
    m_started = true;
    // A provider found through the scopes is watched from now on.
    watchProvider(apiProvider());
    reload();
}

void OrdersScreenController::reload()
{
    reloadFlow();
}

QCoro::Task<void> OrdersScreenController::reloadFlow()
{
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        co_return;
    const auto alive = m_liveness.token();
    auto loading = provider->loadOrders();
    co_await loading;
    if (alive)
        Q_EMIT changed();
}

void OrdersScreenController::retry()
{
    if (ApiProvider *provider = apiProvider())
        (void)SharedTask<>(provider->loadOrders());
}

void OrdersScreenController::setStatusFilter(const QString &status)
{
    if (ApiProvider *provider = apiProvider())
        provider->setOrderStatusFilter(status);
}

void OrdersScreenController::cancelOrder(const QVariantMap &entry)
{
    cancelOrderFlow(entry);
}

QCoro::Task<void> OrdersScreenController::cancelOrderFlow(QVariantMap entry)
{
    const auto alive = m_liveness.token();
    QPointer<OrdersScreenController> self(this);
    Q_EMIT closeDetailRequested();
    if (!self || !alive)
        co_return;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return;
    auto cancelling = provider->cancelOrder(entry.value(QStringLiteral("id")).toString());
    const bool cancelled = co_await cancelling;
    if (!alive || !self)
        co_return;
    const AppLocalizations *texts = catalogue();
    if (cancelled) {
        ZelMessenger::showSuccess(this, texts ? texts->orderCancelledSuccessfully()
                                              : QStringLiteral("Order cancelled successfully"));
        co_return;
    }
    // No failed-cancel message exists: the provider's text, else the plain error title.
    const std::optional<QString> error = provider ? provider->errorMessage() : std::nullopt;
    ZelMessenger::showError(this, error && !error->isEmpty() ? *error
                                                         : (texts ? texts->error() : QStringLiteral("Error")));
}

void OrdersScreenController::dispose()
{
    m_liveness.invalidate();
    disconnect(m_providerConnection);
    m_watchedProvider = nullptr;
}
