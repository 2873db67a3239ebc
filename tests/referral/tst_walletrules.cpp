// The wallet's pure rules: how a transaction map reads (credit or debit, amount, text,
// colour, icon, title through a plan-name fake), the relative time on virtual time, the
// withdrawal currencies (picker order, supported codes, first selection), and the
// withdrawal dialog's preview, checks, sent values and ready note.

#include "applocalizations.h"
#include "applocalizationsdelegate.h"
#include "cataloguelocale.h"
#include "clock.h"
#include "money.h"
#include "productnames.h"
#include "walletscreencontroller.h"
#include "wallettransaction.h"
#include "withdrawalcurrencies.h"
#include "withdrawaldialogcontroller.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Wraps the plan name in angle brackets, so a title shows whether the name passed through this
// lookup: "Annual" must come out as "<Annual>", never bare.
struct FakeNames final : ProductNames
{
    QString productName(const QString &planName) const override { return QStringLiteral("<") + planName + QStringLiteral(">"); }
};

// The second product is known but has an empty name, which tests a different fallback from an id
// that is not listed.
const QVariantList kProducts{QVariantMap{{"id", "p-year"}, {"name", "Annual"}}, QVariantMap{{"id", "p-blank"}, {"name", ""}}};

// Each value keeps the type it was written with, so 500, 250.9 and "500" reach the rules as
// integer, double and text. Several rows depend on that difference.
QVariantMap tx(std::initializer_list<std::pair<const QString, QVariant>> pairs)
{
    return QVariantMap(pairs);
}

// Keeps the list's own order, so that the joined string checks the sequence as well as the
// members.
QStringList codes(const QList<WithdrawalCurrency> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.codeText();
    return out;
}

// A dialog opened on the given payout settings and balance, its currency selected.
WithdrawalDialogController *dialogFor(const QVariantMap &payout, qint64 amount, const QString &code = {})
{
    // The caller owns the returned dialog; the tests here hold it in a unique_ptr. Settings and
    // balance go in before open(), so the first selection is made with them in place.
    auto *d = new WithdrawalDialogController;
    d->setPayoutSettings(payout);
    d->setAmountCents(amount);
    d->open();
    if (!code.isEmpty()) {
        // The selection uses the "index" stored in the entry, not the loop position. A code that
        // is not in the list leaves the default selection without any failure here, so a test that
        // depends on the code should check selectedCode().
        const QVariantList list = d->currencies();
        for (const QVariant &entry : list)
            if (entry.toMap().value("code").toString() == code)
                d->selectCurrency(entry.toMap().value("index").toInt());
    }
    return d;
}

} // namespace

Q_DECLARE_METATYPE(QVariantMap)

class TstWalletRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each slot that has a matching _data slot once per row, and the others once.
    // Names must match exactly apart from the suffix.
    void transactionReading_data();
    void transactionReading();
    void titles_data();
    void titles();
    void productReference_data();
    void productReference();
    void timeAgo_data();
    void timeAgo();

    void pickerOrder();
    void supportedAndDefault_data();
    void supportedAndDefault();
    void fieldTexts();

    void preview_data();
    void preview();
    void checks_data();
    void checks();
    void sentValues_data();
    void sentValues();
    void readyNoteOnlyAtRedraws();
    void currencyChangeKeepsOnlyTheName();
    void menuMeasurement();
    void minimumWithdrawal_data();
    void minimumWithdrawal();
};

