#pragma once
// The texts of a bonus card: the bonus's title, its duration and the membership's
// feature lines (shared with the purchase confirmation).

#include <QString>
#include <QStringList>

class AppLocalizations;

QString bonusTitle(const AppLocalizations &catalogue, const QString &name);
// first_payment_BONUS -> First Payment Bonus.
QString prettifyBonusName(const QString &name);
QString bonusDurationText(const AppLocalizations &catalogue, double days);
QStringList membershipFeatureLines(const AppLocalizations &catalogue);
