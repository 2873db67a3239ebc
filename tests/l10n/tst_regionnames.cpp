// Country codes, flags and localised region names for the server lists.

#include "regionnames.h"

#include <QtTest>

// Checks the fixed sizes and telling entries of the region tables, then the lookups built on them:
// free text to country code, code to flag, and code plus language tag to a localised name.
class TestRegionNames : public QObject
{
    Q_OBJECT

private slots:
    void counts();
    void tellingRows_data();
    void tellingRows();
    void countryCode_data();
    void countryCode();
    void flag_data();
    void flag();
    void regionName_data();
    void regionName();
    void primaryLanguage_data();
    void primaryLanguage();
};

void TestRegionNames::counts()
{
    // The sizes are pinned exactly, so a row added to or dropped from a table fails here until the
    // number is changed on purpose.
    QCOMPARE(knownCountryCodes().size(), 249);
    QCOMPARE(countryCodesByName().size(), 256);
    QCOMPARE(regionNameTableLanguages().size(), 26);
    QCOMPARE(regionNameTableLanguages().first(), QStringLiteral("ar"));
    QCOMPARE(regionNameTableLanguages().last(), QStringLiteral("zh"));
    // Codes outside the 249 of ISO. The code is passed as the message, so a failure says which one
    // slipped in.
    for (const char *code : {"DG", "EA", "IC", "XK", "EU", "UN", "AC", "ZZ"})
        QVERIFY2(!knownCountryCodes().contains(code), code);
    // CLDR-only codes stay in the tables; ZZ does not.
    const RegionNameTable &en = *regionNameTable(u"en");
    // Being in a name table does not make a code a country: XK has a name here, yet regionNameFor
    // is expected to hand XK back unchanged.
    QVERIFY(en.contains("XK") && en.contains("EU") && en.contains("419"));
    QVERIFY(!en.contains("ZZ"));
    // The CLDR names of the ISO codes the common names miss: 193 rows.
    QCOMPARE(countryCodesByName().value("HONG KONG SAR CHINA"), QStringLiteral("HK"));
    QCOMPARE(countryCodesByName().value("ÅLAND ISLANDS"), QStringLiteral("AX"));
    // The key holds the typographic apostrophe. The same name with a plain one is not found, as a
    // row of countryCode_data shows.
    QCOMPARE(countryCodesByName().value(QStringLiteral("CÔTE D’IVOIRE")), QStringLiteral("CI"));
    QCOMPARE(countryCodesByName().value("MYANMAR (BURMA)"), QStringLiteral("MM"));
    QCOMPARE(countryCodesByName().value("ANTIGUA & BARBUDA"), QStringLiteral("AG"));
}

void TestRegionNames::tellingRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName"); // empty: none
    QTest::newRow("en 001") << "en" << "001" << "world" << "";
    QTest::newRow("en AC") << "en" << "AC" << "Ascension Island" << "";
    QTest::newRow("en HK") << "en" << "HK" << "Hong Kong SAR China" << "Hong Kong";
    QTest::newRow("en MO") << "en" << "MO" << "Macao SAR China" << "Macao";
    QTest::newRow("Hans HK") << "zh_Hans" << "HK" << "中国香港特别行政区" << "香港";
    QTest::newRow("Hans MO") << "zh_Hans" << "MO" << "中国澳门特别行政区" << "澳门";
    QTest::newRow("Hant HK") << "zh" << "HK" << "中國香港特別行政區" << "香港";
    QTest::newRow("Hant MO") << "zh" << "MO" << "中國澳門特別行政區" << "澳門";
    QTest::newRow("ar 001") << "ar" << "001" << "العالم" << "";
    QTest::newRow("de 001") << "de" << "001" << "Welt" << "";
}

// The lookup gets the code in lower case and the entry must give back the stored spelling, so each
// row with letters also checks that case is ignored.
void TestRegionNames::tellingRows()
{
    QFETCH(QString, table);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, shortName);
    // "zh_Hans" is a label of these rows for the Simplified table, which has its own accessor;
    // "zh" gives the Traditional one.
    const RegionNameTable *t = table == u"zh_Hans" ? &simplifiedChineseRegionNames() : regionNameTable(table);
    // QVERIFY leaves the function when it fails, so the pointer is not null where it is
    // dereferenced below. The check on entry does the same for the lines after it.
    QVERIFY(t);
    const auto entry = regionEntryFor(*t, code.toLower());
    QVERIFY(entry);
    QCOMPARE(entry->code, code);
    QCOMPARE(entry->name, name);
    // A missing short name is compared as the empty text, which is how the rows write "none".
    QCOMPARE(entry->shortName.value_or(QString()), shortName);
}

void TestRegionNames::countryCode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("code");
    // Blanks at both ends and the letter case must not matter to the lookup.
    QTest::newRow("name with blanks, lower case") << "  united states of america " << "US";
    QTest::newRow("uk") << "uk" << "GB";
    QTest::newRow("Uk") << "Uk" << "GB";
    QTest::newRow("great britain") << "Great Britain" << "GB";
    // Needs upper-casing beyond ASCII: ü has to become Ü before the name can match.
    QTest::newRow("türkiye lower case") << QStringLiteral("türkiye") << "TR";
    QTest::newRow("turkey") << "Turkey" << "TR";
    QTest::newRow("CLDR name") << "Bosnia & Herzegovina" << "BA";
    QTest::newRow("code in lower case") << "jp" << "JP";
    QTest::newRow("plain apostrophe is no name") << "Côte d'Ivoire" << QStringLiteral("CÔTE D'IVOIRE");
    // Text that matches nothing comes back in upper case and not as an empty result, so a caller
    // cannot take any non-empty answer for a country code.
    QTest::newRow("unknown") << "Smart" << "SMART";
}

