// The app's providers behind node selection's interfaces: ZelProvider's state, and the
// connectivity channel through the runner's real plug-in on an in-process messenger,
// shared by several observers and asked by discovery's network check.

#include "appsources.h"
#include "networkmanager.h"
#include "pluginbus.h"
#include "testseams.h"
#include "zelprovider.h"

#include "connectivity/connectivityplugin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An interface folder as the kernel lays it out: Ethernet, or a tun device.
void addInterface(const QString &root, const QString &name, bool tun = false)
{
    QDir dir(root);
    dir.mkpath(name);
    dir.cd(name);
    auto write = [&](const QString &file, const QByteArray &content) {
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content + '\n');
    };
    write(QStringLiteral("type"), tun ? "65534" : "1");
    write(QStringLiteral("operstate"), "up");
    if (tun)
        write(QStringLiteral("tun_flags"), "0x1002");
}

struct Recorder
{
    QList<QStringList> reports;
    Subscription subscription;
    void follow(ConnectivitySource &source)
    {
        subscription = source.observe([this](const QStringList &kinds) { reports.append(kinds); });
    }
};

QStringList ethernet() { return {QStringLiteral("ethernet")}; }
QStringList ethernetVpn() { return {QStringLiteral("ethernet"), QStringLiteral("vpn")}; }

QCoro::Task<> noteOutcome(QCoro::Task<QStringList> query, std::shared_ptr<QString> outcome)
{
    try {
        co_await query;
        *outcome = QStringLiteral("answered");
    } catch (const std::exception &) {
        *outcome = QStringLiteral("raised");
    }
}

// The query's outcome on the loop ("answered" or "raised"), without waitFor, which
// never returns for a task that raises before its first suspension.
QString outcomeOf(ConnectivitySource &source)
{
    auto outcome = std::make_shared<QString>();
    noteOutcome(source.currentTypes(), outcome);
    QElapsedTimer t;
    t.start();
    while (outcome->isEmpty() && t.elapsed() < 5000)
        QTest::qWait(5);
    return *outcome;
}

} // namespace

class TstAppSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tunnelSourceFollowsTheProvider();
    void observersShareTheChannel();
    void channelIsLeftWhenNobodyObserves();
    void missingChannelsGiveNoReports();
    void discoveryAsksThePlugIn_data();
    void discoveryAsksThePlugIn();
};

void TstAppSources::tunnelSourceFollowsTheProvider()
{
    auto provider = std::make_unique<ZelProvider>(nullptr);
    ZelTunnelSource source(*provider);
    QCOMPARE(source.status(), QStringLiteral("STOPPED"));
    QVERIFY(!source.isBusy());
    int changes = 0;
    Subscription sub = source.observe([&] { ++changes; });
    Q_EMIT provider->changed();
    QCOMPARE(changes, 1);
    sub.reset();
    Q_EMIT provider->changed();
    QCOMPARE(changes, 1);

    // A provider that is gone reads as a stopped tunnel that never changes.
    Subscription late = source.observe([&] { ++changes; });
    provider.reset();
    QCOMPARE(source.status(), QStringLiteral("STOPPED"));
    QVERIFY(!source.isBusy());
    QVERIFY(!source.observe([&] { ++changes; }).isActive());
    late.reset();
}

void TstAppSources::observersShareTheChannel()
{
    QTemporaryDir root;
    addInterface(root.path(), QStringLiteral("eth0"));
    PluginBus bus;
    plugins::ConnectivityPlugin plugin(bus.runner(), root.path(), std::chrono::hours(1));
    ChannelConnectivitySource source(&bus.app());
    QCOMPARE(QCoro::waitFor(source.currentTypes()), ethernet());

    // Both attach in one turn, as the root view does: each hears the first report once.
    Recorder selection, monitor;
    selection.follow(source);
    monitor.follow(source);
    QTRY_COMPARE(selection.reports, QList<QStringList>{ethernet()});
    QCOMPARE(monitor.reports, QList<QStringList>{ethernet()});

    // A late observer starts from the latest report too, then follows the changes.
    Recorder late;
    late.follow(source);
    QVERIFY(late.reports.isEmpty()); // on the next turn, never inside observe
    QTRY_COMPARE(late.reports, QList<QStringList>{ethernet()});
    QCOMPARE(selection.reports.size(), 1);

    addInterface(root.path(), QStringLiteral("tun0"), true);
    plugin.poll();
    QTRY_COMPARE(late.reports.size(), 2);
    for (const Recorder *r : {&selection, &monitor, &late})
        QCOMPARE(r->reports.last(), ethernetVpn());
    QCOMPARE(source.observerCount(), 3);
}

