// The node graph: whole-or-nothing parsing, the per-node TLS name and ALPN rules, node
// keys, and group expansion with cycles and filters.

#include "nodegraph.h"
#include "nodetestsupport.h"

#include <QTest>

// Feeds NodeGraph small configurations and compares the nodes, names, keys and group members it
// returns. The table-driven checks come in pairs: a _data() function fills the rows, and Qt Test
// runs the function of the same name once per row. A malformed entry can cost the whole graph or
// just itself, and the tables keep the two apart. Plain JSON goes in through fromConfig(), Base64
// text through fromEncodedConfig().
class TstNodeGraph : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapes_data();
    void shapes();
    void tlsServerName_data();
    void tlsServerName();
    void alpn_data();
    void alpn();
    void alpnWithNonTextRaisesButEncodedGivesNone();
    void encodedFailures_data();
    void encodedFailures();
    void nodesKeepPositionsAndShareKeys();
    void expandGroup_data();
    void expandGroup();
};

void TstNodeGraph::shapes_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("nodes"); // -1: no graph

    // The one valid node that rows splice in through %1. With it present, a -1 comes from the bad
    // entry beside it, and a count of 1 shows that the good node survived.
    const QString good = QStringLiteral(R"({"type":"trojan","tag":"a","server":"a.example","server_port":443})");
    QTest::newRow("outbounds not a list") << QStringLiteral(R"({"outbounds":{}})") << -1;
    QTest::newRow("entry is a number") << QStringLiteral(R"({"outbounds":[%1,7]})").arg(good) << -1;
    // Tags are unique across the whole list, so a direct entry, which is no node, still clashes
    // with node "a".
    QTest::newRow("duplicate tag with a direct") << QStringLiteral(R"({"outbounds":[%1,{"type":"direct","tag":"a"}]})").arg(good) << -1;
    QTest::newRow("empty tag") << QStringLiteral(R"({"outbounds":[{"type":"direct","tag":""}]})") << -1;
    QTest::newRow("type not text") << QStringLiteral(R"({"outbounds":[{"type":1,"tag":"x"}]})") << -1;
    QTest::newRow("urltest member is a number") << QStringLiteral(R"({"outbounds":[%1,{"type":"urltest","tag":"auto","outbounds":["a",3]}]})").arg(good) << -1;
    QTest::newRow("group without members") << QStringLiteral(R"({"outbounds":[%1,{"type":"selector","tag":"s"}]})").arg(good) << -1;
    // A node with an unusable port or server is dropped alone, unlike the structural errors above:
    // b goes, a stays, count 1.
    QTest::newRow("port as text is skipped") << QStringLiteral(R"({"outbounds":[%1,{"type":"vless","tag":"b","server":"b","server_port":"443"}]})").arg(good) << 1;
    QTest::newRow("port 0 and missing server skipped") << QStringLiteral(R"({"outbounds":[{"type":"vmess","tag":"b","server":"b","server_port":0},{"type":"socks","tag":"c","server_port":1080},%1]})").arg(good) << 1;
    // 0 differs from -1: the graph exists but holds no nodes. The hysteria2 entry has a tag,
    // server and port, so its type alone keeps it out.
    QTest::newRow("non-node types skipped") << QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"d"},{"type":"block","tag":"b"},{"type":"hysteria2","tag":"h","server":"h","server_port":1}]})") << 0;
    QTest::newRow("all eight node types") << QStringLiteral(R"({"outbounds":[{"type":"anytls","tag":"1","server":"h","server_port":1},{"type":"trojan","tag":"2","server":"h","server_port":2},{"type":"vless","tag":"3","server":"h","server_port":3},{"type":"vmess","tag":"4","server":"h","server_port":4},{"type":"shadowsocks","tag":"5","server":"h","server_port":5},{"type":"shadowtls","tag":"6","server":"h","server_port":6},{"type":"http","tag":"7","server":"h","server_port":7},{"type":"socks","tag":"8","server":"h","server_port":8}]})") << 8;
}

void TstNodeGraph::shapes()
{
    QFETCH(QString, json);
    QFETCH(int, nodes);
    const auto graph = NodeGraph::fromConfig(NodeJson::parse(json.toStdString()));
    QCOMPARE(graph.has_value(), nodes >= 0);
    if (graph)
        QCOMPARE(int(graph->nodes().size()), nodes);
}

