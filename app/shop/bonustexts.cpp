/*
 * Turns a bonus's name and its length in days into display text, and lists the membership's
 * feature lines. Known names and the duration units take their wording from the catalogue; a name
 * without an entry is made readable by prettifyBonusName.
 */
#include "bonustexts.h"

#include "applocalizations.h"
#include "shoptexts.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The integer when whole, else one decimal.
QString amountText(double value)
{
    // The bound keeps the cast within qint64. 7.0 gives "7", 1.5 gives "1.5", and a whole number
    // of 1e15 or more keeps its ".0".
    if (std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 1);
}

} // namespace

QString bonusTitle(const AppLocalizations &catalogue, const QString &name)
{
    if (name == "welcome_bonus"_L1)
        return shopText(catalogue, ShopText::welcomeBonusTitle);
    if (name == "refer_bonus"_L1)
        return shopText(catalogue, ShopText::referBonusTitle);
    if (name == "share_bonus"_L1)
        return shopText(catalogue, ShopText::shareBonusTitle);
    return prettifyBonusName(name);
}

QString prettifyBonusName(const QString &name)
{
    if (name.isEmpty())
        return name;
    QString spaced = name;
    spaced.replace(u'_', u' ');
    // Empty pieces are kept, so two underscores in a row come out as two spaces.
    QStringList pieces = spaced.split(u' ');
    for (QString &piece : pieces) {
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return pieces.join(u' ');
}

QString bonusDurationText(const AppLocalizations &catalogue, double days)
{
    // NaN and infinity become 0 and read as zero minutes; rounding them into an int below would be
    // undefined.
    if (!std::isfinite(days))
        days = 0;
    if (days >= 1)
        return catalogue.daysShort(amountText(days));
    // Below a day the unit shrinks: 0.5 days is 12 hours, 0.0625 is 1.5 hours, and 0.02 is 0.48
    // hours, shown as 29 minutes.
    const double hours = days * 24;
    if (hours < 1)
        return catalogue.minutesShort(int(std::round(hours * 60)));
    return catalogue.hoursShort(amountText(hours));
}

QStringList membershipFeatureLines(const AppLocalizations &catalogue)
{
    return {catalogue.unlimitedBandwidth(),      catalogue.accessToAllPremiumServers(),
            catalogue.priorityCustomerSupport(), catalogue.noSpeedLimits(),
            catalogue.multipleDeviceSupport(),   catalogue.advancedSecurityFeatures()};
}
