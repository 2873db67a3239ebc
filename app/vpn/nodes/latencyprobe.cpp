/*
 * Measures how long a host takes to accept a TCP connection and, for nodes that name a TLS server,
 * whether a handshake succeeds. A connector resolves the host and returns an attempt that works
 * through the addresses; the probe and the ping race that attempt against a time limit and an
 * abort signal, then turn the outcome into a value. Ownership of the socket moves from the attempt
 * to whoever awaited it, and that side must destroy it. Server pings go through one shared pool
 * under a key per host, while a batch of servers is first reordered so that countries alternate.
 */
#include "latencyprobe.h"

#include "sharedhttpclient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>

#include <stdexcept>

#ifndef VANTOREL_SERVER_DOMAIN
#define VANTOREL_SERVER_DOMAIN ""
#endif

namespace {

Connector *g_connector = nullptr;

// Tries the addresses one after another, with one socket open at a time. It must be owned by a
// shared_ptr before begin() runs, because tryNext() takes a weak pointer to itself, which would be
// empty during construction.
class PlatformAttempt final : public ConnectAttempt, public std::enable_shared_from_this<PlatformAttempt>
{
public:
    PlatformAttempt(QList<QHostAddress> addresses, quint16 port) : m_addresses(std::move(addresses)), m_port(port) {}
    ~PlatformAttempt() override { cancel(); }

    void begin() { tryNext(); }
    SharedTask<QSslSocket *> socket() override { return m_promise.future(); }
    void cancel() override
    {
        // Once the socket has been handed over, m_done is set and cancelling does nothing: the
        // receiver must destroy that socket.
        if (m_done)
            return;
        m_done = true;
        // m_done is already set and m_socket already null here, so signals raised by the abort
        // inside destroySocket find nothing to do in onConnected or onFailed.
        LatencyProbe::destroySocket(std::exchange(m_socket, nullptr));
        m_promise.fail(std::make_exception_ptr(std::runtime_error("connection attempt cancelled")));
    }

private:
    void tryNext()
    {
        if (m_done)
            return;
        // With two addresses that both refuse, m_next goes 0, 1, 2 and the third call ends here
        // with a failure. An empty list fails on the first call.
        if (m_next >= m_addresses.size()) {
            m_done = true;
            m_promise.fail(std::make_exception_ptr(std::runtime_error("connection failed")));
            return;
        }
        auto *socket = new QSslSocket;
        m_socket = socket;
        socket->setProxy(QNetworkProxy::NoProxy);
        // The handlers hold the attempt weakly, so a pending socket does not keep it alive.
        // Dropping the last owner runs the destructor, which cancels the connect.
        std::weak_ptr<PlatformAttempt> weak = weak_from_this();
        QObject::connect(socket, &QAbstractSocket::connected, socket, [weak, socket] {
            if (auto self = weak.lock())
                self->onConnected(socket);
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [weak, socket](QAbstractSocket::SocketError) {
            if (auto self = weak.lock())
                self->onFailed(socket);
        });
        socket->connectToHost(m_addresses.at(m_next++), m_port);
    }

    void onConnected(QSslSocket *socket)
    {
        // Ignores a signal from a socket that is no longer the current one, or that arrives after
        // the attempt has ended.
        if (m_done || socket != m_socket)
            return;
        // Removes this attempt's own handlers, so a later error on the handed-over socket cannot
        // be taken for a failed connect.
        QObject::disconnect(socket, nullptr, socket, nullptr);
        m_socket = nullptr;
        m_done = true;
        // Handed over from the event loop, outside the socket's own signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [promise = m_promise, socket]() mutable { promise.complete(socket); },
            Qt::QueuedConnection);
    }

    void onFailed(QSslSocket *socket)
    {
        if (m_done || socket != m_socket)
            return;
        LatencyProbe::destroySocket(std::exchange(m_socket, nullptr));
        tryNext();
    }

