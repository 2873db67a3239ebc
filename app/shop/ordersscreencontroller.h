#pragma once
// The orders screen ("/order"): the list and its status filter as the provider holds
// them, the reload after the first frame and on a pull, and the cancel of a pending
// order with its banner (never of one whose payment is being confirmed); and the view's model (summary, chips, list area, cards, the
// detail of an order), rebuilt on each change of the provider. The view draws it and
// plays the animations; it closes the detail dialog when asked to.

#include "apiprovider.h"
#include "async.h"
#include "navigator.h"
#include "ordersmodel.h"
#include "providerwatch.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

class OrdersScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    Q_PROPERTY(QVariantList orders READ orders NOTIFY changed)
    Q_PROPERTY(QVariantList filteredOrders READ filteredOrders NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(int orderCount READ orderCount NOTIFY changed)
    // The summary's figures, of the list the cards come from; a dash for each while no
    // list is known: never "0" and "A$0.00" for orders that could not be read.
    Q_PROPERTY(QString orderCountText READ orderCountText NOTIFY changed)
    Q_PROPERTY(QString totalSpentText READ totalSpentText NOTIFY changed)
    // "all", "completed", "pending": {"filter", "label", "count", "selected"}.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // "loading", "failed", "empty" or "list" (ordersArea).
    Q_PROPERTY(QString area READ area NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    // See OrdersModel::cards.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    explicit OrdersScreenController(QObject *parent = nullptr);

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    bool hasProvider() const { return apiProvider() != nullptr; }

    QVariantList orders() const;
    QVariantList filteredOrders() const;
    QString statusFilter() const;
    bool isLoading() const;
    QString errorMessage() const;
    bool hasError() const;

    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    // The view's model.
    const OrdersModel &model() const;
    int orderCount() const { return model().orderCount; }
    // A list is held, or the service said the account has none.
    bool listKnown() const;
    QString orderCountText() const;
    QString totalSpentText() const;
    QVariantList chips() const;
    QString area() const;
    QString emptyMessage() const;
    QVariantList cards() const { return model().cards; }
    // The provider's products, normalised once per change of the list.
    const QVariantList &normalizedProducts() const;
    // The detail dialog's rows and action for an order map (see orderDetail); an order
    // whose payment is being confirmed offers no cancel, and its "note" says why.
    Q_INVOKABLE QVariantMap detail(const QVariantMap &entry) const;
    // The order's payment is being confirmed from the service's records.
    bool beingConfirmed(const QVariantMap &entry) const;
    RefreshHandler refreshHandler();

    // The view's first frame: the first reload, once.
    Q_INVOKABLE void firstFrame();
    // The pull and the refresh button: asked for, a failure is told in a banner (the list
    // held stays). Signed out it does nothing.
    Q_INVOKABLE void reload();
    // The failure state's retry, told like a refresh.
    Q_INVOKABLE void retry();
    // "all", "completed" or "pending".
    Q_INVOKABLE void setStatusFilter(const QString &status);
    // The detail dialog's action for a pending order (the entry it shows).
    Q_INVOKABLE void cancelOrder(const QVariantMap &entry);
    // The back button: a light impulse, then the page is popped.
    Q_INVOKABLE void back();
    // The view is gone: nothing that is still running touches it.
    Q_INVOKABLE void dispose();

    // The running flows, for the tests. asked: the user's refresh, whose failure is told.
    QCoro::Task<void> reloadFlow(bool asked = true);
    QCoro::Task<void> cancelOrderFlow(QVariantMap entry);

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void changed();
    // The detail dialog closes before the cancel is sent.
    void closeDetailRequested();

private:
    const AppLocalizations *catalogue() const;
    void watchProvider(ApiProvider *provider);
    // Drops the model; the next read rebuilds it.
    void invalidate();
    void providerChangedState();

    ProviderWatch m_providerWatch{this, [this]() { providerChangedState(); }};
    QPointer<Navigator> m_navigator;
    mutable std::optional<OrdersModel> m_model;
    mutable QVariantList m_productSource;
    mutable QVariantList m_normalizedProducts;
    mutable bool m_productsNormalized = false;
    bool m_started = false;
    Liveness m_liveness;
};
