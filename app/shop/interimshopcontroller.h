#pragma once
// A plain list of the membership products on the shop tab, each bought at quantity 1
// through the payment dialog, until the full shop screen takes the tab.

#include "apiprovider.h"
#include "views/dialogresult.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class InterimShopController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // {"name", "priceText"} per product, in the provider's order.
    Q_PROPERTY(QVariantList products READ products NOTIFY changed)

public:
    explicit InterimShopController(QObject *parent = nullptr);

    // The provider given, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    bool signedIn() const;
    bool loading() const;
    QVariantList products() const;

    // Loads the products when a signed-in user has none yet.
    Q_INVOKABLE void load();
    // The payment dialog for product index at quantity 1 with the available balance.
    Q_INVOKABLE DialogResult *buy(QQuickItem *context, int index);

    // What buy() hands the dialog opener: the entry and its price in cents.
    static QVariantMap entryFor(const QVariantMap &product);
    static qint64 priceOf(const QVariantMap &product);

Q_SIGNALS:
    void changed();

private:
    void watch(ApiProvider *provider);

    QPointer<ApiProvider> m_provider;
    QPointer<ApiProvider> m_watched;
    QMetaObject::Connection m_connection;
};
