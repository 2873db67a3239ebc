/*
 * Turns product maps into the records the shop shows, and reads such records back into prices,
 * discounts and names. normalizeProducts sorts the input, finds the cheapest and the dearest, and
 * hands each product to normalizeProduct, which adds the reference price, badge and colour. The
 * reading methods rely on the keys written there, so "price" and "originalPrice" must stay the
 * same on both sides. Prices are in cents, and a value that is not of a number type counts as
 * missing. Plan names are compared through one reduced key, shared by the localised names and the
 * store SKUs.
 */
#include "producthelper.h"

#include "applocalizations.h"
#include "money.h"
#include "pricingrule.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// ARGB stops from the cheapest to the dearest, evenly spaced over the ranking. cardColor scales by
// 3, the index of the last stop, so a change in their number must be carried there.
constexpr std::array<quint32, 4> kColorStops = {0xFF2196F3u, 0xFF66BB6Au, 0xFFFFB74Du, 0xFFF44336u};

// storeSkuFor compares these plan names exactly and also reduced by productKey. No two may reduce
// to the same key, or the later one would be found only by its exact name.
const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 6> kStoreSkus = {{
    {"Daily"_L1, "OMBRASKVARDHOLMTESSARINEVRDAY"_L1},
    {"Monthly"_L1, "OMBRASKVARDHOLMTESSARINEVRMON"_L1},
    {"Quarterly"_L1, "OMBRASKVARDHOLMTESSARINEVRQUA"_L1},
    {"Semi-Annual"_L1, "OMBRASKVARDHOLMTESSARINEVRSEM"_L1},
    {"Annual"_L1, "OMBRASKVARDHOLMTESSARINEVRYEA"_L1},
    {"Two-Year"_L1, "OMBRASKVARDHOLMTESSARINEVRTWY"_L1},
}};

double numberOr(const QVariantMap &map, const QString &key, double fallback)
{
    return ProductHelper::numberAt(map, key).value_or(fallback);
}

// Halves away from zero, as std::round does.
qint64 roundAway(double v)
{
    return qint64(std::round(v));
}

} // namespace

std::optional<double> ProductHelper::numberAt(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const double d = v.toDouble();
        // NaN counts as missing, since it is unequal even to itself and would break the strict
        // ordering std::stable_sort needs in normalizeProducts.
        if (std::isnan(d))
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

QVariantList ProductHelper::normalizeProducts(const QVariantList &products)
{
    QList<QVariantMap> sorted;
    sorted.reserve(products.size());
    for (const QVariant &p : products)
        sorted.append(p.toMap());
    // Equal prices are ordered by the shorter period, and full ties keep the order they came in. A
    // missing price or period sorts as 0.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const double pa = numberOr(a, u"price"_s, 0), pb = numberOr(b, u"price"_s, 0);
        if (pa != pb)
            return pa < pb;
        return numberOr(a, u"period"_s, 0) < numberOr(b, u"period"_s, 0);
    });

    QVariantList result;
    if (sorted.isEmpty())
        return result;
    int lowest = 0, highest = 0;
    double lowestPrice = numberOr(sorted.first(), u"price"_s, 0);
    double highestPrice = lowestPrice;
    for (int i = 1; i < sorted.size(); ++i) {
        const double price = numberOr(sorted[i], u"price"_s, 0);
        if (price < lowestPrice && price > 0) {
            lowestPrice = price;
            lowest = i;
        }
        // Strictly greater, so the first of several equal top prices is marked: 500, 1500, 1500
        // marks index 1.
        if (price > highestPrice) {
            highestPrice = price;
            highest = i;
        }
    }
    const int count = int(sorted.size());
    for (int i = 0; i < count; ++i) {
        const QVariantMap &p = sorted[i];
        // With one product, or with all priced alike, index 0 is both lowest and highest. It then
        // takes the lowest colour, which cardColor tests first, and the badge of the highest.
        result.append(normalizeProduct(p.value(u"id"_s), i, i == lowest, i == highest, numberOr(p, u"period"_s, 0),
                                       numberOr(p, u"price"_s, 0), p, count));
    }
    return result;
}

