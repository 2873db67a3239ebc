// The generator is the translators' gate: a bad locale file must stop the build with a
// message that names the file and the key. Each case copies the real schema and English
// data into a temporary folder, adds one bad file and runs the generator's check.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Drives the Python catalogue tools as child processes and judges them by exit code, printed text
// and the files they leave. copyBaseData builds a private data folder, writeFile adds or replaces
// files in it, and run starts a tool on the result and returns what it said. The rejection cases
// are a table, so a further rule needs just a row with the file, its bytes and the words expected
// in the message. Tests that change data work in their own temporary folder, so they do not depend
// on their order.
class TestL10nGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundDataPasses();
    void rejects_data();
    void rejects();
    void generatesOnlyWhatChanged();
    void coverageCountsOwnTexts();

private:
    struct Run
    {
        // The tool's own code, or -1 when it crashed or did not finish; -1 matches neither the 0
        // of accepted data nor the 1 of rejected data.
        int exitCode;
        QString output;
    };
    Run run(const QStringList &args, const QString &tool = QStringLiteral("gen_catalogue.py"));
    bool copyBaseData(const QString &to, bool withRegions = false);

    QString m_generator;
};

namespace {

// Copies recursively and stops at the first failure. QFile::copy does not overwrite, so a file
// already present in the target makes the copy fail. Hidden files are not listed and stay behind.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + fi.fileName();
        // Both arms of the condition are true on failure: a folder recurses, a file is copied
        // directly.
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// Creates the parent folder first, since a case may write into a locale folder that the base copy
// lacks, such as locales/de. An existing file is truncated, so a row for plurals/de.json replaces
// the copied one. The file is closed on return, before a tool reads it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// When this fails, Qt Test skips the test functions, so a wrong tools path shows up as one failure
// instead of one per row.
void TestL10nGenerator::initTestCase()
{
    m_generator = QStringLiteral(L10N_TOOLS_DIR "/gen_catalogue.py");
    QVERIFY(QFile::exists(m_generator));
}

TestL10nGenerator::Run TestL10nGenerator::run(const QStringList &args, const QString &tool)
{
    QProcess p;
    // Errors go to stderr and other text to stdout; merging them lets the tests search one string.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With -I Python ignores its environment variables and the user's site packages, so the result
    // does not depend on the developer's setup.
    p.start(QStringLiteral(L10N_PYTHON), QStringList{"-I", QStringLiteral(L10N_TOOLS_DIR "/") + tool} + args);
    // Also false when the interpreter could not be started. The wait needs no event loop, which
    // suits the appless main below.
    if (!p.waitForFinished(60000))
        return {-1, "generator did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Takes English as the only locale folder, so a file under another locale is the one the test
// wrote. The plural files come along for all languages. The regions are needed only by the test
// that generates; the others do without them.
bool TestL10nGenerator::copyBaseData(const QString &to, bool withRegions)
{
    const QString src = QStringLiteral(L10N_DATA_DIR);
    return QDir().mkpath(to) && QFile::copy(src + "/messages.json", to + "/messages.json") && copyTree(src + "/locales/en", to + "/locales/en")
        && copyTree(src + "/plurals", to + "/plurals") && (!withRegions || copyTree(src + "/regions", to + "/regions"));
}

void TestL10nGenerator::soundDataPasses()
{
    const Run r = run({"--data", QStringLiteral(L10N_DATA_DIR), "--check"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
}

// Paths are relative to the copied data folder. Rows with an empty key are faults of a whole file
// or folder, where no single message can be named.
void TestL10nGenerator::rejects_data()
{
    QTest::addColumn<QString>("file");       // relative to the data folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");        // the key the message must name; empty: none
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown key") << "locales/de/general.json" << QByteArray(R"({"about": "Über", "aboutTheApp": "Über die App"})")
                                 << "aboutTheApp" << "unknown key";
    QTest::newRow("wrong placeholder") << "locales/de/general.json" << QByteArray(R"({"aboutName": "Über {nom}"})")
                                       << "aboutName" << "unknown placeholder {nom}";
    QTest::newRow("placeholder left out") << "locales/fr/shop.json" << QByteArray(R"({"promoCodeApplied": "Code {code} appliqué"})")
                                          << "promoCodeApplied" << "placeholder {percent} is missing";
    QTest::newRow("placeholder in a getter") << "locales/fr/general.json" << QByteArray(R"({"about": "À propos de {appName}"})")
                                             << "about" << "without parameters";
    QTest::newRow("unmatched brace") << "locales/fr/general.json" << QByteArray(R"({"aboutName": "À propos de {name"})")
                                     << "aboutName" << "unmatched brace";
    QTest::newRow("key of another area") << "locales/de/shop.json" << QByteArray(R"({"about": "Über"})")
                                         << "about" << "belongs to area general";
    // The reason here is the file the text belongs in, so the message has to name both the wrong
    // file and the right one.
    QTest::newRow("plural key in an area file") << "locales/de/shop.json" << QByteArray(R"({"daysRemaining": "{count} Tage"})")
                                                << "daysRemaining" << "plurals/de.json";
    QTest::newRow("not a text") << "locales/de/general.json" << QByteArray(R"({"about": 3})") << "about" << "JSON string";
    // A plain JSON parse would quietly keep one of the two values, so the repeated key has to be
    // noticed while parsing.
    QTest::newRow("twice") << "locales/de/general.json" << QByteArray(R"({"about": "A", "about": "B"})") << "about" << "twice";
    QTest::newRow("invalid plural form") << "plurals/de.json"
                                         << QByteArray(R"({"daysUnit": {"one": "Tag", "several": "Tage", "other": "Tage"}})")
                                         << "daysUnit" << "\"several\" is not a plural form";
    QTest::newRow("plural without other") << "plurals/de.json" << QByteArray(R"({"daysUnit": {"one": "Tag"}})")
                                          << "daysUnit" << "no \"other\" form";
    QTest::newRow("plural placeholder") << "plurals/de.json" << QByteArray(R"({"daysRemaining": {"other": "{days} Tage"}})")
                                        << "daysRemaining" << "unknown placeholder {days}";
    QTest::newRow("getter in plural file") << "plurals/de.json" << QByteArray(R"({"about": {"other": "x"}})")
                                           << "about" << "not a plural message";
    QTest::newRow("control character") << "locales/de/general.json" << QByteArray("{\"about\": \"\\u0007\"}")
                                       << "about" << "control character";
    // 0xDC opens a two-byte UTF-8 sequence but 0x62 cannot continue it. The next two letters are
    // written as escapes because a C++ hex escape swallows every hex digit that follows, and b and
    // e are hex digits.
    QTest::newRow("not UTF-8") << "locales/de/general.json" << QByteArray("{\"about\": \"\xdc\x62\x65r\xff\"}")
                               << "" << "not valid UTF-8";
    QTest::newRow("not JSON") << "locales/de/general.json" << QByteArray("{\"about\": \"Über\",}") << "" << "not valid JSON";
    QTest::newRow("unknown locale") << "locales/nl/general.json" << QByteArray(R"({"about": "Over"})") << "" << "not a catalogue locale";
    QTest::newRow("unknown area") << "locales/de/misc.json" << QByteArray(R"({"about": "Über"})") << "" << "not an area file";
    // Replaces the English file with an empty object; "subject" stands for the keys that lose
    // their text.
    QTest::newRow("English text removed") << "locales/en/support.json" << QByteArray(R"({})") << "subject" << "English needs a text";
}

void TestL10nGenerator::rejects()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString data = tmp.path() + "/data";
    QVERIFY(copyBaseData(data));
    QVERIFY(writeFile(data + u'/' + file, content));

    const Run r = run({"--data", data, "--check"});
    // An uncaught Python exception also exits with 1, so the code alone proves little; the message
    // checks below tell a proper rejection from a crash of the script.
    QVERIFY2(r.exitCode == 1, qPrintable(r.output));
    const QStringList lines = r.output.split(u'\n');
    // A stray locale folder is named as the folder; everything else by its file.
    const QString named = file.startsWith("locales/nl/") ? QStringLiteral("locales/nl") : file;
    const QString path = QDir::cleanPath(data + u'/' + named);
    // Path, reason and key must share one line, so that two unrelated messages cannot satisfy the
    // case together. The key is matched with its quotes: "about" is then not found inside
    // "aboutTheApp".
    const auto hit = std::find_if(lines.begin(), lines.end(), [&](const QString &l) {
        return l.contains(path) && l.contains(reason) && (key.isEmpty() || l.contains(u'"' + key + u'"'));
    });
    QVERIFY2(hit != lines.end(), qPrintable(r.output));
    QVERIFY(r.output.contains("nothing generated"));
}

void TestL10nGenerator::generatesOnlyWhatChanged()
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data";
    const QString out = tmp.path() + "/out";
    QVERIFY(copyBaseData(data, true));
    const QStringList args = {"--data", data, "--templates", QStringLiteral(L10N_DATA_DIR "/../templates"), "--out", out};
    Run r = run(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // Each look at the time uses a new QFileInfo, because an existing one may answer from its
    // cache.
    const QDateTime before = QFileInfo(out + "/catalogue.h").lastModified();
    QVERIFY(QFileInfo(out + "/applocalizations_data.cpp").size() > 0);
    QVERIFY(writeFile(data + "/locales/de/general.json", R"({"about": "Über"})"));
    // Puts a gap between the two runs, so that rewriting catalogue.h would give it a later time
    // even if its content were the same.
    QTest::qSleep(20);
    r = run(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // A new text changes the tables only; the QML facade stays as it was.
    QCOMPARE(QFileInfo(out + "/catalogue.h").lastModified(), before);
    QFile cpp(out + "/applocalizations_data.cpp");
    QVERIFY(cpp.open(QIODevice::ReadOnly));
    // Finding the new text shows that the second run did regenerate the tables; an unchanged
    // header alone would also fit a run that did nothing.
    QVERIFY(QString::fromUtf8(cpp.readAll()).contains(QStringLiteral("u\"Über\"")));
}

void TestL10nGenerator::coverageCountsOwnTexts()
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data";
    QVERIFY(copyBaseData(data));
    // Two texts of its own and the five plural messages; nothing else yet.
    QVERIFY(writeFile(data + "/locales/de/general.json", R"({"about": "Über", "cancel": "Cancel"})"));
    // An empty plural file for ko and a missing one for ja must both count as no texts at all.
    QVERIFY(writeFile(data + "/plurals/ko.json", "{}"));
    QFile::remove(data + "/plurals/ja.json");
    const QString allow = tmp.path() + "/allow.json";
    // Only "about" is listed, so "cancel" must still be reported. The list lies beside the data
    // folder, not in it.
    QVERIFY(writeFile(allow, R"({"*": ["about"]})"));
    const Run r = run({"--data", data, "--same-as-english", "--allow", allow}, "coverage.py");
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // Finds a locale's row in the table and squeezes its column padding to single spaces. The
    // space after the code matters: the report "de: 1 text(s)" does not match "de ". A missing row
    // gives an empty string, which fails the comparison.
    const auto line = [&](const char *code) {
        for (const QString &l : r.output.split(u'\n')) {
            if (l.startsWith(QString::fromLatin1(code) + u' '))
                return l.simplified();
        }
        return QString();
    };
    // The columns are code, own texts, total and missing: de has 2 + 5 = 7, and 552 - 7 = 545 are
    // missing. Adding or removing a message in the real schema changes these totals in all four
    // lines.
    QCOMPARE(line("en"), QStringLiteral("en 552 552 0"));
    QCOMPARE(line("de"), QStringLiteral("de 7 552 545"));
    QCOMPARE(line("ko"), QStringLiteral("ko 0 552 552"));
    QCOMPARE(line("ja"), QStringLiteral("ja 0 552 552"));
    // "Cancel" equals English and no entry allows it.
    QVERIFY2(r.output.contains("de: 1 text(s) equal to English") && r.output.contains("cancel: 'Cancel'"), qPrintable(r.output));
}

QTEST_APPLESS_MAIN(TestL10nGenerator)
#include "tst_l10ngenerator.moc"