void TstNodeGraph::tlsServerName_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("expected"); // "-" for none

    QTest::newRow("ipv4 with server_name") << "1.2.3.4" << R"({"enabled":true,"server_name":"sni.example"})" << "sni.example";
    QTest::newRow("ipv4 without server_name") << "1.2.3.4" << R"({"enabled":true})" << "-";
    QTest::newRow("host name without server_name") << "node.example" << R"({"enabled":true})" << "node.example";
    QTest::newRow("ipv6 literal") << "2001:db8::1" << R"({"enabled":true})" << "-";
    // insecure wins over an explicit server_name: the result is none, not "x".
    QTest::newRow("insecure") << "node.example" << R"({"enabled":true,"insecure":true,"server_name":"x"})" << "-";
    // For reality and ech the key's presence is enough: an empty object or null already removes
    // the host-name fallback.
    QTest::newRow("empty reality") << "node.example" << R"({"enabled":true,"reality":{}})" << "-";
    QTest::newRow("ech null") << "node.example" << R"({"enabled":true,"ech":null})" << "-";
    QTest::newRow("pinned key") << "node.example" << R"({"enabled":true,"certificate_public_key_sha256":["x"]})" << "-";
    QTest::newRow("enabled as text") << "node.example" << R"({"enabled":"true","server_name":"x"})" << "-";
    QTest::newRow("tls not an object") << "node.example" << R"(true)" << "-";
    QTest::newRow("empty server_name falls back") << "node.example" << R"({"enabled":true,"server_name":""})" << "node.example";
}

void TstNodeGraph::tlsServerName()
{
    QFETCH(QString, server);
    QFETCH(QString, tls);
    QFETCH(QString, expected);
    NodeJson outbound = nodeOutbound("n", server.toStdString(), 443);
    outbound["tls"] = NodeJson::parse(tls.toStdString());
    const auto graph = NodeGraph::fromConfig(NodeJson{{"outbounds", NodeJson::array({outbound})}});
    QVERIFY(graph);
    const auto &name = graph->nodes().at(0).tlsServerName;
    // Turning a missing name into "-" keeps it apart from an empty string, which would fail the
    // comparison.
    QCOMPARE(name.value_or(QStringLiteral("-")), expected);
}

void TstNodeGraph::alpn_data()
{
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("single text") << R"({"alpn":"h2"})" << QStringList{"h2"};
    QTest::newRow("empty text") << R"({"alpn":""})" << QStringList{};
    QTest::newRow("list keeps order") << R"({"alpn":["h2","http/1.1"]})" << QStringList{"h2", "http/1.1"};
    // Unlike the server name, ALPN is read whatever enabled says.
    QTest::newRow("read without tls enabled") << R"({"enabled":false,"alpn":["h3"]})" << QStringList{"h3"};
    // A bare number gives an empty list, whereas a number inside a list raises, as
    // alpnWithNonTextRaisesButEncodedGivesNone() shows.
    QTest::newRow("number ignored") << R"({"alpn":5})" << QStringList{};
}

void TstNodeGraph::alpn()
{
    QFETCH(QString, tls);
    QFETCH(QStringList, expected);
    NodeJson outbound = nodeOutbound("n", "h", 1);
    outbound["tls"] = NodeJson::parse(tls.toStdString());
    QCOMPARE(alpnFor(outbound), expected);
}

void TstNodeGraph::alpnWithNonTextRaisesButEncodedGivesNone()
{
    NodeJson outbound = nodeOutbound("n", "h", 1);
    // The braces build {"alpn":["h2",2]}: the elements of the inner pair are not pairs themselves,
    // so it becomes a list rather than an object.
    outbound["tls"] = {{"alpn", {"h2", 2}}};
    const NodeJson config = {{"outbounds", NodeJson::array({outbound})}};
    // The same configuration ends two ways: fromConfig() lets the error out, while
    // fromEncodedConfig() turns it into no graph.
    QVERIFY_THROWS_EXCEPTION(NodeGraphError, NodeGraph::fromConfig(config));
    QVERIFY(!NodeGraph::fromEncodedConfig(encode(config)));
}

// Each row gets one step further than the last: Base64, UTF-8, JSON syntax, a top-level object,
// then the outbounds list.
void TstNodeGraph::encodedFailures_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::newRow("not base64") << QStringLiteral("%%%not base64");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The rest is
    // well-formed and has outbounds, so the bytes alone cause the failure.
    QTest::newRow("malformed utf-8") << QString::fromLatin1(QByteArray("{\"outbounds\":[],\"x\":\"\xc3\x28\"}").toBase64());
    QTest::newRow("not json") << QString::fromLatin1(QByteArray("{outbounds").toBase64());
    QTest::newRow("json array") << QString::fromLatin1(QByteArray("[1,2]").toBase64());
    QTest::newRow("no outbounds") << QString::fromLatin1(QByteArray("{}").toBase64());
}

