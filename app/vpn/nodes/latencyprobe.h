#pragma once
// Latency measurements by plain socket operations: the node probe (TCP connect, then a
// TLS handshake when the node names a server) and the server ping (TCP connect to port
// 443). Both run through the shared pool and never raise; every outcome is a value.

#include "async.h"
#include "keyedtaskpool.h"
#include "nodegraph.h"
#include "race.h"

#include <QList>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ProbeResult
{
    std::optional<int> latencyMs;     // start to established TCP, name lookup included
    std::optional<bool> handshakeOk;  // none when no handshake was tried
    std::optional<QString> error;     // "tcp_error", "tcp_timeout", "tls_timeout", "tls_error", "aborted"

    static ProbeResult failure(const QString &error) { return {std::nullopt, std::nullopt, error}; }
    bool reachable() const { return latencyMs.has_value() && handshakeOk != false; }
    friend bool operator==(const ProbeResult &, const ProbeResult &) = default;
};

// One pending TCP connection. The socket arrives connected and in plain mode; whoever
// takes it owns it. Cancelling ends the attempt: a socket not yet handed out is
// destroyed and socket() fails.
class ConnectAttempt
{
public:
    virtual ~ConnectAttempt() = default;
    virtual SharedTask<QSslSocket *> socket() = 0;
    virtual void cancel() = 0;
};

// The platform's connect, a seam for the timings a loopback server cannot produce.
class Connector
{
public:
    virtual ~Connector() = default;
    // Resolves host (aborted when abort fires) and begins connecting. Raises when the
    // name cannot be resolved.
    virtual QCoro::Task<std::shared_ptr<ConnectAttempt>> startConnect(QString host, quint16 port,
                                                                      std::shared_ptr<AbortSignal> abort) = 0;
};

// Qt's sockets: host lookup, then a direct (proxy-free) connect trying each address.
class PlatformConnector final : public Connector
{
public:
    QCoro::Task<std::shared_ptr<ConnectAttempt>> startConnect(QString host, quint16 port,
                                                              std::shared_ptr<AbortSignal> abort) override;
};

namespace LatencyProbe {

inline constexpr std::chrono::seconds tcpConnectLimit{3};
inline constexpr std::chrono::seconds tlsHandshakeLimit{4};
inline constexpr std::chrono::seconds pingConnectLimit{4};

// The process-wide pool of every measurement: 6 at once, 12 s per task.
KeyedTaskPool &sharedPool();

// The connector in force; nullptr restores the platform's. Not owned.
Connector &connector();
void setConnector(Connector *connector);

// The domain appended to a zone to name a server's host: the environment variable
// VANTOREL_SERVER_DOMAIN, else the build setting.
QString serverDomain();

// Destroys a plain socket a probe owns (abort, then deleteLater).
void destroySocket(QSslSocket *socket);

// TCP connect, then (with a server name) a TLS handshake that sends it as SNI, checks
// the certificate against it with the system roots (plus the API client's extra CA
// when its explicit setting names one) and offers alpn.
QCoro::Task<ProbeResult> probeNode(QString host, int port, std::shared_ptr<AbortSignal> abortSignal, QStringList alpn,
                                   std::optional<QString> tlsServerName);

QString probeHost(const QVariantMap &server);
// Whole milliseconds of a TCP connect to port 443, or none.
QCoro::Task<std::optional<int>> serverPing(QString host, std::shared_ptr<CancelGroup> cancelGroup);
// Countries alternate, in the order they first occur. Raises std::invalid_argument for
// a "country" that is not text.
QList<QVariantMap> interleaveByCountry(const QList<QVariantMap> &servers);
// Pings every server (interleaved) through the shared pool and reports each as it
// ends, unless the group was cancelled by then.
QCoro::Task<> pingServers(QList<QVariantMap> servers, std::shared_ptr<CancelGroup> cancelGroup,
                          std::function<void(const QVariantMap &, std::optional<int>)> onResult);

// The body of a ping task, exposed for the pool's tests.
QCoro::Task<std::optional<int>> pingBody(QString host, std::shared_ptr<AbortSignal> abortSignal);

} // namespace LatencyProbe
