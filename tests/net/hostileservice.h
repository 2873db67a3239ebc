#pragma once
// A stand-in for a hostile or broken peer on loopback: every request, whatever its
// route, gets the answer of one mode (a document nested 100,000 levels, a 100 MB body,
// ten million empty objects under the byte cap, a head dripped a byte at a time, a
// stall after the head, a body shorter than its Content-Length, a reset, an HTML
// page, ...). The transport tests run each mode
// against the identity probe, a discovery fetch and a pipeline request; the program
// vantorel-hostileservice serves one mode to the built app.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
struct KeptBack;

class HostileService : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        deepNesting,     // 200, a JSON array nested depth() levels
        hugeBody,        // 200, hugeBytes() of JSON announced by Content-Length
        hugeUnannounced, // the same without a length: the body ends when the socket closes
        drippedHead,     // the status line and headers one byte per drip interval
        stallAfterHead,  // a complete head, then nothing
        shortBody,       // Content-Length 1000, 10 bytes, then the connection closes
        resetAfterHead,  // a complete head, then a reset
        htmlPage,        // 200 with an HTML error page
        emptyBody,       // 200 with an empty body
        invalidUtf8,     // 200, a JSON envelope whose text is not UTF-8
        nullCode,        // 200, {"code":null}
        silent,          // accepts the connection and never answers
        valueFlood,      // a valid identity answer; every other route an envelope whose
                         // "data" is floodValues() empty objects (30 MB for ten million)
        // Answers within the envelope's old caps, each costly in its own way once read; a
        // valid identity answer, every other route the envelope:
        wideObject,      // "data" one object of 900,000 distinct keys (11 MB)
        longString,      // "data" an object whose "id" is one 30 MB text
        numberArray,     // "data" 900,000 numbers (6 MB)
        // The same shapes on POST "/user" alone: the guest registration answers a token,
        // every other route a bare success, so the account's own answer is the hostile one.
        wideObjectUser,
        longStringUser,
        numberArrayUser,
        valueFloodUser,
    };
    static QList<Mode> allModes();
    static QString name(Mode mode);
    static std::optional<Mode> fromName(const QString &name);

    explicit HostileService(Mode mode = Mode::silent, QObject *parent = nullptr);
    ~HostileService() override;

    // Plain http on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    // https with this leaf (for the rule-set downloads, which are https only).
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/v1", or https for TLS.
    QString baseUrl() const;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    void setDripInterval(std::chrono::milliseconds interval) { m_drip = interval; }
    void setHugeBytes(qint64 bytes) { m_hugeBytes = bytes; }
    qint64 hugeBytes() const { return m_hugeBytes; }
    void setDepth(int depth) { m_depth = depth; }
    int depth() const { return m_depth; }
    void setFloodValues(qint64 values) { m_floodValues = values; }
    qint64 floodValues() const { return m_floodValues; }
    // The length of the body the flood mode streams.
    qint64 floodBytes() const;
    // The length of the body a shape mode streams (wide object, long string, numbers).
    qint64 shapeBytes() const;
    // Whether the identity probe gets a valid answer (only the other routes are hostile).
    bool passesIdentityProbe() const;

    int requestsSeen() const { return m_requests; }
    // Bytes of all bodies written so far (the huge modes stream theirs as the peer reads).
    qint64 bodyBytesWritten() const { return m_bodyBytesWritten; }
    // Real milliseconds since the last byte went either way: a test moves its virtual
    // clock only once the peer has gone quiet, so a big body is read before time-outs.
    qint64 msSinceActivity() const { return m_activity.elapsed(); }

private:
    struct Connection;
    void accept(QTcpSocket *socket);
    void onReadable(const std::shared_ptr<Connection> &connection);
    void answer(const std::shared_ptr<Connection> &connection);
    void stream(const std::shared_ptr<Connection> &connection);
    void drip(const std::shared_ptr<Connection> &connection);
    // The requests it leaves unanswered on purpose now (keptback.h).
    KeptBack keptBack();

    Mode m_mode;
    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    std::chrono::milliseconds m_drip{1000};
    qint64 m_hugeBytes = 100'000'000;
    int m_depth = 100'000;
    qint64 m_floodValues = 10'000'000;
    int m_requests = 0;
    qint64 m_bodyBytesWritten = 0;
    QList<QTcpSocket *> m_sockets;
    std::vector<std::weak_ptr<Connection>> m_open;
    QElapsedTimer m_activity;
};