// A type, in either case, decides between credit and debit. Without one the sign of the amount
// decides, and zero counts as credit. The sign the amount was stored with is then replaced by the
// one that follows from that choice.
void TstWalletRules::transactionReading_data()
{
    QTest::addColumn<QVariantMap>("t");
    QTest::addColumn<bool>("credit");
    QTest::addColumn<qint64>("signedAmount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");

    // The type wins over the sign: -500 marked as a credit reads as +500, so the minus must not
    // survive into the text.
    QTest::newRow("CREDIT with a negative amount") << tx({{"type", "CREDIT"}, {"amount", -500}}) << true << qint64(500)
                                                   << "+A$5.00" << "receipt";
    QTest::newRow("no type, negative") << tx({{"amount", -250}, {"reason", "withdrawal"}}) << false << qint64(-250)
                                       << "-A$2.50" << "minus-circle";
    QTest::newRow("neither type nor amount") << QVariantMap() << true << qint64(0) << "+A$0.00" << "receipt";
    // The icon is chosen whatever the case of the reason, so "Purchase" still gets the shopping
    // bag. The plan name in a title is stricter about this.
    QTest::newRow("debit typed in capitals") << tx({{"type", "DEBIT"}, {"amount", 7999}, {"reason", "Purchase"}}) << false
                                             << qint64(-7999) << "-A$79.99" << "shopping-bag";
    QTest::newRow("fraction cut toward zero") << tx({{"type", "credit"}, {"amount", 250.9}, {"reason", "deposit"}}) << true
                                              << qint64(250) << "+A$2.50" << "plus-circle";
    // Cutting toward zero turns -250.9 into -250; rounding down would give -251 and overstate the
    // debit by a cent.
    QTest::newRow("negative fraction cut toward zero") << tx({{"amount", -250.9}, {"reason", "commission"}}) << false
                                                       << qint64(-250) << "-A$2.50" << "redeem";
    // The amount is beyond 32 bits, so a narrowing to int anywhere on the way would show here. The
    // text carries no thousands separators.
    QTest::newRow("large whole amount") << tx({{"amount", qint64(123456789012LL)}}) << true << qint64(123456789012LL)
                                        << "+A$1234567890.12" << "receipt";
    // Text is not parsed as a number, so the amount is 0. The entry remains a debit, yet its text
    // starts with "+", because the text's sign follows the signed amount and zero is not negative.
    QTest::newRow("amount as text counts as none") << tx({{"type", "debit"}, {"amount", "500"}}) << false << qint64(0)
                                                   << "+A$0.00" << "receipt";
    QTest::newRow("promo cashback") << tx({{"amount", 800}, {"reason", "promo_cashback"}}) << true << qint64(800)
                                    << "+A$8.00" << "gift-card";
    // A reversal shares its icon with the commission it takes back; only the sign and colour tell
    // them apart here.
    QTest::newRow("commission reversal") << tx({{"amount", -350}, {"reason", "COMMISSION_REVERSAL"}}) << false
                                         << qint64(-350) << "-A$3.50" << "redeem";
    QTest::newRow("unknown reason") << tx({{"amount", 1}, {"reason", "bonus"}}) << true << qint64(1) << "+A$0.01"
                                    << "receipt";
}

// The readings are taken separately from the same map, so a row also proves that they agree with
// one another.
void TstWalletRules::transactionReading()
{
    QFETCH(QVariantMap, t);
    QFETCH(bool, credit);
    QFETCH(qint64, signedAmount);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QCOMPARE(WalletTransaction::isCredit(t), credit);
    QCOMPARE(WalletTransaction::signedAmount(t), signedAmount);
    QCOMPARE(WalletTransaction::amountText(t), text);
    // The colour follows the credit flag and not the sign in the text. For the debit whose amount
    // is unreadable, that means the debit colour beside "+A$0.00".
    QCOMPARE(WalletTransaction::accentColor(t), credit ? WalletTransaction::kCreditColor : WalletTransaction::kDebitColor);
    QCOMPARE(WalletTransaction::icon(t), QStringLiteral("qrc:/assets/icons/%1.svg").arg(icon));
}

void TstWalletRules::titles_data()
{
    QTest::addColumn<QVariantMap>("t");
    QTest::addColumn<QString>("english");

    // The reference is split at commas, the "product:" piece gives p-year, the product list gives
    // "Annual", and the fake turns that into "<Annual>".
    QTest::newRow("purchase of a known plan")
        << tx({{"reason", "purchase"}, {"reference", "order:o-1,product:p-year"}}) << "Purchase: <Annual>";
    // Only the exact lower-case reason leads to a plan lookup. With a capital the entry is still
    // titled as a purchase, but the reference is ignored.
    QTest::newRow("Purchase with a capital: no plan") << tx({{"reason", "Purchase"}, {"reference", "product:p-year"}})
                                                      << "Purchase";
    QTest::newRow("purchase of an unknown product") << tx({{"reason", "purchase"}, {"reference", "product:p-gone"}})
                                                    << "Purchase";
    // An empty name counts as no name. Without that rule the title would end in an empty pair of
    // brackets from the fake.
    QTest::newRow("purchase of a product without a name")
        << tx({{"reason", "purchase"}, {"reference", "product:p-blank"}}) << "Purchase";
    QTest::newRow("purchase without a reference") << tx({{"reason", "purchase"}}) << "Purchase";
    QTest::newRow("promo cashback") << tx({{"reason", "promo_cashback"}}) << "Promo cashback";
    QTest::newRow("commission") << tx({{"reason", "commission"}}) << "Referral Reward";
    QTest::newRow("reversal") << tx({{"reason", "commission_reversal"}}) << "Referral Reward Reversed";
    QTest::newRow("withdrawal") << tx({{"reason", "WITHDRAWAL"}}) << "Withdraw";
    QTest::newRow("deposit") << tx({{"reason", "deposit"}}) << "Deposit";
    // An unknown reason is returned with its case unchanged, although known reasons are matched
    // whatever their case, as the WITHDRAWAL row shows.
    QTest::newRow("unknown reason as it came") << tx({{"reason", "Bonus"}}) << "Bonus";
    QTest::newRow("markup stays text") << tx({{"reason", "<b>x</b>"}}) << "<b>x</b>";
    QTest::newRow("no reason") << QVariantMap() << "";
}

