// The pricing tables of the rule document: the setters, the display-price lookups and
// the platform name the keys are built from.

#include "pricingrule.h"

#include <QTest>

#include <limits>

// Fills the static tables of PricingRule through their setters and reads them back through the
// lookups for a plan name. The tables outlive a single test, so they are reset before each one.
// The lookups use keys that start with the platform name, and the data rows spell these keys out;
// a changed name would therefore break the lookup rows as well as the key test.
class TstPricingRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { PricingRule::resetForTests(); }

    void keysNameThePlatform();
    void lookups_data();
    void lookups();
    void settersCopyOrEmpty();
};

void TstPricingRule::keysNameThePlatform()
{
    QCOMPARE(platformName(), QStringLiteral("windows"));
    QCOMPARE(PricingRule::oneTimeKey(), QStringLiteral("windows_onetime"));
    QCOMPARE(PricingRule::oneTimeUsdKey(), QStringLiteral("windows_onetime_usd"));
}

void TstPricingRule::lookups_data()
{
    QTest::addColumn<QVariant>("entry"); // the table's entry for "Annual"
    QTest::addColumn<QVariant>("price"); // none: invalid
    QTest::addColumn<QVariant>("usd");

    // Leaves a key out when its value is invalid, so a row can tell a missing price from one of
    // the wrong type.
    const auto prices = [](const QVariant &oneTime, const QVariant &usd) {
        QVariantMap entry;
        if (oneTime.isValid())
            entry.insert("windows_onetime", oneTime);
        if (usd.isValid())
            entry.insert("windows_onetime_usd", usd);
        return QVariant(entry);
    };
    QTest::newRow("integers as they are") << prices(1999, 1299) << QVariant(qint64(1999)) << QVariant(qint64(1299));
    // The fraction is cut toward zero: 1999.9 gives 1999, and -5.5 gives -5, not -6.
    QTest::newRow("other numbers cut") << prices(1999.9, -5.5) << QVariant(qint64(1999)) << QVariant(qint64(-5));
    // Digits in a text are not converted, so "1999" gives no price.
    QTest::newRow("a text is no price") << prices("1999", QVariant()) << QVariant() << QVariant();
    QTest::newRow("a flag is no price") << prices(true, QVariant()) << QVariant() << QVariant();
    QTest::newRow("only the US price") << prices(QVariant(), 599) << QVariant() << QVariant(qint64(599));
    QTest::newRow("an entry that is not a map") << QVariant(QVariantList{1999}) << QVariant() << QVariant();
    // Values beyond 64 bits stop at the nearest limit: 1e300 gives the largest qint64 and -1e300
    // the smallest.
    QTest::newRow("a price past the integer range")
        << prices(1e300, -1e300) << QVariant(std::numeric_limits<qint64>::max())
        << QVariant(std::numeric_limits<qint64>::min());
}

void TstPricingRule::lookups()
{
    QFETCH(QVariant, entry);
    QFETCH(QVariant, price);
    QFETCH(QVariant, usd);
    PricingRule::setDisplayPrices(QVariantMap{{"Annual", entry}});
    // Turns a missing price into an invalid QVariant, the form in which the rows state "none".
    auto asVariant = [](const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); };
    QCOMPARE(asVariant(PricingRule::displayPriceFor(QStringLiteral("Annual"))), price);
    QCOMPARE(asVariant(PricingRule::displayPriceUsdFor(QStringLiteral("Annual"))), usd);
    // Other plans and no plan at all have none.
    QVERIFY(!PricingRule::displayPriceFor(QStringLiteral("Monthly")));
    QVERIFY(!PricingRule::displayPriceFor(std::nullopt));
    QVERIFY(!PricingRule::displayPriceUsdFor(std::nullopt));
}

void TstPricingRule::settersCopyOrEmpty()
{
    QVariantMap prices{{"Annual", QVariantMap{{"windows_onetime", 5999}}}};
    PricingRule::setDisplayPrices(prices);
    PricingRule::setSubscriptionPriceIds(QVariantMap{{"Monthly", "price_month"}});
    // Emptying the caller's map must not reach the table; the lookup below still finds 5999.
    prices.clear();
    QCOMPARE(PricingRule::displayPriceFor(QStringLiteral("Annual")), std::optional<qint64>(5999));
    QCOMPARE(PricingRule::subscriptionPriceIds(), (QVariantMap{{"Monthly", "price_month"}}));

    // Passing nullopt empties a table instead of leaving the earlier one in place.
    PricingRule::setDisplayPrices(std::nullopt);
    PricingRule::setSubscriptionPriceIds(std::nullopt);
    QVERIFY(PricingRule::displayPrices().isEmpty());
    QVERIFY(PricingRule::subscriptionPriceIds().isEmpty());
    QVERIFY(!PricingRule::displayPriceFor(QStringLiteral("Annual")));
}

QTEST_GUILESS_MAIN(TstPricingRule)
#include "tst_pricingrule.moc"
