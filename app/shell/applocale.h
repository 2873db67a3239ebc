#pragma once
// The app's languages and the rules that pick one: the 27 supported locales, the
// Chinese rule, the standard matching, right-to-left scripts and the currency prefixes.

#include "languagenames.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class AppLocalizations;

struct WantedLocale
{
    QString language;
    QString script; // empty when none
    QString region; // empty when none
};

// "zh_SG" gives language zh and region SG; further parts are ignored.
WantedLocale parseLocaleTagParts(const QString &tag);
// The system's first UI language.
WantedLocale systemLocale();

// The Chinese rule: Simplified (script Hans, or region CN, SG or MY) is "zh_SG", any
// other Chinese "zh". None for every other language, which the standard matching takes.
std::optional<QString> resolveAppLocale(const std::optional<WantedLocale> &wanted);
// resolveAppLocale, else the supported locale with the same language and region, else
// the same language, else English.
QString matchSupportedLocale(const std::optional<WantedLocale> &wanted);

bool isRightToLeftLanguage(const QString &tag);

// The localised currency name and a blank when it is translated, else the symbol.
QString currencyPrefix(const QString &localisedName, const QString &symbol, const QString &code);
// The catalogue's app name, or "Vantorel" without a catalogue.
QString appTitle(const AppLocalizations *catalogue);

// Remembers the last language other than English that the app ran in: English is never
// remembered, so switching back to it keeps the earlier choice.
class LocaleTracker
{
public:
    // A locale tag such as "ja" or "zh_SG"; deprecated codes count as their current ones.
    void update(const QString &localeTag);
    std::optional<QString> lastLanguageCode() const { return m_lastLanguageCode; }

private:
    std::optional<QString> m_lastLanguageCode;
};