void TstWalletRules::titles()
{
    QFETCH(QVariantMap, t);
    QFETCH(QString, english);
    FakeNames names;
    // A null catalogue must give the same English as the real one fetched below, so titles work
    // before a catalogue is there.
    QCOMPARE(WalletTransaction::title(nullptr, t, kProducts, &names), english);
    const auto en = catalogueForLocale(CatalogueLocale::fromTag(u"en"));
    QCOMPARE(WalletTransaction::title(en.get(), t, kProducts, &names), english);
    // No products: never a plan name.
    if (english.startsWith(QStringLiteral("Purchase: ")))
        QCOMPARE(WalletTransaction::title(nullptr, t, {}, &names), QStringLiteral("Purchase"));
    // German is compared with the catalogue's own string, not a literal, so a changed translation
    // does not break the test. Only the deposit row takes part.
    const auto de = catalogueForLocale(CatalogueLocale::fromTag(u"de"));
    if (t.value("reason") == "deposit")
        QCOMPARE(WalletTransaction::title(de.get(), t, kProducts, &names), de->deposit());
}

// The id comes from the first comma-separated piece that starts with "product:". Finding an empty
// id is a different result from finding none, so the two have different expected values.
void TstWalletRules::productReference_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("id"); // "-": none

    QTest::newRow("second piece") << "order:7,product:42" << "42";
    // Pieces are not trimmed. The second one is " product:42", with a leading blank, and so does
    // not match the prefix.
    QTest::newRow("blank after the comma") << "order:7, product:42" << "-";
    QTest::newRow("first of two") << "product:1,product:2" << "1";
    QTest::newRow("empty id") << "product:" << "";
    QTest::newRow("no product") << "order:7" << "-";
}

void TstWalletRules::productReference()
{
    QFETCH(QString, reference);
    QFETCH(QString, id);
    // The result is optional; "-" stands in for no value, so that one string column can express
    // both outcomes.
    const auto found = WalletTransaction::referencedProductId(tx({{"reference", reference}}));
    QCOMPARE(found.value_or(QStringLiteral("-")), id);
}

// Units are whole and cut, never rounded up, and the rows sit on the edges where the wording
// changes. The hour text has no singular form, hence "1 hours ago".
void TstWalletRules::timeAgo_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");

    QTest::newRow("30 s") << qint64(30) << "Just now";
    QTest::newRow("59 min") << qint64(59 * 60) << "59 min ago";
    QTest::newRow("1 h") << qint64(3600) << "1 hours ago";
    QTest::newRow("25 h") << qint64(25 * 3600) << "Yesterday";
    QTest::newRow("6 days") << qint64(6 * 86400) << "6 days ago";
    QTest::newRow("7 days") << qint64(7 * 86400) << "1 week ago";
    // 13 / 7 cuts to 1, so the text stays at one week until day 14.
    QTest::newRow("13 days") << qint64(13 * 86400) << "1 week ago";
    QTest::newRow("14 days") << qint64(14 * 86400) << "2 weeks ago";
    QTest::newRow("30 days") << qint64(30 * 86400) << "1 month ago";
    // Years start at 365 days. Day 364 is still counted in months of 30 days, and 364 / 30 cuts to
    // 12.
    QTest::newRow("364 days") << qint64(364 * 86400) << "12 months ago";
    QTest::newRow("365 days") << qint64(365 * 86400) << "1 year ago";
    QTest::newRow("800 days") << qint64(800 * 86400) << "2 years ago";
    // The time is 7205 seconds ahead. Cutting toward zero gives -2 hours, while rounding down
    // would give -3; the extra 5 seconds make that difference visible.
    QTest::newRow("future: 2 h") << qint64(-2 * 3600 - 5) << "-2 hours ago";
    QTest::newRow("future: 30 s") << qint64(-30) << "Just now";
}

