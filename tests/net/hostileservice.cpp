/*
 * Answers the first request on each loopback connection, plain or TLS, with one kind of broken,
 * oversized or withheld reply, chosen by the mode. accept wires up a socket, onReadable gathers a
 * whole request, and answer writes the reply or hands over to stream or drip. Those two go on from
 * write signals and timers, so the progress of a reply lives in a Connection that their lambdas
 * share. Replies held back on purpose are counted for KeptBack, so a test can tell them from
 * traffic still on its way. Call listen or listenTls before using port or baseUrl.
 */
#include "hostileservice.h"

#include "keptback.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// The pattern buffers of hugeSlice and floodSlice are sized from this, so a slice longer than one
// chunk would come out short.
constexpr qint64 kChunk = 64 * 1024;
// The huge modes write only while the peer keeps up, so the stand-in itself never holds
// more than this of its body.
constexpr qint64 kWriteAhead = 1024 * 1024;

QByteArray head(int status, const QByteArray &reason, const QByteArray &contentType, std::optional<qint64> length)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    // Without a length the client can find the end of the body only by the connection closing.
    if (length)
        out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

// The length is only announced, never compared with a body: shortBody and stallAfterHead promise
// more than they send.
QByteArray jsonHead(std::optional<qint64> length)
{
    return head(200, "OK", "application/json; charset=utf-8", length);
}

// Bytes [from, from + n) of a valid JSON array of zeros that is exactly total bytes long:
// "[0,0,...,0]" (a blank before the bracket when the count comes out even). n <= kChunk.
QByteArray hugeSlice(qint64 total, qint64 from, qint64 n)
{
    // Two bytes more than a chunk, because a slice may start one byte into the pattern.
    static const QByteArray zeros = [] {
        QByteArray p;
        for (qint64 i = 0; i < kChunk + 2; i += 2)
            p += "0,";
        return p;
    }();
    // Position 1 holds the first zero; from there the pattern repeats every two bytes.
    const qint64 phase = ((from - 1) % 2 + 2) % 2;
    // At from 0 the phase is 1, so the copy starts with a comma, which the bracket then replaces.
    // A total of 5 gives ",0,0," and ends as "[0,0]".
    QByteArray out = zeros.mid(phase, n);
    if (from == 0)
        out[0] = '[';
    const qint64 middle = total - 2;
    // With an even total the byte before the closing bracket would be a comma, which JSON does not
    // allow there. A total of 6 gives "[0,0,0", then the blank and the bracket make it "[0,0 ]".
    if (middle % 2 == 0 && total - 2 >= from && total - 2 < from + n)
        out[total - 2 - from] = ' ';
    // Needs no lower bound, since a slice starts before total and so cannot begin past the last
    // byte.
    if (total - 1 < from + n)
        out[total - 1 - from] = ']';
    return out;
}

// The flood's envelope: the head, floodValues() times "{}" joined by commas, the tail.
const QByteArray kFloodHead = R"({"code":0,"message":"ok","data":[)";
const QByteArray kFloodTail = "]}";

// Bytes [from, from + n) of the flood envelope of total bytes. n <= kChunk.
QByteArray floodSlice(qint64 total, qint64 from, qint64 n)
{
    // Up to two bytes are skipped at the start of a slice, so the pattern is at least three longer
    // than a chunk.
    static const QByteArray units = [] {
        QByteArray p;
        while (p.size() < kChunk + 3)
            p += "{},";
        return p;
    }();
    QByteArray out;
    out.reserve(n);
    qint64 at = from;
    const qint64 end = from + n;
    // A slice may touch all three parts. at moves on through head, objects and tail, and each part
    // copies only what lies between at and end.
    if (at < kFloodHead.size()) {
        out += kFloodHead.mid(at, end - at);
        at = std::min<qint64>(end, kFloodHead.size());
    }
    // The objects end one comma short of the tail.
    const qint64 tailStart = total - kFloodTail.size();
    const qint64 objectsEnd = tailStart;
    if (at < objectsEnd && at < end) {
        const qint64 upTo = std::min(end, objectsEnd);
        // The offset is counted from the end of the head, so the pattern goes on across slices:
        // the fifth byte of the objects has offset 4, 4 % 3 is 1, and the slice starts with "}".
        out += units.mid((at - kFloodHead.size()) % 3, upTo - at);
        at = upTo;
    }
    if (at < end)
        out += kFloodTail.mid(at - tailStart, end - at);
    return out;
}