void TestRegionNames::countryCode()
{
    QFETCH(QString, input);
    QFETCH(QString, code);
    QCOMPARE(countryCodeFor(input), code);
}

void TestRegionNames::flag_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("flag");
    // The length counts code points, not UTF-16 units: the white flag and the variation selector
    // that asks for its emoji form.
    const QString white = QString::fromUcs4(U"\U0001F3F3\uFE0F", 2);
    // Each letter becomes a regional indicator counted from U+1F1E6 for A: U is 20 further on,
    // U+1F1FA, and S is 18 further on, U+1F1F8.
    QTest::newRow("us") << "us" << QString::fromUcs4(U"\U0001F1FA\U0001F1F8", 2);
    QTest::newRow("United States of America") << " United States of America" << QString::fromUcs4(U"\U0001F1FA\U0001F1F8", 2);
    QTest::newRow("UK") << "UK" << QString::fromUcs4(U"\U0001F1EC\U0001F1E7", 2);
    QTest::newRow("XK, not ISO but two letters") << "XK" << QString::fromUcs4(U"\U0001F1FD\U0001F1F0", 2);
    // No list of countries is asked: two letters are enough for a pair of indicators, even for a
    // code that is not assigned.
    QTest::newRow("AA first letters") << "aa" << QString::fromUcs4(U"\U0001F1E6\U0001F1E6", 2);
    QTest::newRow("Smart") << "Smart" << white;
    QTest::newRow("empty") << "" << white;
    QTest::newRow("three digits") << "419" << white;
    QTest::newRow("one letter") << "A" << white;
}

void TestRegionNames::flag()
{
    QFETCH(QString, input);
    QFETCH(QString, flag);
    QCOMPARE(flagEmojiFor(input), flag);
}

void TestRegionNames::regionName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::newRow("US in German") << " united states of america " << "de" << "Vereinigte Staaten";
    QTest::newRow("US in English") << "US" << "en" << "United States";
    QTest::newRow("uk in French") << "uk" << "fr" << "Royaume-Uni";
    QTest::newRow("Türkiye in English") << QStringLiteral("Türkiye") << "en" << "Turkey";
    // Unlike countryCodeFor, which would give this text in upper case, an unknown name keeps its
    // spelling.
    QTest::newRow("plain apostrophe unchanged") << "Côte d'Ivoire" << "fr" << "Côte d'Ivoire";
    // The short name is preferred: the full English entry is "Hong Kong SAR China".
    QTest::newRow("HK en") << "HK" << "en" << "Hong Kong";
    QTest::newRow("HK zh") << "HK" << "zh" << "香港";
    // 香港 is written alike in both scripts, so this row shows only the short name; the MO rows, 澳門
    // and 澳门, tell the tables apart.
    QTest::newRow("HK zh_SG") << "hk" << "zh_SG" << "香港";
    QTest::newRow("MO zh-TW") << "MO" << "zh-TW" << "澳門";
    QTest::newRow("MO zh_CN") << "Macao SAR China" << "zh_CN" << "澳门";
    QTest::newRow("US zh alone: Traditional") << "US" << "zh" << "美國";
    QTest::newRow("US zh-Hant-TW") << "US" << "zh-Hant-TW" << "美國";
    // The script subtag outranks the region: HK alone would not make it Simplified.
    QTest::newRow("US zh-Hans-HK: Simplified") << "US" << "zh-Hans-HK" << "美国";
    QTest::newRow("US zh-MY") << "US" << " zh_MY " << "美国";
    QTest::newRow("US zh-sg-x") << "US" << "zh-SG-x" << "美国";
    // The region subtag has to match as a whole, not by its first letters.
    QTest::newRow("US zh-SGP is not SG") << "US" << "zh-SGP" << "美國";
    // A language without a table falls back to the English names.
    QTest::newRow("Hebrew has no table") << "JP" << "he" << "Japan";
    QTest::newRow("Dutch has no table") << "Germany" << "nl-NL" << "Germany";
    QTest::newRow("pt-BR") << "DE" << "pt-BR" << "Alemanha";
    QTest::newRow("XK unchanged") << "XK" << "en" << "XK";
    QTest::newRow("unknown text unchanged, case kept") << "Smart" << "de" << "Smart";
    QTest::newRow("empty") << "" << "en" << "";
}

void TestRegionNames::regionName()
{
    QFETCH(QString, input);
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QCOMPARE(regionNameFor(input, tag), name);
}

// The language is what stands before the first "-" or "_", trimmed and in lower case; an empty tag
// stays empty.
void TestRegionNames::primaryLanguage_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("language");
    QTest::newRow("pt_BR") << " pt_BR " << "pt";
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh";
    QTest::newRow("EN") << "EN" << "en";
    QTest::newRow("empty") << "" << "";
}

void TestRegionNames::primaryLanguage()
{
    QFETCH(QString, tag);
    QFETCH(QString, language);
    QCOMPARE(primaryLanguageOf(tag), language);
}

QTEST_APPLESS_MAIN(TestRegionNames)
#include "tst_regionnames.moc"