void TstWalletRules::timeAgo()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // With a virtual clock no real time passes between building the timestamp and reading it, so a
    // row on an exact edge, such as 3600 seconds, cannot slip into the next second.
    VirtualClock clock;
    setAppClock(&clock);
    // The clock counts in microseconds, hence the factor of a million. A negative secondsAgo gives
    // a time in the future.
    const DateTime at = DateTime::fromMicros(clock.wallMicros() - secondsAgo * 1'000'000);
    QCOMPARE(timeAgoText(at.toIso8601()), text);
    // Without the trailing Z the time is UTC all the same.
    QString bare = at.toIso8601();
    bare.chop(1);
    QCOMPARE(timeAgoText(bare), text);
    // A missing and an empty time both give empty text, but text that is no date is handed back
    // unchanged.
    QCOMPARE(timeAgoText(std::nullopt), QString());
    QCOMPARE(timeAgoText(QString()), QString());
    QCOMPARE(timeAgoText(QStringLiteral("last tuesday")), QStringLiteral("last tuesday"));
    // The clock is a local object, so the pointer to it is cleared before it goes out of scope.
    setAppClock(nullptr);
}

// The order is alphabetical by code except for CNY, which stands between USD and VND. The default
// selection walks this order, so a change here also moves the first choice.
void TstWalletRules::pickerOrder()
{
    QCOMPARE(codes(orderWithdrawalCurrencies()).join(','),
             QStringLiteral("AED,AUD,BDT,CAD,EUR,GBP,HKD,IDR,INR,JPY,MXN,MYR,NZD,PHP,PKR,SGD,THB,TRY,USD,CNY,VND"));
    // The joined string above also has 21 codes, so ordering neither drops nor repeats a currency
    // of the table.
    QCOMPARE(withdrawalCurrencies().size(), 21);
}

// A list that is missing, empty or of the wrong type falls back to AUD, CNY and HKD. The expected
// lists are in alphabetical order, because the test sorts the set before comparing.
void TstWalletRules::supportedAndDefault_data()
{
    QTest::addColumn<QVariant>("entry"); // invalid: missing
    QTest::addColumn<QStringList>("supported");
    QTest::addColumn<QString>("first");

    const QStringList fallback{"AUD", "CNY", "HKD"};
    QTest::newRow("missing") << QVariant() << fallback << "AUD";
    QTest::newRow("empty list") << QVariant(QVariantList()) << fallback << "AUD";
    QTest::newRow("not a list") << QVariant(QStringLiteral("USD")) << fallback << "AUD";
    // Codes are raised to capitals, after which "usd" and "USD" merge into one. The first choice
    // is USD, although CNY was listed first, because the picker's order decides and not the
    // setting's.
    QTest::newRow("lower-case CNY and USD") << QVariant(QVariantList{"cny", "usd", "USD"}) << QStringList{"CNY", "USD"}
                                            << "USD";
    QTest::newRow("HKD and CNY") << QVariant(QVariantList{"HKD", "CNY"}) << QStringList{"CNY", "HKD"} << "HKD";
    // A code outside the currency table stays in the supported set but matches nothing in the
    // picker. The selection then falls to the first picker entry, AED, which is not supported.
    QTest::newRow("only CHF") << QVariant(QVariantList{"CHF"}) << QStringList{"CHF"} << "AED";
}

void TstWalletRules::supportedAndDefault()
{
    QFETCH(QVariant, entry);
    QFETCH(QStringList, supported);
    QFETCH(QString, first);
    QVariantMap payout;
    // An invalid variant means the key is left out altogether, which is not the same case as a key
    // with an empty list.
    if (entry.isValid())
        payout.insert("supported_currencies", entry);
    const QSet<QString> set = supportedWithdrawalCodes(payout);
    // A QSet has no fixed order, so its values must be sorted before they can be compared with a
    // list.
    QStringList sorted = set.values();
    sorted.sort();
    QCOMPARE(sorted, supported);
    QCOMPARE(defaultWithdrawalCurrency(orderWithdrawalCurrencies(), set).codeText(), first);
    std::unique_ptr<WithdrawalDialogController> d(dialogFor(payout, 50000));
    QCOMPARE(d->selectedCode(), first);
    // AED is first only in the row where no picker currency is supported, so this one comparison
    // covers the supported flag for all rows.
    QCOMPARE(d->supported(), first != "AED");
}

