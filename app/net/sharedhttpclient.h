#pragma once
// One process-wide HTTP client so connections to the service are reused. A reset
// retires it: requests already running finish on it, the next request builds a fresh
// one, and the retired one closes once its last request is done.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class SharedHttpClient;

struct HttpRequest
{
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // The most response body the caller takes, chosen by its use. It is enforced while
    // the body arrives: past it the reply is aborted and BodyTooLargeError raised.
    qint64 bodyLimit = 64 * 1024;
    // The body is JSON: refused as it arrives once it surely holds more than
    // maxValues values (none: json::kMaxValues), before the bytes are whole or parsed.
    bool countValues = false;
    // Written at most once. The toolkit sends a request again on its own when the
    // connection closes before the answer; a body sent with this flag cannot be read a
    // second time, so such a close fails the request instead (a payment is never made
    // twice under the caller).
    bool sendOnce = false;
    std::optional<std::size_t> maxValues;
};

// An answer whose body passed the caller's cap (announced by Content-Length, or while
// it arrived). Not a transport failure: the peer answered, with something unusable.
class BodyTooLargeError : public std::runtime_error
{
public:
    BodyTooLargeError(qint64 bytes, qint64 limit, bool announced)
        : std::runtime_error((announced ? "Response body of " : "Response body over ") + std::to_string(bytes)
                             + " bytes refused (limit " + std::to_string(limit) + ")"),
          m_bytes(bytes), m_limit(limit)
    {
    }
    // A JSON body refused for its number of values, after this many bytes.
    static BodyTooLargeError tooManyValues(qint64 bytes, std::size_t limit)
    {
        return BodyTooLargeError("Response body of more than " + std::to_string(limit)
                                     + " JSON values refused after " + std::to_string(bytes) + " bytes",
                                 bytes, qint64(limit));
    }
    // The announced length, or what had arrived when the cap was passed.
    qint64 bytes() const { return m_bytes; }
    qint64 limit() const { return m_limit; }

private:
    BodyTooLargeError(const std::string &text, qint64 bytes, qint64 limit)
        : std::runtime_error(text), m_bytes(bytes), m_limit(limit)
    {
    }

    qint64 m_bytes;
    qint64 m_limit;
};

// A failure of the transport: no HTTP answer, or the connection broke mid-body.
class HttpClientError : public std::runtime_error
{
public:
    enum class Kind { connectTimeout, aborted, transport };
    HttpClientError(Kind kind, QNetworkReply::NetworkError code, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_code(code)
    {
    }
    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
};

// Lets a caller's time limit stop an attempt wherever it is (connecting, awaiting the
// head, reading the body).
class AttemptControl
{
public:
    void abort();

private:
    friend class SharedHttpClient;
    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
};

// What a reply ended with, taken at its end: a graceful close may release the platform
// client (and its replies) before the reader gets to run.
struct ReplyOutcome;

// The streamed response after its head arrived.
class HttpReply
{
public:
    ~HttpReply();
    int status() const { return m_status; }
    QByteArray contentType() const { return m_contentType; }
    // A header of the response head ("Location"), empty when absent.
    QByteArray header(const QByteArray &name) const;
    // Awaits the end of the body. A transport failure mid-body raises HttpClientError, a
    // body over the request's cap BodyTooLargeError (the reply is aborted at once).
    QCoro::Task<QByteArray> readAll();

private:
    friend class SharedHttpClient;
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<ReplyOutcome> m_outcome;
    std::shared_ptr<SharedHttpClient> m_client;
    int m_status = 0;
    QByteArray m_contentType;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

class SharedHttpClient : public std::enable_shared_from_this<SharedHttpClient>
{
public:
    static constexpr std::chrono::seconds kIdleTimeout{45};
    static constexpr std::chrono::seconds kConnectTimeout{10};
    static inline const QString kConnectTimeoutMessage = QStringLiteral("HTTP connection timed out");

    explicit SharedHttpClient(std::function<void(SharedHttpClient &)> closeAction = {},
                              std::chrono::milliseconds connectTimeout = kConnectTimeout);
    ~SharedHttpClient();
    SharedHttpClient(const SharedHttpClient &) = delete;
    SharedHttpClient &operator=(const SharedHttpClient &) = delete;

    // Sends one request and returns once the response head arrived; a transport failure
    // raises HttpClientError. Redirects are not followed.
    QCoro::Task<std::unique_ptr<HttpReply>> send(HttpRequest request, std::shared_ptr<AttemptControl> control = {});

    // Forced close: running replies are aborted at once.
    void close();
    // Graceful close: no new requests; the platform client goes once every reply ended.
    void closeGracefully();
    void retire();
    void closeIfRetiredAndIdle();

    int inFlight() const { return m_inFlight; }
    int openReplies() const { return m_openReplies; }
    bool isRetired() const { return m_retired; }
    bool isClosed() const { return m_closed; }
    // True once the platform client has been released.
    bool isReleased() const { return m_manager.isNull(); }

    // Certificate authorities trusted besides the system's (an explicit setting only).
    static void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    static QList<QSslCertificate> extraCaCertificates();

private:
    void replyFinished();
    void armIdleTimer();
    void releaseManager();

    QPointer<QNetworkAccessManager> m_manager;
    std::function<void(SharedHttpClient &)> m_closeAction;
    std::chrono::milliseconds m_connectTimeout;
    int m_inFlight = 0;
    int m_openReplies = 0;
    bool m_retired = false;
    bool m_closed = false;
    bool m_closing = false;
    quint64 m_idleTimer = 0;
};

std::shared_ptr<SharedHttpClient> sharedHttpClient();
std::shared_ptr<SharedHttpClient> createSharedHttpClient();
// Retires the current client; with `only`, only when that one is still current.
void resetSharedHttpClient(const std::shared_ptr<SharedHttpClient> &only = {});