// Reads "original_price" but writes "originalPrice", so a finished record passed in again loses
// its given reference and gets the monthly one.
QVariantMap ProductHelper::normalizeProduct(const QVariant &id, int index, bool isLowest, bool isHighest,
                                            double period, double price, const QVariantMap &product, int count)
{
    // A month is 30 days and at least one is counted: 365 days round to 12 months, and a single
    // day counts as 1.
    const qint64 months = std::clamp<qint64>(roundAway(period / 30.0), 1, 1000);
    const std::optional<double> given = numberAt(product, u"original_price"_s);
    // Without a positive given value the reference is 1000 cents a month, so a 90-day product is
    // measured against 3000.
    const double originalPrice = given && *given > 0 ? *given : 1000.0 * double(months);
    // A price at or above the reference gives 0, not a negative percentage. 2100 against 3000
    // gives 30, just enough for "Best Value" below.
    const qint64 discount = originalPrice > price ? roundAway((originalPrice - price) / originalPrice * 100.0) : 0;

    // Stays an invalid variant when no case applies. The key is inserted all the same, so readers
    // find it in each record.
    QVariant badge;
    // The dearest product takes this badge whatever its discount; the percentage is looked at only
    // for the others.
    if (isHighest)
        badge = u"Most Popular"_s;
    else if (discount >= 30)
        badge = u"Best Value"_s;
    else if (discount >= 20)
        badge = u"Great Deal"_s;

    // The keys in the record's documented order; the map sorts them anyway, the
    // order matters only to readers of the JSON form.
    QVariantMap record;
    record.insert(u"id"_s, id);
    const QVariant name = product.value(u"name"_s);
    record.insert(u"name"_s, name.isValid() && !name.isNull() ? name.toString() : QString());
    const QString sku = product.value(u"apple_sku"_s).toString();
    // The key is left out rather than stored empty, so its presence means a SKU was given.
    if (!sku.isEmpty())
        record.insert(u"apple_sku"_s, sku);
    // Passes the value on in its own type instead of the double used for the sums, so an integer
    // price stays an integer in the record.
    auto givenOrZero = [&](const QString &key) {
        const QVariant v = product.value(key);
        return v.isValid() && !v.isNull() ? v : QVariant(0);
    };
    record.insert(u"period"_s, givenOrZero(u"period"_s));
    record.insert(u"price"_s, givenOrZero(u"price"_s));
    record.insert(u"originalPrice"_s, originalPrice);
    record.insert(u"badge"_s, badge);
    record.insert(u"color"_s, qint64(cardColor(index, count, isLowest, isHighest)));
    return record;
}

quint32 ProductHelper::cardColor(int index, int count, bool isLowest, bool isHighest)
{
    if (isLowest)
        return kColorStops[0];
    if (isHighest)
        return kColorStops[3];
    if (count == 1)
        return kColorStops[0];
    // The upper bound is held at 1 or more because std::clamp needs it not to lie below the lower
    // one, even for a count of 0. The divisor is then never zero.
    const int divisor = std::clamp(count - 1, 1, std::max(count, 1));
    // Places the index on a scale from 0 to 3 across the stops. Index 1 of 5 gives 0.75, three
    // quarters of the way from the first stop to the second; index 2 gives 1.5, halfway between
    // the second and third.
    const double x = double(index) / double(divisor) * 3.0;
    const int f = std::clamp(int(std::floor(x)), 0, 3);
    const int c = std::clamp(int(std::ceil(x)), 0, 3);
    // A position exactly on a stop takes that colour unmixed.
    if (std::floor(x) == std::ceil(x))
        return kColorStops[size_t(f)];
    return lerpColor(kColorStops[size_t(f)], kColorStops[size_t(c)], x - std::floor(x));
}