// Unknown label and hint keys come back as they are, so a new key from the table stays visible,
// while an unknown currency code gives empty info text.
void TstWalletRules::fieldTexts()
{
    const auto en = catalogueForLocale(CatalogueLocale::fromTag(u"en"));
    QCOMPARE(bankFieldLabel("iban", en.get()), QStringLiteral("IBAN"));
    QCOMPARE(bankFieldLabel("bsb", en.get()), en->bsbNumber());
    QCOMPARE(bankFieldLabel("unknownKey", en.get()), QStringLiteral("unknownKey"));
    QCOMPARE(bankFieldHint("clabeHint", en.get()), QStringLiteral("18-digit CLABE"));
    QCOMPARE(bankFieldHint("accountNumberHintAud", en.get()), en->eg12345678());
    QCOMPARE(bankFieldHint("otherHint", en.get()), QStringLiteral("otherHint"));
    const auto &table = withdrawalCurrencies();
    // These positions belong to the table's own order, where CNY is third, and not to the picker's
    // order. Reordering the table breaks the lookups below.
    const WithdrawalCurrency &aud = table.at(1);
    const WithdrawalCurrency &cny = table.at(2);
    QCOMPARE(regionFieldLabel(aud, en.get()), en->state());
    QCOMPARE(regionFieldLabel(cny, en.get()), QString());
    QCOMPARE(postcodeFieldLabel(aud, en.get()), std::optional<QString>(en->postcode()));
    // A currency without a postcode field gives no value, whereas a missing region label is an
    // empty string. Callers have to test the two differently.
    QCOMPARE(postcodeFieldHint(cny, en.get()), std::nullopt);
    QCOMPARE(withdrawalCurrencyInfo("AUD", en.get()), en->enterAustralianBankDetails());
    QCOMPARE(withdrawalCurrencyInfo("MXN", en.get()), QStringLiteral("Enter your 18-digit CLABE (Mexican Peso, MXN)."));
    QCOMPARE(withdrawalCurrencyInfo("XXX", en.get()), QString());
}

// The amount to receive is (balance - fee) * rate, in cents, and the rate fee is 1 - rate as a
// percentage. No row lists supported currencies, so the fallback applies, AUD and CNY are both
// supported, and canSubmit depends on the result alone.
void TstWalletRules::preview_data()
{
    QTest::addColumn<QVariantMap>("payout");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("rateFee");
    QTest::addColumn<QString>("receive");
    QTest::addColumn<bool>("canSubmit");

    QTest::newRow("fee 200, no rates") << QVariantMap{{"withdrawal_fee_config", 200}} << qint64(50000) << "AUD"
                                       << "- A$2.00" << "0%" << "\u2248 498.00 AUD" << true;
    // 50000 - 200 = 49800, times 0.97 is 48306, shown as 483.06. The fee comes off before the rate
    // is applied, and the unit stays AUD although CNY is selected.
    QTest::newRow("rate 0.97") << QVariantMap{{"withdrawal_fee_config", 200}, {"rate_fee_config", QVariantMap{{"CNY", 0.97}}}}
                               << qint64(50000) << "CNY" << "- A$2.00" << "3%" << "\u2248 483.06 AUD" << true;
    // A rate above 1 is not capped: 10000 * 1.05 = 10500, and the rate fee turns negative.
    QTest::newRow("rate above 1") << QVariantMap{{"rate_fee_config", QVariantMap{{"AUD", 1.05}}}} << qint64(10000) << "AUD"
                                  << "- A$0.00" << "-5%" << "\u2248 105.00 AUD" << true;
    // The negative result is shown as it is, not clamped to zero; only submitting is blocked.
    QTest::newRow("fee above the balance") << QVariantMap{{"withdrawal_fee_config", 60000}} << qint64(50000) << "AUD"
                                           << "- A$600.00" << "0%" << "\u2248 -100.00 AUD" << false;
    // Exactly zero is blocked too, so the amount to receive must be above zero.
    QTest::newRow("nothing to receive") << QVariantMap{{"withdrawal_fee_config", 50000}} << qint64(50000) << "AUD"
                                        << "- A$500.00" << "0%" << "\u2248 0.00 AUD" << false;
    // The fee of 199.9 is cut to 199 before it is subtracted: 50000 - 199 = 49801.
    QTest::newRow("fractional fee cut") << QVariantMap{{"withdrawal_fee_config", 199.9}} << qint64(50000) << "AUD"
                                        << "- A$1.99" << "0%" << "\u2248 498.01 AUD" << true;
    QTest::newRow("text fee and text rate fall back")
        << QVariantMap{{"withdrawal_fee_config", "200"}, {"rate_fee_config", QVariantMap{{"AUD", "0.5"}}}} << qint64(50000)
        << "AUD" << "- A$0.00" << "0%" << "\u2248 500.00 AUD" << true;
    QTest::newRow("rates not a map") << QVariantMap{{"rate_fee_config", QVariantList{0.5}}} << qint64(50000) << "AUD"
                                     << "- A$0.00" << "0%" << "\u2248 500.00 AUD" << true;
    // 50001 * 0.5 = 25000.5, which rounds to 25001. Unlike the fee, the final amount is rounded
    // and not cut.
    QTest::newRow("half a cent away from zero")
        << QVariantMap{{"rate_fee_config", QVariantMap{{"AUD", 0.5}}}} << qint64(50001) << "AUD" << "- A$0.00" << "50%"
        << "\u2248 250.01 AUD" << true;
}

