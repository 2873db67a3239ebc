// The checkout's rules on their own: card brands, the Luhn check, the expiry, the token
// form, the balance rule, the cashback and the method tiles, the dialog's amount, the
// promo field and the service's discount, and the words that pick an error text. The
// texts by role against the English catalogue.

#include "applocalizations.h"
#include "cardentry.h"
#include "checkouttexts.h"
#include "localizationscope.h"
#include "paymentdialogopener.h"
#include "paymenterrors.h"
#include "paymentmethods.h"
#include "promocode.h"

#include <QTest>
#include <QUrlQuery>

#include <limits>

namespace {
// The 64-bit limits serve as amounts and balances below, so that a product or sum which wraps
// around shows up as a wrong answer.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
} // namespace

// Lets a data column hold a CardType and QFETCH read it back. It has to stand at file scope, after
// the enum is defined and before the first column that uses it.
Q_DECLARE_METATYPE(CardType)

class TstCheckoutRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot named with the _data suffix first and then runs its partner once per
    // row. The pairing goes by name alone, so renaming one of the two without the other leaves the
    // test without its rows.
    void cardType_data();
    void cardType();
    void luhn_data();
    void luhn();
    void expiry_data();
    void expiry();
    void tokenFormKeepsOrderAndEncodes();
    void balanceRule_data();
    void balanceRule();
    void cashback_data();
    void cashback();
    void methodTilesSkipUnknownAndApple();
    void balanceTile_data();
    void balanceTile();
    void dialogAmount_data();
    void dialogAmount();
    void promoField_data();
    void promoField();
    void discountBounds_data();
    void discountBounds();
    void errorTexts_data();
    void errorTexts();
    void methodValidation_data();
    void methodValidation();
    void englishFallbackMatchesTheCatalogue();
};

void TstCheckoutRules::cardType_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<CardType>("type");

    // Grouping spaces do not count: the brand is decided on the digits.
    QTest::newRow("visa") << "4242 4242 4242 4242" << CardType::visa;
    QTest::newRow("mastercard 55") << "5555555555554444" << CardType::mastercard;
    // The 2-series range is pinned at both ends: 2221 and 2720 belong to it, while 2721 in the row
    // below is already outside.
    QTest::newRow("mastercard 2221") << "2221000000000009" << CardType::mastercard;
    QTest::newRow("mastercard 2720") << "2720990000000000" << CardType::mastercard;
    QTest::newRow("2721 is none") << "2721000000000000" << CardType::unknown;
    // Spaces in odd places must not matter either, as a pasted number may be grouped in any way.
    QTest::newRow("amex 34") << "3400 000000 00009" << CardType::amex;
    QTest::newRow("amex 37") << "378282246310005" << CardType::amex;
    QTest::newRow("discover 6011") << "6011111111111117" << CardType::discover;
    // The first six digits, 622126, open a Discover range that lies inside UnionPay's wider prefix
    // 62. The narrower range has to be tried first, or this number would come out as UnionPay.
    QTest::newRow("discover range before unionpay") << "6221260000000000" << CardType::discover;
    QTest::newRow("discover range end") << "6229250000000000" << CardType::discover;
    // One step past the range: 622925 is still Discover, 622926 falls through to the prefix 62.
    QTest::newRow("unionpay past the range") << "6229260000000000" << CardType::unionpay;
    // Two digits are enough for a plain prefix, so a brand can show while the number is still
    // being typed.
    QTest::newRow("unionpay short") << "62" << CardType::unionpay;
    QTest::newRow("discover 644") << "6440000000000000" << CardType::discover;
    QTest::newRow("jcb") << "3530111333300000" << CardType::jcb;
    // The JCB range is compared on four digits. With three typed the answer stays unknown; a guess
    // could turn out wrong at the next digit.
    QTest::newRow("range needs enough digits") << "352" << CardType::unknown;
    QTest::newRow("36 is none") << "36227206271667" << CardType::unknown;
    // Once the spaces and the dash are dropped nothing is left, and an empty number has no brand.
    QTest::newRow("no digits") << " - " << CardType::unknown;
}

void TstCheckoutRules::cardType()
{
    QFETCH(QString, number);
    QFETCH(CardType, type);
    QCOMPARE(detectCardType(number), type);
}