void TstAppSources::channelIsLeftWhenNobodyObserves()
{
    QTemporaryDir root;
    addInterface(root.path(), QStringLiteral("eth0"));
    PluginBus bus;
    plugins::ConnectivityPlugin plugin(bus.runner(), root.path(), std::chrono::hours(1));
    ChannelConnectivitySource source(&bus.app());
    Recorder first;
    first.follow(source);
    QTRY_COMPARE(first.reports.size(), 1);
    QVERIFY(plugin.isPolling());
    first.subscription.reset();
    QTRY_VERIFY(!plugin.isPolling());

    // A replay that was pending when its observer left is dropped.
    Recorder a, b;
    a.follow(source);
    QTRY_COMPARE(a.reports.size(), 1);
    b.follow(source);
    b.subscription.reset();
    QTest::qWait(20);
    QVERIFY(b.reports.isEmpty());

    // Joining again starts from a fresh report of the current state.
    a.subscription.reset();
    QTRY_VERIFY(!plugin.isPolling());
    addInterface(root.path(), QStringLiteral("tun0"), true);
    Recorder again;
    again.follow(source);
    QTRY_COMPARE(again.reports, QList<QStringList>{ethernetVpn()});
}

void TstAppSources::missingChannelsGiveNoReports()
{
    // No runner at all, and a runner without the plug-in: no reports, and the query
    // raises, which node selection reads as "cannot tell".
    ChannelConnectivitySource none(nullptr);
    Recorder onNone;
    onNone.follow(none);
    QVERIFY(!onNone.subscription.isActive());
    QCOMPARE(outcomeOf(none), QStringLiteral("raised"));

    PluginBus bus;
    ChannelConnectivitySource unanswered(&bus.app());
    Recorder onUnanswered;
    onUnanswered.follow(unanswered);
    QTest::qWait(20);
    QVERIFY(onUnanswered.reports.isEmpty());
    QCOMPARE(outcomeOf(unanswered), QStringLiteral("raised"));
}

void TstAppSources::discoveryAsksThePlugIn_data()
{
    QTest::addColumn<QStringList>("interfaces"); // "tun:" marks a tunnel
    QTest::addColumn<bool>("plugIn");
    QTest::addColumn<QString>("type"); // "-": no network
    QTest::newRow("ethernet") << QStringList{"eth0"} << true << "Ethernet";
    QTest::newRow("a tunnel alone") << QStringList{"tun:tun0"} << true << "VPN";
    QTest::newRow("nothing up") << QStringList{} << true << "-";
#ifdef VANTOREL_TEST_SEAMS
    // The query raises, and the DNS test answers in its place.
    QTest::newRow("runner without the plug-in") << QStringList{"eth0"} << false << "Connected";
#endif
}

// Discovery's first step and node selection read the one monitor: what the plug-in
// reports is the network type the step logs, and "none" ends discovery offline.
void TstAppSources::discoveryAsksThePlugIn()
{
    QFETCH(QStringList, interfaces);
    QFETCH(bool, plugIn);
    QFETCH(QString, type);
    QTemporaryDir root;
    for (const QString &name : interfaces)
        addInterface(root.path(), QString(name).remove(QStringLiteral("tun:")), name.startsWith(QLatin1String("tun:")));
    PluginBus bus;
    std::unique_ptr<plugins::ConnectivityPlugin> plugin;
    if (plugIn)
        plugin = std::make_unique<plugins::ConnectivityPlugin>(bus.runner(), root.path(), std::chrono::hours(1));
#ifdef VANTOREL_TEST_SEAMS
    TestSeams::setDnsLookup([](const QString &) { return std::optional<QList<QByteArray>>({QByteArray(4, '\1')}); });
#endif
    ChannelConnectivitySource source(&bus.app());
    NetworkManager network;
    network.setConnectivitySource(&source);
    QCOMPARE(QCoro::waitFor(network.detectNetworkType()).value_or(QStringLiteral("-")), type);
#ifdef VANTOREL_TEST_SEAMS
    TestSeams::resetAll();
#endif
}

QTEST_GUILESS_MAIN(TstAppSources)
#include "tst_appsources.moc"
