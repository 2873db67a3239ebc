// The locale rules of the root view: the Chinese rule, deprecated subtags, the standard
// matching, right-to-left languages, the currency prefixes and the app title.
#include "applocale.h"
#include "applocalizationsdelegate.h"

#include <QTest>

// Checks the locale and title helpers as plain functions, with no root view built. Each function
// ending in _data fills a table, and Qt Test runs the slot of the same name once per row, fetching
// the columns by name. The catalogue test instead walks the app's language table and holds it
// against the delegate's supported locales. No state is shared between the slots, so they can run
// alone or in any order.
class TstAppLocale : public QObject
{
    Q_OBJECT

private slots:
    void resolution_data();
    void resolution();
    void tableMatchesCatalogue();
    void rightToLeft_data();
    void rightToLeft();
    void currencyPrefixes_data();
    void currencyPrefixes();
    void titleFallsBack();
};

// An empty script or region stands for a part the wanted locale does not give. Values are streamed
// in the order the columns are added, so a new column needs a value at the same place in every
// row.
void TstAppLocale::resolution_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("expected");

    QTest::newRow("traditional Taiwan") << "zh" << "Hant" << "TW" << "zh";
    QTest::newRow("simplified script") << "zh" << "Hans" << "" << "zh_SG";
    // The script outranks the region and its case does not matter: HK alone gives zh, but hans
    // with HK gives zh_SG.
    QTest::newRow("simplified script lower case") << "zh" << "hans" << "HK" << "zh_SG";
    QTest::newRow("China") << "zh" << "" << "CN" << "zh_SG";
    QTest::newRow("Singapore") << "zh" << "" << "SG" << "zh_SG";
    QTest::newRow("Malaysia") << "zh" << "" << "MY" << "zh_SG";
    QTest::newRow("Hong Kong") << "zh" << "" << "HK" << "zh";
    QTest::newRow("Chinese alone") << "zh" << "" << "" << "zh";
    QTest::newRow("Brazilian Portuguese") << "pt" << "" << "BR" << "pt";
    QTest::newRow("deprecated Indonesian") << "in" << "" << "" << "id";
    QTest::newRow("deprecated Javanese") << "jw" << "" << "ID" << "jv";
    QTest::newRow("Burma region") << "my" << "" << "BU" << "my";
    QTest::newRow("Japanese") << "ja" << "" << "JP" << "ja";
    QTest::newRow("unsupported") << "sv" << "" << "SE" << "en";
    // An old code gets no match of its own when its language has no catalogue, so this ends at en
    // just as sv does.
    QTest::newRow("Hebrew by old code") << "iw" << "" << "" << "en";
}

void TstAppLocale::resolution()
{
    QFETCH(QString, language);
    QFETCH(QString, script);
    QFETCH(QString, region);
    QFETCH(QString, expected);
    QCOMPARE(matchSupportedLocale(WantedLocale{language, script, region}), expected);
}

void TstAppLocale::tableMatchesCatalogue()
{
    QCOMPARE(matchSupportedLocale(std::nullopt), QStringLiteral("en"));
    const QList<CatalogueLocale> supported = AppLocalizationsDelegate::supportedLocales();
    // Both counts are fixed, so adding or dropping a language means changing the table, the
    // catalogues and these numbers together.
    QCOMPARE(appLanguageNames().size(), 27);
    QCOMPARE(supported.size(), 27);
    for (const LanguageName &name : appLanguageNames()) {
        const CatalogueLocale locale = CatalogueLocale::fromTag(name.tag);
        QVERIFY2(AppLocalizationsDelegate().isCatalogueLocaleSupported(locale), qPrintable(name.tag));
        // Every tag of the table resolves to itself.
        const WantedLocale wanted = parseLocaleTagParts(name.tag);
        QCOMPARE(matchSupportedLocale(wanted), name.tag);
    }
}

void TstAppLocale::rightToLeft_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("ar") << "ar" << true;
    QTest::newRow("fa") << "fa" << true;
    QTest::newRow("ur") << "ur" << true;
    QTest::newRow("en") << "en" << false;
    QTest::newRow("zh_SG") << "zh_SG" << false;
}

void TstAppLocale::rightToLeft()
{
    QFETCH(QString, tag);
    QFETCH(bool, rtl);
    QCOMPARE(isRightToLeftLanguage(tag), rtl);
}

void TstAppLocale::currencyPrefixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // A name equal to the code counts as untranslated, so the symbol is used: AUD gives A$.
    QTest::newRow("English AUD") << "AUD" << "A$" << "AUD" << "A$";
    QTest::newRow("English USD") << "USD" << "US$" << "USD" << "US$";
    // A name that differs from the code replaces the symbol, and the trailing space that parts it
    // from the amount belongs to the result.
    QTest::newRow("translated") << "澳元" << "A$" << "AUD" << "澳元 ";
    QTest::newRow("empty name") << "" << "US$" << "USD" << "US$";
}

void TstAppLocale::currencyPrefixes()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(currencyPrefix(name, symbol, code), expected);
}

void TstAppLocale::titleFallsBack()
{
    // Without a catalogue the title is a fixed name, so a null pointer is valid input here.
    QCOMPARE(appTitle(nullptr), QStringLiteral("Vantorel"));
    const auto english = catalogueForLocale(CatalogueLocale::fromTag(u"en"));
    QCOMPARE(appTitle(english.get()), english->appName());
}

QTEST_GUILESS_MAIN(TstAppLocale)
#include "tst_applocale.moc"
