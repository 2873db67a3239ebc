// The product helper's rules as tables: ranking, colours and badges, reference prices in
// both currencies, period and plan names, store identifiers and the pricing-rule lookups;
// the confirmation's discount; the bonus texts; and every text role of the shop.

#include "applocalizations.h"
#include "bonustexts.h"
#include "money.h"
#include "pricingrule.h"
#include "producthelper.h"
#include "shopproductnames.h"
#include "shoptexts.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Feeds hand-built product maps through ProductHelper and compares the records, numbers and texts
// that come back. product() builds raw entries, field() pulls one key out of a whole list of
// normalised records so that order and values compare together, and english() lends one catalogue
// to the tests that need texts. Rules with many cases are split in two: a _data slot fills a
// table, and the slot of the same name runs once for each row. The display prices held by
// PricingRule are shared by the whole process, so they are cleared after every run.
QVariantMap product(const QString &id, const QVariant &price, const QVariant &period, const QVariant &original = {})
{
    QVariantMap p{{u"id"_s, id}, {u"name"_s, id}};
    // An invalid QVariant leaves the key out altogether, so a row can tell a missing price, {},
    // from a price of 0.
    if (price.isValid())
        p.insert(u"price"_s, price);
    if (period.isValid())
        p.insert(u"period"_s, period);
    if (original.isValid())
        p.insert(u"original_price"_s, original);
    return p;
}

// Gives one text per record, in record order. A missing value becomes "-", and a colour is written
// as upper-case hex, so 0xFF2196F3 reads "FF2196F3" in the tables.
QStringList field(const QVariantList &records, const QString &key)
{
    QStringList out;
    for (const QVariant &r : records) {
        const QVariant v = r.toMap().value(key);
        // The colour is read as a 64-bit number because a value with alpha FF lies above the range
        // of a signed 32-bit int.
        out << (v.isNull() ? u"-"_s : key == "color"_L1 ? QString::number(v.toLongLong(), 16).toUpper() : v.toString());
    }
    return out;
}

// Built on the first call and kept until the process ends, so the reference stays valid for every
// row.
const EnglishCatalogue &english()
{
    static const EnglishCatalogue c;
    return c;
}

} // namespace

// QtTest finds the private slots by name through the meta-object. A test and its table belong
// together only by the _data suffix, so renaming one without the other leaves the test without its
// rows.
class TstProductHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and after each row of a table. Without it the prices set in
    // pricingRuleLookups() would carry over into later tests.
    void cleanup() { PricingRule::resetForTests(); }

    void normalise_data();
    void normalise();
    void inputIsNotChanged();
    void referencePriceAndBadge_data();
    void referencePriceAndBadge();
    void lerpRoundsEachChannel();
    void usdReferencePrice_data();
    void usdReferencePrice();
    void priceTexts_data();
    void priceTexts();
    void discountPercent_data();
    void discountPercent();
    void periodLabel_data();
    void periodLabel();
    void productName_data();
    void productName();
    void unknownPlanLogsOneLine();
    void storeSku_data();
    void storeSku();
    void pricingRuleLookups();
    void badgeLabel_data();
    void badgeLabel();
    void bonusTexts_data();
    void bonusTexts();
    void everyTextRoleResolves();
    void productNamesMatchTheHelper();
};

