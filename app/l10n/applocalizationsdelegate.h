#pragma once
// How the localisation scope finds a catalogue: the support test and the lookup. Both
// compare codes exactly, after our own deprecated-subtag tables only.

#include "applocalizations.h"
#include "cataloguelocale.h"

#include <QException>
#include <QFuture>

#include <memory>

// Raised by catalogueForLocale for a language outside the catalogue. The support test
// accepts exactly the languages the lookup knows, so this marks a broken invariant.
class UnsupportedLocaleError : public QException
{
public:
    explicit UnsupportedLocaleError(const CatalogueLocale &locale);
    const char *what() const noexcept override { return m_what.constData(); }
    QString message() const { return QString::fromUtf8(m_what); }
    void raise() const override { throw *this; }
    UnsupportedLocaleError *clone() const override { return new UnsupportedLocaleError(*this); }

private:
    QByteArray m_what;
};

// A new instance of the locale's class: zh with the country exactly "SG" is Simplified,
// every other Chinese locale Traditional; the script is never read.
std::unique_ptr<AppLocalizations> catalogueForLocale(const CatalogueLocale &locale);

class AppLocalizationsDelegate
{
public:
    // The 27 locales in the order of the catalogue data; Simplified Chinese is zh_SG.
    static QList<CatalogueLocale> supportedLocales();

    bool isCatalogueLocaleSupported(const CatalogueLocale &locale) const;
    // Complete when returned, so a new locale's texts are there for the next frame.
    // Holds an UnsupportedLocaleError for a locale the support test refuses.
    QFuture<std::shared_ptr<AppLocalizations>> loadCatalogue(const CatalogueLocale &locale) const;
};
