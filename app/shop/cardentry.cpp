/*
 * Recognises a card's brand from its leading digits, checks the number and expiry, and builds the
 * form for a token request. One constant table drives detection and colours. The functions keep no
 * state, and the current date is passed in. cardTokenForm runs none of the validity checks, so it
 * encodes whatever it is given once the expiry splits in two.
 */
#include "cardentry.h"

#include "formatters.h"

#include <iterator>

namespace {

// Order matters where prefixes overlap: Discover's 622126-622925 lies inside UnionPay's 62 and
// must come first. While typing, "62212" is still UnionPay, as the range needs six digits;
// "622126" then becomes Discover.
const CardBrand kBrands[] = {
    {CardType::visa, "Visa", 0xFF1A1F71, {"4"}, {13, 16, 19}},
    {CardType::mastercard, "Mastercard", 0xFFEB001B, {"51", "52", "53", "54", "55", "2221-2720"}, {16}},
    {CardType::amex, "American Express", 0xFF006FCF, {"34", "37"}, {15}},
    {CardType::discover, "Discover", 0xFFFF6000, {"6011", "622126-622925", "644-649", "65"}, {16, 19}},
    {CardType::jcb, "JCB", 0xFF0E4C96, {"3528-3589"}, {16, 19}},
    {CardType::unionpay, "UnionPay", 0xFF003B6F, {"62"}, {16, 17, 18, 19}},
};

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool prefixMatches(const QString &digits, const QString &prefix)
{
    const qsizetype dash = prefix.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return digits.startsWith(prefix);
    const QString low = prefix.left(dash);
    const QString high = prefix.mid(dash + 1);
    // Too few digits match no range: "222" is not yet tested against 2221-2720, since a shorter
    // head would compare as a smaller number.
    if (!allDigits(low) || !allDigits(high) || digits.size() < low.size())
        return false;
    // As many leading digits as the lower end has are compared as a number: "25001" gives 2500,
    // which lies within 2221-2720.
    const qlonglong head = digits.left(low.size()).toLongLong();
    return head >= low.toLongLong() && head <= high.toLongLong();
}

// The whole text as an integer, 0 when it is not one.
int integerOr0(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

std::span<const CardBrand> cardBrandTable()
{
    // The span points into the constant table, so it stays valid for the whole run.
    return kBrands;
}

QRgb cardBrandColor(CardType type)
{
    for (const CardBrand &b : kBrands)
        if (b.type == type)
            return b.color;
    return 0xFF9E9E9E;
}

QString cardTypeKey(CardType type)
{
    switch (type) {
    case CardType::visa: return QStringLiteral("visa");
    case CardType::mastercard: return QStringLiteral("mastercard");
    case CardType::amex: return QStringLiteral("amex");
    case CardType::discover: return QStringLiteral("discover");
    case CardType::jcb: return QStringLiteral("jcb");
    case CardType::unionpay: return QStringLiteral("unionpay");
    case CardType::unknown: break;
    }
    return QStringLiteral("unknown");
}

CardType detectCardType(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.isEmpty())
        return CardType::unknown;
    // The first match wins, not the longest prefix.
    for (const CardBrand &brand : kBrands)
        for (const char *prefix : brand.prefixes)
            if (prefixMatches(digits, QString::fromLatin1(prefix)))
                return brand.type;
    return CardType::unknown;
}

bool isLuhnValid(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    // Runs from the last digit leftwards, so the check digit is not doubled and every second one
    // after it is, whatever the length. For 4242424242424242 each "42" adds 8 + 2, and eight pairs
    // make 80, which passes.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - u'0';
        if (doubled) {
            d *= 2;
            // Same as adding the two digits of the product: 8 doubles to 16, which counts as 7.
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool isExpiryValid(const QString &text, int currentYear, int currentMonth)
{
    if (text.size() != 5 || !text.contains(QLatin1Char('/')))
        return false;
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return false;
    // Text that is not a number becomes 0, which the month range then rejects.
    const int month = integerOr0(parts[0]);
    const int year = integerOr0(parts[1]);
    // Years are compared by their last two digits, so 2025 becomes 25.
    const int thisYear = currentYear % 100;
    if (month < 1 || month > 12 || year < thisYear)
        return false;
    // A card is good through its printed month: in June 2025 "06/25" passes and "05/25" fails.
    return !(year == thisYear && month < currentMonth);
}

int cvcLengthFor(CardType type)
{
    return type == CardType::amex ? 4 : 3;
}

QByteArray cardTokenForm(const QString &number, const QString &expiry, const QString &cvc)
{
    const QStringList parts = expiry.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return {};
    // "05/27" gives month "05" and year "2027"; a year of any other length is passed on as typed.
    QString year = parts[1].trimmed();
    if (year.size() == 2)
        year.prepend(QStringLiteral("20"));
    const std::pair<const char *, QString> fields[] = {{"card[number]", digitsOf(number)},
                                                       {"card[exp_month]", parts[0].trimmed()},
                                                       {"card[exp_year]", year},
                                                       {"card[cvc]", cvc.trimmed()}};
    QByteArray form;
    for (const auto &[name, value] : fields) {
        if (!form.isEmpty())
            form += '&';
        // Names are encoded too, so the brackets go out as "card%5Bnumber%5D".
        form += QByteArray(name).toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return form;
}
