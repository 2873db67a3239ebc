/*
 * Runs scripted HTTP/1.1 servers on the loopback address and makes the certificates their TLS side
 * needs. A socket goes from accept to readFrom, which cuts complete requests out of its buffer and
 * logs them; answer then picks a reply, schedule applies its delay and write sends it, after which
 * the next buffered request is read. Pauses, route holds and held replies park a request along the
 * way until resume, a timer or releaseHeld moves it on. The script queues, the log and the book
 * are shared by all connections, so requests use them up in order of handling, whichever
 * connection they came on.
 */
#include "localservice.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

ScriptedReply ScriptedReply::json(int httpStatus, const QByteArray &body)
{
    ScriptedReply r;
    r.status = httpStatus;
    r.body = body;
    return r;
}

// Builds the JSON by hand: dataJson is pasted in unquoted, so it must itself be valid JSON, such
// as "null" or "{}".
ScriptedReply ScriptedReply::envelope(qint64 code, const QString &message, const QByteArray &dataJson, int httpStatus)
{
    QByteArray escaped = message.toUtf8();
    // Backslashes go first. For a"b this gives a\"b; in the other order the backslash just added
    // for the quote would be doubled and the string would end early.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return json(httpStatus, "{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + escaped + "\",\"data\":"
                                + dataJson + "}");
}

ScriptedReply ScriptedReply::raw(int httpStatus, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedReply r;
    r.status = httpStatus;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// The kind alone decides here: write aborts the socket before it looks at status or body.
ScriptedReply ScriptedReply::reset()
{
    ScriptedReply r;
    r.kind = Kind::reset;
    return r;
}

// write returns without sending, and the connection stays busy, so later requests on the same
// connection are not read either.
ScriptedReply ScriptedReply::hang()
{
    ScriptedReply r;
    r.kind = Kind::hang;
    return r;
}

// Returns the first match, whatever its case. An absent header and an empty one both give an empty
// array; hasHeader tells them apart.
QByteArray LoggedRequest::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool LoggedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// State of one socket, shared by the signal handler and by replies still to come. It can outlive
// the socket, which deletes itself after disconnecting, so code that runs later must check a
// guarded pointer before it uses the raw one here.
struct LocalService::Connection
{
    QTcpSocket *socket = nullptr;
    int id = 0;
    QByteArray buffer;
    // True from the moment a request is taken until its whole answer is handed to the socket;
    // meanwhile further bytes just collect in buffer.
    bool busy = false;
};

LocalService::LocalService(QObject *parent) : QObject(parent) {}

LocalService::~LocalService()
{
    // These sockets are still children of their server. Deleting them here, before QObject's
    // destructor deletes the servers, takes them off the parent's list, so they are not deleted
    // twice.
    qDeleteAll(m_silentSockets);
}

// The first server added is the one port() and baseUrl() speak of. A later TLS server is
// remembered for tlsBaseUrl(); a later plain one listens without being recorded.
QTcpServer *LocalService::addServer(QTcpServer *server, bool tls)
{
    if (!m_server) {
        m_server = server;
        m_tls = tls;
    } else if (tls) {
        m_tlsServer = server;
    }
    return server;
}

bool LocalService::listen(quint16 port)
{
    auto *server = addServer(new QTcpServer(this), false);
    connect(server, &QTcpServer::newConnection, this, [this, server]() {
        while (auto *socket = server->nextPendingConnection())
            accept(socket);
    });
    return server->listen(QHostAddress::LocalHost, port);
}

bool LocalService::listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    auto *server = new QSslServer(this);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(certificate);
    conf.setPrivateKey(key);
    // Concerns the client's certificate: the server does not ask for one.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(conf);
    addServer(server, true);
    // QSslServer queues a socket once its handshake is done, and this signal marks that moment. On
    // newConnection, which comes at the TCP connect, nextPendingConnection would still find
    // nothing.
    connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server]() {
        while (auto *socket = server->nextPendingConnection())
            accept(socket);
    });
    return server->listen(QHostAddress::LocalHost, port);
}

