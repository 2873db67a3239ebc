#pragma once
// What the tabs of the referral screen show, as pure functions of the provider's data:
// the network ranking, the earnings rows, the commission levels, the poster's link and
// bonus days.

#include "timeutil.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class AppLocalizations;

// "day", "week", "month", "year" as the catalogue names them; another key unchanged.
QString periodLabel(const AppLocalizations *catalogue, const QString &key);
// Day, month name and year of the fields as written ("5 Mar 2024").
QString formatCommissionDate(const AppLocalizations *catalogue, const DateTime::Fields &fields);
// D1, D2, D3 from the catalogue, "D" and the number for any other distance.
QString downlineLevelLabel(const AppLocalizations *catalogue, qint64 distance);

// The ten members with the highest commission over every level, each a copy carrying
// its level as "distance".
QVariantList networkRanking(const QVariantMap &downlineData, int limit = 10);

// One map per level the current tier opens (k < tier, never more than its rates):
// "name", "members", "newThisMonth", "commissionCents", "commissionRate", "level".
QVariantList commissionLevels(const AppLocalizations *catalogue, const QVariantList &rules, int affiliateTier,
                              const QList<qint64> &membersByLevel, const QList<qint64> &newByLevel,
                              const QVariantMap &commissionStats);

// "days" of the first map named "refer_bonus", as a real number; 1 without one.
double referBonusDays(const QVariantList &bonuses);

// The short link when a domain gives one for a usable code, else the website link.
QString posterLink(const QString &code, const QStringList &shortDomains);