void TstCheckoutRules::luhn_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");

    // Every second digit from the right is doubled: each pair 42 gives 8 + 2 = 10, eight pairs
    // make 80, and 80 divides by ten.
    QTest::newRow("visa 16") << "4242 4242 4242 4242" << true;
    QTest::newRow("visa 13") << "4222222222222" << true;
    // Six pairs of 42 add up to 60, a good sum, so the length alone refuses it. With the row above
    // this puts the shortest accepted number at 13 digits.
    QTest::newRow("twelve digits with a good sum") << "424242424242" << false;
    QTest::newRow("amex 15") << "378282246310005" << true;
    // The last digit is 1 instead of 2, which makes the sum 79.
    QTest::newRow("one digit off") << "4242424242424241" << false;
    // The longest accepted length. From the left the digits that count are 6 + 1 + 2 (the second 1
    // doubled) + 1 = 10.
    QTest::newRow("nineteen digits") << "6011000000000000001" << true;
    // Ten pairs of 42 sum to 100, so again it is the length that fails, not the checksum.
    QTest::newRow("twenty digits") << "42424242424242424242" << false;
}

void TstCheckoutRules::luhn()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(isLuhnValid(number), valid);
}

void TstCheckoutRules::expiry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // In December 2026.
    QTest::newRow("this month") << "12/26" << true;
    // A card is good through the whole month printed on it: 12/26 still passes in December 2026,
    // and 11/26 has just run out.
    QTest::newRow("last month") << "11/26" << false;
    // The year decides before the month. Comparing months alone would refuse this one, as 1 is
    // less than 12.
    QTest::newRow("next year") << "01/27" << true;
    QTest::newRow("last year") << "12/25" << false;
    // The year lies ahead here and in the next row, so the month's range of 1 to 12 is the one
    // thing that can refuse them.
    QTest::newRow("month 00") << "00/27" << false;
    QTest::newRow("month 13") << "13/27" << false;
    // Five characters, as in a good entry, but a digit sits where the slash belongs.
    QTest::newRow("no slash") << "12326" << false;
    QTest::newRow("short") << "1/27" << false;
    // The length is right and there is a slash in the third place, yet the month part reads "1/",
    // which is not two digits.
    QTest::newRow("two slashes") << "1//27" << false;
    QTest::newRow("letters") << "ab/cd" << false;
}

void TstCheckoutRules::expiry()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The current year and month are passed in, so the result does not depend on the day the test
    // runs.
    QCOMPARE(isExpiryValid(text, 2026, 12), valid);
}

void TstCheckoutRules::tokenFormKeepsOrderAndEncodes()
{
    // Each argument needs tidying: the number loses its spaces, the two-digit year 29 becomes 2029
    // and the security code is trimmed.
    const QByteArray form = cardTokenForm(QStringLiteral("4242 4242 4242 4242"), QStringLiteral("07/29"),
                                          QStringLiteral(" 123 "));
    // The form is parsed back and decoded rather than compared as raw text. A list of pairs keeps
    // the order of the fields, which a map would lose.
    const QList<QPair<QString, QString>> items = QUrlQuery(QString::fromLatin1(form)).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected{{"card[number]", "4242424242424242"},
                                                  {"card[exp_month]", "07"},
                                                  {"card[exp_year]", "2029"},
                                                  {"card[cvc]", "123"}};
    QCOMPARE(items, expected);
    // Nothing in the form is left for a parser to read as a separator.
    QVERIFY(!cardTokenForm(QStringLiteral("4242"), QStringLiteral("07/2029"), QStringLiteral("1&a=b")).contains("&a="));
    // Without a slash the month and year cannot be told apart, and the result is an empty form,
    // not one with fields left out.
    QVERIFY(cardTokenForm(QStringLiteral("4242"), QStringLiteral("0729"), QStringLiteral("123")).isEmpty());
}

