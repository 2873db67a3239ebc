// Plural messages: exact counts first, then the CLDR category of the locale, negatives
// always in `other`, counts past 32 bits by the floating-point rules.

#include "applocalizationsdelegate.h"
#include "pluralrules.h"

#include <QtTest>

// Three data-driven tests work at different depths: forms goes from a locale tag to the finished
// text, categories asks the plural rule alone, and chooserSteps hands a made-up form set to the
// chooser. Which of them fail helps to tell which layer broke.
class TestPluralRules : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void categories_data();
    void categories();
    void chooserSteps_data();
    void chooserSteps();
};

namespace {

// Turns the key column of a row into a call on the locale's catalogue. A new plural message needs
// its own branch here before a row can name it; an unknown key ends the whole run through qFatal,
// which does not return, so no value is needed after it.
QString message(const QString &code, const QString &key, qint64 count)
{
    const auto c = catalogueForLocale(CatalogueLocale::fromTag(code));
    if (key == u"daysRemaining")
        return c->daysRemaining(count);
    if (key == u"serversAvailable")
        return c->serversAvailable(count);
    if (key == u"minutesUnit")
        return c->minutesUnit(count);
    if (key == u"hoursUnit")
        return c->hoursUnit(count);
    if (key == u"daysUnit")
        return c->daysUnit(count);
    qFatal("no plural message %s", qPrintable(key));
}

} // namespace

void TestPluralRules::forms_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");

    // The row's name is made of code, key and count only, so two rows that differ just in their
    // text would share a name.
    auto row = [](const char *code, const char *key, qint64 n, const QString &text) {
        QTest::addRow("%s %s %lld", code, key, static_cast<long long>(n)) << QString(code) << QString(key) << n << text;
    };
    // Arabic: every category has a form of its own.
    row("ar", "daysRemaining", 0, "منتهية الصلاحية");
    row("ar", "daysRemaining", 1, "يوم واحد متبقي");
    row("ar", "daysRemaining", 2, "يومان متبقيان");
    row("ar", "daysRemaining", 5, "5 أيام متبقية");
    // 103 leaves 3 when divided by 100, which is in the "few" range of 3 to 10, so it takes the
    // same wording as 5.
    row("ar", "daysRemaining", 103, "103 أيام متبقية");
    row("ar", "daysRemaining", 11, "11 يوماً متبقياً");
    row("ar", "daysRemaining", 21, "21 يوماً متبقياً");
    // 100 and 101 leave 0 and 1, which neither "few" nor "many" holds, and "one" means exactly 1
    // in Arabic, so both go to "other".
    row("ar", "daysRemaining", 100, "100 يوم متبقي");
    row("ar", "daysRemaining", 101, "101 يوم متبقي");
    row("ar", "daysRemaining", -1, "-1 يوم متبقي");
    row("ar", "minutesUnit", 0, "دقيقة");
    row("ar", "minutesUnit", 2, "دقيقتان");
    row("ar", "minutesUnit", 5, "دقائق");
    row("ar", "minutesUnit", 20, "دقيقة");
    // Russian: one for 1, 21, 101; few for 2..4; many for 5..20 and 0.
    row("ru", "daysRemaining", 0, "Истек");
    row("ru", "daysRemaining", 1, "Остался 1 день");
    row("ru", "daysRemaining", 2, "Осталось 2 дня");
    row("ru", "daysRemaining", 5, "Осталось 5 дней");
    // 11 ends in 1 but is not "one": 11 to 14 are left out of "one" and "few". The minute rows
    // show the same with 14 against 24.
    row("ru", "daysRemaining", 11, "Осталось 11 дней");
    row("ru", "daysRemaining", 21, "Остался 21 день");
    row("ru", "daysRemaining", 101, "Остался 101 день");
    row("ru", "daysRemaining", -1, "Осталось -1 дней");
    row("ru", "minutesUnit", 21, "минута");
    row("ru", "minutesUnit", 24, "минуты");
    row("ru", "minutesUnit", 14, "минут");
    row("ru", "hoursUnit", 0, "часов");
    row("ru", "serversAvailable", 22, "22 сервера доступно");
    // Beyond 32 bits: 5000000001 ends in 1, so "one"; cut to 32 bits it would be "many".
    row("ru", "daysRemaining", 5000000001LL, "Остался 5000000001 день");
    // English.
    row("en", "daysRemaining", 0, "Expired");
    row("en", "daysRemaining", 1, "1 day remaining");
    row("en", "daysRemaining", 2, "2 days remaining");
    row("en", "daysRemaining", 5, "5 days remaining");
    row("en", "daysRemaining", 11, "11 days remaining");
    row("en", "daysRemaining", 21, "21 days remaining");
    row("en", "daysRemaining", 101, "101 days remaining");
    // The singular is for exactly 1, so -1 takes the plural wording, as it does in the hoursUnit
    // row for -1.
    row("en", "daysRemaining", -1, "-1 days remaining");
    row("en", "serversAvailable", 0, "No servers");
    row("en", "serversAvailable", 1000, "1000 servers available");
    // The category would be "other" even for a shortened count, so what this row guards is the
    // printed number.
    row("en", "serversAvailable", 5000000000LL, "5000000000 servers available");
    row("en", "hoursUnit", 1, "hour");
    row("en", "hoursUnit", -1, "hours");
    // Japanese has only `other`; the exact count 1 still finds its form.
    row("ja", "daysRemaining", 0, "期限切れ");
    row("ja", "daysRemaining", 1, "残り1日");
    row("ja", "daysRemaining", 2, "残り2日");
    row("ja", "daysRemaining", 5, "残り5日");
    row("ja", "daysRemaining", 11, "残り11日");
    row("ja", "daysRemaining", 21, "残り21日");
    row("ja", "daysRemaining", 101, "残り101日");
    row("ja", "daysRemaining", -1, "残り-1日");
    // Filipino: the one form holds the count, and CLDR puts 5 and 21 in "one" too.
    row("fil", "serversAvailable", 0, "Walang server");
    row("fil", "serversAvailable", 1, "1 server na available");
    row("fil", "serversAvailable", 2, "2 server na available");
    // Both categories read alike here, so these rows cannot tell "one" from "other"; the rows for
    // 4 and 7 in categories_data do that.
    row("fil", "serversAvailable", 5, "5 server na available");
    row("fil", "serversAvailable", 11, "11 server na available");
    row("fil", "serversAvailable", 21, "21 server na available");
    row("fil", "serversAvailable", 101, "101 server na available");
    row("fil", "serversAvailable", -1, "-1 server na available");
    // The exact zero form wins over a category "one" that holds 0; without one, 0 is "one".
    row("fr", "daysRemaining", 0, "Expiré");
    row("fr", "daysRemaining", 1, "1 jour restant");
    row("fr", "daysUnit", 1, "jours");
    row("hi", "hoursUnit", 0, "घंटा");
    row("hi", "hoursUnit", 1, "घंटा");
    row("hi", "hoursUnit", 2, "घंटे");
    row("de", "minutesUnit", 1, "Minuten");
    // Stored forms keep their own digit; counts are ASCII.
    row("fa", "daysRemaining", 1, "۱ روز باقی مانده");
    row("fa", "daysRemaining", 2, "2 روز باقی مانده");
    // zh_SG asks the rules with its own code, which takes zh's.
    row("zh_SG", "daysUnit", 3, "天");
    row("zh_SG", "daysRemaining", 1, "剩余1天");
    // Traditional 剩餘 here against Simplified 剩余 for zh_SG: the two share a plural rule but not
    // their texts.
    row("zh", "daysRemaining", 7, "剩餘7天");
    row("jv", "daysRemaining", 2, "2 dina isih");
}

