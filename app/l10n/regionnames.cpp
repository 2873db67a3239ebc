/*
 * Resolves country text to a code through one upper-case name map, then looks that code up in
 * per-language tables built from static rows on first use. The name map joins the hand-listed
 * names with the English table, the set of known codes is taken from the map's values, and
 * regionNameFor needs both before it picks a table. Maps and tables live until the program ends,
 * so references to them stay valid. The table slots are filled without a lock, so calls must come
 * from one thread.
 */
#include "regionnames.h"

#include "regiondata_p.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace {

QString str(const char16_t *s)
{
    return s ? QString::fromUtf16(s) : QString();
}

RegionNameTable buildTable(const RegionTableData &data)
{
    RegionNameTable table;
    table.reserve(static_cast<qsizetype>(data.count));
    for (std::size_t i = 0; i < data.count; ++i) {
        const RegionRow &r = data.rows[i];
        RegionNameEntry e{str(r.code), str(r.name), std::nullopt, std::nullopt};
        // Absent names stay nullopt and do not become empty strings, which lets regionNameFor fall
        // back to the English short name.
        if (r.shortName)
            e.shortName = str(r.shortName);
        if (r.variantName)
            e.variantName = str(r.variantName);
        table.insert(e.code, e);
    }
    return table;
}

const RegionNameTable &englishTable()
{
    // Dereferenced unchecked: kRegionTables must hold an "en" table.
    return *regionNameTable(u"en");
}

// Common names and aliases that server data uses, before the CLDR names.
constexpr std::pair<const char16_t *, const char16_t *> kCommonNames[] = {
    {u"UNITED KINGDOM", u"GB"}, {u"GREAT BRITAIN", u"GB"}, {u"GERMANY", u"DE"}, {u"FRANCE", u"FR"},
    {u"NETHERLANDS", u"NL"}, {u"SWITZERLAND", u"CH"}, {u"ITALY", u"IT"}, {u"SPAIN", u"ES"},
    {u"SWEDEN", u"SE"}, {u"NORWAY", u"NO"}, {u"DENMARK", u"DK"}, {u"FINLAND", u"FI"},
    {u"POLAND", u"PL"}, {u"IRELAND", u"IE"}, {u"BELGIUM", u"BE"}, {u"AUSTRIA", u"AT"},
    {u"CZECH REPUBLIC", u"CZ"}, {u"CZECHIA", u"CZ"}, {u"PORTUGAL", u"PT"}, {u"GREECE", u"GR"},
    {u"ROMANIA", u"RO"}, {u"HUNGARY", u"HU"}, {u"LUXEMBOURG", u"LU"}, {u"UNITED STATES", u"US"},
    {u"UNITED STATES OF AMERICA", u"US"}, {u"CANADA", u"CA"}, {u"MEXICO", u"MX"}, {u"BRAZIL", u"BR"},
    {u"ARGENTINA", u"AR"}, {u"CHILE", u"CL"}, {u"COLOMBIA", u"CO"}, {u"PERU", u"PE"},
    {u"JAPAN", u"JP"}, {u"SOUTH KOREA", u"KR"}, {u"KOREA", u"KR"}, {u"CHINA", u"CN"},
    {u"HONG KONG", u"HK"}, {u"TAIWAN", u"TW"}, {u"SINGAPORE", u"SG"}, {u"MALAYSIA", u"MY"},
    {u"THAILAND", u"TH"}, {u"VIETNAM", u"VN"}, {u"PHILIPPINES", u"PH"}, {u"INDONESIA", u"ID"},
    {u"INDIA", u"IN"}, {u"PAKISTAN", u"PK"}, {u"BANGLADESH", u"BD"}, {u"AUSTRALIA", u"AU"},
    {u"NEW ZEALAND", u"NZ"}, {u"UNITED ARAB EMIRATES", u"AE"}, {u"UAE", u"AE"}, {u"SAUDI ARABIA", u"SA"},
    {u"ISRAEL", u"IL"}, {u"TURKEY", u"TR"}, {u"TÜRKIYE", u"TR"}, {u"EGYPT", u"EG"},
    {u"SOUTH AFRICA", u"ZA"}, {u"NIGERIA", u"NG"}, {u"KENYA", u"KE"}, {u"MOROCCO", u"MA"},
    {u"RUSSIA", u"RU"}, {u"UKRAINE", u"UA"}, {u"KAZAKHSTAN", u"KZ"},
};

} // namespace

const RegionNameTable *regionNameTable(QStringView language)
{
    // Slots run parallel to kRegionTables, so its count must stay within 64.
    static std::unique_ptr<RegionNameTable> tables[64];
    static_assert(std::size(tables) >= 26);
    for (std::size_t i = 0; i < kRegionTableCount; ++i) {
        if (language == QStringView(kRegionTables[i].language)) {
            if (!tables[i])
                tables[i] = std::make_unique<RegionNameTable>(buildTable(kRegionTables[i]));
            return tables[i].get();
        }
    }
    return nullptr;
}

