/*
 * Splits a locale tag into language, script and country, and maps deprecated codes to their
 * replacements on request. The parts stay as given; only canonicalLanguage() and
 * canonicalCountry() consult the tables, and they return new strings without changing the locale.
 */
#include "cataloguelocale.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// The views point at string literals, which live as long as the program.
struct Replacement
{
    QStringView from;
    QStringView to;
};

// Language subtags that the IANA language subtag registry marks deprecated with a
// preferred value. Of these only "in" and "jw" lead to a catalogue language.
constexpr Replacement kDeprecatedLanguages[] = {
    {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    {u"aam", u"aas"}, {u"adp", u"dz"}, {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"jeg", u"oyb"}, {u"kgc", u"tdf"}, {u"kgh", u"kml"},
    {u"koj", u"kwv"}, {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"},
    {u"kxe", u"tvd"}, {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"},
    {u"meg", u"cir"}, {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"},
    {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"},
    {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"},
    {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"},
    {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"},
    {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"},
    {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
};
// Stops the build if an entry is lost or added by accident; a deliberate change must adjust the
// number too.
static_assert(std::size(kDeprecatedLanguages) == 78);

constexpr Replacement kDeprecatedCountries[] = {
    {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
};

template<std::size_t N>
QString replaced(const Replacement (&table)[N], const QString &code)
{
    // Exact and case-sensitive, and a single step: the replacement isn't looked up again. "iw"
    // gives "he", while "IW" comes back unchanged.
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [&](const Replacement &r) { return r.from == code; });
    return it == std::end(table) ? code : it->to.toString();
}

bool isScript(QStringView part)
{
    return part.size() == 4 && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

CatalogueLocale CatalogueLocale::fromTag(QStringView tag)
{
    CatalogueLocale locale;
    // "zh-Hant-TW" becomes the pieces zh, Hant and TW. An empty tag still gives one empty piece,
    // so the language is then empty.
    QStringList pieces = tag.trimmed().toString().replace(u'-', u'_').split(u'_');
    if (pieces.isEmpty())
        return locale;
    locale.language = pieces.takeFirst();
    // A script counts only right after the language. In "en_US" the second piece has two letters,
    // so it is left for the country.
    if (!pieces.isEmpty() && isScript(pieces.first()))
        locale.script = pieces.takeFirst();
    // Taken without a check of its form, so "es_419" gets the country "419". Further pieces are
    // ignored: "en_US_POSIX" gives en and US.
    if (!pieces.isEmpty())
        locale.country = pieces.takeFirst();
    return locale;
}

QString CatalogueLocale::canonicalLanguage() const
{
    return replaced(kDeprecatedLanguages, language);
}

QString CatalogueLocale::canonicalCountry() const
{
    return country.isEmpty() ? QString() : replaced(kDeprecatedCountries, country);
}

QString CatalogueLocale::toString() const
{
    // Uses the parts as given, not the canonical ones, so "in_ID" is shown as "in_ID".
    QString out = language;
    if (!script.isEmpty())
        out += u'_' + script;
    if (!country.isEmpty())
        out += u'_' + country;
    return out;
}