// Accepts TCP connections but neither reads nor writes, so a TLS client waits in its handshake.
// The sockets count as connections but do not reach accept, so nothing from them is logged.
bool LocalService::listenSilent(quint16 port)
{
    auto *server = addServer(new QTcpServer(this), false);
    m_silent = true;
    connect(server, &QTcpServer::newConnection, this, [this, server]() {
        while (auto *socket = server->nextPendingConnection()) {
            ++m_connections;
            m_silentSockets.append(socket);
        }
    });
    return server->listen(QHostAddress::LocalHost, port);
}

quint16 LocalService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString LocalService::baseUrl() const
{
    // TLS clients check the host against the certificate, and makeTestCertificates writes DNS
    // names, which a bare IP address would not match.
    const QString host = m_tls || m_silent ? QStringLiteral("https://localhost:") : QStringLiteral("http://127.0.0.1:");
    return host + QString::number(port()) + QString::fromLatin1(kApiBase);
}

QString LocalService::tlsBaseUrl() const
{
    const QTcpServer *server = m_tls ? m_server : m_tlsServer;
    if (!server)
        return {};
    return QStringLiteral("https://localhost:") + QString::number(server->serverPort()) + QString::fromLatin1(kApiBase);
}

// Queues replies per "METHOD /route". A times of 2 serves two requests and then makes way for the
// next entry; 0 or less is never used up and hides what is queued behind it.
void LocalService::script(const QByteArray &method, const QByteArray &route, const ScriptedReply &reply, int times)
{
    m_scripts[method.toUpper() + ' ' + route].push_back(Script{reply, times});
}

void LocalService::clearScripts()
{
    m_scripts.clear();
}

// Counts requests as they arrived, answered or not. The method must match the case in which it was
// sent.
int LocalService::count(const QByteArray &method, const QByteArray &route) const
{
    int n = 0;
    for (const auto &r : m_log)
        if (r.method == method && r.route == route)
            ++n;
    return n;
}

std::optional<ScriptedReply> LocalService::takeScript(const QByteArray &method, const QByteArray &route)
{
    auto it = m_scripts.find(method + ' ' + route);
    if (it == m_scripts.end() || it->empty())
        return std::nullopt;
    Script &front = it->front();
    // Copied before pop_front, which destroys the entry that front refers to.
    ScriptedReply reply = front.reply;
    if (front.remaining > 0 && --front.remaining == 0)
        it->pop_front();
    return reply;
}

void LocalService::accept(QTcpSocket *socket)
{
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->id = ++m_connections;
    // Moves the socket from its server to the service.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, connection]() { readFrom(connection); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came before readyRead was connected, as can happen during a TLS handshake, would
    // not be signalled again by themselves.
    if (socket->bytesAvailable() > 0)
        readFrom(connection);
}

void LocalService::readFrom(const std::shared_ptr<Connection> &connection)
{
    connection->buffer += connection->socket->readAll();
    // One request at a time per connection, as HTTP/1.1 without pipelining sends them.
    while (!connection->busy) {
        const int headEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
        LoggedRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        // Without a Content-Length the body counts as empty, and whatever follows the head is
        // taken as the next request.
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headEnd at 100 and a length of 20, 124 bytes are needed. Nothing is removed until
        // then, so the head is parsed afresh when more arrives.
        if (connection->buffer.size() < headEnd + 4 + length)
            return;
        request.body = connection->buffer.mid(headEnd + 4, length);
        connection->buffer.remove(0, headEnd + 4 + length);
        request.connection = connection->id;
        request.tls = qobject_cast<QSslSocket *>(connection->socket) != nullptr;
        QByteArray path = request.target;
        if (const int q = path.indexOf('?'); q >= 0)
            path.truncate(q);
        // Comparing with the slash included keeps a path that merely starts with the same letters
        // from being cut. A path outside the base stays whole; target still has the query.
        request.route = path.startsWith(kApiBase + '/') ? path.mid(kApiBase.size()) : path;
        m_log.append(request);
        Q_EMIT requestReceived(request);
        // Must precede answer, which may write at once and clear the flag; set afterwards, it
        // would block the connection for good.
        connection->busy = true;
        answer(connection, request);
    }
}