QStringList regionNameTableLanguages()
{
    QStringList out;
    for (std::size_t i = 0; i < kRegionTableCount; ++i)
        out << str(kRegionTables[i].language);
    return out;
}

const RegionNameTable &simplifiedChineseRegionNames()
{
    static const RegionNameTable table = buildTable(kSimplifiedChineseRegions);
    return table;
}

const QHash<QString, QString> &countryCodesByName()
{
    static const QHash<QString, QString> map = [] {
        // Hand-listed names go in first and the contains check below keeps them. Several names may
        // share a code: "UAE" and "UNITED ARAB EMIRATES" both give AE.
        QHash<QString, QString> m;
        for (const auto &[name, code] : kCommonNames)
            m.insert(str(name), str(code));
        const RegionNameTable &en = englishTable();
        for (const char16_t *c : kIsoCountryCodes) {
            const QString code = str(c);
            const auto it = en.constFind(code);
            // A code without an English row is skipped, and is then unknown to knownCountryCodes
            // unless a common name carries it.
            if (it == en.constEnd())
                continue;
            const QString key = it->name.toUpper();
            if (!m.contains(key))
                m.insert(key, code);
        }
        return m;
    }();
    return map;
}

const QSet<QString> &knownCountryCodes()
{
    static const QSet<QString> set = [] {
        const auto &byName = countryCodesByName();
        return QSet<QString>(byName.cbegin(), byName.cend());
    }();
    return set;
}

QString countryCodeFor(QStringView country)
{
    // QString::toUpper maps fully and without locale rules ("ü" -> "Ü", "ß" -> "SS").
    const QString upper = country.trimmed().toString().toUpper();
    // "UK" is not the ISO code and not a key of the map; without this line it would pass through
    // unchanged as an unknown code.
    if (upper == u"UK")
        return QStringLiteral("GB");
    const auto &byName = countryCodesByName();
    const auto it = byName.constFind(upper);
    // Text that is no known name comes back trimmed and in upper case: "de" gives "DE", but
    // "Atlantis" gives "ATLANTIS". A caller that needs a real code must check knownCountryCodes.
    return it != byName.constEnd() ? *it : upper;
}

QString flagEmojiFor(QStringView country)
{
    const QString code = countryCodeFor(country);
    const auto isAZ = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    // Tests the shape only, so two letters that are no country's code also give a pair of
    // indicator symbols.
    if (code.size() == 2 && isAZ(code[0]) && isAZ(code[1])) {
        // Moves A-Z onto the regional indicator symbols, which fonts draw as a flag in pairs: D is
        // 68 and becomes 127465 (U+1F1E9), E is 69 and becomes 127466 (U+1F1EA).
        char32_t pair[2] = {char32_t(code[0].unicode()) + 127397, char32_t(code[1].unicode()) + 127397};
        return QString::fromUcs4(pair, 2);
    }
    // A white flag; U+FE0F asks for its emoji style.
    return QString::fromUcs4(U"\U0001F3F3\uFE0F", 2);
}

QString primaryLanguageOf(QStringView localeTag)
{
    // "pt_BR" becomes "pt-br" and then "pt"; a tag without a region is returned whole.
    const QString t = localeTag.trimmed().toString().replace(u'_', u'-').toLower();
    const qsizetype dash = t.indexOf(u'-');
    return dash < 0 ? t : t.left(dash);
}

std::optional<RegionNameEntry> regionEntryFor(const RegionNameTable &table, QStringView code)
{
    // The code is raised to upper case but the keys are not, so the rows must hold upper-case
    // codes.
    const auto it = table.constFind(code.toString().toUpper());
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString regionNameFor(QStringView country, QStringView localeTag)
{
    const QString code = countryCodeFor(country);
    // Unknown countries are shown exactly as the server wrote them, not in the upper-case form.
    if (!knownCountryCodes().contains(code))
        return country.toString();

    const QString language = primaryLanguageOf(localeTag);
    const RegionNameTable *table = nullptr;
    if (language == u"zh") {
        const QString t = localeTag.trimmed().toString().replace(u'_', u'-').toLower();
        static const QRegularExpression simplified(QStringLiteral("^zh-(sg|cn|my)(-|$)"));
        // "zh_SG" and "zh-Hans-HK" take the Simplified table; "zh", "zh-TW" and "zh-Hant-SG" fall
        // through to the Traditional one, listed as "zh".
        if (t.contains(u"hans") || simplified.match(t).hasMatch())
            table = &simplifiedChineseRegionNames();
    }
    if (!table)
        table = regionNameTable(language);
    if (!table)
        table = &englishTable();

    const auto own = regionEntryFor(*table, code);
    const auto english = regionEntryFor(englishTable(), code);
    // These two prefer a short name, even an English one, to the full name in the user's language.
    if (code == u"HK" || code == u"MO") {
        std::optional<QString> shortName = own ? own->shortName : std::nullopt;
        if (!shortName && english)
            shortName = english->shortName;
        if (shortName && !shortName->isEmpty())
            return *shortName;
    }
    if (own)
        return own->name;
    if (english)
        return english->name;
    return country.toString();
}
