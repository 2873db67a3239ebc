#pragma once
// The read-only model of a service configuration's "outbounds": the proxy nodes a probe
// can measure, the selector and urltest groups with their members, and the expansion of
// a group into the nodes reachable through it. The graph never edits the configuration.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using NodeJson = nlohmann::ordered_json;

class AbortSignal;
struct ProbeResult;

// Raised for a configuration value the graph cannot read as asked (an "alpn" list with
// an element that is not text).
class NodeGraphError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ProxyNode
{
    QString tag;
    QString host;
    int port = 0;
    std::optional<QString> tlsServerName; // none: the probe stops after the TCP connect
    QStringList alpn;
    int position = 0; // index in "outbounds", counting every entry

    // host|port|server name: outbounds that reach the same server share one key, so
    // they are measured once and rank alike.
    QString key() const;
    QCoro::Task<ProbeResult> probe(std::shared_ptr<AbortSignal> abortSignal) const;
};

struct NodeGroup
{
    QString tag;
    QString type; // "selector" or "urltest"
    QStringList members;
};

class NodeGraph
{
public:
    using GroupFilter = std::function<bool(const QString &groupTag)>;

    // None when the configuration lacks the required shape; raises NodeGraphError for an
    // "alpn" list holding something other than text.
    static std::optional<NodeGraph> fromConfig(const NodeJson &config);
    // Base64 of the UTF-8 JSON text, as stored and shipped. Never raises: every failure
    // on the way gives none.
    static std::optional<NodeGraph> fromEncodedConfig(const QString &encoded);

    // Nodes reachable from the group rootTag, depth first in member order, each once.
    // The filter is asked about groups only; a group it accepts is left out with all
    // that is reachable only through it.
    QList<ProxyNode> expandGroup(const QString &rootTag, const GroupFilter &filter = {}) const;

    const QList<ProxyNode> &nodes() const { return m_nodes; }
    const ProxyNode *node(const QString &tag) const;
    const NodeGroup *group(const QString &tag) const;
    bool isGroup(const QString &tag) const { return m_groupsByTag.contains(tag); }
    const QHash<QString, NodeGroup> &groupsByTag() const { return m_groupsByTag; }

private:
    QList<ProxyNode> m_nodes;
    QHash<QString, int> m_nodeByTag;
    QHash<QString, NodeGroup> m_groupsByTag;
};

// The decoded form of an encoded configuration (Base64, then strict UTF-8, then JSON);
// none unless every step succeeds and the result is an object. The configuration
// pipeline's own codec (ConfigHelper), so both read and write a document alike.
std::optional<NodeJson> decodeEncodedConfig(const QString &encoded);
// The configuration as compact JSON (keys in their order), UTF-8, Base64.
QString encodeConfig(const NodeJson &config);

// Exposed for tests of the per-node rules.
std::optional<QString> tlsServerNameFor(const NodeJson &outbound, const QString &server);
QStringList alpnFor(const NodeJson &outbound);
