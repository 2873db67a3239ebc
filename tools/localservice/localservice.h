#pragma once
// A local stand-in for the service's REST API on loopback. Tests script each route's
// answer (status, body, delay, held until released, a reset connection, a silent one)
// and read the log of what was sent; without a script a route answers from the demo
// data and the account book, which keeps each account's state for the service's life
// (accountbook.h).

#include "accountbook.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

struct ScriptedReply
{
    enum class Kind { respond, reset, hang };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    RawHeaders headers;
    // Real milliseconds before the head is written.
    int delayMs = 0;
    // Kept back until releaseHeld(), for a test that must know the answer is not in yet.
    bool held = false;
    // When set, the head and the first half of the body go out at once and the rest
    // after this many real milliseconds.
    int bodyDelayMs = 0;
    // The route's demo answer is made first, so the book takes what the request asked
    // (a payment, a withdrawal), and this reply is written in its place: a gateway's
    // page or a lost connection after the service did its work.
    bool afterBook = false;

    static ScriptedReply json(int httpStatus, const QByteArray &body);
    static ScriptedReply envelope(qint64 code, const QString &message, const QByteArray &dataJson = "null",
                                  int httpStatus = 200);
    static ScriptedReply raw(int httpStatus, const QByteArray &body, const QByteArray &contentType);
    static ScriptedReply reset();
    static ScriptedReply hang();
    // This reply, with afterBook set.
    ScriptedReply takenByBook() const
    {
        ScriptedReply r = *this;
        r.afterBook = true;
        return r;
    }
};

// One route held for a while: every request to it waits this long from its arrival
// before the service looks at it, and is then answered from the book as it is then,
// taken whether or not the client still waits (a slow payment processor behind a
// quick API, a withdrawal queued at the service). The other routes answer as ever.
struct RouteHold
{
    QByteArray method; // upper case
    QByteArray route;  // the path below the API base ("/wallet")
    std::chrono::milliseconds time{0};

    static constexpr std::chrono::seconds kLongest{86400};
    // "METHOD /route=SECONDS", the seconds above 0 and at most a day, a fraction allowed
    // ("PUT /wallet=45", "POST /payment=0.5"); none, with the reason in *error, otherwise.
    static std::optional<RouteHold> parse(const QString &spec, QString *error = nullptr);
};

struct LoggedRequest
{
    QByteArray method;
    QByteArray target;  // as sent, percent-encoding kept, with the query
    QByteArray route;   // the path below the API base ("/member"), encoding kept
    RawHeaders headers; // in the order sent
    QByteArray body;
    int connection = 0;
    bool tls = false; // came in on the https listener
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class LocalService : public QObject
{
    Q_OBJECT
public:
    static inline const QByteArray kApiBase = "/v1";
    // The service configuration POST "/member" answers without a script (JSON text).
    static QByteArray demoServiceConfig();

    explicit LocalService(QObject *parent = nullptr);
    ~LocalService() override;

    // Plain http on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    // https with the given leaf certificate (its name should be "localhost"); after
    // listen() a second listener beside the http one, on the same routes and book.
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port = 0);
    // Accepts connections and never says a word: a TLS handshake through it never ends.
    bool listenSilent(quint16 port = 0);

    // Of the first listener.
    quint16 port() const;
    // "http://127.0.0.1:<port>/v1", or "https://localhost:<port>/v1" for TLS.
    QString baseUrl() const;
    // "https://localhost:<port>/v1" of the https listener; empty without one.
    QString tlsBaseUrl() const;

    AccountBook &book() { return m_book; }

    // Queues an answer for "METHOD route" used by the next `times` requests (-1: all).
    void script(const QByteArray &method, const QByteArray &route, const ScriptedReply &reply, int times = 1);
    void clearScripts();
    // Writes the held answers (delays still apply from now); returns how many there were.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }
    // A stopped service: requests still arrive (and are logged) but none is looked at
    // until resume(), which answers them in the order they came, from the book as it
    // is then, as a process let go after SIGSTOP would. Answers to connections the
    // client gave up meanwhile go nowhere.
    void pause();
    // Returns how many requests waited.
    int resume();
    bool isPaused() const { return m_paused; }
    int waitingCount() const { return int(m_waiting.size()); }
    // Holds the hold's route from now on, replacing an earlier hold of the same route.
    void holdRoute(const RouteHold &hold);
    // Requests being held by a route hold right now.
    int routeHeldCount() const { return m_routeHeld; }
    void setDemoData(bool enabled) { m_demo = enabled; }

    QList<LoggedRequest> requests() const { return m_log; }
    int count(const QByteArray &method, const QByteArray &route) const;
    void clearLog() { m_log.clear(); }
    int connectionsAccepted() const { return m_connections; }

Q_SIGNALS:
    void requestReceived(const LoggedRequest &request);

private:
    struct Connection;
    struct Script
    {
        ScriptedReply reply;
        int remaining;
    };
    void accept(QTcpSocket *socket);
    void readFrom(const std::shared_ptr<Connection> &connection);
    // heldOut: the request has waited out its route's hold already.
    void answer(const std::shared_ptr<Connection> &connection, const LoggedRequest &request, bool heldOut = false);
    void schedule(const std::shared_ptr<Connection> &connection, const ScriptedReply &reply);
    void write(const std::shared_ptr<Connection> &connection, const ScriptedReply &reply);
    std::optional<ScriptedReply> takeScript(const QByteArray &method, const QByteArray &route);

    QTcpServer *addServer(QTcpServer *server, bool tls);

    QTcpServer *m_server = nullptr;    // the first listener
    QTcpServer *m_tlsServer = nullptr; // the https one, when there is one
    bool m_tls = false;                // whether the first listener is the https one
    bool m_silent = false;
    bool m_demo = true;
    int m_connections = 0;
    QHash<QByteArray, std::deque<Script>> m_scripts;
    QList<LoggedRequest> m_log;
    struct Held
    {
        std::shared_ptr<Connection> connection;
        QPointer<QTcpSocket> socket; // gone once the client closes
        ScriptedReply reply;
    };
    std::vector<Held> m_held;
    bool m_paused = false;
    struct Waiting
    {
        std::shared_ptr<Connection> connection;
        QPointer<QTcpSocket> socket; // gone once the client closes
        LoggedRequest request;
        bool heldOut = false;
    };
    // A request looked at late: answered when its client still waits, else only booked.
    void answerLate(const Waiting &w);
    std::vector<Waiting> m_waiting;
    std::vector<RouteHold> m_holds;
    int m_routeHeld = 0;
    QList<QTcpSocket *> m_silentSockets;
    AccountBook m_book;
};

// The demo answer of a route, as the real service would give it, from and to the book;
// none for an unknown route.
std::optional<ScriptedReply> demoAnswer(AccountBook &book, const LoggedRequest &request);
// The same from the demo accounts as they start (a fresh book): a route's answer to script.
std::optional<ScriptedReply> demoAnswer(const LoggedRequest &request);

// A throw-away certificate authority and a leaf signed by it for dnsNames, made with
// the openssl command line in dir.
struct TestCertificates
{
    QString caFile;
    QSslCertificate ca;
    QSslCertificate leaf;
    QSslKey leafKey;
    QString error;
    bool isValid() const { return error.isEmpty() && !leaf.isNull(); }
};
TestCertificates makeTestCertificates(const QString &dir, const QStringList &dnsNames = {QStringLiteral("localhost")});
