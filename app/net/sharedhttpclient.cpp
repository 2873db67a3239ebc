#include "sharedhttpclient.h"

#include "charset.h"
#include "clock.h"
#include "deploymentsettings.h"
#include "json.h"
#include "latch.h"
#include "startuptrace.h"
#include "testseams.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A request body that can be read once: the toolkit finds it cannot start over, and
// reports a resend it would have made as ContentReSendError.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        if (n <= 0)
            return -1;
        std::memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

std::shared_ptr<SharedHttpClient> g_current;

std::optional<QList<QSslCertificate>> &extraCas()
{
    static std::optional<QList<QSslCertificate>> cas;
    return cas;
}

// The start-up trace keeps the first mark of each name only.
void traceMark(const QString &name, const QString &detail)
{
    StartupTrace::mark(name, detail);
}

// Errors without an HTTP answer behind them. Qt also reports HTTP statuses such as 404
// or 500 as errors; those carry a body the pipeline reads as the envelope.
bool isTransportError(QNetworkReply::NetworkError code)
{
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied)
        || code == QNetworkReply::ProtocolFailure || code == QNetworkReply::ProtocolUnknownError;
}

} // namespace

// Qt's reply buffer is kept this small so a fast peer cannot pile up more than this
// between two reads of ours; the body itself is collected here, against its cap.
constexpr qint64 kReadChunk = 256 * 1024;

struct ReplyOutcome
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray body;
    qint64 limit = 0;
    // Counts the values of a JSON body, when asked to.
    std::optional<json::ValueCounter> values;
    bool charsetChecked = false;
    // The body passed a cap; the reply was aborted for it, having sent this much.
    bool tooLarge = false;
    bool tooManyValues = false;
    qint64 refused = 0;
    Latch done;

    // Takes what has arrived; past a cap the reply is stopped at once rather than
    // buffered to its end.
    void drain(QNetworkReply *reply)
    {
        if (tooLarge || !reply->isOpen())
            return;
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        if (body.size() + available > limit) {
            refuse(reply, body.size() + available);
            return;
        }
        // The count reads bytes as UTF-8 does; another charset is parsed whole.
        if (values && !charsetChecked) {
            charsetChecked = true;
            if (!isUtf8Body(reply->rawHeader("Content-Type")))
                values.reset();
        }
        const QByteArray chunk = reply->read(available);
        if (values) {
            values->feed(chunk);
            if (values->overCap()) {
                tooManyValues = true;
                refuse(reply, body.size() + chunk.size());
                return;
            }
        }
        body.append(chunk);
    }
    void refuse(QNetworkReply *reply, qint64 bytes)
    {
        tooLarge = true;
        refused = bytes;
        body = QByteArray();
        reply->abort();
    }
    void take(QNetworkReply *reply)
    {
        if (finished)
            return;
        drain(reply);
        finished = true;
        error = reply->error();
        errorString = reply->errorString();
        done.fire();
    }
    void lost()
    {
        if (finished)
            return;
        finished = true;
        error = QNetworkReply::OperationCanceledError;
        errorString = QStringLiteral("Operation canceled");
        done.fire();
    }
};

