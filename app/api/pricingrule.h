#pragma once
// The two pricing tables of the service's rule document, held for the whole process:
// the display prices per plan name and the plans offered as subscriptions. The rule
// read (ApiService::getPricingRule) fills them; the shop's product helper reads them.
// They are empty until a rule was read and are never cleared by a sign-out.

#include <QString>
#include <QVariantMap>

#include <optional>

// "windows": the first part of both display-price keys.
QString platformName();

class PricingRule
{
public:
    PricingRule() = delete;

    // "windows_onetime" and "windows_onetime_usd".
    static QString oneTimeKey();
    static QString oneTimeUsdKey();

    // A copy of the table, or an empty one for none.
    static void setDisplayPrices(const std::optional<QVariantMap> &prices);
    static void setSubscriptionPriceIds(const std::optional<QVariantMap> &ids);
    static const QVariantMap &displayPrices();
    static const QVariantMap &subscriptionPriceIds();

    // The plan's one-time price (in the unit of the product's "price") and its US
    // dollar price: an integer as it is, another number cut to an integer; none for a
    // plan without an entry, an entry that is not a map, or a value that is no number.
    static std::optional<qint64> displayPriceFor(const std::optional<QString> &planName);
    static std::optional<qint64> displayPriceUsdFor(const std::optional<QString> &planName);

    // Both tables empty again, for tests.
    static void resetForTests();
};