// The order decides: a pause parks everything, then a route hold applies, then a script, then the
// demo book, then a 404. heldOut marks a request that has already served its route hold, so that
// it isn't held a second time.
void LocalService::answer(const std::shared_ptr<Connection> &connection, const LoggedRequest &request, bool heldOut)
{
    if (m_paused) {
        m_waiting.push_back(Waiting{connection, connection->socket, request, heldOut});
        return;
    }
    if (!heldOut) {
        for (const RouteHold &hold : m_holds) {
            if (hold.method != request.method || hold.route != request.route)
                continue;
            ++m_routeHeld;
            QTimer::singleShot(hold.time, this, [this, w = Waiting{connection, connection->socket, request, true}]() {
                // Keeps the count equal to the timers still running, before the request moves on
                // to an answer or into the paused list.
                --m_routeHeld;
                answerLate(w);
            });
            return;
        }
    }
    std::optional<ScriptedReply> reply = takeScript(request.method, request.route);
    // With afterBook the book still takes the request, but its own answer is dropped in favour of
    // the scripted one.
    if (reply && reply->afterBook && m_demo)
        demoAnswer(m_book, request);
    if (!reply && m_demo)
        reply = demoAnswer(m_book, request);
    if (!reply)
        reply = ScriptedReply::envelope(404, QStringLiteral("Not found"), "null", 404);
    // By now the script entry is used up and the book has been updated; releaseHeld only sends.
    if (reply->held) {
        m_held.push_back(Held{connection, connection->socket, *reply});
        return;
    }
    schedule(connection, *reply);
}

void LocalService::schedule(const std::shared_ptr<Connection> &connection, const ScriptedReply &reply)
{
    if (reply.delayMs > 0) {
        // The client may leave during the delay and the socket be deleted, which would leave
        // connection->socket dangling.
        QPointer<QTcpSocket> socket(connection->socket);
        QTimer::singleShot(reply.delayMs, this, [this, connection, socket, r = reply]() {
            if (socket)
                write(connection, r);
        });
        return;
    }
    write(connection, reply);
}

void LocalService::pause()
{
    m_paused = true;
}

int LocalService::resume()
{
    // Cleared first, or answer would park each request again. The list is swapped out so that a
    // new pause during the loop fills a fresh one.
    m_paused = false;
    auto waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting)
        answerLate(w);
    return int(waiting.size());
}

void LocalService::answerLate(const Waiting &w)
{
    // The book takes what came whether or not anyone still waits for the answer.
    if (w.socket && w.socket->state() == QAbstractSocket::ConnectedState) {
        answer(w.connection, w.request, w.heldOut);
        return;
    }
    if (m_paused) {
        m_waiting.push_back(w);
        return;
    }
    // Even with the client gone, the script entry is used up and the book changed just as answer
    // would have done, so later requests see the same state.
    std::optional<ScriptedReply> reply = takeScript(w.request.method, w.request.route);
    if ((!reply || reply->afterBook) && m_demo)
        demoAnswer(m_book, w.request);
}

// Keeps at most one hold per method and route. Requests already waiting keep the time they started
// with.
void LocalService::holdRoute(const RouteHold &hold)
{
    std::erase_if(m_holds, [&](const RouteHold &h) { return h.method == hold.method && h.route == hold.route; });
    m_holds.push_back(hold);
}

// Turns "get /orders=1.5" into GET, /orders and 1500 ms. error is written only on failure.
std::optional<RouteHold> RouteHold::parse(const QString &spec, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<RouteHold> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The last "=" splits the text, so the route itself may contain one.
    const qsizetype equals = spec.lastIndexOf(QLatin1Char('='));
    if (equals < 0)
        return fail(QStringLiteral("no \"=SECONDS\" after the route"));
    const QStringList words = spec.left(equals).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression methodForm(QStringLiteral("^[A-Za-z]+$"));
    if (words.size() != 2 || !methodForm.match(words[0]).hasMatch())
        return fail(QStringLiteral("not \"METHOD /route\" before the \"=\""));
    const QString route = words[1];
    if (!route.startsWith(QLatin1Char('/')) || route.contains(QLatin1Char('?')))
        return fail(QStringLiteral("the route is a path below the API base, beginning with \"/\", without a query"));
    bool ok = false;
    const double seconds = spec.mid(equals + 1).trimmed().toDouble(&ok);
    // Also refuses nan and the infinities.
    if (!ok || !(seconds > 0) || !(seconds <= double(kLongest.count())))
        return fail(QStringLiteral("the time is a number of seconds above 0 and at most %1").arg(kLongest.count()));
    RouteHold hold;
    hold.method = words[0].toUpper().toLatin1();
    hold.route = route.toUtf8();
    hold.time = std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));
    // Tiny values pass the check above but round to nothing: 0.0004 s is 0.4 ms, which becomes 0.
    if (hold.time.count() <= 0)
        return fail(QStringLiteral("the time is a number of seconds above 0 and at most %1").arg(kLongest.count()));
    return hold;
}

