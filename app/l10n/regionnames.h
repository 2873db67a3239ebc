#pragma once
// Country names and flags for the server lists. Server data names a country by an
// English name, an alias or an ISO code; these helpers turn any of them into a code,
// a flag emoji and the country's name in the user's language. The tables are CLDR's
// territory names, generated once into app/l10n/data/regions/.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

struct RegionNameEntry
{
    QString code;
    QString name;
    std::optional<QString> shortName;
    std::optional<QString> variantName; // carried as data; no helper reads it

    bool operator==(const RegionNameEntry &) const = default;
};

using RegionNameTable = QHash<QString, RegionNameEntry>;

// The 26 language codes ("ar" ... "vi", "zh" for Traditional) to their tables; each
// table is built the first time its language is asked for.
const RegionNameTable *regionNameTable(QStringView language);
QStringList regionNameTableLanguages();
const RegionNameTable &simplifiedChineseRegionNames();

// Upper-case English name or alias -> ISO 3166-1 alpha-2 code: 63 common names first,
// then the CLDR English name of every ISO code that they do not already cover.
const QHash<QString, QString> &countryCodesByName();
// The 249 ISO 3166-1 alpha-2 codes.
const QSet<QString> &knownCountryCodes();

QString countryCodeFor(QStringView country);
QString flagEmojiFor(QStringView country);
QString regionNameFor(QStringView country, QStringView localeTag);
std::optional<RegionNameEntry> regionEntryFor(const RegionNameTable &table, QStringView code);
QString primaryLanguageOf(QStringView localeTag);