void TstWalletRules::preview()
{
    QFETCH(QVariantMap, payout);
    QFETCH(qint64, amount);
    QFETCH(QString, code);
    QFETCH(QString, fee);
    QFETCH(QString, rateFee);
    QFETCH(QString, receive);
    QFETCH(bool, canSubmit);
    std::unique_ptr<WithdrawalDialogController> d(dialogFor(payout, amount, code));
    // Guards the row itself: had the currency not been found, the default would still be selected
    // and the figures below would describe the wrong one.
    QCOMPARE(d->selectedCode(), code);
    QCOMPARE(d->amountText(), formatAudCents(double(amount)));
    QCOMPARE(d->feeText(), fee);
    QCOMPARE(d->rateFeeText(), rateFee);
    QCOMPARE(d->receiveText(), receive);
    QCOMPARE(d->canSubmit(), canSubmit);
}

// Errors are keyed by field name and compared as a whole map, so a row fails on an extra message
// as well as on a missing one. The field that is wrong and the wording both depend on the
// currency.
void TstWalletRules::checks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("inputs");
    QTest::addColumn<QVariantMap>("errors");

    const QString longest100(100, 'n');
    const QString over100(101, 'n');
    // The baseline that passes; the rows below change one field each, so an error can only come
    // from that field.
    const QVariantMap audOk{{"name", "Ann Lee"}, {"account1", "062000"}, {"account2", "12345678"},
                            {"address", "1 George St"}, {"city", "Sydney"}, {"region", "NSW"}, {"postcode", "2000"}};
    // Takes the map by value, so the change lands in a copy and the shared baseline stays intact
    // for later rows.
    auto with = [](QVariantMap m, const QString &k, const QVariant &v) {
        m.insert(k, v);
        return m;
    };
    QTest::newRow("AUD complete") << "AUD" << audOk << QVariantMap();
    QTest::newRow("AUD all empty") << "AUD" << QVariantMap()
                                   << QVariantMap{{"name", "Enter account holder name"}, {"account1", "Required"},
                                                  {"account2", "Required"}, {"address", "Enter street address"},
                                                  {"city", "Enter city"}, {"region", "Required"}, {"postcode", "Required"}};
    QTest::newRow("white space is empty") << "AUD" << with(audOk, "city", "   ") << QVariantMap{{"city", "Enter city"}};
    // The input has 103 characters but 100 once trimmed, so the limit must be applied after
    // trimming.
    QTest::newRow("name of 100 after trimming") << "AUD" << with(audOk, "name", "  " + longest100 + " ") << QVariantMap();
    QTest::newRow("name of 101") << "AUD" << with(audOk, "name", over100)
                                 << QVariantMap{{"name", "Name is too long (max 100 characters)"}};
    QTest::newRow("address of 200") << "AUD" << with(audOk, "address", QString(200, 'a')) << QVariantMap();
    QTest::newRow("address of 201") << "AUD" << with(audOk, "address", QString(201, 'a'))
                                    << QVariantMap{{"address", "Address is too long (max 200 characters)"}};
    QTest::newRow("city of 101") << "AUD" << with(audOk, "city", QString(101, 'c'))
                                 << QVariantMap{{"city", "City name is too long (max 100 characters)"}};
    // Lengths are UTF-16 units: 50 emoji are 100 units.
    QTest::newRow("100 units of emoji") << "AUD" << with(audOk, "name", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(50))
                                        << QVariantMap();
    QTest::newRow("CNY: name and Alipay account only") << "CNY" << QVariantMap{{"name", "Li Lei"}, {"account1", "li@example.cn"}}
                                                       << QVariantMap();
    QTest::newRow("CNY empty") << "CNY" << QVariantMap()
                               << QVariantMap{{"name", "Enter name (pinyin)"}, {"account1", "Enter account number"}};
    QTest::newRow("CNY account of 101") << "CNY" << QVariantMap{{"name", "Li"}, {"account1", over100}}
                                        << QVariantMap{{"account1", "Account number is too long (max 100 characters)"}};
    // For HKD the region field carries the postal code, which explains its messages and its limit
    // of 20. No postcode is given, and none is demanded.
    const QVariantMap hkd{{"name", "Ho"}, {"account1", "004"}, {"account2", "123"}, {"address", "1 Queen's Rd"},
                          {"city", "Hong Kong"}, {"region", QString(20, '9')}};
    QTest::newRow("HKD region of 20") << "HKD" << hkd << QVariantMap();
    QTest::newRow("HKD region of 21") << "HKD" << with(hkd, "region", QString(21, '9'))
                                      << QVariantMap{{"region", "Postal code is too long (max 20 characters)"}};
    QTest::newRow("HKD no region") << "HKD" << with(hkd, "region", "") << QVariantMap{{"region", "Enter postal code"}};
    // JPY needs three account parts. The missing one is reported under its own key, not as an
    // error of the account as a whole.
    QTest::newRow("JPY third part missing")
        << "JPY" << QVariantMap{{"name", "Sato"}, {"account1", "0001"}, {"account2", "001"}, {"address", "1-1"}, {"city", "Tokyo"}, {"region", "100"}}
        << QVariantMap{{"account3", "Required"}};
}

