/*
 * Feeds the orders view from a provider that holds the list and the status filter, and sends the
 * user's reloads, filter choices and cancels back to it. Reads go through a model built on first
 * use; a change of provider, provider state or theme drops it and emits changed(), so the view's
 * next read rebuilds it. The reload and cancel coroutines outlast the calls that start them, so
 * after a wait they test the liveness token, which dispose() invalidates, before touching the
 * controller again.
 */
#include "ordersscreencontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "money.h"
#include "orderstatus.h"
#include "producthelper.h"
#include "shoptexts.h"
#include "statescope.h"
#include "views/apptheme.h"
#include "zelmessenger.h"

using namespace Qt::StringLiterals;

OrdersScreenController::OrdersScreenController(QObject *parent) : QObject(parent)
{
    // Cards without a status style take the theme's text colour.
    connect(AppTheme::instance(), &AppTheme::changed, this, [this] {
        // The model goes before the signal, because bindings read again during the emit and would
        // otherwise get cards in the old colour.
        invalidate();
        Q_EMIT changed();
    });
}

ApiProvider *OrdersScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void OrdersScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    invalidate();
    Q_EMIT providerChanged();
    Q_EMIT changed();
}

void OrdersScreenController::watchProvider(ApiProvider *provider)
{
    // Unlike setApiProvider() this emits nothing: properties the view has already read stay as
    // they are until the next changed().
    if (m_providerWatch.watch(provider))
        invalidate();
}

void OrdersScreenController::providerChangedState()
{
    invalidate();
    Q_EMIT changed();
}

void OrdersScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void OrdersScreenController::invalidate()
{
    // The normalised products stay: they have their own staleness check, so a theme change does
    // not normalise them again.
    m_model.reset();
}

const QVariantList &OrdersScreenController::normalizedProducts() const
{
    const ApiProvider *provider = apiProvider();
    const QVariantList source = provider ? provider->products() : QVariantList();
    // The provider replaces its list on every load, so an unchanged list is the same
    // shared data and compares at once.
    if (!m_productsNormalized || source != m_productSource) {
        // Keeping the source is cheap, since Qt's lists are implicitly shared. The returned
        // reference is to a member that a later call may overwrite, so use it at once.
        m_productSource = source;
        m_normalizedProducts = source.isEmpty() ? QVariantList() : ProductHelper::normalizeProducts(source);
        m_productsNormalized = true;
    }
    return m_normalizedProducts;
}

const OrdersModel &OrdersScreenController::model() const
{
    // An empty optional is the only mark of a stale model. The reference returned is good until
    // the next invalidate(), so do not hold it across an emit or a co_await.
    if (!m_model) {
        const ApiProvider *provider = apiProvider();
        m_model = provider ? buildOrdersModel(shopCatalogue(this), provider->orders(), provider->filteredOrders(),
                                              normalizedProducts(), AppTheme::instance()->onSurface())
                           : OrdersModel();
    }
    return *m_model;
}

bool OrdersScreenController::listKnown() const
{
    const ApiProvider *provider = apiProvider();
    return provider && (provider->ordersLoad().known || !provider->orders().isEmpty());
}

QString OrdersScreenController::orderCountText() const
{
    // With 3 orders held this reads "3" even if the load mark does not say known; a known empty
    // list reads "0", and an empty list not known reads as the dash.
    return listKnown() ? QString::number(model().orderCount) : QStringLiteral("\u2014");
}

QString OrdersScreenController::totalSpentText() const
{
    // This can be a dash beside a real count: completed orders are held but no products are, until
    // reloadFlow() has fetched them.
    return listKnown() && model().totalSpentKnown ? formatAudCents(model().totalSpent) : QStringLiteral("\u2014");
}

QVariantList OrdersScreenController::chips() const
{
    const AppLocalizations &texts = shopCatalogue(this);
    const OrdersModel &m = model();
    const QString selected = statusFilter();
    auto chip = [&](const QString &filter, const QString &label, int count) {
        return QVariantMap{{u"filter"_s, filter}, {u"label"_s, label}, {u"count"_s, count},
                           {u"selected"_s, filter == selected}};
    };
    // The counts need not add up, as the last two match the status exactly: "completed",
    // "completed", "pending", "Pending" and "refunded" give 5, 2 and 1.
    return {chip(u"all"_s, texts.all(), m.orderCount),
            chip(u"completed"_s, orderStatusLabel(texts, OrderStatus::completed), m.completedCount),
            chip(u"pending"_s, orderStatusLabel(texts, OrderStatus::pending), m.pendingCount)};
}

QString OrdersScreenController::area() const
{
    const ApiProvider *provider = apiProvider();
    // Signed out, reloadFlow() returns without loading, so a loading state would have nothing to
    // end it; with no orders held the area is empty instead.
    if (!provider || (!provider->isLoggedIn() && provider->orders().isEmpty()))
        return ordersAreaName(OrdersArea::empty);
    // Another call's error (errorMessage is the provider's) never hides the list.
    return ordersAreaName(
        ordersArea(provider->ordersLoad(), !provider->orders().isEmpty(), !provider->filteredOrders().isEmpty()));
}

QString OrdersScreenController::emptyMessage() const
{
    const AppLocalizations &texts = shopCatalogue(this);
    const QString filter = statusFilter();
    // "all" has to be caught first: orderStatusLabel() reads an unknown text as pending, so the
    // message would speak of pending orders.
    if (filter == "all"_L1)
        return texts.startShoppingToSeeOrders();
    return texts.noStatusOrdersFound(orderStatusLabel(texts, filter));
}

