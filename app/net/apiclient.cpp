/*
 * Sends API requests and reduces each answer to an envelope: a JSON object, a tree shared with the
 * prefetch cache, or a failure code with its text. fetchEnvelope does the work: it checks the
 * token, asks the cache, builds URL, headers and body, sends under a timer, parses, and retries by
 * calling itself with updated options. A cache entry it registers must end in complete or fail, or
 * pass to the retry, because other requests may read from it. The base URL comes from the
 * NetworkManager, which also keeps the last discovery failure.
 */
#include "apiclient.h"

#include "bootstrapprefetch.h"
#include "charset.h"
#include "clock.h"
#include "deploymentsettings.h"
#include "sharedhttpclient.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcApiClient, "vantorel.api.client")

namespace {

struct BootstrapRoute
{
    const char *key;
};

// Compared whole with the key from prefetchKey: upper-case method, one space, path. Being listed
// also means that the request is not reported to the cache as mutating, even a POST, and that it
// may use the fast limits.
constexpr const char *kBootstrapRoutes[] = {
    "GET /ed25519.pub", "POST /user", "GET /member", "GET /bonus", "GET /notices/unread-count", "POST /public/product",
    "GET /public/server",
};

// The routes whose requests move money: the order, its confirmation, the payment and
// its status, the subscription, the withdrawal.
bool movesMoney(const QString &method, const QString &path)
{
    // Matches the root itself or a path below it: "/order" and "/order/7" match, "/orders" does
    // not.
    const auto under = [&path](const char *root) {
        const QLatin1String r(root);
        return path == r || path.startsWith(r + QLatin1Char('/'));
    };
    // The method must already be in upper case here; envelopeLimit sees to that.
    if (method == QLatin1String("PUT") && path == QLatin1String("/wallet"))
        return true;
    return under("/order") || under("/confirm") || under("/payment") || under("/subscribe");
}

bool isEmptyBody(const std::optional<Json> &body)
{
    // No body, null and {} count as the same; an empty array does not.
    return !body || body->is_null() || (body->is_object() && body->empty());
}

// The body as the envelope object. A UTF-8 body is parsed as it came, the parser
// checking its UTF-8; only another charset is decoded first.
Json parseEnvelope(QByteArray bytes, const QByteArray &contentType, std::size_t maxValues)
{
    std::optional<Json> parsed;
    if (isUtf8Body(contentType))
        parsed = json::parseBounded(bytes, maxValues);
    else
        parsed = json::parseBounded(decodeBody(bytes, contentType), maxValues);
    if (!parsed)
        throw FormatError(std::string("Body is not JSON, nested too deep or too many values"));
    // Not a FormatError on purpose of the catch order in fetchEnvelope: this one ends as an
    // unexpected error that carries the text, a FormatError as an invalid format.
    if (!parsed->is_object())
        throw std::runtime_error("Response is not a JSON object");
    return std::move(*parsed);
}

void setHeader(HeaderList &headers, const QString &name, const QString &value)
{
    // Header names ignore case, so a caller's "content-type" replaces the value of "Content-Type"
    // and does not add a second header.
    for (auto &[existing, existingValue] : headers) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            existingValue = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

} // namespace

ApiClient::ApiClient(NetworkManager &networkManager, QObject *parent)
    : QObject(parent), m_networkManager(networkManager)
{
    setPrefetchCache(std::make_unique<BootstrapPrefetch>(*this));
}

ApiClient::~ApiClient() = default;

ApiClient &ApiClient::instance()
{
    // Never deleted, so it is not destroyed among the static objects at exit.
    static ApiClient *client = new ApiClient(NetworkManager::instance());
    return *client;
}

QString ApiClient::baseUrl() const
{
    // Throws when no endpoint is known; code that must not throw asks hasEndpoint first.
    const auto base = m_networkManager.baseUrl();
    if (!base || base->isEmpty())
        throw ClientStateError();
    return *base;
}

bool ApiClient::hasEndpoint() const
{
    const auto base = m_networkManager.baseUrl();
    return base && !base->isEmpty();
}

bool ApiClient::isApiOffline() const
{
    return m_networkManager.isOffline() || !hasEndpoint();
}

bool ApiClient::isDiscovering() const
{
    return m_networkManager.isDiscovering();
}

std::optional<DiscoveryFailure> ApiClient::discoveryFailure() const
{
    return m_networkManager.lastFailure();
}

void ApiClient::recordFailure(DiscoveryFailureReason reason, const QString &detail)
{
    m_networkManager.recordFailure(reason, detail);
}

void ApiClient::clearDiscoveryFailure()
{
    m_networkManager.clearFailure();
}

QCoro::Task<> ApiClient::ensureEndpoint()
{
    co_await m_networkManager.initialize();
    co_await m_networkManager.discover();
}

QCoro::Task<> ApiClient::discoverEndpoint(NetworkManager::StartupProbe startupProbe)
{
    auto discovery = m_networkManager.discover(std::move(startupProbe));
    co_await discovery;
}

void ApiClient::applyRoomId()
{
    m_roomId = DeploymentSettings::roomId();
}

void ApiClient::setAuthToken(const std::optional<QString> &token)
{
    // A new token, or none, drops the user's prefetched answers so that they do not reach the next
    // user. Setting the same token again keeps them.
    if (token != m_authToken)
        m_prefetch->dropUserScoped();
    m_authToken = token;
}

void ApiClient::setPrefetchCache(std::unique_ptr<PrefetchCache> cache)
{
    // Null installs a plain PrefetchCache, so m_prefetch can be used without a check.
    m_prefetch = cache ? std::move(cache) : std::make_unique<PrefetchCache>();
    // Borrowed from m_prefetch and null for another kind of cache. It must be set again with each
    // change, or it would point to the deleted one.
    m_bootstrap = dynamic_cast<BootstrapPrefetch *>(m_prefetch.get());
}

qint64 ApiClient::envelopeLimit(const QString &method, const QString &path)
{
    const QString upper = method.toUpper();
    if (upper == QLatin1String("POST") && path == QLatin1String("/member"))
        return kConfigEnvelopeLimit;
    // The wallet's transactions are the records a withdrawal is settled from: read as
    // far as its own answer would be.
    if (movesMoney(upper, path) || (upper == QLatin1String("POST") && path == QLatin1String("/wallet")))
        return kMoneyEnvelopeLimit;
    if (path == QLatin1String("/bootstrap"))
        return kBootstrapEnvelopeLimit;
    return kEnvelopeLimit;
}

std::size_t ApiClient::envelopeValueLimit(const QString &method, const QString &path)
{
    // Recognises the configuration route by its byte limit, so kConfigEnvelopeLimit must differ
    // from the other limits, or their routes would get its value count too.
    return envelopeLimit(method, path) == kConfigEnvelopeLimit ? kConfigEnvelopeValues : json::kMaxValues;
}

std::optional<QString> ApiClient::prefetchKey(const QString &method, const QString &path, const std::optional<Json> &body)
{
    // A request with a body may be answered differently, so it has no key and bypasses the cache.
    // So does a path with a query, because the whole path must match.
    if (!isEmptyBody(body))
        return std::nullopt;
    const QString key = method.toUpper() + QLatin1Char(' ') + path;
    for (const char *route : kBootstrapRoutes)
        if (key == QLatin1String(route))
            return key;
    return std::nullopt;
}

HeaderList ApiClient::buildHeaders(const RequestOptions &options) const
{
    // Later calls replace earlier ones. Callers can override Content-Type and Accept, but not the
    // room, platform and route headers set after theirs. Their own Authorization survives only
    // when no token is added here.
    HeaderList headers;
    setHeader(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    setHeader(headers, QStringLiteral("Accept"), QStringLiteral("application/json"));
    for (const auto &[name, value] : options.headers)
        setHeader(headers, name, value);
    if ((options.requiresAuth || options.includeAuth) && m_authToken)
        setHeader(headers, QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *m_authToken);
    if (m_roomId)
        setHeader(headers, QStringLiteral("X-Room-Id"), *m_roomId);
    setHeader(headers, QStringLiteral("X-Platform"), QStringLiteral("windows"));
    setHeader(headers, QStringLiteral("X-Route-Mode"), m_routeModeGlobal ? QStringLiteral("global") : QStringLiteral("smart"));
    return headers;
}

std::pair<qint64, QString> ApiClient::readEnvelopeHead(const Json &object)
{
    qint64 code = 0;
    // A missing code reads as 0, while one of another type, such as the string "200", is a format
    // error.
    if (const Json *value = json::find(object, "code")) {
        if (!value->is_number_integer())
            throw FormatError(std::string("Envelope code is not an integer"));
        code = json::clampedInt(*value);
    }
    return {code, json::asText(object, "message")};
}

void ApiClient::handleErrorResponse(qint64 code, const QString &method, const QString &path)
{
    // Only the service-configuration fetch tells that the session itself is gone.
    if (code == 401 && path == QLatin1String("/member") && method.toUpper() == QLatin1String("POST")
        && m_onUnauthenticated)
        m_onUnauthenticated();
}

QCoro::Task<ApiResponse<Json>> ApiClient::request(QString path, QString method, RequestOptions options)
{
    // No converter: "data" itself, moved into the result.
    auto running = requestWith<Json>(std::move(path), {}, std::move(method), std::move(options));
    co_return co_await running;
}

// Timeouts, network errors and unusable answers come back as failure envelopes. A missing base
// URL, an invalid URL or a throwing interceptor raises instead. Parameters are taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<ApiClient::Envelope> ApiClient::fetchEnvelope(QString path, QString method, RequestOptions o,
                                                          bool consultPrefetch)
{
    using namespace std::chrono;
    // The client is made once for the process, but a test tears it down with answers
    // still on their way: nothing of it is touched once it is gone.
    QPointer<ApiClient> self(this);
    const auto closed = [] { return Envelope::failure(-1, ApiTexts::clientClosed); };
    const QString upper = method.toUpper();

    // Nothing has been sent yet, so the failure is marked unsent. Bootstrap requests do not call
    // the unauthenticated handler.
    if (o.requiresAuth && !m_authToken) {
        m_prefetch->fail(o.prefetchEntry);
        if (m_onUnauthenticated && !o.fromBootstrap)
            m_onUnauthenticated();
        co_return Envelope::failure(401, ApiTexts::authenticationRequired, true);
    }

    const auto key = prefetchKey(upper, path, o.body);
    bool afterFailedPrefetch = false;
    // Tells the cache before sending, so it can react to a change that may make its answers stale.
    if (!key && !o.fromBootstrap)
        m_prefetch->onMutatingRequest(upper);
    if (key && !o.prefetchEntry && consultPrefetch) {
        if (!o.fromBootstrap) {
            // Requests of the bootstrap itself skip this wait, which could hold up the very run
            // they belong to.
            co_await m_prefetch->waitForBootstrap();
            if (!self)
                co_return closed();
        }
        const PrefetchLookup found = co_await m_prefetch->lookup(*key);
        if (!self)
            co_return closed();
        if (found.answer)
            co_return Envelope{std::nullopt, found.answer, 0, {}, found.entry};
        // Remembered because it takes the retry away from a fast request below.
        afterFailedPrefetch = found.failedPrefetch;
    }

    QString base;
    try {
        base = baseUrl();
    } catch (...) {
        m_prefetch->fail(o.prefetchEntry);
        throw;
    }
    // Strict mode refuses malformed characters where the tolerant mode would correct them. A base
    // without a scheme is refused as well.
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        m_prefetch->fail(o.prefetchEntry);
        throw std::invalid_argument("Invalid request URL");
    }

