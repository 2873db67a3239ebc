#pragma once
// Picks a plural form by exact count first, then by the CLDR cardinal category of the
// count in the catalogue's locale (ICU's rules).

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR cardinal category of n for a locale code such as "ru" or "zh_SG" (a region
// without rules of its own takes its language's).
PluralCategory cldrPluralCategory(QStringView localeCode, qint64 n);

// Forms in the order zero, one, two, few, many, other; `other` must be present.
using PluralForms = std::array<std::optional<QStringView>, 6>;

// The form for count. A negative count takes `other`: ICU puts -1 in "one" for several
// languages, which would read "1 day remaining" for a day overdue.
QStringView choosePluralForm(const PluralForms &forms, QStringView localeCode, qint64 count);