void TestPluralRules::forms()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(message(code, key, count), text);
}

void TestPluralRules::categories_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("n");
    // The category travels as an int, so a failed comparison prints two numbers, not the names of
    // the categories.
    QTest::addColumn<int>("category");
    const auto row = [](const char *code, qint64 n, PluralCategory c) {
        QTest::addRow("%s %lld", code, static_cast<long long>(n)) << QString(code) << n << int(c);
    };
    row("ar", 0, PluralCategory::Zero);
    // 102 leaves 2, but "two" holds only for exactly 2.
    row("ar", 102, PluralCategory::Other);
    row("ar", 3, PluralCategory::Few);
    // 99 is the upper end of "many", which runs from 11 to 99 in the last two digits.
    row("ar", 99, PluralCategory::Many);
    // The rule alone says "one" for 0. The text for 0 days in French still differs from that for
    // 1, because the exact zero form is taken first.
    row("fr", 0, PluralCategory::One);
    row("hi", 0, PluralCategory::One);
    // In Filipino a last digit of 4, 6 or 9 gives "other", so 4 and 7 fall on different sides.
    row("fil", 4, PluralCategory::Other);
    row("fil", 7, PluralCategory::One);
    row("ja", 1, PluralCategory::Other);
    row("jv", 1, PluralCategory::Other);
    row("zh_SG", 1, PluralCategory::Other);
    // 111 ends in 11, so the exception for 11 to 14 outweighs its last digit 1.
    row("ru", 111, PluralCategory::Many);
    row("ru", 5000000002LL, PluralCategory::Few);
}

void TestPluralRules::categories()
{
    QFETCH(QString, code);
    QFETCH(qint64, n);
    QFETCH(int, category);
    QCOMPARE(int(cldrPluralCategory(code, n)), category);
}

void TestPluralRules::chooserSteps_data()
{
    // A made-up form set for Arabic, to show the fall-through of each category.
    QTest::addColumn<QString>("forms"); // letters present of z o t f m (other always)
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("two falls to few") << "f" << qint64(102) << "other"; // 102 is "other" in ar
    QTest::newRow("exact 2 without two, category two -> few") << "f" << qint64(2) << "few";
    QTest::newRow("exact 2 without two or few") << "" << qint64(2) << "other";
    QTest::newRow("few without form") << "" << qint64(3) << "other";
    QTest::newRow("zero without form") << "" << qint64(0) << "other";
    // Every form is present, so "other" can only come from the sign of the count, not from a
    // missing form.
    QTest::newRow("negative skips everything") << "zotfm" << qint64(-2) << "other";
}

void TestPluralRules::chooserSteps()
{
    QFETCH(QString, forms);
    QFETCH(qint64, count);
    QFETCH(QString, chosen);
    // One index ties three things together: names[i], letters[i] and slot i of the form set. With
    // forms "f" only letters[3] matches, so slot 3 becomes "few" and slot 5 "other". The set holds
    // views into these strings, so the array has to outlive the call to the chooser.
    const QString names[] = {"zero", "one", "two", "few", "many", "other"};
    PluralForms set;
    const QString letters = "zotfm";
    for (int i = 0; i < 5; ++i) {
        if (forms.contains(letters[i]))
            set[i] = QStringView(names[i]);
    }
    // The chooser ends its fall-through at "other", so this slot is filled for every row and has
    // no letter.
    set[5] = QStringView(names[5]);
    QCOMPARE(choosePluralForm(set, u"ar", count).toString(), chosen);
}

// The tests run without an application object, so nothing they call may depend on one.
QTEST_APPLESS_MAIN(TestPluralRules)
#include "tst_pluralrules.moc"