    HeaderList headers = buildHeaders(o);
    std::optional<Json> body = o.body;
    try {
        // Each interceptor gets the body and headers left by the one before and may change any
        // header, Authorization included. A retry starts again from the caller's options, so they
        // run once per attempt on unchanged input.
        for (const auto &interceptor : m_requestInterceptors) {
            InterceptedRequest next = interceptor(upper, path, body, headers);
            body = std::move(next.body);
            headers = std::move(next.headers);
        }
    } catch (...) {
        m_prefetch->fail(o.prefetchEntry);
        throw;
    }

    // Registered only after the steps that can throw. Retries copy the entry in their options, so
    // they neither look up the cache nor register again.
    if (key && !o.prefetchEntry)
        o.prefetchEntry = m_prefetch->registerInFlight(*key, o.fromBootstrap);

    const bool fast = o.fast && key.has_value();
    // timeout is the limit for ordinary attempts; attemptTimeout overrides it for this attempt
    // only, as the quick retry does with its remaining time.
    const milliseconds timeout = o.timeout.value_or(fast ? kFastTimeout : kDefaultTimeout);
    const milliseconds attemptTimeout = o.attemptTimeout.value_or(timeout);
    // A caller's number wins. Otherwise a fast request gets one retry, or none if its prefetch or
    // the last try on this base failed, and the rest get three, which makes four attempts.
    const int maxRetries =
        o.maxRetries.value_or(fast ? ((afterFailedPrefetch || m_prefetch->lastFailedOn(*key, base)) ? 0 : 1) : 3);

