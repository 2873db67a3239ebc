/*
 * Answers price lookups from a process-wide table and holds a second table beside it. A lookup
 * goes from the plan name to its entry, then to the platform's key, and wholePrice turns the
 * number found into an integer; a miss at any of these steps gives none. Setting a table replaces
 * it whole, so plans absent from the new one are gone.
 */
#include "pricingrule.h"

#include "json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QVariantMap &displayTable()
{
    // Built on first use, so a call made during static initialisation elsewhere still finds a
    // constructed table.
    static QVariantMap table;
    return table;
}

QVariantMap &subscriptionTable()
{
    static QVariantMap table;
    return table;
}

std::optional<qint64> wholePrice(const QVariant &value)
{
    const Json number = json::fromVariant(value);
    // Tested before the signed case because is_number_integer is true for unsigned numbers too;
    // without the cap, a value above the qint64 maximum would turn negative.
    if (number.is_number_unsigned())
        return qint64(std::min<quint64>(number.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (number.is_number_integer())
        return number.get<qint64>();
    if (!number.is_number_float())
        return std::nullopt;
    const double d = number.get<double>();
    // Cut toward zero; a value past the integer range must not become undefined.
    constexpr double limit = 9223372036854775807.0;
    if (std::isnan(d))
        return std::nullopt;
    // As a double the limit rounds up to 2^63, one past the maximum, so equality must be caught
    // here as well.
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    if (d <= -limit)
        return std::numeric_limits<qint64>::min();
    // 12.9 becomes 12 and -12.9 becomes -12.
    return qint64(d);
}

std::optional<qint64> priceUnder(const std::optional<QString> &planName, const QString &key)
{
    if (!planName)
        return std::nullopt;
    // An unknown plan yields an invalid QVariant, which fails the same type test as an entry of
    // the wrong shape.
    const QVariant entry = displayTable().value(*planName);
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return wholePrice(entry.toMap().value(key));
}

} // namespace

QString platformName()
{
    return QStringLiteral("windows");
}

QString PricingRule::oneTimeKey()
{
    return platformName() + QStringLiteral("_onetime");
}

QString PricingRule::oneTimeUsdKey()
{
    return oneTimeKey() + QStringLiteral("_usd");
}

void PricingRule::setDisplayPrices(const std::optional<QVariantMap> &prices)
{
    displayTable() = prices.value_or(QVariantMap());
}

void PricingRule::setSubscriptionPriceIds(const std::optional<QVariantMap> &ids)
{
    subscriptionTable() = ids.value_or(QVariantMap());
}

const QVariantMap &PricingRule::displayPrices()
{
    // This refers to the live table, so a later set or reset changes what the caller sees through
    // it.
    return displayTable();
}

const QVariantMap &PricingRule::subscriptionPriceIds()
{
    return subscriptionTable();
}

std::optional<qint64> PricingRule::displayPriceFor(const std::optional<QString> &planName)
{
    return priceUnder(planName, oneTimeKey());
}

std::optional<qint64> PricingRule::displayPriceUsdFor(const std::optional<QString> &planName)
{
    return priceUnder(planName, oneTimeUsdKey());
}

void PricingRule::resetForTests()
{
    displayTable().clear();
    subscriptionTable().clear();
}
