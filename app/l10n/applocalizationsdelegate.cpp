/*
 * Maps a locale to a new catalogue object and lists the locales on offer, both from
 * catalogueLanguages(). Languages are compared in canonical form, so "in" finds the entry "id".
 * loadCatalogue() does its work before it returns and hands over a future that is already
 * finished.
 */
#include "applocalizationsdelegate.h"

#include <QFutureInterface>

#include <algorithm>

// Kept as UTF-8 bytes because what() returns a pointer into them, which must live as long as the
// exception.
UnsupportedLocaleError::UnsupportedLocaleError(const CatalogueLocale &locale)
    : m_what(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                            "This is likely an issue with the localizations generation tool. "
                            "Please file an issue with the makers of the catalogue generator, "
                            "with a reproducible sample app and the generator configuration "
                            "that was used.")
                 .arg(locale.toString())
                 .toUtf8())
{
}

std::unique_ptr<AppLocalizations> catalogueForLocale(const CatalogueLocale &locale)
{
    const QString language = locale.canonicalLanguage();
    // Has to come before the loop, where the plain "zh" entry would match first. "zh_SG" ends
    // here; "zh_Hans" and "zh_sg" go on to that entry.
    if (language == u"zh" && locale.canonicalCountry() == u"SG")
        return makeSimplifiedChineseCatalogue();
    for (const CatalogueLanguage &l : catalogueLanguages()) {
        if (l.code == language)
            return l.create();
    }
    throw UnsupportedLocaleError(locale);
}

QList<CatalogueLocale> AppLocalizationsDelegate::supportedLocales()
{
    QList<CatalogueLocale> out;
    for (const CatalogueLanguage &l : catalogueLanguages()) {
        // One table entry yields two locales here, since Simplified Chinese has no code of its own
        // in the table.
        if (l.code == u"zh")
            out.append(CatalogueLocale{"zh", {}, "SG"});
        out.append(CatalogueLocale{l.code.toString(), {}, {}});
    }
    return out;
}

bool AppLocalizationsDelegate::isCatalogueLocaleSupported(const CatalogueLocale &locale) const
{
    const QString language = locale.canonicalLanguage();
    const auto languages = catalogueLanguages();
    return std::any_of(languages.begin(), languages.end(),
                       [&](const CatalogueLanguage &l) { return l.code == language; });
}

QFuture<std::shared_ptr<AppLocalizations>> AppLocalizationsDelegate::loadCatalogue(const CatalogueLocale &locale) const
{
    QFutureInterface<std::shared_ptr<AppLocalizations>> result;
    result.reportStarted();
    try {
        result.reportResult(std::shared_ptr<AppLocalizations>(catalogueForLocale(locale)));
    } catch (const UnsupportedLocaleError &e) {
        // Stored in the future, so the error reaches whoever asks for the result instead of
        // leaving this call.
        result.reportException(e);
    }
    result.reportFinished();
    return result.future();
}