    HttpRequest request;
    request.method = upper.toLatin1();
    request.url = url;
    for (const auto &[name, value] : headers)
        request.headers.append({name.toLatin1(), value.toUtf8()});
    // A body is dropped for GET, even one that an interceptor added.
    if (body && upper != QLatin1String("GET"))
        request.body = QByteArray::fromStdString(body->dump());
    request.bodyLimit = envelopeLimit(upper, path);
    request.countValues = true;
    request.maxValues = envelopeValueLimit(upper, path);
    // A request its caller sends once is not sent again under it either.
    request.sendOnce = !o.retry;

    enum class Outcome { ok, timedOut, network, refusedAfterSending, format, unexpected };
    Outcome outcome = Outcome::ok;
    QString errorText;
    bool connectTimeout = false;
    bool qtTimeout = false;
    bool unsent = false;
    std::optional<Json> object;

    auto client = sharedHttpClient();
    const qint64 startedMs = appClock().monotonicMillis();
    auto control = std::make_shared<AttemptControl>();
    auto timedOut = std::make_shared<bool>(false);
    // The timer owns its share of the flag and the control, so it touches nothing of the client or
    // this coroutine. It covers reading the body as well as sending.
    const Clock::TimerId limit = appClock().schedule(attemptTimeout, [control, timedOut]() {
        *timedOut = true;
        control->abort();
    });