// Stops where the value of data begins, so each shape has to close its own value and then the
// outer object.
const QByteArray kEnvelopeHead = R"({"code":0,"message":"ok","data":)";

// The body of a shape mode, made once per process.
const QByteArray &shapeBody(HostileService::Mode mode)
{
    using Mode = HostileService::Mode;
    // All three bodies are built on the first call, whichever mode asks, and stay for the life of
    // the process: about 48 MB together.
    static const QByteArray wide = [] {
        QByteArray out = kEnvelopeHead + '{';
        out.reserve(900'000 * 13 + 64);
        for (int i = 0; i < 900'000; ++i) {
            if (i)
                out += ',';
            // The padding makes every member 13 bytes long with its comma, as in "k0000042":0, and
            // that is the figure the reserve above uses.
            out += "\"k" + QByteArray::number(i).rightJustified(7, '0') + "\":0";
        }
        return out + "}}";
    }();
    static const QByteArray text = kEnvelopeHead + R"({"id":")" + QByteArray(30'000'000, 'a') + "\"}}";
    static const QByteArray numbers = [] {
        QByteArray out = kEnvelopeHead + '[';
        out.reserve(900'000 * 7 + 64);
        for (int i = 0; i < 900'000; ++i) {
            if (i)
                out += ',';
            out += QByteArray::number(i);
        }
        return out + "]}";
    }();
    switch (mode) {
    case Mode::wideObject:
    case Mode::wideObjectUser: return wide;
    case Mode::longString:
    case Mode::longStringUser: return text;
    // Every mode not named above gets the number array, so a new shape needs its own case.
    default: return numbers;
    }
}

void resetConnection(QTcpSocket *socket)
{
    // Linger with no time: the close sends a reset instead of a graceful end.
    struct linger noLinger{1, 0};
    const qintptr fd = socket->socketDescriptor();
#if defined(Q_OS_WIN)
    using Native = SOCKET;
#else
    using Native = int;
#endif
    // The option has to be set while the descriptor is still open, since it takes effect when
    // abort closes the socket. A descriptor of -1 means the socket is already closed.
    if (fd != -1)
        ::setsockopt(Native(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&noLinger), sizeof(noLinger));
    socket->abort();
}

} // namespace

// The state of one reply, shared by the socket's signal handlers and by pending timers. It can
// outlive its socket, which is why the socket is a QPointer and has to be tested after every
// return to the event loop.
struct HostileService::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    // Set once the first request is complete; later bytes are still read but get no answer.
    bool answered = false;
    // The huge and flood modes: body bytes written, and the total.
    qint64 streamed = 0;
    qint64 total = 0;
    // While set, each write signal calls stream again. It is cleared when the last byte has been
    // handed to the socket.
    bool streaming = false;
    bool flood = false;
    // A shape mode's body, streamed as the flood is.
    QByteArray shape;
    // The dripped mode: what is left to drip.
    QByteArray dripping;
    // The reset mode: reset once the head is out.
    bool resetWhenFlushed = false;
    // The request's target ("/v1/member").
    QByteArray path;
    // Its answer withheld on purpose: silence, a stall after the head, a head still
    // dripping.
    bool keptBack = false;
};

// fromName searches this list, so a mode left out of it cannot be chosen by its name.
QList<HostileService::Mode> HostileService::allModes()
{
    return {Mode::deepNesting,    Mode::hugeBody,  Mode::hugeUnannounced, Mode::drippedHead,
            Mode::stallAfterHead, Mode::shortBody, Mode::resetAfterHead,  Mode::htmlPage,
            Mode::emptyBody,      Mode::invalidUtf8, Mode::nullCode,      Mode::silent,
            Mode::valueFlood,     Mode::wideObject, Mode::longString,    Mode::numberArray,
            Mode::wideObjectUser, Mode::longStringUser, Mode::numberArrayUser, Mode::valueFloodUser};
}

