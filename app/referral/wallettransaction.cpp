/*
 * Turns raw wallet transaction maps into what the wallet screen shows: signed amounts, colours,
 * icons, titles and relative ages. Amounts enter as loosely typed variants and become whole cents
 * in wholeCentsOr. isCredit then decides the direction, which both the sign and the colour follow.
 * A title tries the purchased product's name first and otherwise falls back to the label of the
 * reason. The functions keep no state between calls, and absent fields give neutral values such as
 * zero or empty text.
 */
#include "wallettransaction.h"

#include "applocalizations.h"
#include "money.h"
#include "productnames.h"
#include "timeutil.h"

#include <cmath>
#include <limits>

namespace {

const QString kReason = QStringLiteral("reason");

QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.isNull() ? QString() : value.toString();
}

// The lowest qint64 has no positive counterpart, so std::abs on it would overflow; it becomes the
// maximum instead.
qint64 clampedAbs(qint64 value)
{
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : std::abs(value);
}

} // namespace

// Accepts only variants that hold a number type. Text, even "500", as well as a bool, a null or an
// absent value, gives the fallback.
qint64 wholeCentsOr(const QVariant &value, qint64 fallback)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Clamped before the cast, since a larger unsigned value would turn negative as qint64.
        return qint64(std::min<quint64>(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Cut toward zero: 1999.9 gives 1999 and -1999.9 gives -1999.
        const double d = std::trunc(value.toDouble());
        // Tested before the range, because NaN fails both comparisons below and would reach the
        // cast.
        if (std::isnan(d))
            return fallback;
        // The bounds sit just inside the qint64 range, about 9.22e18, so the final cast is always
        // defined; infinities end here too.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    default:
        return fallback;
    }
}