void TstCheckoutRules::balanceRule_data()
{
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("discount"); // -1: none
    QTest::addColumn<bool>("covers");

    // The rule is "at least": a balance equal to the price covers it.
    QTest::newRow("exactly") << qint64(1000) << qint64(1000) << -1 << true;
    QTest::newRow("a cent short") << qint64(999) << qint64(1000) << -1 << false;
    // An absent discount and a discount of 0 must give the same answer, though they arrive as
    // different values.
    QTest::newRow("no discount counts as 0") << qint64(999) << qint64(1000) << 0 << false;
    QTest::newRow("20 % off") << qint64(800) << qint64(1000) << 20 << true;
    QTest::newRow("20 % off, a cent short") << qint64(799) << qint64(1000) << 20 << false;
    // 999 x 0.8 = 799.2: 799 cents do not cover it, with no rounding on the way.
    QTest::newRow("fraction of a cent") << qint64(799) << qint64(999) << 20 << false;
    // Scaled by 100 the comparison stays in whole numbers: 800 x 100 = 80000 is at least 999 x 80
    // = 79920, while 799 x 100 = 79900 in the row above is not.
    QTest::newRow("fraction of a cent covered") << qint64(800) << qint64(999) << 20 << true;
    // At 100 % off the price is 0, which an empty wallet covers.
    QTest::newRow("free with no balance") << qint64(0) << qint64(5000) << 100 << true;
    // Amounts whose hundredfold is past 64 bits still compare as numbers.
    QTest::newRow("largest amount, a cent short") << kMax - 1 << kMax << -1 << false;
    QTest::newRow("largest amount covered") << kMax << kMax << 0 << true;
    // 99 % of the largest amount is 9131138316486228048.93, so the next whole cent covers it and
    // the one below, in the following row, does not. Doubles of this size lie 1024 apart and could
    // not tell the two balances apart.
    QTest::newRow("largest amount at 1 % off") << qint64(9131138316486228049) << kMax << 1 << true;
    QTest::newRow("largest amount at 1 % off, a cent short") << qint64(9131138316486228048) << kMax << 1 << false;
    // The most negative balance would wrap when multiplied by 100 in 64 bits and might then look
    // like enough money.
    QTest::newRow("a debt covers nothing") << kMin << qint64(1) << -1 << false;
}

void TstCheckoutRules::cashback_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("discount");
    QTest::addColumn<qint64>("cents");

    // 199 x 20 / 100 = 39.8, which goes to the nearest cent, 40.
    QTest::newRow("39.8 rounds up") << qint64(199) << 20 << qint64(40);
    QTest::newRow("exact") << qint64(1000) << 15 << qint64(150);
    // 5 x 10 / 100 is exactly 0.5 and goes up to 1; 4 x 10 / 100 = 0.4 in the next row goes down
    // to 0.
    QTest::newRow("a half rounds up") << qint64(5) << 10 << qint64(1);
    QTest::newRow("below a half rounds down") << qint64(4) << 10 << qint64(0);
    QTest::newRow("nothing off") << qint64(1999) << 0 << qint64(0);
    // 99 % of the largest amount, worked out without overflow.
    QTest::newRow("largest amount") << kMax << 99 << qint64(9131138316486228049);
}

void TstCheckoutRules::cashback()
{
    QFETCH(qint64, amount);
    QFETCH(int, discount);
    QFETCH(qint64, cents);
    QCOMPARE(cashbackCents(amount, discount), cents);
}

void TstCheckoutRules::balanceRule()
{
    QFETCH(qint64, balance);
    QFETCH(qint64, amount);
    QFETCH(int, discount);
    QFETCH(bool, covers);
    // The column is a plain int and cannot hold an absent value, so a negative number is turned
    // into nullopt here.
    QCOMPARE(balanceCovers(balance, amount, discount < 0 ? std::nullopt : std::optional<int>(discount)), covers);
}

void TstCheckoutRules::methodTilesSkipUnknownAndApple()
{
    const QStringList allowed{"card", "apple", "bitcoin", "balance", "wechat_pay", "zip"};
    // A wallet of 500 cents against a price of 1000 with no discount: the balance tile must be
    // listed but not usable. The last argument is null, so the texts are the built-in English
    // ones.
    QList<MethodTile> tiles = methodTiles(allowed, WalletBalance::of(500), 1000, std::nullopt, nullptr);
    QStringList ids;
    for (const MethodTile &t : tiles)
        ids << t.id;
    // Tiles keep the order of the allowed list. QCOMPARE leaves the function on a mismatch, so the
    // indexes below are reached only when the four expected tiles are there.
    QCOMPARE(ids, QStringList({"card", "balance", "wechat_pay", "zip"}));
    QCOMPARE(tiles[0].brands, QStringList({"visa", "mastercard", "amex"}));
    QVERIFY(!tiles[1].enabled);
    QCOMPARE(tiles[1].subtitle, QStringLiteral("Insufficient balance"));
    QCOMPARE(tiles[3].title, QStringLiteral("Zip"));

    // Half off brings the price to 500, exactly the balance, so the same tile becomes usable and
    // shows the amount instead of the refusal.
    tiles = methodTiles(allowed, WalletBalance::of(500), 1000, 50, nullptr);
    QVERIFY(tiles[1].enabled);
    QVERIFY(tiles[1].subtitle.startsWith(QStringLiteral("Balance: ")));
    QVERIFY(tiles[1].subtitle.endsWith(QStringLiteral("5.00")));
    // When no allowed method can be shown the list is empty; no tile is put in as a substitute.
    QVERIFY(methodTiles({"apple"}, WalletBalance::of(0), 0, std::nullopt, nullptr).isEmpty());
}