quint32 ProductHelper::lerpColor(quint32 from, quint32 to, double t)
{
    // Each channel is mixed by itself and shifted back into place. Red from 0x21 to 0x66 at 0.75
    // is 33 + 69 x 0.75 = 84.75, rounded to 85. The clamp keeps a t outside 0 to 1 from spilling
    // into the next channel.
    auto channel = [&](int shift) {
        const double a = double((from >> shift) & 0xFF), b = double((to >> shift) & 0xFF);
        return quint32(std::clamp<qint64>(roundAway(a + (b - a) * t), 0, 255)) << shift;
    };
    // The result is always opaque; the alpha of both inputs is ignored.
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

QString ProductHelper::displayPriceText(const QVariantMap &product)
{
    // normalizeProduct does not write "displayPrice", so a record straight from it shows its
    // "price".
    const std::optional<double> display = numberAt(product, u"displayPrice"_s);
    return formatAudCents(display ? *display : numberOr(product, u"price"_s, 0.0));
}

QString ProductHelper::originalPriceText(const QVariantMap &product)
{
    const std::optional<double> original = numberAt(product, u"originalPrice"_s);
    return formatAudCents(original ? *original : numberOr(product, u"price"_s, 0.0));
}

bool ProductHelper::hasDiscount(const QVariantMap &product)
{
    const double price = numberOr(product, u"price"_s, 0.0);
    // A missing reference falls back to the price itself, which compares as no discount.
    return price < numberOr(product, u"originalPrice"_s, price);
}

int ProductHelper::discountPercent(const QVariantMap &product)
{
    const double p = numberOr(product, u"price"_s, 0.0);
    const double o = numberOr(product, u"originalPrice"_s, p);
    // The second test keeps a zero divisor out when the price is negative. A very small saving can
    // round to 0 although hasDiscount is true: 999 against 1000 is 0.1 percent.
    if (o > p && o > 0)
        return int(roundAway((o - p) / o * 100.0));
    return 0;
}

std::optional<qint64> ProductHelper::usdOriginalPrice(const QVariantMap &product)
{
    if (!hasDiscount(product))
        return std::nullopt;
    const std::optional<double> usdValue = numberAt(product, u"displayPriceUsd"_s);
    // The US price is cut to whole cents first, so a value below one cent counts as none.
    if (!usdValue || std::trunc(*usdValue) <= 0)
        return std::nullopt;
    const qint64 usd = qint64(std::trunc(*usdValue));
    const double price = numberOr(product, u"price"_s, 0.0);
    const double original = numberOr(product, u"originalPrice"_s, price);
    // A free product can pass hasDiscount, but a price of 0 gives no ratio to scale by.
    if (!(price > 0) || !(original > price))
        return std::nullopt;
    qint64 dollars;
    if (std::trunc(price) == price && std::trunc(original) == original) {
        // Whole cents: one integer ceiling division, so 600 x 1000 / 500 is exactly 12
        // dollars and not a hair above it.
        const auto numerator = static_cast<long double>(usd) * static_cast<long double>(original);
        const auto denominator = static_cast<long double>(price) * 100.0L;
        const auto q = static_cast<qint64>(numerator / denominator);
        // The cast cut the quotient down; multiplying back shows whether anything was lost. 748500
        // / 100000 gives 7, and 700000 is less than 748500, so it becomes 8.
        dollars = (static_cast<long double>(q) * denominator < numerator) ? q + 1 : q;
    } else {
        dollars = qint64(std::ceil(double(usd) * original / price / 100.0));
    }
    const qint64 r = dollars * 100 - 1;
    // The reference is never returned below the US price itself.
    return r > usd ? r : usd;
}

std::optional<QString> ProductHelper::usdOriginalPriceText(const QVariantMap &product)
{
    const std::optional<qint64> cents = usdOriginalPrice(product);
    if (!cents)
        return std::nullopt;
    return formatUsdCents(double(*cents));
}

// The compared texts are those normalizeProduct writes, so a change there must be made here too.
// An unknown badge is shown as it came.
QString ProductHelper::badgeLabel(const AppLocalizations &catalogue, const QString &badge)
{
    if (badge.isEmpty())
        return QString();
    if (badge == "Best Value"_L1)
        return catalogue.bestValue();
    if (badge == "Most Popular"_L1 || badge == "MOST_POPULAR"_L1)
        return catalogue.mostPopular();
    if (badge == "Great Deal"_L1)
        return catalogue.greatDeal();
    return badge;
}

QString ProductHelper::periodLabel(const AppLocalizations &catalogue, double days)
{
    constexpr qint64 dayMicros = 86'400'000'000;
    // Counting in microseconds lets a fraction of a day be shown in smaller units: 0.5 days is
    // 43,200,000,000 and reads as 12 hours.
    const double raw = days * double(dayMicros);
    // A period beyond the range of a time span (or not a number) is no period at all.
    const qint64 m = std::isfinite(raw) && std::abs(raw) < 9.2e18 ? qint64(raw) : 0;
    // The largest unit that fits is used and the rest is dropped, so 1.9 days reads as 1 day.
    if (const qint64 d = m / dayMicros; d > 0)
        return QString::number(d) + u' ' + catalogue.daysUnit(d);
    const qint64 h = m / 3'600'000'000;
    // Less than an hour is given in minutes, and a period of 0, including one rejected above,
    // reads as 0 minutes.
    if (h < 1) {
        const qint64 minutes = m / 60'000'000;
        return QString::number(minutes) + u' ' + catalogue.minutesUnit(minutes);
    }
    return QString::number(h) + u' ' + catalogue.hoursUnit(h);
}

// Lower-cases the name and drops spaces, hyphens and underscores, so "Semi-Annual", "semi annual"
// and "SEMI_ANNUAL" all become "semiannual".
QString ProductHelper::productKey(const QString &name)
{
    static const QRegularExpression separators(u"[\\s\\-_]+"_s);
    return name.toLower().remove(separators);
}

QString ProductHelper::getProductName(const AppLocalizations &catalogue, const QString &name)
{
    const QString key = productKey(name);
    // The listed keys must already be in productKey's form; one with a capital or a hyphen would
    // never match.
    auto in = [&](std::initializer_list<QLatin1StringView> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](QLatin1StringView k) { return key == k; });
    };
    if (in({"daily"_L1, "day"_L1}))
        return catalogue.dailyPackage();
    if (in({"weekly"_L1, "week"_L1}))
        return catalogue.weeklyPackage();
    if (in({"monthly"_L1, "month"_L1}))
        return catalogue.monthlyPackage();
    if (in({"quarterly"_L1, "quarter"_L1}))
        return catalogue.quarterlyPackage();
    if (in({"semiannual"_L1, "semiannually"_L1, "halfyear"_L1, "halfyearly"_L1}))
        return catalogue.semiAnnualPackage();
    if (in({"annual"_L1, "annually"_L1, "yearly"_L1, "year"_L1, "1year"_L1, "oneyear"_L1}))
        return catalogue.annualPackage();
    if (in({"2year"_L1, "2years"_L1, "twoyear"_L1, "twoyears"_L1, "biennial"_L1}))
        return catalogue.twoYearPackage();

    // Works on the name as given, not on the key, so "45 Days" matches and "45 days" does not.
    static const QRegularExpression daysPattern(u"^(\\d+) Days$"_s);
    if (name.endsWith(" Days"_L1)) {
        const QRegularExpressionMatch match = daysPattern.match(name);
        bool ok = false;
        // A number too large for int leaves ok false, and the name then falls through to the
        // English text.
        const int days = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (ok)
            return catalogue.daysPackage(days);
    }
    qDebug().noquote() << u"ProductHelper.getProductName: no localized name for backend product \"%1\" (key \"%2\") "
                          u"\u2014 falling back to English. Add a case here plus an l10n key for it."_s.arg(name, key);
    return name + " Package"_L1;
}

std::optional<qint64> ProductHelper::displayPriceFor(const std::optional<QString> &name)
{
    return PricingRule::displayPriceFor(name);
}

std::optional<qint64> ProductHelper::displayPriceUsdFor(const std::optional<QString> &name)
{
    return PricingRule::displayPriceUsdFor(name);
}

std::optional<QString> ProductHelper::storeSkuFor(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // Exact names are tried over the whole table first, so a loose match cannot win over an exact
    // one.
    for (const auto &[plan, sku] : kStoreSkus) {
        if (*name == plan)
            return QString(sku);
    }
    const QString key = productKey(*name);
    // Accepts other spellings, such as "two_year" for "Two-Year", but not the synonyms
    // getProductName knows: "Yearly" finds nothing.
    for (const auto &[plan, sku] : kStoreSkus) {
        if (productKey(plan) == key)
            return QString(sku);
    }
    return std::nullopt;
}