    try {
        // Thrown inside the try, so an unsupported method becomes a failure envelope and does not
        // reach the caller as an exception.
        if (upper != QLatin1String("GET") && upper != QLatin1String("POST") && upper != QLatin1String("PUT")
            && upper != QLatin1String("DELETE"))
            throw std::runtime_error("Unsupported HTTP method: " + method.toStdString());
        auto reply = co_await client->send(request, control);
        if (o.statusSink)
            o.statusSink->status = reply->status();
        // The bytes go as soon as they are parsed.
        object = parseEnvelope(co_await reply->readAll(), reply->contentType(), *request.maxValues);
    } catch (const HttpClientError &e) {
        // Aborting also surfaces as a client error, so the flag is what tells our own limit from a
        // network failure.
        if (*timedOut) {
            outcome = Outcome::timedOut;
        } else {
            outcome = Outcome::network;
            errorText = e.message();
            connectTimeout = e.kind() == HttpClientError::Kind::connectTimeout;
            qtTimeout = e.code() == QNetworkReply::TimeoutError;
            // Failures before a connection stood; after one, the request may have gone.
            unsent = connectTimeout || e.code() == QNetworkReply::ConnectionRefusedError
                || e.code() == QNetworkReply::HostNotFoundError;
        }
    } catch (const BodyTooLargeError &e) {
        qCInfo(lcApiClient).noquote() << upper << path << "answer refused:" << e.what();
        // A request sent once went, and whatever it did stands: an answer refused for
        // its size leaves that unknown, as a connection lost before the answer does.
        outcome = request.sendOnce ? Outcome::refusedAfterSending : Outcome::format;
        errorText = QString::fromUtf8(e.what());
    } catch (const FormatError &) {
        outcome = Outcome::format;
    } catch (const Json::exception &) {
        outcome = Outcome::format;
    } catch (const std::exception &e) {
        outcome = Outcome::unexpected;
        errorText = QString::fromStdString(e.what());
    }
    // Must come before the check of self, so that the timer is cancelled even when the client is
    // gone.
    appClock().cancel(limit);
    if (!self)
        co_return closed();

    if (outcome == Outcome::ok) {
        qCDebug(lcApiClient).noquote() << upper << path << "answered";
        // With no other reader the tree is moved out and not shared.
        if (!o.statusSink && !o.prefetchEntry)
            co_return Envelope{std::move(object), {}, 0, {}};
        // Others read this answer too: one tree for all of them.
        auto shared = std::make_shared<const Json>(std::move(*object));
        object.reset();
        if (o.statusSink)
            o.statusSink->body = shared;
        m_prefetch->complete(o.prefetchEntry, shared);
        co_return Envelope{std::nullopt, std::move(shared), 0, {}};
    }

