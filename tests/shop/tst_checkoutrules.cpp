// The checkout's rules on their own: card brands, the Luhn check, the expiry, the token
// form, the balance rule and the method tiles, the promo field, and the words that pick
// an error text. The texts by role against the English catalogue.

#include "applocalizations.h"
#include "cardentry.h"
#include "checkouttexts.h"
#include "localizationscope.h"
#include "paymenterrors.h"
#include "paymentmethods.h"
#include "promocode.h"

#include <QTest>
#include <QUrlQuery>

Q_DECLARE_METATYPE(CardType)

class TstCheckoutRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardType_data();
    void cardType();
    void luhn_data();
    void luhn();
    void expiry_data();
    void expiry();
    void tokenFormKeepsOrderAndEncodes();
    void balanceRule_data();
    void balanceRule();
    void methodTilesSkipUnknownAndApple();
    void promoField_data();
    void promoField();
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

    QTest::newRow("visa") << "4242 4242 4242 4242" << CardType::visa;
    QTest::newRow("mastercard 55") << "5555555555554444" << CardType::mastercard;
    QTest::newRow("mastercard 2221") << "2221000000000009" << CardType::mastercard;
    QTest::newRow("mastercard 2720") << "2720990000000000" << CardType::mastercard;
    QTest::newRow("2721 is none") << "2721000000000000" << CardType::unknown;
    QTest::newRow("amex 34") << "3400 000000 00009" << CardType::amex;
    QTest::newRow("amex 37") << "378282246310005" << CardType::amex;
    QTest::newRow("discover 6011") << "6011111111111117" << CardType::discover;
    QTest::newRow("discover range before unionpay") << "6221260000000000" << CardType::discover;
    QTest::newRow("discover range end") << "6229250000000000" << CardType::discover;
    QTest::newRow("unionpay past the range") << "6229260000000000" << CardType::unionpay;
    QTest::newRow("unionpay short") << "62" << CardType::unionpay;
    QTest::newRow("discover 644") << "6440000000000000" << CardType::discover;
    QTest::newRow("jcb") << "3530111333300000" << CardType::jcb;
    QTest::newRow("range needs enough digits") << "352" << CardType::unknown;
    QTest::newRow("36 is none") << "36227206271667" << CardType::unknown;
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

    QTest::newRow("visa 16") << "4242 4242 4242 4242" << true;
    QTest::newRow("visa 13") << "4222222222222" << true;
    QTest::newRow("twelve digits with a good sum") << "424242424242" << false;
    QTest::newRow("amex 15") << "378282246310005" << true;
    QTest::newRow("one digit off") << "4242424242424241" << false;
    QTest::newRow("nineteen digits") << "6011000000000000001" << true;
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
    QTest::newRow("last month") << "11/26" << false;
    QTest::newRow("next year") << "01/27" << true;
    QTest::newRow("last year") << "12/25" << false;
    QTest::newRow("month 00") << "00/27" << false;
    QTest::newRow("month 13") << "13/27" << false;
    QTest::newRow("no slash") << "12326" << false;
    QTest::newRow("short") << "1/27" << false;
    QTest::newRow("two slashes") << "1//27" << false;
    QTest::newRow("letters") << "ab/cd" << false;
}

void TstCheckoutRules::expiry()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isExpiryValid(text, 2026, 12), valid);
}

void TstCheckoutRules::tokenFormKeepsOrderAndEncodes()
{
    const QByteArray form = cardTokenForm(QStringLiteral("4242 4242 4242 4242"), QStringLiteral("07/29"),
                                          QStringLiteral(" 123 "));
    const QList<QPair<QString, QString>> items = QUrlQuery(QString::fromLatin1(form)).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected{{"card[number]", "4242424242424242"},
                                                  {"card[exp_month]", "07"},
                                                  {"card[exp_year]", "2029"},
                                                  {"card[cvc]", "123"}};
    QCOMPARE(items, expected);
    // Nothing in the form is left for a parser to read as a separator.
    QVERIFY(!cardTokenForm(QStringLiteral("4242"), QStringLiteral("07/2029"), QStringLiteral("1&a=b")).contains("&a="));
    QVERIFY(cardTokenForm(QStringLiteral("4242"), QStringLiteral("0729"), QStringLiteral("123")).isEmpty());
}

void TstCheckoutRules::balanceRule_data()
{
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("discount"); // -1: none
    QTest::addColumn<bool>("covers");

    QTest::newRow("exactly") << qint64(1000) << qint64(1000) << -1 << true;
    QTest::newRow("a cent short") << qint64(999) << qint64(1000) << -1 << false;
    QTest::newRow("no discount counts as 0") << qint64(999) << qint64(1000) << 0 << false;
    QTest::newRow("20 % off") << qint64(800) << qint64(1000) << 20 << true;
    QTest::newRow("20 % off, a cent short") << qint64(799) << qint64(1000) << 20 << false;
    // 999 x 0.8 = 799.2: 799 cents do not cover it, with no rounding on the way.
    QTest::newRow("fraction of a cent") << qint64(799) << qint64(999) << 20 << false;
    QTest::newRow("fraction of a cent covered") << qint64(800) << qint64(999) << 20 << true;
    QTest::newRow("free with no balance") << qint64(0) << qint64(5000) << 100 << true;
}