namespace WalletTransaction {

qint64 amountCents(const QVariantMap &transaction)
{
    return wholeCentsOr(transaction.value(QStringLiteral("amount")), 0);
}

bool isCredit(const QVariantMap &transaction)
{
    const QString type = textOf(transaction, QStringLiteral("type")).toLower();
    if (type == QLatin1String("credit"))
        return true;
    if (type == QLatin1String("debit"))
        return false;
    // Without a recognised type the sign decides, and zero counts as a credit.
    return amountCents(transaction) >= 0;
}

// The type outranks the stored sign: a "debit" of 500 gives -500, and a "credit" of -500 gives
// 500. The clamped magnitude can always be negated without overflow.
qint64 signedAmount(const QVariantMap &transaction)
{
    const qint64 magnitude = clampedAbs(amountCents(transaction));
    return isCredit(transaction) ? magnitude : -magnitude;
}

QString amountText(const QVariantMap &transaction)
{
    const qint64 amount = signedAmount(transaction);
    // The sign is written here and the formatter gets the magnitude, so a minus cannot appear
    // twice. Zero gets a plus.
    return (amount < 0 ? QStringLiteral("-") : QStringLiteral("+")) + formatAudCents(double(clampedAbs(amount)));
}

unsigned accentColor(const QVariantMap &transaction)
{
    return isCredit(transaction) ? kCreditColor : kDebitColor;
}

QString icon(const QVariantMap &transaction)
{
    const QString reason = textOf(transaction, kReason).toLower();
    const char *name = "receipt";
    if (reason == QLatin1String("purchase"))
        name = "shopping-bag";
    else if (reason == QLatin1String("withdrawal"))
        name = "minus-circle";
    else if (reason == QLatin1String("deposit"))
        name = "plus-circle";
    else if (reason == QLatin1String("commission") || reason == QLatin1String("commission_reversal"))
        name = "redeem";
    else if (reason == QLatin1String("promo_cashback"))
        name = "gift-card";
    return QStringLiteral("qrc:/assets/icons/%1.svg").arg(QLatin1String(name));
}

QString reasonLabel(const AppLocalizations *c, const QString &reason)
{
    const QString r = reason.toLower();
    if (r == QLatin1String("purchase"))
        return c ? c->purchase() : QStringLiteral("Purchase");
    if (r == QLatin1String("withdrawal"))
        return c ? c->withdraw() : QStringLiteral("Withdraw");
    if (r == QLatin1String("commission"))
        return c ? c->referralReward() : QStringLiteral("Referral Reward");
    if (r == QLatin1String("commission_reversal"))
        return c ? c->referralRewardReversed() : QStringLiteral("Referral Reward Reversed");
    if (r == QLatin1String("deposit"))
        return c ? c->deposit() : QStringLiteral("Deposit");
    if (r == QLatin1String("promo_cashback"))
        return c ? c->promoCashback() : QStringLiteral("Promo cashback");
    // An unknown reason is shown as received, with its original capitals.
    return reason;
}

// The reference is a comma-separated list, and the first piece with the prefix wins:
// "order:9,product:42" gives "42". Pieces are not trimmed, so a space after the comma prevents a
// match.
std::optional<QString> referencedProductId(const QVariantMap &transaction)
{
    const QString prefix = QStringLiteral("product:");
    for (const QString &piece : textOf(transaction, QStringLiteral("reference")).split(QLatin1Char(',')))
        if (piece.startsWith(prefix))
            return piece.mid(prefix.size());
    return std::nullopt;
}

QString title(const AppLocalizations *c, const QVariantMap &transaction, const QVariantList &products,
              const ProductNames *names)
{
    const QString reason = textOf(transaction, kReason);
    const QVariant reference = transaction.value(QStringLiteral("reference"));
    if (reason == QLatin1String("purchase") && reference.isValid() && !reference.isNull()) {
        const std::optional<QString> id = referencedProductId(transaction);
        if (id && !products.isEmpty()) {
            for (const QVariant &entry : products) {
                const QVariantMap product = entry.toMap();
                if (product.value(QStringLiteral("id")).toString() != *id)
                    continue;
                const QString name = textOf(product, QStringLiteral("name"));
                if (!name.isEmpty())
                    return (c ? c->purchase() : QStringLiteral("Purchase")) + QStringLiteral(": ") +
                           (names ? names->productName(name) : name);
                // The id was found but has no name, so the search ends and the plain reason label
                // is used.
                break;
            }
        }
    }
    if (reason == QLatin1String("promo_cashback"))
        return c ? c->promoCashback() : QStringLiteral("Promo cashback");
    return reasonLabel(c, reason);
}

} // namespace WalletTransaction

QString timeAgoText(const std::optional<QString> &createdAt)
{
    if (!createdAt || createdAt->isEmpty())
        return QString();
    const std::optional<DateTime> time = parseUtcTimestamp(*createdAt);
    // A timestamp that cannot be parsed is shown as it came.
    if (!time)
        return *createdAt;
    // The count is in microseconds. Each division below drops the remainder, so 119 seconds reads
    // as 1 min.
    const qint64 seconds = timeSince(*time).count() / 1'000'000;
    const qint64 days = seconds / 86400;
    if (days == 0) {
        const qint64 hours = seconds / 3600;
        if (hours != 0)
            return QString::number(hours) + QStringLiteral(" hours ago");
        const qint64 minutes = seconds / 60;
        return minutes == 0 ? QStringLiteral("Just now") : QString::number(minutes) + QStringLiteral(" min ago");
    }
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    qint64 n = 0;
    const char *unit = nullptr;
    const char *units = nullptr;
    // Each range starts at or above its divisor, so n is at least 1: 13 days give "1 week ago", 45
    // give "1 month ago", and 364 give "12 months ago".
    if (days < 30) {
        n = days / 7;
        unit = "week";
        units = "weeks";
    } else if (days < 365) {
        n = days / 30;
        unit = "month";
        units = "months";
    } else {
        n = days / 365;
        unit = "year";
        units = "years";
    }
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? unit : units) + QStringLiteral(" ago");
}

QString argbColorText(unsigned argb)
{
    // Padded to eight hex digits to keep a low alpha: 0x00ff0000 gives "#00ff0000", where
    // "#ff0000" would read as opaque red.
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0'));
}
