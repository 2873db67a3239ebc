#include "nodegraph.h"

#include "confighelper.h"
#include "json.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>

namespace {

const QSet<QString> &nodeTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("anytls"), QStringLiteral("trojan"),      QStringLiteral("vless"), QStringLiteral("vmess"),
        QStringLiteral("shadowsocks"), QStringLiteral("shadowtls"), QStringLiteral("http"),  QStringLiteral("socks"),
    };
    return types;
}

QString text(const NodeJson &value) { return QString::fromStdString(value.get<std::string>()); }

const NodeJson *member(const NodeJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isTrue(const NodeJson *value) { return value && value->is_boolean() && value->get<bool>(); }

} // namespace

QString ProxyNode::key() const
{
    return host + QLatin1Char('|') + QString::number(port) + QLatin1Char('|') + tlsServerName.value_or(QString());
}

std::optional<QString> tlsServerNameFor(const NodeJson &outbound, const QString &server)
{
    const NodeJson *tls = member(outbound, "tls");
    if (!tls || !tls->is_object() || !isTrue(member(*tls, "enabled")))
        return std::nullopt;
    if (isTrue(member(*tls, "insecure")))
        return std::nullopt;
    // Pinned or custom trust and REALITY/ECH handshakes cannot be checked against the
    // system roots: such nodes are measured by TCP only.
    for (const char *key : {"certificate", "certificate_path", "certificate_public_key_sha256", "reality", "ech"}) {
        if (tls->contains(key))
            return std::nullopt;
    }
    const NodeJson *name = member(*tls, "server_name");
    if (name && name->is_string() && !name->get<std::string>().empty())
        return text(*name);
    static const QRegularExpression ipv4Like(QStringLiteral("^[0-9.]+$"));
    if (server.contains(QLatin1Char(':')) || ipv4Like.match(server).hasMatch())
        return std::nullopt;
    return server;
}

QStringList alpnFor(const NodeJson &outbound)
{
    const NodeJson *tls = member(outbound, "tls");
    if (!tls || !tls->is_object())
        return {};
    const NodeJson *alpn = member(*tls, "alpn");
    if (!alpn)
        return {};
    QStringList out;
    if (alpn->is_array()) {
        for (const auto &p : *alpn) {
            if (!p.is_string())
                throw NodeGraphError("alpn list holds a value that is not text");
            out.append(text(p));
        }
    } else if (alpn->is_string() && !alpn->get<std::string>().empty()) {
        out.append(text(*alpn));
    }
    return out;
}

std::optional<NodeGraph> NodeGraph::fromConfig(const NodeJson &config)
{
    const NodeJson *outbounds = member(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return std::nullopt;

    NodeGraph graph;
    QSet<QString> seen;
    int index = 0;
    for (const auto &entry : *outbounds) {
        const int position = index++;
        if (!entry.is_object())
            return std::nullopt;
        const NodeJson *tagValue = member(entry, "tag");
        const NodeJson *typeValue = member(entry, "type");
        if (!tagValue || !tagValue->is_string() || tagValue->get<std::string>().empty() || !typeValue
            || !typeValue->is_string())
            return std::nullopt;
        const QString tag = text(*tagValue);
        const QString type = text(*typeValue);
        if (seen.contains(tag))
            return std::nullopt;
        seen.insert(tag);

        if (type == QLatin1String("selector") || type == QLatin1String("urltest")) {
            const NodeJson *members = member(entry, "outbounds");
            if (!members || !members->is_array())
                return std::nullopt;
            NodeGroup group{tag, type, {}};
            for (const auto &m : *members) {
                if (!m.is_string())
                    return std::nullopt;
                group.members.append(text(m));
            }
            graph.m_groupsByTag.insert(tag, std::move(group));
            continue;
        }
        if (!nodeTypes().contains(type))
            continue;
        const NodeJson *server = member(entry, "server");
        const NodeJson *port = member(entry, "server_port");
        if (!server || !server->is_string() || server->get<std::string>().empty() || !port
            || !port->is_number_integer())
            continue;
        const qint64 portNumber = port->is_number_unsigned() ? qint64(std::min<quint64>(port->get<quint64>(), quint64(INT_MAX)))
                                                             : port->get<qint64>();
        if (portNumber <= 0 || portNumber > INT_MAX)
            continue;
        ProxyNode node;
        node.tag = tag;
        node.host = text(*server);
        node.port = int(portNumber);
        node.tlsServerName = tlsServerNameFor(entry, node.host);
        node.alpn = alpnFor(entry);
        node.position = position;
        graph.m_nodeByTag.insert(tag, int(graph.m_nodes.size()));
        graph.m_nodes.append(std::move(node));
    }
    return graph;
}

std::optional<NodeJson> decodeEncodedConfig(const QString &encoded)
{
    return ConfigHelper::decode(encoded);
}

QString encodeConfig(const NodeJson &config)
{
    return ConfigHelper::encode(config);
}

std::optional<NodeGraph> NodeGraph::fromEncodedConfig(const QString &encoded)
{
    try {
        const auto config = decodeEncodedConfig(encoded);
        if (!config)
            return std::nullopt;
        return fromConfig(*config);
    } catch (...) {
        return std::nullopt;
    }
}

const ProxyNode *NodeGraph::node(const QString &tag) const
{
    const auto it = m_nodeByTag.constFind(tag);
    return it == m_nodeByTag.constEnd() ? nullptr : &m_nodes[*it];
}

const NodeGroup *NodeGraph::group(const QString &tag) const
{
    const auto it = m_groupsByTag.constFind(tag);
    return it == m_groupsByTag.constEnd() ? nullptr : &*it;
}

QList<ProxyNode> NodeGraph::expandGroup(const QString &rootTag, const GroupFilter &filter) const
{
    QList<ProxyNode> out;
    if (!m_groupsByTag.contains(rootTag))
        return out;
    QSet<QString> visitedGroups;
    QSet<QString> addedNodes;
    // An explicit stack keeps deep group chains off the call stack.
    QList<QString> stack{rootTag};
    while (!stack.isEmpty()) {
        const QString tag = stack.takeLast();
        if (const NodeGroup *g = group(tag)) {
            if (visitedGroups.contains(tag))
                continue;
            visitedGroups.insert(tag);
            if (filter && filter(tag))
                continue;
            for (auto it = g->members.crbegin(); it != g->members.crend(); ++it)
                stack.append(*it);
        } else if (const ProxyNode *n = node(tag)) {
            if (addedNodes.contains(tag))
                continue;
            addedNodes.insert(tag);
            out.append(*n);
        }
    }
    return out;
}
