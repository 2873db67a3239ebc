#pragma once
// How the wallet screen reads one transaction map of POST "/wallet": credit or debit,
// the signed amount in cents, its text, colour, icon and title, and the relative time of
// its creation. Every key may be missing.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class AppLocalizations;
class ProductNames;

// A JSON number as whole cents: an integer exactly, a fraction cut toward zero (QVariant's
// own conversion rounds); fallback for anything that is not a number.
qint64 wholeCentsOr(const QVariant &value, qint64 fallback);

namespace WalletTransaction {

inline constexpr unsigned kCreditColor = 0xFF4CAF50;
inline constexpr unsigned kDebitColor = 0xFFF44336;

// "amount" in cents: a whole JSON number exactly, a fractional one cut toward zero;
// anything else 0.
qint64 amountCents(const QVariantMap &transaction);
bool isCredit(const QVariantMap &transaction);
qint64 signedAmount(const QVariantMap &transaction);
// "+" or "-", the AUD prefix and the amount with two decimals.
QString amountText(const QVariantMap &transaction);
unsigned accentColor(const QVariantMap &transaction);
// The icon's resource path by reason.
QString icon(const QVariantMap &transaction);
// The localised label of a known reason (compared lower-cased), else the reason as it came.
QString reasonLabel(const AppLocalizations *catalogue, const QString &reason);
// The id after the first comma-separated piece that begins "product:".
std::optional<QString> referencedProductId(const QVariantMap &transaction);
// The purchase label and the plan's name for a purchase of a known product, else the
// reason's label.
QString title(const AppLocalizations *catalogue, const QVariantMap &transaction, const QVariantList &products,
              const ProductNames *names);

} // namespace WalletTransaction

// The relative time of a creation time ("Just now", "5 min ago", "Yesterday", "2 weeks
// ago"); empty for none, the text itself when it does not parse.
QString timeAgoText(const std::optional<QString> &createdAt);

// "#AARRGGBB" for QML.
QString argbColorText(unsigned argb);