// The expected lists follow the order of the result, not that of the input: position n of ids,
// colors and badges describes the same record.
void TstProductHelper::normalise_data()
{
    QTest::addColumn<QVariantList>("products");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("colors");
    QTest::addColumn<QStringList>("badges");

    QTest::newRow("empty") << QVariantList() << QStringList() << QStringList() << QStringList();
    // A single product is both the cheapest and the dearest. It takes the colour of the lowest
    // price but the badge of the highest.
    QTest::newRow("one: lowest and highest")
        << QVariantList{product("a", 999, 30)} << QStringList{"a"} << QStringList{"FF2196F3"}
        << QStringList{"Most Popular"};
    // Both products at 1999 take the top colour, but only one gets "Most Popular": b, whose 60
    // days sort before the 90 of c. The other falls back to its discount badge: 90 days count as 3
    // months at 1000, and 1999 of 3000 is about 33 % off.
    QTest::newRow("equal top prices: the earlier keeps the mark")
        << QVariantList{product("c", 1999, 90), product("a", 999, 30), product("b", 1999, 60)}
        << QStringList{"a", "b", "c"} << QStringList{"FF2196F3", "FFF44336", "FFF44336"}
        << QStringList{"-", "Most Popular", "Best Value"};
    // With four products the two in the middle land exactly on the green and the orange stop, so
    // no blending shows. Each of the first three costs 1000 per 30 days, which is no discount and
    // so no badge.
    QTest::newRow("four distinct prices: the stops in order")
        << QVariantList{product("d", 4000, 120), product("a", 1000, 30), product("c", 3000, 90), product("b", 2000, 60)}
        << QStringList{"a", "b", "c", "d"} << QStringList{"FF2196F3", "FF66BB6A", "FFFFB74D", "FFF44336"}
        << QStringList{"-", "-", "-", "Most Popular"};
    // A missing price counts as 0, so a and b come first, with 30 days before 60, and both are 100
    // % off. The colour of b is the halfway blend of the two middle stops: red is (0x66 + 0xFF) /
    // 2 = 178.5, rounded to 0xB3.
    QTest::newRow("missing price sorts first, period breaks ties")
        << QVariantList{product("b", {}, 60), product("a", {}, 30), product("c", 500, {})} << QStringList{"a", "b", "c"}
        << QStringList{"FF2196F3", "FFB3B95C", "FFF44336"} << QStringList{"Best Value", "Best Value", "Most Popular"};
}

void TstProductHelper::normalise()
{
    QFETCH(QVariantList, products);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, colors);
    QFETCH(QStringList, badges);
    const QVariantList records = ProductHelper::normalizeProducts(products);
    QCOMPARE(field(records, u"id"_s), ids);
    QCOMPARE(field(records, u"color"_s), colors);
    QCOMPARE(field(records, u"badge"_s), badges);
}

// The caller's list must survive sorting and the filling in of defaults. The input is given in
// descending price order, so a sort in place would show up as a difference from the copy.
void TstProductHelper::inputIsNotChanged()
{
    const QVariantList products{product("b", 2000, 60), product("a", 1000, 30)};
    const QVariantList copy = products;
    const QVariantList records = ProductHelper::normalizeProducts(products);
    QCOMPARE(products, copy);
    const QVariantMap first = records.first().toMap();
    QCOMPARE(first.value(u"name"_s).toString(), u"a"_s);
    // A plan without a store identifier gets no apple_sku key at all, rather than an empty one.
    QVERIFY(!first.contains(u"apple_sku"_s));
    // An entry with only an id still yields a record: its name reads as an empty text, its price
    // and period as 0.
    const QVariantMap noName = ProductHelper::normalizeProducts({QVariantMap{{u"id"_s, u"x"_s}}}).first().toMap();
    QCOMPARE(noName.value(u"name"_s).toString(), QString());
    QCOMPARE(noName.value(u"price"_s).toDouble(), 0.0);
    QCOMPARE(noName.value(u"period"_s).toDouble(), 0.0);
}

void TstProductHelper::referencePriceAndBadge_data()
{
    // An invalid QVariant in period, original or badge means "not there". For badge that is the
    // expectation that the record carries none.
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("period");
    QTest::addColumn<QVariant>("original");
    QTest::addColumn<double>("originalPrice");
    QTest::addColumn<QVariant>("badge");

    // A cheaper first product keeps the one under test from being the highest.
    QTest::newRow("30 days at 899: 10 % off") << QVariant(899) << QVariant(30) << QVariant() << 1000.0 << QVariant();
    // 365 days count as 12 months at 1000 each, which gives 12000, and 6000 is half of that. The
    // 30-day rows use the same 1000 for a single month.
    QTest::newRow("365 days at 6000: 50 % off") << QVariant(6000) << QVariant(365) << QVariant() << 12000.0
                                                << QVariant(u"Best Value"_s);
    // 20 % is enough for "Great Deal", while the 10 % of the first row earns no badge.
    QTest::newRow("20 % off") << QVariant(800) << QVariant(30) << QVariant() << 1000.0 << QVariant(u"Great Deal"_s);
    // The number of months never falls below one, so half a day is still measured against 1000 and
    // 500 comes out at 50 % off.
    QTest::newRow("half a day counts as a month") << QVariant(500) << QVariant(0.5) << QVariant() << 1000.0
                                                  << QVariant(u"Best Value"_s);
    // An original price counts only when it is above 0. Here and in the next row the reference is
    // worked out from the period, as if none had been given.
    QTest::newRow("original 0 ignored") << QVariant(899) << QVariant(30) << QVariant(0) << 1000.0 << QVariant();
    QTest::newRow("negative original ignored") << QVariant(899) << QVariant(30) << QVariant(-5) << 1000.0 << QVariant();
    // A given original wins over the 12000 that 365 days would yield. (11988 - 7999) / 11988 is
    // about 33 %, enough for "Best Value".
    QTest::newRow("original given") << QVariant(7999) << QVariant(365) << QVariant(11988) << 11988.0
                                    << QVariant(u"Best Value"_s);
}

