/*
 * Checks how raw facts about the machine become the device descriptor, a map of name, serial and
 * system. On Linux the os-release text and the machine id come through a DeviceInfoSource, which
 * the tests replace with fixed bytes; on Windows the values are passed in as plain strings, so
 * those rows need no registry. If a required input is missing or malformed, the whole descriptor
 * falls back to unknown values. The serial is derived from the machine id, and separate checks
 * cover its form and stability.
 */
#include "deviceinfo.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Answers with whatever the test puts into its fields. A field left unset means the source could
// not be read, which differs from one that was read and is empty.
class FakeSource final : public DeviceInfoSource
{
public:
    std::optional<QByteArray> release;
    std::optional<QByteArray> machine;
    std::optional<QByteArray> osRelease() const override { return release; }
    std::optional<QByteArray> machineId() const override { return machine; }
};

const QByteArray kDebian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
// Keeps the newline that ends the text, so parsing has to cope with it.
const QByteArray kMachine = "4f1c2a9b8e7d6c5b4a39281706f5e4d3\n";

} // namespace

class TestDeviceInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void descriptor_data()
    {
        QTest::addColumn<QByteArray>("release"); // "-" = unreadable
        QTest::addColumn<QByteArray>("machine"); // "-" = unreadable
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("debian") << kDebian << kMachine << "Debian GNU/Linux 12 (bookworm)" << "linux 12" << false;
        // Single quotes keep the inner double quotes as they are, while inside double quotes a
        // backslash escapes one: the value 2024.\"1\" is read as 2024."1".
        QTest::newRow("shell quoting undone") << QByteArray("PRETTY_NAME='Arch \"Linux\"'\nVERSION_ID=\"2024.\\\"1\\\"\"\n") << kMachine
                                              << "Arch \"Linux\"" << "linux 2024.\"1\"" << false;
        // Without PRETTY_NAME the name becomes "Linux", and without VERSION_ID the system is
        // "linux" with no trailing space. Neither counts as a failure.
        QTest::newRow("os-release defaults") << QByteArray("ID=arch\n") << kMachine << "Linux" << "linux" << false;
        QTest::newRow("no os-release") << QByteArray("-") << kMachine << "Unknown Device" << "unknown" << true;
        // A good os-release does not rescue a missing id: name and system fall back together with
        // the serial, so the descriptor is not half filled.
        QTest::newRow("no machine id") << kDebian << QByteArray("-") << "Unknown Device" << "unknown" << true;
        QTest::newRow("malformed machine id") << kDebian << QByteArray("not-a-machine-id") << "Unknown Device" << "unknown" << true;
    }
    void descriptor()
    {
        QFETCH(QByteArray, release);
        QFETCH(QByteArray, machine);
        QFETCH(QString, name);
        QFETCH(QString, system);
        QFETCH(bool, fallback);
        FakeSource source;
        if (release != "-")
            source.release = release;
        if (machine != "-")
            source.machine = machine;
        const QVariantMap d = readDeviceDescriptor(source);
        // QVariantMap keeps its keys sorted, so this fixed list also proves that there is no extra
        // key.
        QCOMPARE(d.keys(), (QStringList{"name", "serial", "system"}));
        QCOMPARE(d.value("name").toString(), name);
        QCOMPARE(d.value("system").toString(), system);
        const QString serial = d.value("serial").toString();
        if (fallback) {
            QCOMPARE(serial, QStringLiteral("unknown"));
            // The fallback serial is a plain word, so it would not match the UUID pattern below.
            return;
        }
        // The form of a version 4 UUID in lower case without braces: the third group starts with 4
        // and the fourth with 8, 9, a or b.
        static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY2(uuid.match(serial).hasMatch(), qPrintable(serial));
    }

    // What the Windows registry reports becomes the descriptor: the GUID without its
    // braces, the system as "windows " and the display version.
    void windowsDescriptor_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QVariantMap>("descriptor");
        const QVariantMap unknown{{"name", "Unknown Device"}, {"serial", "unknown"}, {"system", "unknown"}};
        QTest::newRow("braced guid") << "Windows 11 Pro" << "{4C4C4544-0042-3510-8052-B4C04F4A3132}" << "23H2"
                                     << QVariantMap{{"name", "Windows 11 Pro"},
                                                    {"serial", "4C4C4544-0042-3510-8052-B4C04F4A3132"},
                                                    {"system", "windows 23H2"}};
        // The lower-case letters stay lower case, as the capitals do in the row above: only the
        // braces are removed.
        QTest::newRow("bare guid") << "Windows 10 Home" << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0" << "22H2"
                                   << QVariantMap{{"name", "Windows 10 Home"},
                                                  {"serial", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
                                                  {"system", "windows 22H2"}};
        QTest::newRow("no product name") << "" << "{4C4C4544}" << "23H2" << unknown;
        // Nothing is left once the braces are gone, so this counts as a missing id.
        QTest::newRow("braces only") << "Windows 11 Pro" << "{}" << "23H2" << unknown;
    }
    void windowsDescriptor()
    {
        QFETCH(QString, product);
        QFETCH(QString, guid);
        QFETCH(QString, version);
        QFETCH(QVariantMap, descriptor);
        QCOMPARE(windowsDeviceDescriptor(product, guid, version), descriptor);
    }

    void serialIsStableButNeverTheRawId()
    {
        const QString a = *appSpecificMachineUuid(kMachine);
        // The id with and without its final newline must give one serial, or the device would
        // change identity with the way the id was read.
        QCOMPARE(*appSpecificMachineUuid(kMachine.trimmed()), a);
        QVERIFY(!a.contains('{') && !a.contains('}'));
        // The dashes are removed first so that they cannot hide a match, then the first eight
        // digits of the raw id, 4f1c2a9b, must not appear anywhere.
        QVERIFY(!QString(a).remove('-').contains(QString::fromLatin1(kMachine.trimmed().left(8))));
        // Another machine gets another serial.
        QVERIFY(*appSpecificMachineUuid("00000000000000000000000000000001") != a);
    }

    void thisMachineGivesAFullDescriptor()
    {
        // Reads the real machine, whose values are not known here, so only the shape is checked.
        // The fallback descriptor would pass too.
        const QVariantMap d = readDeviceDescriptor();
        QCOMPARE(d.size(), 3);
        QVERIFY(!d.value("name").toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