QString HostileService::name(Mode mode)
{
    switch (mode) {
    case Mode::deepNesting: return QStringLiteral("deep-nesting");
    case Mode::hugeBody: return QStringLiteral("huge-body");
    case Mode::hugeUnannounced: return QStringLiteral("huge-unannounced");
    case Mode::drippedHead: return QStringLiteral("dripped-head");
    case Mode::stallAfterHead: return QStringLiteral("stall-after-head");
    case Mode::shortBody: return QStringLiteral("short-body");
    case Mode::resetAfterHead: return QStringLiteral("reset-after-head");
    case Mode::htmlPage: return QStringLiteral("html-page");
    case Mode::emptyBody: return QStringLiteral("empty-body");
    case Mode::invalidUtf8: return QStringLiteral("invalid-utf8");
    case Mode::nullCode: return QStringLiteral("null-code");
    case Mode::valueFlood: return QStringLiteral("value-flood");
    case Mode::wideObject: return QStringLiteral("wide-object");
    case Mode::longString: return QStringLiteral("long-string");
    case Mode::numberArray: return QStringLiteral("number-array");
    case Mode::wideObjectUser: return QStringLiteral("wide-object-user");
    case Mode::longStringUser: return QStringLiteral("long-string-user");
    case Mode::numberArrayUser: return QStringLiteral("number-array-user");
    case Mode::valueFloodUser: return QStringLiteral("value-flood-user");
    // Leaves the switch for the return below, where a mode without a case would also end up being
    // called "silent".
    case Mode::silent: break;
    }
    return QStringLiteral("silent");
}

// The match is exact, case included, and an unknown name gives no mode instead of a default one.
std::optional<HostileService::Mode> HostileService::fromName(const QString &text)
{
    for (Mode m : allModes())
        if (name(m) == text)
            return m;
    return std::nullopt;
}

qint64 HostileService::floodBytes() const
{
    // At least one object is counted, because the formula takes off one comma. Two objects are
    // "{},{}", 2 * 3 - 1 = 5 bytes, which with a head of 33 and a tail of 2 makes 40.
    const qint64 objects = std::max<qint64>(1, m_floodValues);
    return kFloodHead.size() + objects * 3 - 1 + kFloodTail.size();
}

qint64 HostileService::shapeBytes() const
{
    return shapeBody(m_mode).size();
}

// These are the modes that answer the key request with a well-formed envelope, so the list has to
// agree with the shared case in answer.
bool HostileService::passesIdentityProbe() const
{
    switch (m_mode) {
    case Mode::valueFlood:
    case Mode::wideObject:
    case Mode::longString:
    case Mode::numberArray:
    case Mode::wideObjectUser:
    case Mode::longStringUser:
    case Mode::numberArrayUser:
    case Mode::valueFloodUser: return true;
    default: return false;
    }
}

HostileService::HostileService(Mode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
    m_activity.start();
    // The callback holds this, so the destructor has to take it out again.
    KeptBack::add(this, [this] { return keptBack(); });
}

HostileService::~HostileService()
{
    KeptBack::remove(this);
    // The sockets are children and outlive this body. Cutting their signals keeps the handlers
    // from running on members that are already gone.
    for (QTcpSocket *s : std::as_const(m_sockets))
        if (s)
            s->disconnect(this);
}

// Port 0 lets the system pick a free one, which port() then tells. The result is false when the
// port cannot be bound.
bool HostileService::listen(quint16 port)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, [this]() {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (auto *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool HostileService::listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    auto *server = new QSslServer(this);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(certificate);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(conf);
    m_server = server;
    m_tls = true;
    // QSslServer queues a socket only after its handshake, and this signal follows the queueing,
    // so accept gets sockets that are already encrypted.
    connect(server, &QSslServer::pendingConnectionAvailable, this, [this]() {
        while (auto *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 HostileService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString HostileService::baseUrl() const
{
    // The TLS address uses the name localhost, so the certificate has to be valid for that name if
    // the client checks it.
    return (m_tls ? QStringLiteral("https://localhost:") : QStringLiteral("http://127.0.0.1:")) + QString::number(port())
        + QStringLiteral("/v1");
}

// Takes the socket over from the server as a child of the service. The handlers hold the
// Connection by shared pointer, so it lives at least as long as they stay connected.
void HostileService::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    m_sockets.append(socket);
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    m_open.push_back(connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, connection]() { onReadable(connection); });
    // A TLS socket reports its encrypted bytes going out apart from the plain ones.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, connection]() {
            // Encrypted bytes leave later than the plain ones are reported. stream counts both as
            // pending, so without this signal a TLS body could stop at the write-ahead limit with
            // nothing to start it again.
            m_activity.restart();
            if (connection->streaming)
                stream(connection);
        });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, connection]() {
        m_activity.restart();
        QTcpSocket *s = connection->socket;
        if (!s)
            return;
        if (connection->streaming) {
            stream(connection);
        } else if (connection->resetWhenFlushed && s->bytesToWrite() == 0) {
            // Cleared before the timer is set, so a further write signal cannot ask for a second
            // reset.
            connection->resetWhenFlushed = false;
            // Not inside the socket's own signal: a TLS socket must not be torn down there.
            QTimer::singleShot(0, this, [connection]() {
                if (connection->socket)
                    resetConnection(connection->socket);
            });
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
        m_sockets.removeAll(socket);
        // deleteLater, because the socket is still emitting its own signal here. Once it is
        // deleted the QPointer turns null.
        socket->deleteLater();
    });
}

