#pragma once
// Card entry rules: the brand a number belongs to, the Luhn check, the expiry against the
// local month, the CVC length, and the form fields of the processor's token request.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

enum class CardType { visa, mastercard, amex, discover, jcb, unionpay, unknown };

struct CardBrand
{
    CardType type;
    const char *name;
    QRgb color;
    // A plain prefix ("51") or an inclusive range of integers ("2221-2720") whose width
    // is the length of its lower end. Tried in order, brands in table order.
    std::vector<const char *> prefixes;
    std::vector<int> lengths;
};

// visa, mastercard, amex, discover, jcb, unionpay, in the order brands are tried.
std::span<const CardBrand> cardBrandTable();
// The brand's colour; grey for unknown.
QRgb cardBrandColor(CardType type);
// "visa" ... "unionpay", "unknown": the names the views pick their marks by.
QString cardTypeKey(CardType type);

// The first brand whose prefix begins the digits of text; unknown for none.
CardType detectCardType(const QString &text);
// 13 to 19 digits (non-digits dropped) whose Luhn sum is a multiple of 10.
bool isLuhnValid(const QString &text);
// "MM/YY": five characters around one "/", a month 1-12, and not before the current
// month of the given local year and month.
bool isExpiryValid(const QString &text, int currentYear, int currentMonth);
// The CVC length the card type asks for.
int cvcLengthFor(CardType type);

// The token request's form: "card[number]", "card[exp_month]", "card[exp_year]" and
// "card[cvc]", in that order, percent-encoded as UTF-8. A two-character year gets "20"
// in front. Empty when the expiry does not split at "/" into two parts.
QByteArray cardTokenForm(const QString &number, const QString &expiry, const QString &cvc);