    RequestOptions next = o;
    // Carries over the limits settled here, since the retry skips the lookup that reported the
    // failed prefetch and could not work them out again.
    next.maxRetries = maxRetries;
    next.timeout = timeout;
    next.attemptTimeout.reset();
    next.quickRetried = false;

    if (outcome == Outcome::network && o.attempt == 0 && o.retry && !o.quickRetried
        && !errorText.contains(SharedHttpClient::kConnectTimeoutMessage)) {
        const milliseconds remaining = attemptTimeout - milliseconds(appClock().monotonicMillis() - startedMs);
        // With a 10 s limit, a failure after 3 s leaves 7 s for a quick retry; one after 9 s
        // leaves 1 s and goes to the delayed retry.
        if (remaining >= seconds(2)) {
            // A pooled connection the network dropped under us: try once more at once on
            // fresh connections, within what is left of this attempt.
            qCDebug(lcApiClient).noquote() << upper << path << "quick retry on a fresh client after:" << errorText;
            resetSharedHttpClient(client);
            // Stops a loop: the quick retry keeps attempt 0 and would otherwise qualify for
            // another one. Delayed retries can still follow it.
            next.quickRetried = true;
            next.attemptTimeout = remaining;
            Envelope again = co_await fetchEnvelope(path, method, next);
            // A request that may have gone once may have been taken, whatever came after.
            again.unsent = again.unsent && unsent;
            co_return again;
        }
    }

    // Only time-outs and network errors are repeated; a malformed or oversized answer is final.
    if ((outcome == Outcome::timedOut || outcome == Outcome::network) && o.retry && o.attempt < maxRetries) {
        // Pauses grow with the attempt: 2 s, 4 s, then 6 s before the fourth with the default of
        // three retries.
        co_await sleepFor(seconds(2) * (o.attempt + 1));
        if (!self)
            co_return closed();
        next.attempt = o.attempt + 1;
        Envelope again = co_await fetchEnvelope(path, method, next);
        // Unsent holds only if it holds for each attempt: a time-out followed by a refused
        // connection is not unsent, as the first request may have arrived.
        again.unsent = again.unsent && unsent;
        co_return again;
    }

    // Reached only by the last attempt; failing the entry earlier would give it up while a retry
    // could still complete it.
    m_prefetch->fail(o.prefetchEntry);
    // The attempts that ran: a request sent once made one, whatever the retry limit.
    const QString attempts = QStringLiteral("Request timeout after ") + QString::number(o.attempt + 1)
        + QStringLiteral(" attempts");
    switch (outcome) {
    case Outcome::timedOut:
        qCInfo(lcApiClient).noquote() << upper << path << "timed out";
        if (o.reportFailure)
            m_networkManager.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
        co_return Envelope::failure(408, ApiTexts::requestTimeout);
    case Outcome::network:
        qCInfo(lcApiClient).noquote() << upper << path << "network error:" << errorText;
        if (o.reportFailure) {
            // Connect and Qt time-outs are recorded as an unreachable server, other errors as no
            // network. The choice affects only the recorded reason, not the envelope returned.
            if (connectTimeout)
                m_networkManager.recordFailure(DiscoveryFailureReason::serverUnreachable, attempts);
            else if (qtTimeout)
                // Qt's own time-outs carry no OS error: the server, not the link, is at fault.
                m_networkManager.recordFailure(DiscoveryFailureReason::serverUnreachable, errorText);
            else
                m_networkManager.recordFailure(DiscoveryFailureReason::noNetwork, errorText);
        }
        co_return Envelope::failure(-1, ApiTexts::networkErrorPrefix + errorText, unsent);
    // Reported like a lost connection and not marked unsent: the server may have acted on the
    // request, so a caller must not take it as undone.
    case Outcome::refusedAfterSending:
        co_return Envelope::failure(-1, ApiTexts::networkErrorPrefix + errorText);
    case Outcome::format:
        co_return Envelope::failure(500, ApiTexts::invalidFormat);
    case Outcome::unexpected:
    // Success has returned above; the case is listed to keep the switch complete.
    case Outcome::ok:
        break;
    }
    co_return Envelope::failure(500, ApiTexts::unexpectedErrorPrefix + errorText);
}