bool OrdersScreenController::beingConfirmed(const QVariantMap &entry) const
{
    const ApiProvider *provider = apiProvider();
    // An entry without an "id" gives the empty text, which is never looked up among the
    // settlements.
    const QString id = entry.value(u"id"_s).toString();
    return provider && !id.isEmpty() && provider->settlements().open(MoneySettlement::Kind::payment, id);
}

QVariantMap OrdersScreenController::detail(const QVariantMap &entry) const
{
    const AppLocalizations &texts = shopCatalogue(this);
    QVariantMap d = orderDetail(texts, entry, normalizedProducts());
    // Its payment may have been taken: the order is not the user's to cancel until the
    // service's records say how it ended.
    if (beingConfirmed(entry)) {
        // insert() replaces the action orderDetail() chose, so this must come after it. The "note"
        // key is added in this case alone.
        d.insert(u"action"_s, u"close"_s);
        d.insert(u"note"_s, texts.confirmingYourPayment());
    }
    return d;
}

RefreshHandler OrdersScreenController::refreshHandler()
{
    // The view may keep the handler longer than the controller lives, hence the QPointer. It is
    // read only before the first suspension, because a coroutine lambda's captures live in the
    // closure and not in the coroutine's frame.
    QPointer<OrdersScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto run = self->reloadFlow();
        co_await run;
    });
}

void OrdersScreenController::back()
{
    appHaptics().lightImpact();
    if (m_navigator)
        m_navigator->pop();
}

const AppLocalizations *OrdersScreenController::catalogue() const
{
    // Callers test this pointer for null and fall back on fixed English, unlike shopCatalogue(),
    // which yields a reference.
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
    return provider && (provider->isLoading() || provider->ordersLoad().loading());
}

QString OrdersScreenController::errorMessage() const
{
    const ApiProvider *provider = apiProvider();
    return providerErrorText(provider);
}

bool OrdersScreenController::hasError() const
{
    const ApiProvider *provider = apiProvider();
    // Tests that an error is present, not its text, so an error with an empty message still
    // counts.
    return provider && provider->errorMessage().has_value();
}

void OrdersScreenController::firstFrame()
{
    if (m_started)
        return;
    // Set before the load starts, so a second call while it runs does not begin another.
    m_started = true;
    // A provider found through the scopes is watched from now on.
    watchProvider(apiProvider());
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    // A failure here brings no banner; area() reports it when no list is known.
    reloadFlow(false);
}

void OrdersScreenController::reload()
{
    reloadFlow();
}

QCoro::Task<void> OrdersScreenController::reloadFlow(bool asked)
{
    // The provider can be destroyed during either wait; the QPointer then turns null, which is why
    // it is tested again after the load.
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        co_return;
    const auto alive = m_liveness.token();
    auto loading = provider->loadOrders();
    co_await loading;
    if (!alive)
        co_return;
    // This only makes the view read again; the model itself is dropped in providerChangedState().
    Q_EMIT changed();
    // The load is bounded by the runner's limit, so this comes within a request's time.
    if (asked && provider && provider->ordersLoad().failed) {
        const AppLocalizations *texts = catalogue();
        ZelMessenger::showError(this, texts ? texts->unableToConnectToServer()
                                            : QStringLiteral("Unable to connect to server"));
    }
    // The prices come from the shop's products: a list never read is read now, so the
    // cards and the total do not wait for a visit to the shop.
    if (provider && provider->products().isEmpty() && !provider->orders().isEmpty()) {
        auto fetching = provider->fetchProducts();
        co_await fetching;
        if (alive)
            Q_EMIT changed();
    }
}

void OrdersScreenController::retry()
{
    reloadFlow(true);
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

// The entry is taken by value so the coroutine owns its copy: cancelOrder() passes on a reference,
// and closing the dialog may end the object it came from.
QCoro::Task<void> OrdersScreenController::cancelOrderFlow(QVariantMap entry)
{
    const auto alive = m_liveness.token();
    QPointer<OrdersScreenController> self(this);
    Q_EMIT closeDetailRequested();
    // Slots can run inside the emit and tear the screen down, so both checks come before any
    // member is used.
    if (!self || !alive)
        co_return;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return;
    // A detail opened before its payment went out of sight still offers the cancel.
    if (beingConfirmed(entry)) {
        ZelMessenger::showWarning(this, shopCatalogue(this).confirmingYourPayment());
        co_return;
    }
    auto cancelling = provider->cancelOrder(entry.value(QStringLiteral("id")).toString());
    const bool cancelled = co_await cancelling;
    // Leaving the screen does not take the request back; its answer merely gets no banner.
    if (!alive || !self)
        co_return;
    const AppLocalizations *texts = catalogue();
    if (cancelled) {
        ZelMessenger::showSuccess(this, texts ? texts->orderCancelledSuccessfully()
                                              : QStringLiteral("Order cancelled successfully"));
        co_return;
    }
    // No failed-cancel message exists: the provider's text, else the plain error title.
    const QString error = providerErrorText(provider);
    ZelMessenger::showError(this, !error.isEmpty() ? error : (texts ? texts->error() : QStringLiteral("Error")));
}

void OrdersScreenController::dispose()
{
    // The token goes first, so a flow still waiting ends at its next check; after that the
    // provider is no longer watched.
    m_liveness.invalidate();
    m_providerWatch.watch(nullptr);
}
