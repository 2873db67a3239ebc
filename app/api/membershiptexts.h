#pragma once
// The localised texts of the membership card: time left, status label and heading. Each
// takes the catalogue of the view that shows it; the context forms look it up above the
// view and fall back to English where no catalogue is in scope.

#include "membership.h"

#include <QString>
#include <QVariantMap>

class AppLocalizations;
class QObject;

QString membershipRemainingText(const AppLocalizations &catalogue, const MembershipInfo &membership);
// "active", "expired" and "trial" in any letter case; another status as it stands.
QString membershipStatusLabel(const AppLocalizations &catalogue, const QString &status);
// From the map's "status" text, else its "status_label"; the generic heading without either.
QString membershipStatusTitle(const AppLocalizations &catalogue, const QVariantMap &member);

QString membershipRemainingText(const QObject *context, const MembershipInfo &membership);
QString membershipStatusLabel(const QObject *context, const QString &status);
QString membershipStatusTitle(const QObject *context, const QVariantMap &member);