void TstCheckoutRules::balanceTile_data()
{
    // The state travels as an int because the enum is not declared as a metatype here; the test
    // casts it back.
    QTest::addColumn<int>("state"); // WalletBalance::State
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<int>("discount"); // -1: none
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("subtitle");

    using S = WalletBalance::State;
    QTest::newRow("known and enough") << int(S::known) << qint64(2000) << -1 << true << "Balance: A$20.00";
    QTest::newRow("known, too little") << int(S::known) << qint64(10) << -1 << false << "Insufficient balance";
    // A balance on its way is no proof of too little, nor is one the service did not give.
    QTest::newRow("loading") << int(S::loading) << qint64(0) << -1 << false << "Please wait";
    // A discount short of 100 still leaves something to pay, so an unknown balance keeps the tile
    // disabled.
    QTest::newRow("loading, 20 % off") << int(S::loading) << qint64(0) << 20 << false << "Please wait";
    // With nothing to pay the balance no longer matters and the tile is enabled, but the subtitle
    // still reports the loading.
    QTest::newRow("loading, free") << int(S::loading) << qint64(0) << 100 << true << "Please wait";
    QTest::newRow("not loadable") << int(S::failed) << qint64(0) << -1 << false << "Unable to connect to server";
    QTest::newRow("not loadable, free") << int(S::failed) << qint64(0) << 100 << true << "Unable to connect to server";
}

void TstCheckoutRules::balanceTile()
{
    QFETCH(int, state);
    QFETCH(qint64, balance);
    QFETCH(int, discount);
    QFETCH(bool, enabled);
    QFETCH(QString, subtitle);
    const WalletBalance wallet{WalletBalance::State(state), balance};
    const QList<MethodTile> tiles =
        methodTiles({"balance"}, wallet, 1000, discount < 0 ? std::nullopt : std::optional<int>(discount), nullptr);
    // The size is checked before tiles[0] is read, since indexing an empty list is not allowed.
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0].enabled, enabled);
    QCOMPARE(tiles[0].subtitle, subtitle);
    // Waiting follows the state and not the enabled flag: a free purchase during loading is both
    // enabled and waiting.
    QCOMPARE(tiles[0].waiting, state == int(WalletBalance::State::loading));
}

void TstCheckoutRules::dialogAmount_data()
{
    QTest::addColumn<QVariant>("quantity"); // invalid: none in the entry
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("amount"); // -1: refused as past the range

    QTest::newRow("twelve periods") << QVariant(12) << qint64(999) << qint64(11988);
    QTest::newRow("no quantity counts as one") << QVariant() << qint64(999) << qint64(999);
    QTest::newRow("the largest price once") << QVariant(1) << kMax << kMax;
    // kMax / 2 + 1 is 2^62, and twice that is 2^63, one more than the type can hold.
    QTest::newRow("twice past the range") << QVariant(2) << kMax / 2 + 1 << qint64(-1);
    QTest::newRow("a huge price for a year") << QVariant(12) << qint64(9'000'000'000'000'000'000) << qint64(-1);
    // Overflow at the lower end has to be refused as well, not just at the upper one.
    QTest::newRow("the most negative twice") << QVariant(2) << kMin << qint64(-1);
}

void TstCheckoutRules::dialogAmount()
{
    QFETCH(QVariant, quantity);
    QFETCH(qint64, price);
    QFETCH(qint64, amount);
    QVariantMap entry{{"id", "p-month"}};
    if (quantity.isValid())
        entry.insert(QStringLiteral("quantity"), quantity);
    // Rows marked -1 expect an exception in place of an amount. They return early because there
    // are then no inputs to compare.
    if (amount < 0) {
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, paymentDialogInputs(entry, price, 0));
        return;
    }
    const CheckoutFlow::Inputs in = paymentDialogInputs(entry, price, std::nullopt);
    QCOMPARE(in.amount, amount);
    QCOMPARE(in.quantity, quantity.isValid() ? quantity.toInt() : 1);
    // A balance that was not given stays absent. Turned into 0 it would read as an empty wallet.
    QVERIFY(!in.walletBalance);
}

