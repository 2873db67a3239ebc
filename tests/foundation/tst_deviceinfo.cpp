#include "deviceinfo.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

class FakeSource final : public DeviceInfoSource
{
public:
    std::optional<QByteArray> release;
    std::optional<QByteArray> machine;
    std::optional<QByteArray> osRelease() const override { return release; }
    std::optional<QByteArray> machineId() const override { return machine; }
};

const QByteArray kDebian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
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
        QTest::newRow("shell quoting undone") << QByteArray("PRETTY_NAME='Arch \"Linux\"'\nVERSION_ID=\"2024.\\\"1\\\"\"\n") << kMachine
                                              << "Arch \"Linux\"" << "linux 2024.\"1\"" << false;
        QTest::newRow("os-release defaults") << QByteArray("ID=arch\n") << kMachine << "Linux" << "linux" << false;
        QTest::newRow("no os-release") << QByteArray("-") << kMachine << "Unknown Device" << "unknown" << true;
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
        QCOMPARE(d.keys(), (QStringList{"name", "serial", "system"}));
        QCOMPARE(d.value("name").toString(), name);
        QCOMPARE(d.value("system").toString(), system);
        const QString serial = d.value("serial").toString();
        if (fallback) {
            QCOMPARE(serial, QStringLiteral("unknown"));
            return;
        }
        static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY2(uuid.match(serial).hasMatch(), qPrintable(serial));
    }

    void serialIsStableButNeverTheRawId()
    {
        const QString a = *appSpecificMachineUuid(kMachine);
        QCOMPARE(*appSpecificMachineUuid(kMachine.trimmed()), a);
        QVERIFY(!a.contains('{') && !a.contains('}'));
        QVERIFY(!QString(a).remove('-').contains(QString::fromLatin1(kMachine.trimmed().left(8))));
        // Another machine gets another serial.
        QVERIFY(*appSpecificMachineUuid("00000000000000000000000000000001") != a);
    }

    void thisMachineGivesAFullDescriptor()
    {
        const QVariantMap d = readDeviceDescriptor();
        QCOMPARE(d.size(), 3);
        QVERIFY(!d.value("name").toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
