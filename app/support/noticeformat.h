#pragma once
// How notice times read in the bell's popup and on the notices screen: local time, the
// app locale's short date and the time of day, always with ASCII digits whatever the
// locale's own digits are.

#include "timeutil.h"

#include <QString>

// The system asks for the 24-hour form when its short time format has no AM/PM.
bool systemUses24HourTime();

QString formatNoticeDate(const DateTime &time, const QString &localeTag);
QString formatNoticeTime(const DateTime &time, const QString &localeTag, bool use24Hour);
// Date, " · " and time of day; the time form follows the system.
QString formatNoticeMoment(const DateTime &time, const QString &localeTag);
