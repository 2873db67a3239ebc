/*
 * Offers the provider's products as name and price rows and opens the payment dialog for a chosen
 * one. Products are read afresh from the provider on each call, so no copy can go stale. The
 * provider is either set explicitly or looked up from the surrounding scope, and its change signal
 * is passed on as this object's own once watch() has connected to it.
 */
#include "interimshopcontroller.h"

#include "money.h"
#include "paymentdialogopener.h"
#include "statescope.h"

#include <cmath>

InterimShopController::InterimShopController(QObject *parent) : QObject(parent) {}

// The explicit provider is held in a QPointer, so it reads as null once destroyed and the lookup
// falls back to the scope.
ApiProvider *InterimShopController::apiProvider() const
{
    if (m_provider)
        return m_provider;
    return apiProviderOf(this);
}

void InterimShopController::setApiProvider(ApiProvider *provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    watch(provider);
    Q_EMIT changed();
}

// Keeps at most one connection: the old one is dropped first, and a repeated call for the same
// provider does nothing, so changed() isn't emitted twice per change.
void InterimShopController::watch(ApiProvider *provider)
{
    if (m_watched == provider)
        return;
    disconnect(m_connection);
    m_watched = provider;
    if (provider)
        m_connection = connect(provider, &ApiProvider::changed, this, &InterimShopController::changed);
}

bool InterimShopController::signedIn() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoggedIn();
}

bool InterimShopController::loading() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoading();
}

// Takes the first key holding a finite number, rounded to whole cents with halves away from zero:
// 1999.5 gives 2000. Without one the price is 0.
qint64 InterimShopController::priceOf(const QVariantMap &product)
{
    for (const char *key : {"displayPrice", "price"}) {
        bool ok = false;
        const double value = product.value(QString::fromLatin1(key)).toDouble(&ok);
        if (ok && std::isfinite(value))
            return std::llround(value);
    }
    return 0;
}

QVariantMap InterimShopController::entryFor(const QVariantMap &product)
{
    QVariantMap entry = product;
    entry.insert(QStringLiteral("quantity"), 1);
    return entry;
}

QVariantList InterimShopController::products() const
{
    QVariantList out;
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        return out;
    for (const QVariant &item : provider->products()) {
        const QVariantMap product = item.toMap();
        out.append(QVariantMap{{QStringLiteral("name"), product.value(QStringLiteral("name")).toString()},
                               {QStringLiteral("priceText"), formatAudCents(double(priceOf(product)))}});
    }
    return out;
}

void InterimShopController::load()
{
    ApiProvider *provider = apiProvider();
    // A provider found through the scope never passes setApiProvider(), so it gets connected here.
    watch(provider);
    if (provider && provider->isLoggedIn() && provider->products().isEmpty())
        provider->loadShopData();
    Q_EMIT changed();
}

// The index counts in the provider's own order, which products() preserves. Returns null when
// signed out, out of range or on an exception.
DialogResult *InterimShopController::buy(QQuickItem *context, int index)
{
    ApiProvider *provider = apiProvider();
    if (!provider || !provider->isLoggedIn() || index < 0 || index >= provider->products().size())
        return nullptr;
    const QVariantMap product = provider->products().at(index).toMap();
    try {
        return openPaymentDialog(context, entryFor(product), priceOf(product), provider->availableBalance());
    } catch (const std::exception &) {
        // A price past the range of cents buys nothing.
        return nullptr;
    }
}
