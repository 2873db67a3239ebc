#pragma once
// The locale the catalogue is asked for: language, optional script, optional country,
// kept exactly as given. Case is never changed, so "zh_sg" stays apart from "zh_SG".

#include <QString>
#include <QStringView>

struct CatalogueLocale
{
    QString language;
    QString script;  // four letters, e.g. "Hans"; empty when absent
    QString country; // two letters or three digits; empty when absent

    // "zh_Hant_TW", "en-US", "pt_BR": "_" and "-" both separate the parts.
    static CatalogueLocale fromTag(QStringView tag);

    // The language after the registry's deprecated-subtag table ("in" -> "id",
    // "jw" -> "jv", "iw" -> "he", ...). No other canonicalisation: "tl" stays "tl".
    QString canonicalLanguage() const;
    // The country after the table of replaced codes ("BU" -> "MM", "ZR" -> "CD", ...).
    QString canonicalCountry() const;

    // The parts joined by "_", as the unsupported-locale error shows it.
    QString toString() const;

    bool operator==(const CatalogueLocale &) const = default;
};
