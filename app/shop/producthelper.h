#pragma once
// The service's membership products as the shop shows them: ranked by price, coloured,
// badged, given a reference price, priced in Australian and US dollars and named in the
// user's language. Static members only: it keeps no state of its own (the pricing
// tables are PricingRule's) and never calls the service.

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>

class AppLocalizations;

class ProductHelper
{
public:
    ProductHelper() = delete;

    // A sorted copy (price, then period, ascending) of normalised records.
    static QVariantList normalizeProducts(const QVariantList &products);
    static QVariantMap normalizeProduct(const QVariant &id, int index, bool isLowest, bool isHighest, double period,
                                        double price, const QVariantMap &product, int count);

    // ARGB.
    static quint32 cardColor(int index, int count, bool isLowest, bool isHighest);
    static quint32 lerpColor(quint32 from, quint32 to, double t);

    static QString displayPriceText(const QVariantMap &product);
    static QString originalPriceText(const QVariantMap &product);
    static bool hasDiscount(const QVariantMap &product);
    // Whole percent off the reference price; 0 without a discount.
    static int discountPercent(const QVariantMap &product);
    // A US reference price just under the next whole dollar that keeps the AUD discount.
    static std::optional<qint64> usdOriginalPrice(const QVariantMap &product);
    static std::optional<QString> usdOriginalPriceText(const QVariantMap &product);

    static QString badgeLabel(const AppLocalizations &catalogue, const QString &badge);
    static QString periodLabel(const AppLocalizations &catalogue, double days);
    static QString getProductName(const AppLocalizations &catalogue, const QString &name);
    static QString productKey(const QString &name);

    static std::optional<qint64> displayPriceFor(const std::optional<QString> &name);
    static std::optional<qint64> displayPriceUsdFor(const std::optional<QString> &name);
    static std::optional<QString> storeSkuFor(const std::optional<QString> &name);

    // A number of the map as a real; none when the key is missing, null or no number.
    static std::optional<double> numberAt(const QVariantMap &map, const QString &key);
};
