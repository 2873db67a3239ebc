/*
 * Tests the file-backed preferences store by writing through one instance and reading through a
 * second one opened on the same path, so a value counts only if it went through the file. The
 * in-memory store is checked for failing on request. The program has two roles: run normally it is
 * the test, and run with --torn-writer and a path it becomes a child that rewrites that file
 * endlessly. killedWriterNeverLeavesATornFile() starts this child from its own executable and
 * kills it, and main() chooses between the roles.
 */
#include "preferences.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

// Length of the value stored under big. The size makes each write take some time, so that a kill
// can land inside one.
constexpr qsizetype kBigSize = 300000;

// Ties a letter to a generation, so the parent can work out from gen what big must hold: 1 gives
// b, 25 gives z, 26 gives a again.
QChar fillFor(qint64 generation)
{
    return QChar(u'a' + int(generation % 26));
}

// The child of the torn-write test: rewrites the file as fast as it can until killed.
int runTornWriter(const QString &path)
{
    FilePreferencesStore store(path);
    for (qint64 gen = 1;; ++gen) {
        // Both keys go into one apply(), so a complete file always pairs gen with the letter that
        // belongs to it.
        const WriteResult r = store.apply({{"big", QString(kBigSize, fillFor(gen))}, {"gen", QString::number(gen)}});
        if (!r)
            return 1;
        // Reported only after the first finished write, so the parent knows a file exists before
        // it kills. Without the flush the line would sit in the buffer, since stdout is a pipe
        // here.
        if (gen == 1) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "ombrask.vantorel.v1.selected_zone" << "hk-1";
        QTest::newRow("empty") << "k" << "";
        QTest::newRow("blanks kept") << "k" << "  padded  ";
        QTest::newRow("one blank") << "k" << " ";
        QTest::newRow("line breaks") << "k" << "a\nb\r\nc\td";
        QTest::newRow("backslashes") << "k" << "C:\\path\\n";
        QTest::newRow("leading at") << "k" << "@List([\"x\"])";
        QTest::newRow("json") << "k" << "{\"a\":[1,2],\"b\":\"=;#\"}";
        QTest::newRow("unicode") << "k" << "Zürich 東京 🚀";
        QTest::newRow("odd key") << "a key=with/[odd] chars" << "v";
    }
    void valuesSurviveTheFile()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        {
            FilePreferencesStore store(path);
            QVERIFY(store.setString(key, text));
            QVERIFY(store.setString("other", "x"));
        }
        FilePreferencesStore reopened(path);
        QCOMPARE(reopened.getString(key), text);
        // Other users of the machine cannot read it.
        const auto perms = QFile::permissions(path);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(perms & QFileDevice::ReadOwner);
        QCOMPARE(reopened.getString("other"), QStringLiteral("x"));
    }

    void typedValuesAndShapes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/prefs.ini");
        {
            FilePreferencesStore store(path); // the folder is made on the first write
            QVERIFY(store.setInt("n", -1234567890123LL));
            QVERIFY(store.setBool("b", true));
            // The entries hold characters that a plain split on commas or brackets would trip
            // over, and an empty text that must not be dropped.
            QVERIFY(store.setStringList("l", {"a,b", "", "\"q\"", "x)"}));
            // An empty list has to come back as an empty list, which differs from no value at all.
            QVERIFY(store.setStringList("empty", {}));
            QVERIFY(store.setString("t", "true"));
        }
        FilePreferencesStore s(path);
        QCOMPARE(s.getInt("n"), -1234567890123LL);
        QCOMPARE(s.getBool("b"), true);
        QCOMPARE(s.getStringList("l"), (QStringList{"a,b", "", "\"q\"", "x)"}));
        QCOMPARE(s.getStringList("empty"), QStringList());
        // Ints and bools live in text form, as in any INI file.
        QCOMPARE(s.getBool("t"), true);
        QCOMPARE(s.getString("n"), QStringLiteral("-1234567890123"));
        // A value of another shape reads as none, not as a made-up value.
        QCOMPARE(s.getInt("b"), std::nullopt);
        QCOMPARE(s.getString("l"), std::nullopt);
        QCOMPARE(s.getStringList("t"), std::nullopt);
        QCOMPARE(s.getBool("missing"), std::nullopt);
    }

    void removeAndBatchWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        FilePreferencesStore store(path);
        QVERIFY(store.apply({{"a", QString("1")}, {"b", QString("2")}}));
        // In a batch, nullopt removes the key. Here a goes, b is not mentioned and stays, and c is
        // added, which leaves two keys.
        QVERIFY(store.apply({{"a", std::nullopt}, {"c", QString("3")}}));
        FilePreferencesStore reopened(path);
        QCOMPARE(reopened.keys().size(), 2);
        QVERIFY(!reopened.contains("a"));
        QCOMPARE(reopened.getString("c"), QStringLiteral("3"));
    }

    void failedWriteIsReportedAndChangesNothing()
    {
        QTemporaryDir dir;
        // A folder where the file should be: every write must fail, whoever runs this.
        const QString path = dir.filePath("prefs.ini");
        QVERIFY(QDir().mkpath(path));
        FilePreferencesStore store(path);
        const WriteResult r = store.setString("k", "v");
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        // The store's view in memory must not run ahead of the file: a value that was not written
        // is not there.
        QVERIFY(!store.contains("k"));
    }

    void unreadableLinesAreSkipped()
    {
        // Only k=v survives. The section header, the comment, the line without an equals sign, the
        // one with an empty key and the list whose body is not JSON are dropped without spoiling
        // the rest.
        const auto values = FilePreferencesStore::parse("[General]\n; note\nno equals sign\n=novalue\nk=v\nl=@List(not json)\n");
        QCOMPARE(values.size(), 1);
        QCOMPARE(std::get<QString>(values.value("k")), QStringLiteral("v"));
    }

    void inMemoryFakeFailsOnRequest()
    {
        InMemoryPreferencesStore fake;
        fake.failNextWrites(1);
        QVERIFY(!fake.setString("k", "v"));
        QVERIFY(!fake.contains("k"));
        QVERIFY(fake.setString("k", "v"));
        // The failed attempt is logged as well, hence two entries for one stored value.
        QCOMPARE(fake.writeLog(), (QStringList{"set:k", "set:k"}));
    }

    // A writer killed at a random moment leaves the file it replaced or the complete new
    // one, never a mix.
    void killedWriterNeverLeavesATornFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        // The fixed seed repeats the same pauses in each run, though where a kill lands within a
        // write still depends on the machine.
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> pause(1, 40);
        qint64 lastGen = 0;
        // All rounds use the same path, so from the second on the child starts from the file its
        // killed predecessor left.
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--torn-writer", path});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(10000));
            QTest::qWait(pause(rng));
            child.kill();
            QVERIFY(child.waitForFinished(10000));

            FilePreferencesStore store(path);
            QVERIFY(store.openError().isEmpty());
            const auto gen = store.getInt("gen");
            const auto big = store.getString("big");
            QVERIFY(gen && big);
            QVERIFY(*gen >= 1);
            QCOMPARE(big->size(), kBigSize);
            // Counts the letter of the stored generation over the whole value. For gen 27 all
            // 300000 characters must be b; leftovers of another write, or a gen from a different
            // write, lower the count.
            QCOMPARE(big->count(fillFor(*gen)), kBigSize);
            QCOMPARE(store.keys().size(), 2);
            lastGen = *gen;
        }
        QVERIFY(lastGen >= 1);
    }
};

int main(int argc, char **argv)
{
    // Handled before qExec() sees the arguments, because QtTest rejects options it does not know.
    if (argc >= 3 && qstrcmp(argv[1], "--torn-writer") == 0) {
        QCoreApplication app(argc, argv);
        return runTornWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestPreferences test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preferences.moc"