void AttemptControl::abort()
{
    m_aborted = true;
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

HttpReply::~HttpReply()
{
    if (m_reply) {
        // Nobody reads the rest: stop it so the connection is not held for nothing.
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &[n, v] : m_headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QCoro::Task<QByteArray> HttpReply::readAll()
{
    auto outcome = m_outcome;
    // A length announced beyond the cap is refused before a byte of it is read.
    bool ok = false;
    const qint64 announced = header("Content-Length").trimmed().toLongLong(&ok);
    if (ok && announced > outcome->limit) {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
        throw BodyTooLargeError(announced, outcome->limit, true);
    }
    co_await outcome->done;
    if (outcome->tooManyValues)
        throw BodyTooLargeError::tooManyValues(outcome->refused, outcome->values ? outcome->values->cap() : json::kMaxValues);
    if (outcome->tooLarge)
        throw BodyTooLargeError(outcome->refused, outcome->limit, false);
    const auto code = outcome->error;
    if (code == QNetworkReply::OperationCanceledError)
        throw HttpClientError(HttpClientError::Kind::aborted, code, outcome->errorString);
    if (isTransportError(code))
        throw HttpClientError(HttpClientError::Kind::transport, code, outcome->errorString);
    co_return std::move(outcome->body);
}

SharedHttpClient::SharedHttpClient(std::function<void(SharedHttpClient &)> closeAction,
                                   std::chrono::milliseconds connectTimeout)
    : m_manager(new QNetworkAccessManager)
    , m_closeAction(closeAction ? std::move(closeAction) : [](SharedHttpClient &c) { c.closeGracefully(); })
    , m_connectTimeout(connectTimeout)
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCookieJar(nullptr);
}

SharedHttpClient::~SharedHttpClient()
{
    appClock().cancel(m_idleTimer);
    if (m_manager) {
        m_manager->disconnect();
        for (auto *reply : m_manager->findChildren<QNetworkReply *>()) {
            reply->disconnect();
            reply->abort();
        }
        m_manager->deleteLater();
    }
}

QCoro::Task<std::unique_ptr<HttpReply>> SharedHttpClient::send(HttpRequest request, std::shared_ptr<AttemptControl> control)
{
    auto self = shared_from_this();
    traceMark(QStringLiteral("first request sent"),
              QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.host() + request.url.path());
    ++m_inFlight;
    appClock().cancel(m_idleTimer);
    m_idleTimer = 0;

    if (!m_manager || m_closing) {
        --m_inFlight;
        closeIfRetiredAndIdle();
        throw HttpClientError(HttpClientError::Kind::aborted, QNetworkReply::OperationCanceledError,
                              QStringLiteral("HTTP client is closed"));
    }

    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
#ifdef VANTOREL_TEST_SEAMS
    TestSeams::routeRequest(req);
#endif
    if (request.url.scheme() == QLatin1String("https")) {
        const auto cas = extraCaCertificates();
        if (!cas.isEmpty()) {
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.addCaCertificates(cas);
            req.setSslConfiguration(conf);
        }
    }

    const QByteArray method = request.method.toUpper();
    QNetworkReply *reply = nullptr;
    // A bodiless request sent once gets an empty body that cannot be read again too: the
    // toolkit resends a request without any upload device on its own.
    const bool emptyOnce = request.sendOnce && method != "GET" && method != "DELETE"
        && (!request.body || request.body->isEmpty());
    if (method == "GET" && !request.body)
        reply = m_manager->get(req);
    else if (method == "DELETE" && !request.body)
        reply = m_manager->deleteResource(req);
    else if (request.sendOnce) {
        const QByteArray bytes = request.body.value_or(QByteArray());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        req.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        auto *body = new OneShotBody(bytes);
        reply = m_manager->sendCustomRequest(req, method, body);
        body->setParent(reply);
    } else if (request.body && !request.body->isEmpty())
        // POST, PUT and a DELETE with a body (which Qt's verbs do not offer).
        reply = m_manager->sendCustomRequest(req, method, *request.body);
    else {
        // No upload device at all: Qt 6.4 never reports an empty upload as sent, which
        // would leave the connect limit running.
        req.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        reply = m_manager->sendCustomRequest(req, method, static_cast<QIODevice *>(nullptr));
    }
    ++m_openReplies;
#ifdef VANTOREL_TEST_SEAMS
    TestSeams::noteRequestOut(reply);
#endif

    auto outcome = std::make_shared<ReplyOutcome>();
    outcome->limit = std::max<qint64>(0, request.bodyLimit);
    if (request.countValues)
        outcome->values.emplace(request.maxValues.value_or(json::kMaxValues));
    reply->setReadBufferSize(kReadChunk);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [outcome, reply]() { outcome->drain(reply); });
    std::weak_ptr<SharedHttpClient> weak = self;
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, outcome, reply]() {
        outcome->take(reply);
        if (auto client = weak.lock())
            client->replyFinished();
    });
    QObject::connect(reply, &QObject::destroyed, [outcome]() { outcome->lost(); });

    // Connect limit: up to the request being written, counted from the send and again
    // from each start of connecting (TLS handshake included). A request queued on a
    // connection that is still connecting sees no start of its own, so the count from
    // the send covers it; a reused connection writes at once.
    auto connectTimer = std::make_shared<Clock::TimerId>(0);
    auto connectTimedOut = std::make_shared<bool>(false);
    QPointer<QNetworkReply> guard(reply);
    auto startConnectTimer = [guard, connectTimer, connectTimedOut, limit = m_connectTimeout]() {
        appClock().cancel(*connectTimer);
        *connectTimer = appClock().schedule(limit, [guard, connectTimedOut]() {
            if (guard && !guard->isFinished()) {
                *connectTimedOut = true;
                guard->abort();
            }
        });
    };
    // An empty upload is never reported as sent: the limit would end a request already
    // written, so the attempt's own limit bounds that one alone.
    if (!emptyOnce) {
        startConnectTimer();
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, startConnectTimer);
    }
    // Whether the toolkit has yet to report the request written (test builds count them).
    auto unwritten = std::make_shared<bool>(!emptyOnce);
#ifdef VANTOREL_TEST_SEAMS
    if (*unwritten)
        TestSeams::noteUnwritten(1);