void TstCheckoutRules::balanceRule()
{
    QFETCH(qint64, balance);
    QFETCH(qint64, amount);
    QFETCH(int, discount);
    QFETCH(bool, covers);
    QCOMPARE(balanceCovers(balance, amount, discount < 0 ? std::nullopt : std::optional<int>(discount)), covers);
}

void TstCheckoutRules::methodTilesSkipUnknownAndApple()
{
    const QStringList allowed{"card", "apple", "bitcoin", "balance", "wechat_pay", "zip"};
    QList<MethodTile> tiles = methodTiles(allowed, 500, 1000, std::nullopt, nullptr);
    QStringList ids;
    for (const MethodTile &t : tiles)
        ids << t.id;
    QCOMPARE(ids, QStringList({"card", "balance", "wechat_pay", "zip"}));
    QCOMPARE(tiles[0].brands, QStringList({"visa", "mastercard", "amex"}));
    QVERIFY(!tiles[1].enabled);
    QCOMPARE(tiles[1].subtitle, QStringLiteral("Insufficient balance"));
    QCOMPARE(tiles[3].title, QStringLiteral("Zip"));

    tiles = methodTiles(allowed, 500, 1000, 50, nullptr);
    QVERIFY(tiles[1].enabled);
    QVERIFY(tiles[1].subtitle.startsWith(QStringLiteral("Balance: ")));
    QVERIFY(tiles[1].subtitle.endsWith(QStringLiteral("5.00")));
    QVERIFY(methodTiles({"apple"}, 0, 0, std::nullopt, nullptr).isEmpty());
}

void TstCheckoutRules::promoField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("wellFormed");

    QTest::newRow("eight lower-case") << "spring26" << "SPRING26" << true;
    QTest::newRow("fixed code in any case") << "zelGift" << "ZELGIFT" << true;
    QTest::newRow("seven, not the fixed code") << "SPRING2" << "SPRING2" << false;
    QTest::newRow("nine are cut to eight") << "SPRING267" << "SPRING26" << true;
    QTest::newRow("symbols dropped") << "sp-ri ng_2" << "SPRING2" << false;
    QTest::newRow("non-ASCII letters dropped") << "ŠPRING26" << "PRING26" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TstCheckoutRules::promoField()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(bool, wellFormed);
    QCOMPARE(promoFieldText(typed), field);
    QCOMPARE(isWellFormedPromoCode(field, QStringLiteral("ZELGIFT")), wellFormed);
    // The check itself is case-sensitive: the flow upper-cases before it asks.
    if (!field.isEmpty())
        QVERIFY(!isWellFormedPromoCode(field.toLower(), QStringLiteral("ZELGIFT")));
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
    QTest::newRow("insufficient wallet") << "payment" << qint64(400) << "Insufficient wallet balance"
                                         << "Insufficient balance";
    QTest::newRow("no wallet") << "payment" << qint64(400) << "No wallet available for user" << "Insufficient balance";
    QTest::newRow("promo with balance") << "payment" << qint64(400) << "BadRequest: promo not allowed with balance"
                                        << "Promo codes can't be combined with balance payments.";
    QTest::newRow("promo expired") << "payment" << qint64(400) << "Promo expired" << invalidPromo;
    QTest::newRow("401 keeps its words") << "payment" << qint64(401) << "insufficient balance" << generic;
    QTest::newRow("timeout") << "payment" << qint64(408) << "Request timeout" << "Request timed out";
    QTest::newRow("refused connection") << "payment" << qint64(-1) << "Connection refused"
                                        << "Unable to connect to server";
    QTest::newRow("server text") << "payment" << qint64(500) << "internal db error 0x3f" << generic;
    QTest::newRow("promo 404") << "promo" << qint64(404) << "Not found" << invalidPromo;
    QTest::newRow("promo 400") << "promo" << qint64(400) << "Bad code" << invalidPromo;
    QTest::newRow("promo 500") << "promo" << qint64(500) << "oops" << generic;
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

    QTest::newRow("invalid method") << "Invalid payment_method: zip" << true;
    QTest::newRow("must be one of") << "method must be one of card, balance" << true;
    QTest::newRow("validation error") << "Validation Error on field method" << true;
    QTest::newRow("method minimum") << "Amount below the method's min" << true;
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
    QObject root;
    auto *scope = new LocalizationScope(&root);
    scope->setLocale(QStringLiteral("en"));
    const AppLocalizations *en = catalogueOf(&root);
    QVERIFY(en);
    for (int i = 0; i <= int(CheckoutText::methodUnavailableText); ++i) {
        const auto role = CheckoutText(i);
        QCOMPARE(checkoutText(en, role), checkoutText(nullptr, role));
    }
    QCOMPARE(checkoutCountdownLabel(en, 14), checkoutCountdownLabel(nullptr, 14));
    QCOMPARE(checkoutNextCheckText(en, 15), checkoutNextCheckText(nullptr, 15));
    QCOMPARE(checkoutCashbackNote(en, QStringLiteral("A$2.00")), checkoutCashbackNote(nullptr, QStringLiteral("A$2.00")));
}

QTEST_GUILESS_MAIN(TstCheckoutRules)
#include "tst_checkoutrules.moc"