// A reply's own delay starts now, not when the request came. The returned number includes replies
// whose client has gone.
int LocalService::releaseHeld()
{
    auto held = std::exchange(m_held, {});
    for (Held &h : held) {
        h.reply.held = false;
        if (h.socket)
            schedule(h.connection, h.reply);
    }
    return int(held.size());
}

void LocalService::write(const std::shared_ptr<Connection> &connection, const ScriptedReply &reply)
{
    QTcpSocket *socket = connection->socket;
    switch (reply.kind) {
    case ScriptedReply::Kind::reset:
        socket->abort();
        return;
    case ScriptedReply::Kind::hang:
        return;
    case ScriptedReply::Kind::respond:
        break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    // Frees the connection and takes up a request that arrived meanwhile; no new readyRead would
    // come for bytes already in buffer.
    auto done = [this, connection]() {
        connection->busy = false;
        if (!connection->buffer.isEmpty())
            readFrom(connection);
    };
    // Content-Length already announces the full size, so the client waits for the rest. A body of
    // 5 bytes goes out as 2 with the head and 3 later; one byte can't be split.
    if (reply.bodyDelayMs > 0 && reply.body.size() > 1) {
        const int half = int(reply.body.size() / 2);
        socket->write(head + reply.body.left(half));
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.bodyDelayMs, this, [guard, rest = reply.body.mid(half), done]() {
            if (!guard)
                return;
            guard->write(rest);
            done();
        });
        return;
    }
    socket->write(head + reply.body);
    done();
}

// Makes a CA, then a leaf signed by it, by running openssl in dir, so the tool must be on the
// path. On failure error is set, and the caller must check it before using the certificates.
TestCertificates makeTestCertificates(const QString &dir, const QStringList &dnsNames)
{
    TestCertificates out;
    QDir().mkpath(dir);
    auto run = [&](const QStringList &args) {
        // After a failure the remaining steps are skipped, so error keeps the first cause.
        if (!out.error.isEmpty())
            return;
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            out.error = QStringLiteral("openssl ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAllStandardError());
    };
    // -nodes leaves the keys unencrypted, so they can be read back below without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=Vantorel Local Test CA"), QStringLiteral("-addext"),
                      QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                      QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    run(QStringList{QStringLiteral("req")} + ec
        + QStringList{QStringLiteral("-keyout"), QStringLiteral("leaf.key"), QStringLiteral("-out"), QStringLiteral("leaf.csr"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    {
        // The names are passed in a file because signing a request with openssl x509 does not take
        // over extensions by default. The block closes the file, and so flushes it, before openssl
        // reads it.
        QFile ext(dir + QStringLiteral("/leaf.ext"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                      "extendedKeyUsage=serverAuth\nsubjectAltName="
                      + QStringList(dnsNames).replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("DNS:"))
                            .join(QLatin1Char(','))
                            .toUtf8()
                      + "\n");
    }
    run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("leaf.csr"),
         QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("leaf.pem"), QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("leaf.ext")});
    if (!out.error.isEmpty())
        return out;
    // An unreadable file gives empty data and so a null certificate or key, which the check below
    // catches for the leaf.
    auto read = [&](const QString &name) {
        QFile f(dir + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    out.caFile = dir + QStringLiteral("/ca.pem");
    out.ca = QSslCertificate(read(QStringLiteral("ca.pem")), QSsl::Pem);
    out.leaf = QSslCertificate(read(QStringLiteral("leaf.pem")), QSsl::Pem);
    // The algorithm must match the EC key requested above, or the key comes out null.
    out.leafKey = QSslKey(read(QStringLiteral("leaf.key")), QSsl::Ec, QSsl::Pem);
    if (out.leaf.isNull() || out.leafKey.isNull())
        out.error = QStringLiteral("openssl output could not be read");
    return out;
}