void TstProductHelper::referencePriceAndBadge()
{
    QFETCH(QVariant, price);
    QFETCH(QVariant, period);
    QFETCH(QVariant, original);
    QFETCH(double, originalPrice);
    QFETCH(QVariant, badge);
    // The product at 99999 takes "Most Popular", which would otherwise hide the discount badge of
    // x. With prices of 1 and 99999 around it, x always sorts to index 1, where it is read below.
    const QVariantList records = ProductHelper::normalizeProducts(
        {product("cheap", 1, 1), product("x", price, period, original), product("top", 99999, 30)});
    const QVariantMap x = records.at(1).toMap();
    QCOMPARE(x.value(u"id"_s).toString(), u"x"_s);
    QCOMPARE(x.value(u"originalPrice"_s).toDouble(), originalPrice);
    QCOMPARE(x.value(u"badge"_s), badge);
}

void TstProductHelper::lerpRoundsEachChannel()
{
    // Halfway between 0 and 255 is 127.5, which must round up to 0x80. Cutting it would give 0x7F.
    QCOMPARE(ProductHelper::lerpColor(0xFF000000u, 0xFFFFFFFFu, 0.5), 0xFF808080u);
    // The result is opaque even when both inputs have alpha 0.
    QCOMPARE(ProductHelper::lerpColor(0x00102030u, 0x00102030u, 0.3), 0xFF102030u);
    // Five products: x = 1.5 for the middle one, halfway from green to orange.
    QCOMPARE(ProductHelper::cardColor(2, 5, false, false),
             ProductHelper::lerpColor(0xFF66BB6Au, 0xFFFFB74Du, 0.5));
}

void TstProductHelper::usdReferencePrice_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QVariant>("expected");
    // Leaves out the key of an invalid value, so {} stands for an entry that lacks the field.
    auto e = [](QVariant usd, QVariant price, QVariant original) {
        QVariantMap m;
        if (usd.isValid())
            m.insert(u"displayPriceUsd"_s, usd);
        if (price.isValid())
            m.insert(u"price"_s, price);
        if (original.isValid())
            m.insert(u"originalPrice"_s, original);
        return m;
    };
    // The US price is scaled by original / price: 599 * 1000 / 899 is about 666.3 cents. That goes
    // up to the next full dollar, 700, less one cent: 699.
    QTest::newRow("599 with 1000 over 899") << e(599, 899, 1000.0) << QVariant(qint64(699));
    // 600 * 1000 / 500 is exactly 1200 and already a full dollar, so it becomes 1199 and not 1299.
    QTest::newRow("exact 12 dollars: no extra dollar") << e(600, 500, 1000.0) << QVariant(qint64(1199));
    // 500 * 1001 / 1000 is 500.5, just over five dollars, so it rises to 600 and ends at 599.
    QTest::newRow("a hair above: the next dollar") << e(500, 1000, 1001.0) << QVariant(qint64(599));
    QTest::newRow("no US price") << e({}, 899, 1000.0) << QVariant();
    QTest::newRow("US price 0") << e(0, 899, 1000.0) << QVariant();
    QTest::newRow("no discount") << e(599, 1000, 1000.0) << QVariant();
    QTest::newRow("no original: no discount") << e(599, 1000, {}) << QVariant();
    // A price of 0 cannot be scaled, as it would be the divisor, so the answer is empty even
    // though the original price is higher.
    QTest::newRow("price 0") << e(599, 0, 1000.0) << QVariant();
    // The scaled value is about 1099.001, which rounds up to 1100 and drops to 1099. That is no
    // more than the US price itself, and the result must not fall below it.
    QTest::newRow("reference not above the US price keeps it") << e(1099, 1000000, 1000001.0) << QVariant(qint64(1099));
}