    QList<QHostAddress> m_addresses;
    quint16 m_port;
    int m_next = 0;
    QSslSocket *m_socket = nullptr;
    bool m_done = false;
    Promise<QSslSocket *> m_promise;
};

// Turns a host into addresses without a lookup where it can: a literal IP address is returned as
// it is, and loopback names are answered here. Raises when the lookup fails, finds nothing or is
// aborted.
QCoro::Task<QList<QHostAddress>> resolve(QString host, std::shared_ptr<AbortSignal> abort)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return QList<QHostAddress>{literal};
    // Names under "localhost" are the loopback and never go to a name server (RFC 6761);
    // the system resolver would ask one for "jp.localhost".
    const QString name = host.endsWith(QLatin1Char('.')) ? host.chopped(1).toLower() : host.toLower();
    // "JP.LocalHost." loses its dot and capitals, becomes "jp.localhost" and matches.
    // "mylocalhost" does not, since the suffix includes the leading dot.
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    Promise<QList<QHostAddress>> found;
    // Receiver of the lookup result. It lives as long as this coroutine, and once it is destroyed
    // Qt no longer delivers the result.
    auto context = std::make_shared<QObject>();
    const int id = QHostInfo::lookupHost(host, context.get(), [found](const QHostInfo &info) mutable {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            found.fail(std::make_exception_ptr(std::runtime_error("host not found")));
        else
            found.complete(info.addresses());
    });
    FireOnceCallbacks::Id abortId = 0;
    if (abort) {
        // If the signal has already fired, this callback runs at once, so the await below meets a
        // failed future.
        abortId = abort->onAbort([found, id]() mutable {
            // An aborted lookup reports no result, so the failure on the next line is what wakes
            // the waiting coroutine.
            QHostInfo::abortHostLookup(id);
            found.fail(std::make_exception_ptr(std::runtime_error("host lookup aborted")));
        });
    }
    const auto future = found.future();
    try {
        auto addresses = co_await future;
        // Takes the callback off the signal, which may outlive this lookup. An id of 0 matches no
        // entry, as ids start at 1.
        if (abort)
            abort->removeOnAbort(abortId);
        co_return addresses;
    } catch (...) {
        if (abort)
            abort->removeOnAbort(abortId);
        throw;
    }
}

// Plain-mode socket to client encryption: SNI and the name the certificate must match
// come from the peer verify name, ALPN from the allowed next protocols.
void startTls(QSslSocket *socket, const QString &serverName, const QStringList &alpn)
{
    // A copy of the default configuration: the extra certificates added below apply to this socket
    // and leave the process-wide default unchanged.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const auto extra = SharedHttpClient::extraCaCertificates();
    if (!extra.isEmpty())
        conf.addCaCertificates(extra);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QByteArray> protocols;
    for (const auto &p : alpn)
        protocols.append(p.toUtf8());
    conf.setAllowedNextProtocols(protocols);
    // The configuration and the peer name must be set before encryption starts, because the first
    // handshake message is built from them.
    socket->setSslConfiguration(conf);
    // The name sent as SNI and the one the certificate must match.
    socket->setPeerVerifyName(serverName);
    socket->startClientEncryption();
}

// The handshake on a connected plain socket: true once encrypted; raises on any
// failure, including the socket going away.
QCoro::Task<bool> handshake(QSslSocket *socket, QString serverName, QStringList alpn)
{
    Promise<bool> done;
    // Outcomes are delivered from the event loop, not from inside the socket's own
    // signal, so whoever resumes may close or delete the socket safely.
    auto settle = [done](bool ok) mutable {
        // The queued call holds its own copy of the promise, so it can still be delivered after
        // the socket or this coroutine is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, ok]() mutable {
                if (ok)
                    done.complete(true);
                else
                    done.fail(std::make_exception_ptr(std::runtime_error("tls handshake failed")));
            },
            Qt::QueuedConnection);
    };
    QObject::connect(socket, &QSslSocket::encrypted, socket, [settle]() mutable { settle(true); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [settle](QAbstractSocket::SocketError) mutable { settle(false); });
    // One failed handshake can raise both an error and a disconnect, so settle may run more than
    // once.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [settle]() mutable { settle(false); });
    // Covers a socket deleted before any other signal came; without it the await below could wait
    // forever.
    QObject::connect(socket, &QObject::destroyed, [settle]() mutable { settle(false); });

    startTls(socket, serverName, alpn);
    const auto finished = done.future();
    const bool ok = co_await finished;
    co_return ok;
}

// Rounds down: 12,999 microseconds give 12, and a connect of 900 gives 0, which still counts as a
// measured latency.
int elapsedMs(qint64 startMicros) { return int((appClock().monotonicMicros() - startMicros) / 1000); }

// What a probe holds open; released by the clean-up, which may run more than once.
struct ProbeResources
{
    std::shared_ptr<ConnectAttempt> attempt;
    QPointer<QSslSocket> socket;