void TstWalletRules::checks()
{
    QFETCH(QString, code);
    QFETCH(QVariantMap, inputs);
    QFETCH(QVariantMap, errors);
    // JPY has to be listed, since it is not among the fallback currencies. The currency is chosen
    // before the fields are filled, because changing it clears all of them but the name.
    std::unique_ptr<WithdrawalDialogController> d(dialogFor({{"supported_currencies", QVariantList{"AUD", "CNY", "HKD", "JPY"}}},
                                                            50000, code));
    // Fields are set by property name, so the keys in the rows must match exactly. QObject would
    // store an unknown name as a dynamic property, and the real field would stay empty.
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        d->setProperty(it.key().toUtf8(), it.value());
    // validate() has to run first, as it fills the map that errors() returns on the next line.
    QCOMPARE(d->validate(), errors.isEmpty());
    QCOMPARE(d->errors(), errors);
}

// Each part is trimmed and then joined with single blanks: "062000 " and "12345678" become "062000
// 12345678", and " NSW" with "2000 " becomes "NSW 2000".
void TstWalletRules::sentValues_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("inputs");
    QTest::addColumn<QStringList>("sent"); // name, account, address, city, post, currency

    QTest::newRow("AUD: state and postcode")
        << "AUD"
        << QVariantMap{{"name", " Ann "}, {"account1", "062000 "}, {"account2", "12345678"}, {"address", "1 George St"},
                       {"city", "Sydney"}, {"region", " NSW"}, {"postcode", "2000 "}}
        << QStringList{"Ann", "062000 12345678", "1 George St", "Sydney", "NSW 2000", "AUD"};
    QTest::newRow("JPY: three parts") << "JPY"
                                      << QVariantMap{{"name", "Sato"}, {"account1", "0001"}, {"account2", "001"}, {"account3", "7654321"},
                                                     {"address", "1-1"}, {"city", "Tokyo"}, {"region", "1000001"}}
                                      << QStringList{"Sato", "0001 001 7654321", "1-1", "Tokyo", "1000001", "JPY"};
    // The address is filled in, but CNY does not ask for one, so it must not be sent. What is sent
    // follows the currency's fields, not whatever the inputs hold.
    QTest::newRow("CNY: no address, city or post")
        << "CNY" << QVariantMap{{"name", "Li Lei"}, {"account1", "li@example.cn"}, {"address", "left from AUD"}}
        << QStringList{"Li Lei", "li@example.cn", "", "", "", "CNY"};
}

void TstWalletRules::sentValues()
{
    QFETCH(QString, code);
    QFETCH(QVariantMap, inputs);
    QFETCH(QStringList, sent);
    std::unique_ptr<WithdrawalDialogController> d(dialogFor({{"supported_currencies", QVariantList{"AUD", "CNY", "JPY"}}}, 50000, code));
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        d->setProperty(it.key().toUtf8(), it.value());
    const WithdrawalValues v = d->values();
    // The extra parentheses are needed: braces do not shield commas from the preprocessor, which
    // would otherwise see too many macro arguments.
    QCOMPARE((QStringList{v.name, v.account, v.address, v.city, v.post, v.currency}), sent);
}

void TstWalletRules::readyNoteOnlyAtRedraws()
{
    std::unique_ptr<WithdrawalDialogController> d(dialogFor({}, 50000, "CNY"));
    // The spy is attached after the dialog has been opened and its currency chosen, so only
    // redraws caused by the steps below are counted.
    QSignalSpy redraws(d.get(), &WithdrawalDialogController::redrawn);
    d->setName("Li Lei");
    d->setAccount1("li@example.cn");
    // Typing alone leaves the note as it was drawn.
    QVERIFY(!d->complete());
    QCOMPARE(redraws.count(), 0);
    d->redraw();
    QVERIFY(d->complete());
    // The account is now blank and the form incomplete, but the note keeps the value worked out at
    // the last redraw.
    d->setAccount1("  ");
    QVERIFY(d->complete());
    d->measureMenuSpace(800, 100, 48, 0, 8); // a new measurement redraws
    QVERIFY(!d->complete());
}