void TstProductHelper::usdReferencePrice()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QVariant, expected);
    const std::optional<qint64> r = ProductHelper::usdOriginalPrice(entry);
    // An empty optional becomes an invalid QVariant, so one comparison covers both the value and
    // its absence.
    QCOMPARE(r ? QVariant(*r) : QVariant(), expected);
    const std::optional<QString> text = ProductHelper::usdOriginalPriceText(entry);
    // The text exists exactly when the number does, and shows the same cents.
    QCOMPARE(text.has_value(), expected.isValid());
    if (text)
        QCOMPARE(*text, formatUsdCents(expected.toDouble()));
}

void TstProductHelper::priceTexts_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("discount");
    // The text comes from displayPrice, while the discount is judged by price against
    // originalPrice, here 7999 against 11988.
    QTest::newRow("display price first") << QVariantMap{{"displayPrice", 6999}, {"price", 7999}, {"originalPrice", 11988.0}}
                                         << "A$69.99" << "A$119.88" << true;
    // A key that is present but null counts as absent, so price steps in. With no original price
    // that text shows the price as well.
    QTest::newRow("null display price") << QVariantMap{{"displayPrice", QVariant()}, {"price", 999}} << "A$9.99"
                                        << "A$9.99" << false;
    QTest::newRow("nothing") << QVariantMap() << "A$0.00" << "A$0.00" << false;
}

void TstProductHelper::priceTexts()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, display);
    QFETCH(QString, original);
    QFETCH(bool, discount);
    QCOMPARE(ProductHelper::displayPriceText(entry), display);
    QCOMPARE(ProductHelper::originalPriceText(entry), original);
    QCOMPARE(ProductHelper::hasDiscount(entry), discount);
}

void TstProductHelper::discountPercent_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<bool>("discount");
    QTest::addColumn<int>("percent");
    QTest::newRow("800 of 1000") << QVariantMap{{"price", 800}, {"originalPrice", 1000}} << true << 20;
    QTest::newRow("999 of 1998") << QVariantMap{{"price", 999}, {"originalPrice", 1998}} << true << 50;
    // One third of the price remains: 66.7 % off rounds to 67, where cutting would give 66.
    QTest::newRow("1 of 3 rounds") << QVariantMap{{"price", 1}, {"originalPrice", 3}} << true << 67;
    // A missing price counts as 0 against the original, so the whole amount is off.
    QTest::newRow("no price") << QVariantMap{{"originalPrice", 1000}} << true << 100;
    QTest::newRow("equal") << QVariantMap{{"price", 1000}, {"originalPrice", 1000}} << false << 0;
    QTest::newRow("no original") << QVariantMap{{"price", 1000}} << false << 0;
    QTest::newRow("original 0") << QVariantMap{{"price", 1000}, {"originalPrice", 0}} << false << 0;
    // If displayPrice took part, 100 of 1000 would be 90 % off.
    QTest::newRow("display price plays no part")
        << QVariantMap{{"displayPrice", 100}, {"price", 1000}, {"originalPrice", 1000}} << false << 0;
}

void TstProductHelper::discountPercent()
{
    QFETCH(QVariantMap, entry);
    QFETCH(bool, discount);
    QFETCH(int, percent);
    QCOMPARE(ProductHelper::hasDiscount(entry), discount);
    QCOMPARE(ProductHelper::discountPercent(entry), percent);
}

void TstProductHelper::periodLabel_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("one day") << 1.0 << "1 day";
    QTest::newRow("thirty days") << 30.0 << "30 days";
    // Days are cut, not rounded: 1.9 gives one day, in the singular.
    QTest::newRow("1.9 days cut") << 1.9 << "1 day";
    // Below one day the label changes to hours: 0.5 * 24 = 12.
    QTest::newRow("half a day") << 0.5 << "12 hours";
    QTest::newRow("two hours") << 0.125 << "3 hours";
    // 0.01 days are 0.24 hours, less than one, so the label goes on to minutes: 0.01 * 1440 =
    // 14.4, cut to 14.
    QTest::newRow("0.01 days") << 0.01 << "14 minutes";
    QTest::newRow("zero") << 0.0 << "0 minutes";
    // Converting NaN to an integer is undefined in C++, so it has to be caught before that step.
    // It reads like zero.
    QTest::newRow("not a number") << qQNaN() << "0 minutes";
}