void TstCheckoutRules::promoField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("wellFormed");

    QTest::newRow("eight lower-case") << "spring26" << "SPRING26" << true;
    // Seven characters pass here only because they equal the fixed code; the next row has the same
    // length and fails.
    QTest::newRow("fixed code in any case") << "zelGift" << "ZELGIFT" << true;
    QTest::newRow("seven, not the fixed code") << "SPRING2" << "SPRING2" << false;
    // The ninth character is dropped while typing, so what remains is a complete code.
    QTest::newRow("nine are cut to eight") << "SPRING267" << "SPRING26" << true;
    // The dash, the space and the underscore go, leaving seven characters, which is too short for
    // an ordinary code.
    QTest::newRow("symbols dropped") << "sp-ri ng_2" << "SPRING2" << false;
    // The first letter is removed, not replaced by a plain S, so the code ends up one character
    // short.
    QTest::newRow("non-ASCII letters dropped") << "ŠPRING26" << "PRING26" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TstCheckoutRules::promoField()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(bool, wellFormed);
    QCOMPARE(promoFieldText(typed), field);
    // The check is given the expected field text, not the raw input, just as the flow sees it
    // after the clean-up.
    QCOMPARE(isWellFormedPromoCode(field, QStringLiteral("ZELGIFT")), wellFormed);
    // The check itself is case-sensitive: the flow upper-cases before it asks.
    if (!field.isEmpty())
        QVERIFY(!isWellFormedPromoCode(field.toLower(), QStringLiteral("ZELGIFT")));
}

void TstCheckoutRules::discountBounds_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("discount"); // -1: none, -2: refused as unreadable

    QTest::newRow("20 %") << QByteArray(R"({"discount":20})") << 20;
    // A discount of 0 is a real answer and must stay distinct from an absent one.
    QTest::newRow("nothing off") << QByteArray(R"({"discount":0})") << 0;
    QTest::newRow("free") << QByteArray(R"({"discount":100})") << 100;
    // A missing key and an explicit null both mean that there is no discount, and neither is an
    // error.
    QTest::newRow("absent") << QByteArray(R"({"code":"FRIEND20"})") << -1;
    QTest::newRow("null") << QByteArray(R"({"discount":null})") << -1;
    QTest::newRow("past 100") << QByteArray(R"({"discount":101})") << -2;
    QTest::newRow("negative") << QByteArray(R"({"discount":-5})") << -2;
    // Cut to 32 bits this would read 20.
    QTest::newRow("20 past 2^32") << QByteArray(R"({"discount":4294967316})") << -2;
    // This is 2^64 - 1. Forced into a signed 64-bit number it would become -1.
    QTest::newRow("past 64 bits") << QByteArray(R"({"discount":18446744073709551615})") << -2;
    // A number in quotes is not converted, and the fraction below is not cut to 20: a wrong type
    // is refused rather than repaired.
    QTest::newRow("a text") << QByteArray(R"({"discount":"20"})") << -2;
    QTest::newRow("a fraction") << QByteArray(R"({"discount":20.5})") << -2;
}

void TstCheckoutRules::discountBounds()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, discount);
    // Parsing stays outside the exception check, so that the expected FormatError can come from
    // readDiscount alone.
    const Json data = Json::parse(answer.toStdString());
    // This case must come before the comparison below, where any negative number, -2 included,
    // would be taken as "no discount".
    if (discount == -2) {
        QVERIFY_THROWS_EXCEPTION(FormatError, readDiscount(data, "discount"));
        return;
    }
    QCOMPARE(readDiscount(data, "discount"), discount < 0 ? std::nullopt : std::optional<int>(discount));
}