    void cleanup()
    {
        // Emptied before cancel() is called, so a nested or second clean-up finds nothing left. An
        // attempt that has already handed over its socket ignores the cancel, and the socket is
        // released below instead.
        if (auto a = std::exchange(attempt, nullptr)) {
            try {
                a->cancel();
            } catch (...) {
            }
        }
        // The QPointer is null if the socket was deleted elsewhere, so a stale pointer is not
        // touched.
        if (QSslSocket *s = socket.data()) {
            socket.clear();
            try {
                if (s->isEncrypted())
                    s->close();
            } catch (...) {
            }
            LatencyProbe::destroySocket(s);
        }
    }
};

} // namespace

// The abort signal reaches only the name lookup. Once the attempt is returned, the caller has to
// stop it through cancel(). A lookup failure passes through the await to the caller.
QCoro::Task<std::shared_ptr<ConnectAttempt>> PlatformConnector::startConnect(QString host, quint16 port,
                                                                             std::shared_ptr<AbortSignal> abort)
{
    auto resolving = resolve(host, abort);
    auto addresses = co_await resolving;
    auto attempt = std::make_shared<PlatformAttempt>(std::move(addresses), port);
    attempt->begin();
    co_return attempt;
}

// Host, port, ALPN list and server name are copied into the probe's parameters, so the running
// probe does not read this node again.
QCoro::Task<ProbeResult> ProxyNode::probe(std::shared_ptr<AbortSignal> abortSignal) const
{
    return LatencyProbe::probeNode(host, port, std::move(abortSignal), alpn, tlsServerName);
}

