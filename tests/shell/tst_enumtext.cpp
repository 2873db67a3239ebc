// The text form of the enumerations and the locale tracker of the shell.
#include "applocale.h"
#include "enumtext.h"

#include <QTest>

// Checks the strings enumText gives for a choice of enumerators, and the language code a
// LocaleTracker holds after a run of updates. Both tests are data-driven: the function ending in
// _data fills a table and Qt Test runs its partner once per row, so a new case is just a new row.
// The rows share no state, as each text is worked out while the table is filled and the tracker is
// made anew for each run.
class TstEnumText : public QObject
{
    Q_OBJECT

private slots:
    // enumText runs while the table is built, because the enumerators differ in type and a column
    // holds a single one; the test itself only compares two strings.
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("network status") << enumText(NetworkStatus::discovering) << "NetworkStatus.discovering";
        QTest::newRow("discovery step") << enumText(DiscoveryStepType::testingGithub) << "DiscoveryStepType.testingGithub";
        QTest::newRow("failure reason") << enumText(DiscoveryFailureReason::noNetwork) << "DiscoveryFailureReason.noNetwork";
        QTest::newRow("banner kind") << enumText(ZelMessengerType::Warning) << "ZelMessengerType.warning";
        QTest::newRow("device type") << enumText(ResponsiveScale::DeviceType::Desktop) << "DeviceType.desktop";
        QTest::newRow("screen size") << enumText(ResponsiveScale::ScreenSize::Compact) << "ScreenSize.compact";
        // Lower case all through, XLarge to xlarge: lowering just the first letter would give
        // xLarge and fail here.
        QTest::newRow("screen size xlarge") << enumText(ResponsiveScale::ScreenSize::XLarge) << "ScreenSize.xlarge";
        QTest::newRow("screen size xxlarge") << enumText(ResponsiveScale::ScreenSize::XXLarge) << "ScreenSize.xxlarge";
        // The type name in the text need not be the C++ one: SignupMode is written with a leading
        // underscore.
        QTest::newRow("signup mode") << enumText(SignupMode::Email) << "_SignupMode.email";
        QTest::newRow("card pose") << enumText(VantorelConnectionVisualState::disconnecting)
                                   << "VantorelConnectionVisualState.disconnecting";
        QTest::newRow("order status") << enumText(OrderStatus::refunded) << "OrderStatus.refunded";
        QTest::newRow("order status pending") << enumText(OrderStatus::pending) << "OrderStatus.pending";
        QTest::newRow("payment method") << enumText(PaymentMethod::auBecsDebit) << "PaymentMethod.auBecsDebit";
        QTest::newRow("card type") << enumText(CardType::unionpay) << "CardType.unionpay";
        QTest::newRow("payment state") << enumText(CheckoutFlow::PaymentState::qrCode) << "_PaymentState.qrCode";
        QTest::newRow("payment state, the last one") << enumText(CheckoutFlow::PaymentState::confirming)
                                                     << "_PaymentState.confirming";
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // A run of locale changes and the code remembered after it: English is never kept,
    // and a deprecated code counts as its current one.
    void localeTracker_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("none yet") << QStringList{} << "";
        QTest::newRow("english only") << QStringList{"en"} << "";
        QTest::newRow("japanese") << QStringList{"en", "ja"} << "ja";
        QTest::newRow("back to english keeps it") << QStringList{"ja", "en"} << "ja";
        // de takes the place of ja, then en leaves de standing.
        QTest::newRow("latest other language") << QStringList{"ja", "de", "en"} << "de";
        QTest::newRow("region dropped") << QStringList{"zh_SG"} << "zh";
        QTest::newRow("deprecated code") << QStringList{"iw"} << "he";
    }
    void localeTracker()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, remembered);
        LocaleTracker tracker;
        for (const QString &tag : tags)
            tracker.update(tag);
        // A tracker without a code compares as the empty string, which is how the table writes
        // that case.
        QCOMPARE(tracker.lastLanguageCode().value_or(QString()), remembered);
    }
};

QTEST_GUILESS_MAIN(TstEnumText)
#include "tst_enumtext.moc"