void TstCheckoutRules::errorTexts_data()
{
    QTest::addColumn<QString>("kind"); // "payment", "promo" or "raised"
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    const QString generic = QStringLiteral(
        "We couldn't complete this payment. Please try again or choose another payment method.");
    const QString invalidPromo = QStringLiteral("This promo code isn't valid or is no longer available.");
    // For a payment answered with 400 the words of the message choose the text, since the code
    // alone does not say what went wrong.
    QTest::newRow("insufficient wallet") << "payment" << qint64(400) << "Insufficient wallet balance"
                                         << "Insufficient balance";
    QTest::newRow("no wallet") << "payment" << qint64(400) << "No wallet available for user" << "Insufficient balance";
    // The message speaks of both promo and balance. The text about combining them has to win over
    // those for a bad promo or a low balance.
    QTest::newRow("promo with balance") << "payment" << qint64(400) << "BadRequest: promo not allowed with balance"
                                        << "Promo codes can't be combined with balance payments.";
    QTest::newRow("promo expired") << "payment" << qint64(400) << "Promo expired" << invalidPromo;
    // The code is weighed before the words: the same phrase under 400 would give the balance text,
    // but under 401 it gives the general one.
    QTest::newRow("401 keeps its words") << "payment" << qint64(401) << "insufficient balance" << generic;
    QTest::newRow("timeout") << "payment" << qint64(408) << "Request timeout" << "Request timed out";
    QTest::newRow("refused connection") << "payment" << qint64(-1) << "Connection refused"
                                        << "Unable to connect to server";
    // Internal wording from the server is replaced by the general text and is not shown to the
    // buyer.
    QTest::newRow("server text") << "payment" << qint64(500) << "internal db error 0x3f" << generic;
    // For a promo check 404 and 400 both mean a bad code, whatever the message says. A 500 says
    // nothing about the code and gets the general text.
    QTest::newRow("promo 404") << "promo" << qint64(404) << "Not found" << invalidPromo;
    QTest::newRow("promo 400") << "promo" << qint64(400) << "Bad code" << invalidPromo;
    QTest::newRow("promo 500") << "promo" << qint64(500) << "oops" << generic;
    // A raised error has no status code; the 0 in these rows fills the column and is not passed
    // on.
    QTest::newRow("raised handshake") << "raised" << qint64(0) << "SSL handshake failed" << "Secure connection failed";
    QTest::newRow("raised format") << "raised" << qint64(0) << "FormatException: the publishable key is not Base64"
                                   << generic;
    QTest::newRow("raised empty answer") << "raised" << qint64(0) << "Empty response from server"
                                         << "Server returned empty response";
}

void TstCheckoutRules::errorTexts()
{
    QFETCH(QString, kind);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // The kind picks which of three functions is asked. Anything other than "payment" or "promo"
    // goes to the exception one.
    if (kind == QLatin1String("payment"))
        QCOMPARE(paymentErrorMessage(nullptr, code, message), text);
    else if (kind == QLatin1String("promo"))
        QCOMPARE(promoErrorMessage(nullptr, code, message), text);
    else
        QCOMPARE(paymentExceptionMessage(nullptr, message), text);
}

void TstCheckoutRules::methodValidation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");

    // These wordings blame the chosen method itself, so they must be recognised wherever the
    // phrase stands in the message.
    QTest::newRow("invalid method") << "Invalid payment_method: zip" << true;
    QTest::newRow("must be one of") << "method must be one of card, balance" << true;
    QTest::newRow("validation error") << "Validation Error on field method" << true;
    QTest::newRow("method minimum") << "Amount below the method's min" << true;
    // Too little money is a failed payment, not a refused method, and must not be mistaken for
    // one.
    QTest::newRow("balance") << "Insufficient balance" << false;
    QTest::newRow("empty") << "" << false;
}

void TstCheckoutRules::methodValidation()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QCOMPARE(isPaymentMethodValidationError(text), refused);
}

void TstCheckoutRules::englishFallbackMatchesTheCatalogue()
{
    // The root owns the scope created below and deletes it at the end of the test, so the
    // catalogue is used only while root is alive.
    QObject root;
    auto *scope = new LocalizationScope(&root);
    // The locale is set before the catalogue is fetched, so that the English one is what comes
    // back.
    scope->setLocale(QStringLiteral("en"));
    const AppLocalizations *en = catalogueOf(&root);
    // Without this check a null catalogue would compare the fallback with itself, and every line
    // below would pass without testing anything.
    QVERIFY(en);
    // The loop relies on the roles being numbered from 0 without gaps and on methodUnavailableText
    // being the last. A role added after it needs this bound moved, or its text goes unchecked.
    for (int i = 0; i <= int(CheckoutText::methodUnavailableText); ++i) {
        const auto role = CheckoutText(i);
        QCOMPARE(checkoutText(en, role), checkoutText(nullptr, role));
    }
    // Texts that take a number or an amount have functions of their own, so the loop over the
    // roles does not reach them.
    QCOMPARE(checkoutCountdownLabel(en, 14), checkoutCountdownLabel(nullptr, 14));
    QCOMPARE(checkoutNextCheckText(en, 15), checkoutNextCheckText(nullptr, 15));
    QCOMPARE(checkoutCashbackNote(en, QStringLiteral("A$2.00")), checkoutCashbackNote(nullptr, QStringLiteral("A$2.00")));
}

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstCheckoutRules)
#include "tst_checkoutrules.moc"