namespace LatencyProbe {

// The lookups raced in probeNode and pingBody get no limit of their own, so the task limit of 12 s
// is what bounds a stalled one. After the lookup a probe needs at most about 3 s for the connect
// plus 4 s for TLS.
KeyedTaskPool &sharedPool()
{
    static KeyedTaskPool pool(6, std::chrono::seconds(12));
    return pool;
}

Connector &connector()
{
    static PlatformConnector platform;
    // Read anew for each connect, so a change made by setConnector applies to later attempts and
    // not to those under way.
    return g_connector ? *g_connector : platform;
}

void setConnector(Connector *c) { g_connector = c; }

QString serverDomain()
{
    // Read on each call. A variable that is set but empty counts as absent.
    const QString fromEnv = qEnvironmentVariable("VANTOREL_SERVER_DOMAIN");
    return fromEnv.isEmpty() ? QStringLiteral(VANTOREL_SERVER_DOMAIN) : fromEnv;
}

void destroySocket(QSslSocket *socket)
{
    if (!socket)
        return;
    // Listeners stay connected: a handshake still waiting on this socket hears it go.
    socket->abort();
    // Deletion waits for the event loop because this may run inside one of the socket's own
    // signals, as it does from onFailed.
    socket->deleteLater();
}

QCoro::Task<ProbeResult> probeNode(QString host, int port, std::shared_ptr<AbortSignal> abortSignal, QStringList alpn,
                                   std::optional<QString> tlsServerName)
{
    // Checked before the port is narrowed to 16 bits, where 65537 would turn into 1.
    if (host.isEmpty() || port < 1 || port > 65535)
        co_return ProbeResult::failure(QStringLiteral("tcp_error"));
    if (!abortSignal)
        abortSignal = std::make_shared<AbortSignal>();

    const qint64 started = appClock().monotonicMicros();
    auto resources = std::make_shared<ProbeResources>();
    // An inner signal that the races listen to. It fires after the clean-up, so whatever resumes
    // on it finds the resources already released.
    auto aborted = std::make_shared<AbortSignal>();
    const auto abortId = abortSignal->onAbort([resources, aborted] {
        resources->cleanup();
        aborted->abort();
    });
    // Removes the callback on every way out of the coroutine; left in place, it would keep the
    // resources referenced for as long as the caller's signal lives.
    struct Unregister
    {
        std::shared_ptr<AbortSignal> signal;
        FireOnceCallbacks::Id id;
        ~Unregister() { signal->removeOnAbort(id); }
    } unregister{abortSignal, abortId};

    const auto fromError = [&](const QString &raceError, const char *timeoutCode, const char *errorCode) {
        resources->cleanup();
        if (raceError == QLatin1String("timeout"))
            return ProbeResult::failure(QString::fromLatin1(timeoutCode));
        // An abort cancels the attempt before it fires the inner signal, so the race may end with
        // the attempt's own error text. Asking the signal as well keeps that case from being
        // reported as a TCP error.
        if (raceError == QLatin1String("aborted") || abortSignal->aborted())
            return ProbeResult::failure(QStringLiteral("aborted"));
        return ProbeResult::failure(QString::fromLatin1(errorCode));
    };

    try {
        auto lookup = raceOutcome<std::shared_ptr<ConnectAttempt>>(
            [](std::shared_ptr<ConnectAttempt> late) { late->cancel(); }, std::nullopt, aborted,
            connector().startConnect(host, quint16(port), aborted));
        auto attempt = co_await lookup;
        if (attempt.error)
            co_return fromError(*attempt.error, "tcp_error", "tcp_error");
        resources->attempt = *attempt.value;

        // The connect limit starts once the name is resolved; the stopwatch started before.
        auto connecting = raceOutcome<QSslSocket *>(destroySocket, tcpConnectLimit, aborted, resources->attempt->socket());
        auto connected = co_await connecting;
        if (connected.error)
            co_return fromError(*connected.error, "tcp_timeout", "tcp_error");
        resources->socket = *connected.value;
        // Taken before any TLS work, so the handshake does not add to the latency.
        const int latency = elapsedMs(started);

        if (!tlsServerName || tlsServerName->isEmpty()) {
            resources->cleanup();
            // handshakeOk stays empty, and an empty optional differs from false, so reachable()
            // holds.
            co_return ProbeResult{latency, std::nullopt, std::nullopt};
        }

        auto shaking = raceOutcome<bool>({}, tlsHandshakeLimit, aborted,
                                         handshake(resources->socket.data(), *tlsServerName, alpn));
        auto shaken = co_await shaking;
        resources->cleanup();
        // handshake() yields true or raises, so the absence of an error is enough to mean success.
        if (!shaken.error)
            co_return ProbeResult{latency, true, std::nullopt};
        // When an abort destroys the socket, the handshake's failure is only queued, while the
        // abort signal fires straight away, so the race hears of the abort first.
        if (*shaken.error == QLatin1String("aborted"))
            co_return ProbeResult::failure(QStringLiteral("aborted"));
        // The TCP time is kept: a connect of 40 ms followed by 4 s of silence gives latency 40,
        // handshakeOk false and "tls_timeout", and reachable() is false.
        if (*shaken.error == QLatin1String("timeout"))
            co_return ProbeResult{latency, false, QStringLiteral("tls_timeout")};
        co_return ProbeResult{latency, false, QStringLiteral("tls_error")};
    } catch (...) {
        resources->cleanup();
        co_return ProbeResult::failure(abortSignal->aborted() ? QStringLiteral("aborted") : QStringLiteral("tcp_error"));
    }
}

// A zone wins over "addr": zone "JP" with the domain example.com gives "jp.example.com". A missing
// or null field counts as empty, so the result may be empty; a field of another type raises
// std::invalid_argument.
QString probeHost(const QVariantMap &server)
{
    const auto textOf = [&](const char *key) -> QString {
        const QVariant v = server.value(QString::fromLatin1(key));
        if (!v.isValid() || v.isNull())
            return {};
        if (v.typeId() != QMetaType::QString)
            throw std::invalid_argument(std::string("server field is not text: ") + key);
        return v.toString();
    };
    const QString zone = textOf("zone");
    if (!zone.isEmpty())
        return zone.toLower() + QLatin1Char('.') + serverDomain();
    return textOf("addr");
}

// Works like the probe without TLS, but folds every failure, timeout and abort into "none".
QCoro::Task<std::optional<int>> pingBody(QString host, std::shared_ptr<AbortSignal> abortSignal)
{
    if (host.isEmpty())
        co_return std::nullopt;
    if (!abortSignal)
        abortSignal = std::make_shared<AbortSignal>();
    try {
        const qint64 started = appClock().monotonicMicros();
        // A shared slot, because the abort callback is registered before there is an attempt to
        // cancel.
        auto holder = std::make_shared<std::shared_ptr<ConnectAttempt>>();
        auto aborted = std::make_shared<AbortSignal>();
        const auto abortId = abortSignal->onAbort([holder, aborted] {
            if (*holder)
                (*holder)->cancel();
            aborted->abort();
        });
        struct Unregister
        {
            std::shared_ptr<AbortSignal> signal;
            FireOnceCallbacks::Id id;
            ~Unregister() { signal->removeOnAbort(id); }
        } unregister{abortSignal, abortId};

        auto lookup = raceOutcome<std::shared_ptr<ConnectAttempt>>(
            [](std::shared_ptr<ConnectAttempt> late) { late->cancel(); }, std::nullopt, aborted,
            connector().startConnect(host, 443, aborted));
        auto attempt = co_await lookup;
        if (attempt.error)
            co_return std::nullopt;
        *holder = *attempt.value;
        auto connecting = raceOutcome<QSslSocket *>(destroySocket, pingConnectLimit, aborted, (*holder)->socket());
        auto connected = co_await connecting;
        if (connected.value) {
            const int ms = elapsedMs(started);
            destroySocket(*connected.value);
            co_return ms;
        }
        // After a timeout the attempt is still connecting, so it is cancelled here to destroy its
        // socket now.
        if (*connected.error == QLatin1String("timeout")) {
            try {
                (*holder)->cancel();
            } catch (...) {
            }
        }
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<int>> serverPing(QString host, std::shared_ptr<CancelGroup> cancelGroup)
{
    if (host.isEmpty())
        co_return std::nullopt;
    // Callers that ping the same host at the same time share one connect through this key, and the
    // ping goes into the normal lane, behind no group but its caller's.
    auto ping = sharedPool().run<int>(
        QStringLiteral("tcp|") + host + QStringLiteral("|443"),
        [host](std::shared_ptr<AbortSignal> signal) { return pingBody(host, std::move(signal)); }, false,
        std::move(cancelGroup));
    const std::optional<int> latency = co_await ping;
    co_return latency;
}

// Deals one server per country in each pass: DE1, DE2, FR1, DE3, JP1 becomes DE1, FR1, JP1, DE2,
// DE3. Servers without a country form one group of their own.
QList<QVariantMap> interleaveByCountry(const QList<QVariantMap> &servers)
{
    // Keeps the order of first occurrence, which the hash does not preserve.
    QStringList order;
    QHash<QString, QList<QVariantMap>> byCountry;
    for (const auto &server : servers) {
        const QVariant v = server.value(QStringLiteral("country"));
        QString country;
        if (v.isValid() && !v.isNull()) {
            if (v.typeId() != QMetaType::QString)
                throw std::invalid_argument("server country is not text");
            country = v.toString();
        }
        if (!byCountry.contains(country))
            order.append(country);
        byCountry[country].append(server);
    }
    if (order.size() <= 1)
        return servers;
    QList<QVariantMap> out;
    out.reserve(servers.size());
    for (qsizetype pass = 0;; ++pass) {
        bool took = false;
        for (const auto &country : order) {
            const auto &list = byCountry[country];
            if (pass < list.size()) {
                out.append(list.at(pass));
                took = true;
            }
        }
        // A pass that took nothing means every list is used up.
        if (!took)
            break;
    }
    return out;
}

namespace {

QCoro::Task<> pingOne(QVariantMap server, std::shared_ptr<CancelGroup> group,
                      std::function<void(const QVariantMap &, std::optional<int>)> onResult)
{
    const QString host = probeHost(server);
    std::optional<int> latency;
    // A server without a host skips the pool and is still reported, with no latency.
    if (!host.isEmpty())
    {
        auto ping = serverPing(host, group);
        latency = co_await ping;
    }
    // Checked after the await, because a withdrawn ping also comes back empty and would otherwise
    // be reported as a server that did not answer.
    if (!group->cancelled() && onResult)
        onResult(server, latency);
}

} // namespace

QCoro::Task<> pingServers(QList<QVariantMap> servers, std::shared_ptr<CancelGroup> cancelGroup,
                          std::function<void(const QVariantMap &, std::optional<int>)> onResult)
{
    if (!cancelGroup)
        cancelGroup = std::make_shared<CancelGroup>();
    // A country that is not text raises here, before any ping has started.
    const auto ordered = interleaveByCountry(servers);
    std::vector<QCoro::Task<>> steps;
    steps.reserve(ordered.size());
    // QCoro tasks begin running when they are created, so all pings are requested in interleaved
    // order before the first await, and the pool limits how many run at once.
    for (const auto &server : ordered)
        steps.push_back(pingOne(server, cancelGroup, onResult));
    std::exception_ptr firstError;
    for (auto &step : steps) {
        try {
            co_await step;
        } catch (...) {
            // An error from one server, such as a host field that is not text or a raising
            // onResult, does not stop the wait for the others. The first one in list order is
            // raised at the end.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace LatencyProbe