void TstProductHelper::periodLabel()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(ProductHelper::periodLabel(english(), days), text);
}

void TstProductHelper::productName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Daily") << "Daily" << "Daily Package";
    // Noun and adjective forms name the same plan, and neither case nor the choice of space,
    // hyphen or underscore matters, as the rows below show.
    QTest::newRow("week") << "week" << "Weekly Package";
    QTest::newRow("Monthly") << "Monthly" << "Monthly Package";
    QTest::newRow("QUARTER") << "QUARTER" << "Quarterly Package";
    QTest::newRow("semi annual") << "semi annual" << "Semi-Annual Package";
    QTest::newRow("half-yearly") << "half-yearly" << "Semi-Annual Package";
    QTest::newRow("Yearly") << "Yearly" << "Annual Package";
    QTest::newRow("1 Year") << "1 Year" << "Annual Package";
    QTest::newRow("Two-Year") << "Two-Year" << "2 Year Package";
    QTest::newRow("two_years") << "two_years" << "2 Year Package";
    QTest::newRow("BIENNIAL") << "BIENNIAL" << "2 Year Package";
    // A number of days is not looked up as a plan: the given text is kept and only the word for
    // the package is added.
    QTest::newRow("30 Days") << "30 Days" << "30 Days Package";
}

void TstProductHelper::productName()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(ProductHelper::getProductName(english(), name), text);
}

void TstProductHelper::unknownPlanLogsOneLine()
{
    // The expectation must be set before the call, and the test fails if the line never comes. The
    // text has to match in full, including the key in lower case.
    QTest::ignoreMessage(QtDebugMsg,
                         "ProductHelper.getProductName: no localized name for backend product \"Premium\" (key "
                         "\"premium\") \u2014 falling back to English. Add a case here plus an l10n key for it.");
    QCOMPARE(ProductHelper::getProductName(english(), u"Premium"_s), u"Premium Package"_s);
    // Not the whole pattern: the fallback, with its line.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"\"30  Days\""_s));
    QCOMPARE(ProductHelper::getProductName(english(), u"30  Days"_s), u"30  Days Package"_s);
}

void TstProductHelper::storeSku_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sku");
    QTest::newRow("exact") << "Annual" << "OMBRASKVARDHOLMTESSARINEVRYEA";
    QTest::newRow("semi annual") << "semi annual" << "OMBRASKVARDHOLMTESSARINEVRSEM";
    // The lookup ignores case and treats an underscore like a space, so three spellings reach the
    // same identifier.
    QTest::newRow("SEMI_ANNUAL") << "SEMI_ANNUAL" << "OMBRASKVARDHOLMTESSARINEVRSEM";
    QTest::newRow("two year") << "two year" << "OMBRASKVARDHOLMTESSARINEVRTWY";
    QTest::newRow("weekly has none") << "Weekly" << "";
    // The display name accepts "Yearly" for the annual plan, but the identifier table does not.
    // The two lookups keep separate lists of spellings.
    QTest::newRow("yearly is no table key") << "Yearly" << "";
}

void TstProductHelper::storeSku()
{
    QFETCH(QString, name);
    QFETCH(QString, sku);
    // An empty text in the table stands for "no identifier", since value_or() turns the empty
    // optional into one.
    QCOMPARE(ProductHelper::storeSkuFor(name).value_or(QString()), sku);
    QVERIFY(!ProductHelper::storeSkuFor(std::nullopt));
}