#endif
    auto stopConnectTimer = [connectTimer, unwritten]() {
        appClock().cancel(*connectTimer);
        *connectTimer = 0;
        if (std::exchange(*unwritten, false)) {
#ifdef VANTOREL_TEST_SEAMS
            TestSeams::noteUnwritten(-1);
#endif
        }
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, stopConnectTimer);
    QObject::connect(reply, &QNetworkReply::finished, reply, stopConnectTimer);
    QObject::connect(reply, &QObject::destroyed, stopConnectTimer);

    if (control) {
        control->m_reply = reply;
        if (control->m_aborted)
            reply->abort();
    }

    if (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        Latch head;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [head]() { head.fire(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [head]() { head.fire(); });
        QObject::connect(reply, &QObject::destroyed, [head]() { head.fire(); });
        co_await head;
    }

    --m_inFlight;
    const QVariant status = guard ? guard->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    const auto code = guard ? guard->error() : QNetworkReply::OperationCanceledError;
    // A body refused for its size still had a head: readAll reports it.
    if (!status.isValid() || (guard->isFinished() && isTransportError(code) && !outcome->tooLarge)) {
        std::optional<HttpClientError> error;
        if (*connectTimedOut)
            error.emplace(HttpClientError::Kind::connectTimeout, QNetworkReply::TimeoutError, kConnectTimeoutMessage);
        else if (code == QNetworkReply::OperationCanceledError || !guard)
            error.emplace(HttpClientError::Kind::aborted, QNetworkReply::OperationCanceledError,
                          guard ? guard->errorString() : QStringLiteral("Operation canceled"));
        else
            error.emplace(HttpClientError::Kind::transport, code, guard->errorString());
        if (guard)
            guard->deleteLater();
        closeIfRetiredAndIdle();
        throw *error;
    }

    traceMark(QStringLiteral("first response"), QStringLiteral("HTTP ") + QString::number(status.toInt()));
    closeIfRetiredAndIdle();
    auto out = std::unique_ptr<HttpReply>(new HttpReply);
    out->m_reply = guard;
    out->m_outcome = outcome;
    out->m_client = self;
    out->m_status = status.toInt();
    out->m_contentType = guard->rawHeader("Content-Type");
    out->m_headers = guard->rawHeaderPairs();
    co_return out;
}

void SharedHttpClient::replyFinished()
{
    --m_openReplies;
    if (m_openReplies > 0)
        return;
    if (m_closing)
        releaseManager();
    else
        armIdleTimer();
}

void SharedHttpClient::armIdleTimer()
{
    appClock().cancel(m_idleTimer);
    std::weak_ptr<SharedHttpClient> weak = weak_from_this();
    m_idleTimer = appClock().schedule(kIdleTimeout, [weak]() {
        auto client = weak.lock();
        if (!client)
            return;
        client->m_idleTimer = 0;
        // Pooled connections idle for 45 s are worth nothing: drop them.
        if (client->m_manager && client->m_openReplies == 0)
            client->m_manager->clearConnectionCache();
    });
}

void SharedHttpClient::releaseManager()
{
    appClock().cancel(m_idleTimer);
    m_idleTimer = 0;
    if (m_manager) {
        m_manager->deleteLater();
        m_manager = nullptr;
    }
}

void SharedHttpClient::close()
{
    m_closing = true;
    if (m_manager) {
        for (auto *reply : m_manager->findChildren<QNetworkReply *>())
            if (!reply->isFinished())
                reply->abort();
    }
    releaseManager();
}

void SharedHttpClient::closeGracefully()
{
    m_closing = true;
    if (m_openReplies == 0)
        releaseManager();
}

void SharedHttpClient::retire()
{
    m_retired = true;
    closeIfRetiredAndIdle();
}

void SharedHttpClient::closeIfRetiredAndIdle()
{
    if (!m_retired || m_closed || m_inFlight > 0)
        return;
    m_closed = true;
    try {
        m_closeAction(*this);
    } catch (...) {
        // A failing close leaves nothing to recover; the client is out of use anyway.
    }
}

void SharedHttpClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    extraCas() = certificates;
}

QList<QSslCertificate> SharedHttpClient::extraCaCertificates()
{
    if (!extraCas())
        extraCas() = DeploymentSettings::extraCaCertificates();
    return *extraCas();
}

std::shared_ptr<SharedHttpClient> sharedHttpClient()
{
    if (!g_current)
        g_current = createSharedHttpClient();
    return g_current;
}

std::shared_ptr<SharedHttpClient> createSharedHttpClient()
{
    return std::make_shared<SharedHttpClient>();
}

void resetSharedHttpClient(const std::shared_ptr<SharedHttpClient> &only)
{
    if (only && only != g_current)
        return;
    auto old = std::move(g_current);
    g_current.reset();
    if (old)
        old->retire();
}

