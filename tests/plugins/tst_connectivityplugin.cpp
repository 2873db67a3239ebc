// Network kinds from a fixture of interface folders laid out as the kernel does.

#include "connectivity/connectivityclient.h"
#include "connectivity/connectivityplugin.h"
#include "connectivity/netkinds.h"
#include "pluginbus.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One interface: "name:type[:marker...]" where a marker is wireless, tun, wireguard,
// ppp, brport (a port of a bridge), up or down (operstate), or unknown-up (operstate
// unknown with IFF_UP set).
void addInterface(const QString &root, const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    QDir dir(root);
    dir.mkpath(parts[0]);
    dir.cd(parts[0]);
    // Opening for writing empties the file, so a marker handled later replaces the default or what
    // an earlier marker wrote.
    auto write = [&](const QString &file, const QByteArray &content) {
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content + '\n');
    };
    write(QStringLiteral("type"), parts[1].toLatin1());
    // The defaults describe an interface that is down. The flags 0x1002 lack the lowest bit,
    // IFF_UP, which the unknown-up marker adds to make 0x1003.
    write(QStringLiteral("operstate"), "down");
    write(QStringLiteral("flags"), "0x1002");
    // The first two parts are the name and the type, so markers start at the third:
    // wlp2s0:1:wireless:up has wireless and up.
    for (const QString &marker : parts.mid(2)) {
        if (marker == QLatin1String("wireless"))
            dir.mkpath(QStringLiteral("wireless"));
        else if (marker == QLatin1String("tun"))
            write(QStringLiteral("tun_flags"), "0x1002");
        else if (marker == QLatin1String("wireguard") || marker == QLatin1String("ppp"))
            write(QStringLiteral("uevent"), "DEVTYPE=" + marker.toLatin1() + "\nINTERFACE=" + parts[0].toLatin1());
        else if (marker == QLatin1String("brport"))
            dir.mkpath(QStringLiteral("brport"));
        else if (marker == QLatin1String("up"))
            write(QStringLiteral("operstate"), "up");
        else if (marker == QLatin1String("unknown-up")) {
            write(QStringLiteral("operstate"), "unknown");
            write(QStringLiteral("flags"), "0x1003");
        }
    }
}

} // namespace

// The rows test the reading of folders alone; the later tests put a client and a plugin on the two
// ends of one bus and change the folders beneath them.
class TestConnectivityPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindsFromInterfaces_data()
    {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("nothing") << QStringList{} << QStringList{"none"};
        // Loopback is left out even when it is up, so a machine with nothing else reports none.
        QTest::newRow("loopback only") << QStringList{"lo:772:unknown-up"} << QStringList{"none"};
        QTest::newRow("ethernet, even when down") << QStringList{"lo:772", "eth0:1"} << QStringList{"ethernet"};
        QTest::newRow("wifi by its wireless folder") << QStringList{"wlp2s0:1:wireless:up"} << QStringList{"wifi"};
        QTest::newRow("bridge and veth are ethernet") << QStringList{"br0:1:up", "veth12ab:1"} << QStringList{"ethernet"};
        // A tun marker alone would make vnet0 a vpn, but as a port of a bridge it adds nothing.
        // The ethernet in the result comes from virbr0.
        QTest::newRow("a VM's tap on its bridge is no vpn")
            << QStringList{"wlan0:1:wireless:up", "virbr0:1:up", "vnet0:1:tun:brport:unknown-up"}
            << QStringList{"wifi", "ethernet"};
        QTest::newRow("tun is vpn, after the physical kinds")
            << QStringList{"tun0:65534:tun:unknown-up", "eth0:1:up"} << QStringList{"ethernet", "vpn"};
        // The type is the same as for eth0 above, so the tun marker must be looked at before the
        // type.
        QTest::newRow("tap is vpn though Ethernet-type") << QStringList{"tap0:1:tun"} << QStringList{"vpn"};
        QTest::newRow("wireguard") << QStringList{"wg0:65534:wireguard"} << QStringList{"vpn"};
        QTest::newRow("ppp") << QStringList{"ppp0:512:ppp:up"} << QStringList{"vpn"};
        QTest::newRow("other kind that is up") << QStringList{"can0:280:up"} << QStringList{"other"};
        // Only this kind depends on the interface being up; ethernet, wifi and vpn count when it
        // is down, as other rows show.
        QTest::newRow("other kind that is down counts for nothing") << QStringList{"can0:280"} << QStringList{"none"};
        // The result follows a fixed order and not that of the folders: eth0 and eth1 give one
        // ethernet, wg0 and tun0 one vpn, and vpn comes last although wg0 is listed first.
        QTest::newRow("each kind once, fixed order")
            << QStringList{"wg0:65534:wireguard", "eth1:1", "can0:280:up", "eth0:1", "wlan0:1:wireless", "tun0:65534:tun"}
            << QStringList{"wifi", "ethernet", "other", "vpn"};
    }

    void kindsFromInterfaces()
    {
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, kinds);
        QTemporaryDir root;
        for (const QString &spec : interfaces)
            addInterface(root.path(), spec);
        QCOMPARE(plugins::readNetworkKinds(root.path()), kinds);
    }

    void missingFolderGivesNone()
    {
        // A folder that cannot be read gives the one entry none, not an empty list.
        QCOMPARE(plugins::readNetworkKinds(QStringLiteral("/nonexistent/sys/class/net")), QStringList{"none"});
    }

    void clientChecksAndFollowsChanges()
    {
        QTemporaryDir root;
        addInterface(root.path(), QStringLiteral("eth0:1:up"));
        PluginBus bus;
        // The interval of an hour keeps the plugin's own timer out of the test, so after the first
        // report changes are noticed only at the explicit polls.
        plugins::ConnectivityPlugin plugin(bus.runner(), root.path(), std::chrono::hours(1));
        ConnectivityClient client(bus.app());
        QCOMPARE(await(client.checkConnectivity()), std::optional<QStringList>(QStringList{"ethernet"}));

        // The spy is attached before listening starts, because the current kinds are reported
        // straight away without any change.
        QSignalSpy changes(&client, &ConnectivityClient::connectivityChanged);
        client.listen();
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toStringList(), QStringList{"ethernet"});
        QVERIFY(plugin.isPolling());

        plugin.poll(); // unchanged: nothing sent
        addInterface(root.path(), QStringLiteral("tun0:65534:tun"));
        plugin.poll();
        // Had the unchanged poll sent something, the second report would hold ethernet alone and
        // the next check would fail.
        QTRY_COMPARE(changes.size(), 2);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(changes.at(1).at(0).toStringList(), (QStringList{"ethernet", "vpn"}));

        client.cancel();
        // The cancel crosses the bus and reaches the plugin only when the event loop runs, so the
        // end of polling is waited for.
        QTRY_VERIFY(!plugin.isPolling());
        // This is a real change, so a plugin that still reported would send a third list. The
        // events are processed before counting to give such a report time to arrive.
        QDir(root.filePath(QStringLiteral("tun0"))).removeRecursively();
        plugin.poll();
        QCoreApplication::processEvents();
        QCOMPARE(changes.size(), 2);
    }

    void checkFailsWithoutThePlugin()
    {
        PluginBus bus;
        ConnectivityClient client(bus.app());
        // With nobody answering, the result is an empty optional. That keeps "could not ask" apart
        // from a list that says none.
        QCOMPARE(await(client.checkConnectivity()), std::optional<QStringList>());
    }
};

QTEST_GUILESS_MAIN(TestConnectivityPlugin)
#include "tst_connectivityplugin.moc"