void TstProductHelper::pricingRuleLookups()
{
    // Before any rule is set a known plan has no price: the lookup answers empty, not 0.
    QVERIFY(!ProductHelper::displayPriceFor(u"Annual"_s));
    // Three shapes of a rule: numbers under both currencies, a value that is not a map, and a
    // price given as text.
    PricingRule::setDisplayPrices(QVariantMap{
        {u"Annual"_s, QVariantMap{{u"windows_onetime"_s, 6999}, {u"windows_onetime_usd"_s, 4599.9}}},
        {u"Monthly"_s, u"not a map"_s},
        {u"Daily"_s, QVariantMap{{u"windows_onetime"_s, u"199"_s}}},
    });
    QCOMPARE(ProductHelper::displayPriceFor(u"Annual"_s), std::optional<qint64>(6999));
    // The fraction is cut, not rounded: 4599.9 gives 4599.
    QCOMPARE(ProductHelper::displayPriceUsdFor(u"Annual"_s), std::optional<qint64>(4599));
    QVERIFY(!ProductHelper::displayPriceFor(u"Monthly"_s));
    // The text "199" is refused although QVariant could convert it: only real numbers count as
    // prices.
    QVERIFY(!ProductHelper::displayPriceFor(u"Daily"_s));
    QVERIFY(!ProductHelper::displayPriceFor(std::nullopt));
}

void TstProductHelper::badgeLabel_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("MOST_POPULAR") << "MOST_POPULAR" << "Most Popular";
    QTest::newRow("Best Value") << "Best Value" << "Best Value";
    QTest::newRow("Great Deal") << "Great Deal" << "Great Deal";
    // An unknown badge passes through unchanged, so a new one still shows something.
    QTest::newRow("other as it is") << "Hot" << "Hot";
}

void TstProductHelper::badgeLabel()
{
    QFETCH(QString, badge);
    QFETCH(QString, text);
    QCOMPARE(ProductHelper::badgeLabel(english(), badge), text);
}

void TstProductHelper::bonusTexts_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("duration");
    QTest::newRow("2 days") << 2.0 << "2d";
    // From one day upwards the unit stays days, with a decimal where needed: 1.5d, not 36h.
    QTest::newRow("1.5 days") << 1.5 << "1.5d";
    QTest::newRow("half a day") << 0.5 << "12h";
    QTest::newRow("0.01 days") << 0.01 << "14m";
    // Hours keep a decimal too, while 0.01 days, 14.4 minutes, show as whole minutes.
    QTest::newRow("1.5 hours") << (1.5 / 24) << "1.5h";
}

void TstProductHelper::bonusTexts()
{
    QFETCH(double, days);
    QFETCH(QString, duration);
    QCOMPARE(bonusDurationText(english(), days), duration);
    // Underscores become spaces, and each word gets one capital with the rest in lower case,
    // whatever the input's case.
    QCOMPARE(prettifyBonusName(u"first_payment_BONUS"_s), u"First Payment Bonus"_s);
    // Each underscore gives its own space, so a doubled one stays doubled.
    QCOMPARE(prettifyBonusName(u"a__b"_s), u"A  B"_s);
    QCOMPARE(prettifyBonusName(QString()), QString());
    QCOMPARE(bonusTitle(english(), u"share_bonus"_s), english().shareBonus());
    // A known code takes its title from the catalogue. Any other falls back to the prettified
    // code.
    QCOMPARE(bonusTitle(english(), u"loyalty_bonus"_s), u"Loyalty Bonus"_s);
    QCOMPARE(membershipFeatureLines(english()).size(), 6);
}

void TstProductHelper::everyTextRoleResolves()
{
    // Walks every language and every role, so a text left out of one translation fails here with
    // the language code and the role's number.
    for (const CatalogueLanguage &language : catalogueLanguages()) {
        const std::unique_ptr<AppLocalizations> catalogue = language.create();
        for (const ShopText role : allShopTexts())
            QVERIFY2(!shopText(*catalogue, role).trimmed().isEmpty(),
                     qPrintable(language.code.toString() + u" role "_s + QString::number(int(role))));
        // Two roles sharing a key would overwrite each other and leave the map smaller than the
        // list of roles.
        QCOMPARE(shopTextMap(*catalogue).size(), qsizetype(allShopTexts().size()));
    }
}

void TstProductHelper::productNamesMatchTheHelper()
{
    // No language is set up here, so the object has to answer in English to agree with the helper.
    const ShopProductNames names;
    for (const QString &name : {u"Annual"_s, u"two_years"_s, u"30 Days"_s, u"Daily"_s})
        QCOMPARE(names.productName(name), ProductHelper::getProductName(english(), name));
}

// Starts a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TstProductHelper)
#include "tst_producthelper.moc"