void TstWalletRules::currencyChangeKeepsOnlyTheName()
{
    // AUD is the only supported currency, so the same dialog can move to an unsupported one and
    // back.
    std::unique_ptr<WithdrawalDialogController> d(dialogFor({{"supported_currencies", QVariantList{"AUD"}}}, 50000, "AUD"));
    d->setName("Ann");
    d->setAccount1("062000");
    d->setAddress("1 George St");
    d->setPostcode("2000");
    // The second account part, city and region are still empty. The check fails on purpose, to
    // leave errors that the currency change must clear.
    QVERIFY(!d->validate());
    QVERIFY(!d->errors().isEmpty());
    // To a currency the service does not take: the notice, no submit.
    const QVariantList list = d->currencies();
    int eur = -1, aud = -1;
    for (const QVariant &e : list) {
        if (e.toMap().value("code") == "EUR")
            eur = e.toMap().value("index").toInt();
        if (e.toMap().value("code") == "AUD")
            aud = e.toMap().value("index").toInt();
    }
    // EUR can still be picked although it is not supported; the picker does not filter. With a
    // balance of 50000 and no fee, only the currency can block the submit below.
    d->selectCurrency(eur);
    QVERIFY(!d->supported());
    QVERIFY(!d->canSubmit());
    QCOMPARE(d->selectedLabel(), QStringLiteral("EUR - Euro (SEPA)"));
    // Going back does not bring the old AUD entries back: they were dropped, not stored per
    // currency.
    d->selectCurrency(aud);
    QVERIFY(d->supported());
    QCOMPARE(d->name(), QStringLiteral("Ann"));
    QVERIFY(d->account1().isEmpty() && d->address().isEmpty() && d->postcode().isEmpty());
    QVERIFY(d->errors().isEmpty());
    // dispose() clears even the name, which survives currency changes. The object itself lives on
    // until the unique_ptr deletes it, so reading it afterwards is valid.
    d->dispose();
    QVERIFY(d->name().isEmpty());
}

void TstWalletRules::menuMeasurement()
{
    std::unique_ptr<WithdrawalDialogController> d(dialogFor({}, 50000));
    // The last four arguments are taken from the first: 800 - 300 - 48 - 0 - 8 = 444.
    d->measureMenuSpace(800, 300, 48, 0, 8);
    QCOMPARE(d->menuMaxHeight(), 444.0);
    // This would give 443.5. A change that small is ignored, which keeps tiny layout shifts from
    // causing new redraws.
    d->measureMenuSpace(800, 300.5, 48, 0, 8); // within 1: kept
    QCOMPARE(d->menuMaxHeight(), 444.0);
    // 800 - 300 - 48 - 400 - 8 = 44. The earlier height stays in use and is not replaced by a menu
    // too small to work with.
    d->measureMenuSpace(800, 300, 48, 400, 8); // 44 of room: too little, kept
    QCOMPARE(d->menuMaxHeight(), 444.0);
}

// The default is 50000 cents, used when the key is missing or its value is text. A fraction is
// cut, so 19999.99 gives 19999 and not 20000.
void TstWalletRules::minimumWithdrawal_data()
{
    QTest::addColumn<QVariantMap>("payout");
    QTest::addColumn<qint64>("minimum");
    QTest::newRow("missing") << QVariantMap{{"withdrawal_fee_config", 200}} << qint64(50000);
    QTest::newRow("whole") << QVariantMap{{"min_withdraw_config", 20000}} << qint64(20000);
    QTest::newRow("fraction cut") << QVariantMap{{"min_withdraw_config", 19999.99}} << qint64(19999);
    QTest::newRow("text") << QVariantMap{{"min_withdraw_config", "100"}} << qint64(50000);
}

void TstWalletRules::minimumWithdrawal()
{
    QFETCH(QVariantMap, payout);
    QFETCH(qint64, minimum);
    // Called on the class itself, so the rule can be tested without building a wallet screen.
    QCOMPARE(WalletScreenController::minimumWithdrawal(payout), minimum);
}

// Starts a QCoreApplication without a GUI, so nothing tested here may need a window or a screen.
// The include that follows brings in the moc output, which is needed because the Q_OBJECT class is
// declared in a source file.
QTEST_GUILESS_MAIN(TstWalletRules)
#include "tst_walletrules.moc"
