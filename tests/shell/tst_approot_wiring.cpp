// The root view's wiring of the process-wide services: node selection, the network
// change monitor and discovery's network check on the app's connectivity monitor, the
// configuration pipeline's reorder step, and the lifecycle of the root view's window. A
// fake connectivity monitor stands in for the plug-in; probes go to loopback listeners.
#include "approot.h"
#include "confighelper.h"
#include "networkchangemonitor.h"
#include "nodegraph.h"
#include "nodeselection.h"
#include "noticeseenids.h"
#include "sharebonusflag.h"
#include "sharedhttpclient.h"
#include "tst_apiprovider_support.h"
#include "zelmessenger.h"

#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <map>


using namespace std::chrono_literals;

namespace {

// Several observers, as node selection and the monitor both follow it.
class FakeConnectivity final : public ConnectivitySource
{
public:
    QCoro::Task<QStringList> currentTypes() override { co_return QStringList(types); }
    Subscription observe(std::function<void(const QStringList &)> onChange) override
    {
        const int id = m_next++;
        m_observers.emplace(id, std::move(onChange));
        return Subscription([this, id] { m_observers.erase(id); });
    }
    void report(const QStringList &kinds)
    {
        types = kinds;
        auto observers = m_observers;
        for (auto &entry : observers)
            entry.second(kinds);
    }
    int observerCount() const { return int(m_observers.size()); }

    QStringList types{QStringLiteral("ethernet")};

private:
    std::map<int, std::function<void(const QStringList &)>> m_observers;
    int m_next = 1;
};

NodeJson node(const std::string &tag, quint16 port)
{
    return {{"type", "trojan"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", port}};
}

} // namespace

class TstAppRootWiring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectivityReachesMonitorAndNodeSelection();
    void pipelineReordersThroughNodeSelection();
    void windowVisibilityIsTheLifecycle();
    void accountEndReachesWhatOutlivesTheScreens();

private:
    void build();
    void settle(int ms = 50);

    std::unique_ptr<ServiceFixture> m_f;
    FakeConnectivity m_net;
    std::unique_ptr<QQuickWindow> m_window;
    AppRoot *m_root = nullptr;
};

void TstAppRootWiring::init()
{
    m_f = std::make_unique<ServiceFixture>();
    m_f->initialize();
}

void TstAppRootWiring::cleanup()
{
    delete m_root;
    m_root = nullptr;
    m_window.reset();
    m_f.reset();
}

void TstAppRootWiring::settle(int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        QTest::qWait(10);
        m_f->clock->advance(10ms);
    }
}

void TstAppRootWiring::build()
{
    // The root item alone, without its QML: the wiring is the root's own.
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1200, 800);
    m_root = new AppRoot;
    m_root->setApiService(m_f->service);
    m_root->setPreferences(m_f->prefs);
    m_root->setConnectivitySource(&m_net);
    QVERIFY(m_root->apiProvider()); // the first lookup creates the state objects
    m_root->setParentItem(m_window->contentItem());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
}

void TstAppRootWiring::connectivityReachesMonitorAndNodeSelection()
{
    build();
    NodeSelection &selection = NodeSelection::instance();
    QVERIFY(selection.isAttached());
    QVERIFY(NetworkChangeMonitor::instance().isAttached());
    QCOMPARE(m_net.observerCount(), 2);
    // Discovery's first step reads the same monitor.
    QCOMPARE(m_f->network->connectivitySource(), &m_net);
    QCOMPARE(valueOf(runToEnd(m_f->network->detectNetworkType(), *m_f->clock)).value_or(QString()), QStringLiteral("Ethernet"));

    m_net.report({"wifi"}); // the state both start from
    m_f->clock->advance(2s);
    const int generation = selection.generation();
    const auto client = sharedHttpClient();
    m_net.report({"ethernet"});
    QVERIFY(client->isRetired()); // the monitor retired the shared HTTP client
    QCOMPARE(selection.generation(), generation + 1);

    // A VPN coming up changes nothing beneath the monitor, but node selection sees it.
    m_f->clock->advance(2s);
    const auto next = sharedHttpClient();
    m_net.report({"ethernet", "vpn"});
    QVERIFY(!next->isRetired());
    QVERIFY(selection.vpnInPath());
    m_net.report({"ethernet"});

    // The root going away takes its attachments with it: nothing observes a dead root.
    delete m_root;
    m_root = nullptr;
    QVERIFY(!selection.isAttached());
    QVERIFY(!NetworkChangeMonitor::instance().isAttached());
    QCOMPARE(m_net.observerCount(), 0);
    QVERIFY(!m_f->network->connectivitySource());
}

void TstAppRootWiring::pipelineReordersThroughNodeSelection()
{
    // The first node refuses, the second accepts: measured before the connect, the
    // reachable one leads the automatic group.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 refused = closed.serverPort();
    closed.close();
    QTcpServer open;
    QVERIFY(open.listen(QHostAddress::LocalHost));
    const NodeJson config = {{"outbounds",
                              {{{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"down", "up"}}},
                               node("down", refused), node("up", open.serverPort()),
                               {{"type", "direct"}, {"tag", "direct"}}}}};

    build();
    const auto out = runToEnd(ConfigHelper::buildServiceConfig(encodeConfig(config), std::nullopt), *m_f->clock, true);
    QVERIFY(out.done);
    const std::optional<NodeJson> result = decodeEncodedConfig(valueOf(out));
    QVERIFY(result);
    QCOMPARE(QString::fromStdString((*result)["outbounds"][0]["outbounds"].dump()), QStringLiteral(R"(["up","down"])"));
    QVERIFY(NodeSelection::instance().lastReport());
    QVERIFY(NodeSelection::instance().lastReport()->reordered);
}

void TstAppRootWiring::windowVisibilityIsTheLifecycle()
{
    // Joining a window that is not shown yet is the app starting, not a return from
    // the background: the shared client survives the start.
    const auto atStart = sharedHttpClient();
    build();
    QVERIFY(!atStart->isRetired());

    // Well past the earlier tests' events: the monitor is the process's one.
    m_f->clock->advance(1h);
    const auto before = sharedHttpClient();
    m_window->hide();
    settle();
    QVERIFY(!before->isRetired());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
    QVERIFY(before->isRetired()); // back from the background: fresh connections
}

// The provider's word that the account ended (here a sign-out) reaches what the process
// keeps beside the root: the bell's shared refresh state, the share flag, the banners.
void TstAppRootWiring::accountEndReachesWhatOutlivesTheScreens()
{
    build();
    NoticeBellShared &bell = NoticeBellShared::instance();
    bell.lastUnreadRefreshAt = m_f->clock->monotonicMicros();
    bell.popupLoadedCount = 3;
    ShareBonusFlag::instance().markShared();
    BannerHostModel host;
    host.setScope(m_root);
    ZelMessenger::showSuccess(m_root, QStringLiteral("Withdrawal submitted"));
    ZelMessenger::showInfo(m_root, QStringLiteral("Bonus claimed"));
    QCOMPARE(host.message(), QStringLiteral("Withdrawal submitted"));

    runToEnd(m_root->apiProvider()->logout(true), *m_f->clock);
    settle(host.exitDuration() + 100);
    QVERIFY(!host.active());
    QVERIFY(!bell.lastUnreadRefreshAt);
    QVERIFY(!bell.popupLoadedCount);
    QVERIFY(!ShareBonusFlag::instance().shareJustHappened());
    NoticeBellShared::reset();
}

QTEST_MAIN(TstAppRootWiring)
#include "tst_approot_wiring.moc"
