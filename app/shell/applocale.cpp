/*
 * Turns a wanted locale into one of the supported tags and derives small display rules from it.
 * AppRoot::applyStore passes the stored choice, or else systemLocale(), to matchSupportedLocale,
 * which tries the Chinese rule before walking the language list. The resulting tag then feeds
 * LocaleTracker and the right-to-left check.
 */
#include "applocale.h"

#include "appdatastore.h"
#include "applocalizations.h"

#include <QLocale>

WantedLocale parseLocaleTagParts(const QString &tag)
{
    const AppLocale parsed = parseLocaleTag(tag);
    // The script stays empty, so such a value can become zh_SG only through its region.
    return {parsed.language, QString(), parsed.region};
}

WantedLocale systemLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    // With no UI languages reported, the system locale's own name stands in.
    const QLocale locale(languages.isEmpty() ? QLocale::system().name() : languages.first());
    WantedLocale wanted{QLocale::languageToCode(locale.language()), QString(), QString()};
    if (locale.script() != QLocale::AnyScript)
        wanted.script = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        wanted.region = QLocale::territoryToCode(locale.territory());
    return wanted;
}

namespace {

// Deprecated language and region subtags replaced, as the store does it.
std::pair<QString, QString> canonical(const WantedLocale &wanted)
{
    // The script is dropped here, so resolveAppLocale reads it from the original value.
    const AppLocale parsed = parseLocaleTag(canonicalLocaleTag({wanted.language, wanted.region}));
    return {parsed.language, parsed.region};
}

} // namespace

std::optional<QString> resolveAppLocale(const std::optional<WantedLocale> &wanted)
{
    if (!wanted)
        return std::nullopt;
    const auto [language, region] = canonical(*wanted);
    if (language != QLatin1String("zh"))
        return std::nullopt;
    const QString script = wanted->script.toLower();
    const QString country = region.toUpper();
    // Hans wins before the region is looked at: zh with Hans and TW gives zh_SG.
    if (script == QLatin1String("hans"))
        return QStringLiteral("zh_SG");
    if (country == QLatin1String("CN") || country == QLatin1String("SG") || country == QLatin1String("MY"))
        return QStringLiteral("zh_SG");
    return QStringLiteral("zh");
}

QString matchSupportedLocale(const std::optional<WantedLocale> &wanted)
{
    if (const auto chinese = resolveAppLocale(wanted))
        return *chinese;
    // The list's order matters: its first entry is the fallback, and the list must not be empty.
    const QString first = appLanguageNames().first().tag;
    if (!wanted)
        return first;
    const auto [language, region] = canonical(*wanted);
    if (!region.isEmpty()) {
        const QString full = language + QLatin1Char('_') + region;
        for (const LanguageName &name : appLanguageNames()) {
            if (name.tag == full)
                return name.tag;
        }
    }
    // No exact tag matched, so the first entry with the same language wins, whatever its region.
    for (const LanguageName &name : appLanguageNames()) {
        if (parseLocaleTag(name.tag).language == language)
            return name.tag;
    }
    return first;
}

bool isRightToLeftLanguage(const QString &tag)
{
    const QString language = parseLocaleTag(tag).language;
    return language == QLatin1String("ar") || language == QLatin1String("fa") || language == QLatin1String("ur");
}

QString currencyPrefix(const QString &localisedName, const QString &symbol, const QString &code)
{
    // A name equal to the code counts as untranslated: "AUD" for code AUD gives the symbol "A$"
    // that AppRoot passes.
    if (!localisedName.isEmpty() && localisedName != code)
        return localisedName + QLatin1Char(' ');
    return symbol;
}

QString appTitle(const AppLocalizations *catalogue)
{
    const QString name = catalogue ? catalogue->appName() : QString();
    return name.isEmpty() ? QStringLiteral("Vantorel") : name;
}

void LocaleTracker::update(const QString &localeTag)
{
    // The region is dropped, so zh_SG and zh are both remembered as "zh".
    const QString code = parseLocaleTag(canonicalLocaleTag({parseLocaleTagParts(localeTag).language, QString()})).language;
    if (code.isEmpty() || code == QLatin1String("en"))
        return;
    if (code != m_lastLanguageCode)
        m_lastLanguageCode = code;
}