void HostileService::onReadable(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    m_activity.restart();
    connection->buffer += socket->readAll();
    if (connection->answered)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    // A request may arrive in pieces; the buffer keeps them until the blank line is there.
    if (headEnd < 0)
        return;
    qint64 length = 0;
    for (const QByteArray &line : connection->buffer.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    // The body has to be complete as well: with the blank line at 100 and a length of 20 that
    // takes 124 bytes. Without a Content-Length header the length stays 0.
    if (connection->buffer.size() < headEnd + 4 + length)
        return;
    connection->answered = true;
    ++m_requests;
    // The second word of the request line is the target as sent, so a query string would stay in
    // it and defeat the endsWith tests in answer.
    const QList<QByteArray> requestLine = connection->buffer.left(connection->buffer.indexOf("\r\n")).split(' ');
    connection->path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
    answer(connection);
}

void HostileService::answer(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    // disconnectFromHost lets what is already queued go out first, so the whole reply is sent
    // before the close. The body is counted when it is queued, not when it has been delivered.
    auto send = [this, socket](const QByteArray &headBytes, const QByteArray &body) {
        m_bodyBytesWritten += body.size();
        socket->write(headBytes + body);
        socket->disconnectFromHost();
    };
    switch (m_mode) {
    case Mode::deepNesting: {
        // Valid JSON of arrays within arrays: a depth of 3 gives "[[[]]]".
        const QByteArray body = QByteArray(m_depth, '[') + QByteArray(m_depth, ']');
        send(jsonHead(body.size()), body);
        return;
    }
    case Mode::hugeBody:
    case Mode::hugeUnannounced:
        // hugeSlice needs at least three bytes for "[0]"; with two, the blank would overwrite the
        // opening bracket.
        connection->total = std::max<qint64>(3, m_hugeBytes);
        connection->streaming = true;
        socket->write(jsonHead(m_mode == Mode::hugeBody ? std::optional<qint64>(connection->total) : std::nullopt));
        stream(connection);
        return;
    case Mode::drippedHead:
        // The reply is correct as a whole; only its pace is wrong.
        connection->dripping = jsonHead(2) + "{}";
        connection->keptBack = true;
        drip(connection);
        return;
    case Mode::stallAfterHead:
        // A hundred bytes are announced and none follow, and the connection stays open, so the
        // client has to give up by itself.
        connection->keptBack = true;
        socket->write(jsonHead(100));
        return;
    case Mode::shortBody:
        // Ten bytes go out where a thousand were announced, and then the connection closes in an
        // orderly way.
        send(jsonHead(1000), R"({"code":0,)");
        return;
    case Mode::resetAfterHead:
        // Set before the write, because the bytesWritten handler looks for it once the head has
        // gone out.
        connection->resetWhenFlushed = true;
        socket->write(jsonHead(100));
        return;
    case Mode::htmlPage: {
        // The status is 200 although the page speaks of 502, so only the content type and the body
        // give the reply away.
        const QByteArray body = "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>\n";
        send(head(200, "OK", "text/html; charset=utf-8", body.size()), body);
        return;
    }
    case Mode::emptyBody:
        send(jsonHead(0), QByteArray());
        return;
    case Mode::invalidUtf8: {
        // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte, and 0xFF never occurs
        // in UTF-8. The JSON around them is well formed.
        const QByteArray body = "{\"code\":0,\"message\":\"\xC3\x28\",\"data\":{\"id\":\"\xFF\",\"key\":\"k\"}}";
        send(jsonHead(body.size()), body);
        return;
    }
    case Mode::nullCode: {
        const QByteArray body = R"({"code":null})";
        send(jsonHead(body.size()), body);
        return;
    }
    case Mode::valueFlood:
    case Mode::wideObject:
    case Mode::longString:
    case Mode::numberArray:
    case Mode::wideObjectUser:
    case Mode::longStringUser:
    case Mode::numberArrayUser:
    case Mode::valueFloodUser: {
        const QByteArray &path = connection->path;
        // Answered properly in all of these modes, so a client that fetches the key first gets
        // past that step and on to the oversized body.
        if (path.endsWith("/ed25519.pub")) {
            const QByteArray body = R"({"code":0,"message":"ok","data":{"id":"hostile","key":"aG9zdGlsZQ=="}})";
            send(jsonHead(body.size()), body);
            return;
        }
        // The user modes save the big body for the path ending in /user. Registration gets an id
        // and a token, and other paths a bare success, so a client can get that far.
        const bool userOnly = m_mode == Mode::wideObjectUser || m_mode == Mode::longStringUser
            || m_mode == Mode::numberArrayUser || m_mode == Mode::valueFloodUser;
        if (userOnly && !path.endsWith("/user")) {
            const QByteArray body = path.endsWith("/auth/register")
                ? QByteArray(R"({"code":0,"message":"ok","data":{"id":"1","token":"hostile-token"}})")
                : QByteArray(R"({"code":0,"message":"ok"})");
            send(jsonHead(body.size()), body);
            return;
        }
        if (m_mode == Mode::valueFlood || m_mode == Mode::valueFloodUser) {
            connection->total = floodBytes();
            connection->flood = true;
        } else {
            // A QByteArray shares its data until one side changes it, so the megabytes are not
            // copied for each connection.
            connection->shape = shapeBody(m_mode);
            connection->total = connection->shape.size();
        }
        connection->streaming = true;
        socket->write(jsonHead(connection->total));
        stream(connection);
        return;
    }
    case Mode::silent:
        connection->keptBack = true;
        return;
    }
}

KeptBack HostileService::keptBack()
{
    KeptBack out;
    // Entries whose connection or socket is gone are dropped first, so the loop below can use both
    // without testing them.
    std::erase_if(m_open, [](const std::weak_ptr<Connection> &c) { return c.expired() || !c.lock()->socket; });
    for (const std::weak_ptr<Connection> &c : m_open) {
        const auto connection = c.lock();
        // A client that has given up leaves the connected state, and its request no longer counts
        // as held back.
        if (connection->keptBack && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++out.requests;
    }
    return out;
}

// Fills the socket up to the write-ahead limit and returns; the next write signal calls it again
// until all of total is written. total and the body kind have to be set before the first call.
void HostileService::stream(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A TLS socket hands what it has encrypted on at once: count that as pending too.
    auto pending = [socket]() {
        const auto *tls = qobject_cast<QSslSocket *>(socket);
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    };
    while (connection->streamed < connection->total && pending() < kWriteAhead) {
        const qint64 n = std::min(kChunk, connection->total - connection->streamed);
        if (!connection->shape.isEmpty())
            socket->write(connection->shape.mid(connection->streamed, n));
        else
            socket->write(connection->flood ? floodSlice(connection->total, connection->streamed, n)
                                            : hugeSlice(connection->total, connection->streamed, n));
        connection->streamed += n;
        m_bodyBytesWritten += n;
    }
    if (connection->streamed >= connection->total) {
        // Cleared before closing, because the queued bytes still raise write signals while they
        // drain.
        connection->streaming = false;
        socket->disconnectFromHost();
    }
}

void HostileService::drip(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || connection->dripping.isEmpty())
        return;
    socket->write(connection->dripping.left(1));
    connection->dripping.remove(0, 1);
    // With the last byte written the answer is only on its way, so it no longer counts as held
    // back.
    connection->keptBack = !connection->dripping.isEmpty();
    // Each byte sets the timer for the next one. The chain ends when nothing is left or the client
    // is gone, and having this as context stops it with the service.
    QTimer::singleShot(m_drip, this, [this, connection]() { drip(connection); });
}