void TstNodeGraph::encodedFailures()
{
    QFETCH(QString, encoded);
    QVERIFY(!NodeGraph::fromEncodedConfig(encoded));
}

void TstNodeGraph::nodesKeepPositionsAndShareKeys()
{
    const NodeJson config = {{"outbounds",
                              {{{"type", "direct"}, {"tag", "direct"}},
                               groupOutbound("urltest", "auto", {"a", "b"}),
                               nodeOutbound("a", "same.example", 443, "sni.example"),
                               nodeOutbound("b", "same.example", 443, "sni.example"),
                               nodeOutbound("c", "1.2.3.4", 8443)}}};
    const auto graph = NodeGraph::fromEncodedConfig(encode(config));
    QVERIFY(graph);
    QCOMPARE(graph->nodes().size(), 3);
    // position indexes the full outbounds list, not nodes(): direct is 0 and auto is 1, so a, the
    // first node, sits at 2.
    QCOMPARE(graph->node("a")->position, 2);
    QCOMPARE(graph->node("c")->position, 4);
    // a and b differ in tag only, and the tag is not part of the key.
    QCOMPARE(graph->node("a")->key(), graph->node("b")->key());
    QCOMPARE(graph->node("a")->key(), QStringLiteral("same.example|443|sni.example"));
    // Without a TLS name the last separator stays, so the key keeps its three fields.
    QCOMPARE(graph->node("c")->key(), QStringLiteral("1.2.3.4|8443|"));
}

void TstNodeGraph::expandGroup_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("filtered");
    QTest::addColumn<QStringList>("expected");
    // Expansion goes depth first and skips a group already entered. From A: B gives Q, then A
    // again (skipped), then P; A's own P is a repeat, leaving Q, P.
    QTest::newRow("cycle from A") << "A" << QStringList{} << QStringList{"Q", "P"};
    QTest::newRow("cycle from B") << "B" << QStringList{} << QStringList{"Q", "P"};
    // JP takes j1 with it, but j2 is also listed directly in auto and arrives that way.
    QTest::newRow("region filtered, direct node kept") << "auto" << QStringList{"JP"} << QStringList{"u1", "u2", "j2"};
    QTest::newRow("root filtered") << "auto" << QStringList{"auto"} << QStringList{};
    QTest::newRow("node tag") << "P" << QStringList{} << QStringList{};
    QTest::newRow("missing tag") << "nope" << QStringList{} << QStringList{};
    QTest::newRow("unfiltered") << "auto" << QStringList{} << QStringList{"u1", "u2", "j1", "j2"};
}

void TstNodeGraph::expandGroup()
{
    QFETCH(QString, root);
    QFETCH(QStringList, filtered);
    QFETCH(QStringList, expected);
    // Two separate families: A and B refer to each other, while auto nests US and JP and also
    // names j2 and a direct outbound, which is not a node and drops out.
    const NodeJson config = {{"outbounds",
                              {groupOutbound("selector", "A", {"B", "P"}),
                               groupOutbound("urltest", "B", {"Q", "A", "P"}),
                               nodeOutbound("P", "p", 1),
                               nodeOutbound("Q", "q", 1),
                               groupOutbound("urltest", "auto", {"US", "JP", "direct", "j2"}),
                               groupOutbound("urltest", "US", {"u1", "u2"}),
                               groupOutbound("urltest", "JP", {"j1", "j2"}),
                               nodeOutbound("u1", "u1", 1),
                               nodeOutbound("u2", "u2", 1),
                               nodeOutbound("j1", "j1", 1),
                               nodeOutbound("j2", "j2", 1),
                               {{"type", "direct"}, {"tag", "direct"}}}}};
    const auto graph = NodeGraph::fromConfig(config);
    QVERIFY(graph);
    QStringList asked;
    const auto nodes = graph->expandGroup(root, [&](const QString &tag) {
        asked.append(tag);
        return filtered.contains(tag);
    });
    QStringList tags;
    for (const auto &n : nodes)
        tags.append(n.tag);
    QCOMPARE(tags, expected);
    // The filter hears about groups only, each once.
    for (const auto &t : asked)
        QVERIFY2(graph->isGroup(t), qPrintable(t));
    QCOMPARE(QSet<QString>(asked.cbegin(), asked.cend()).size(), asked.size());
}

// Runs on QCoreApplication, without a GUI. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstNodeGraph)
#include "tst_nodegraph.moc"
