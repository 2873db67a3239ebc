#pragma once
// The one road to the service's REST API: base URL from NetworkManager, the standard
// headers, per-attempt limits on the app clock, retries with back-off, the JSON
// envelope, and one code for every failure.

#include "apiresponse.h"
#include "async.h"
#include "json.h"
#include "networkmanager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class BootstrapPrefetch;
class SharedHttpClient;

// The outcome of the bootstrap step: the endpoint proved to be the service, or no
// proof was asked for and the step ran.
struct BootstrapResult
{
    bool verified = false;
};

using HeaderList = std::vector<std::pair<QString, QString>>;

template<typename T>
using JsonConverter = std::function<T(const Json &)>;

// A prefetched or in-flight answer of a bootstrap route.
struct PrefetchEntry
{
    QString key;
    std::optional<QString> token;
    qint64 createdAtMicros = 0;
    bool answered = false;
    SharedJson answer;
    // Completed with the answer (none: the fetch failed) for the requests waiting on it.
    Promise<SharedJson> done;
};

struct PrefetchLookup
{
    SharedJson answer;
    // The entry the answer came from.
    std::shared_ptr<PrefetchEntry> entry;
    // A fresh entry existed but its fetch failed or timed out.
    bool failedPrefetch = false;
};

// The prefetch cache the pipeline consults for the seven bootstrap routes. The base
// class caches nothing; the bootstrap step installs the real one.
class PrefetchCache
{
public:
    virtual ~PrefetchCache() = default;
    virtual void onMutatingRequest(const QString &method) { Q_UNUSED(method); }
    virtual QCoro::Task<> waitForBootstrap() { co_return; }
    virtual QCoro::Task<PrefetchLookup> lookup(const QString &key)
    {
        Q_UNUSED(key);
        co_return PrefetchLookup{};
    }
    // Registers an in-flight entry this request fills, when the window calls for one.
    virtual std::shared_ptr<PrefetchEntry> registerInFlight(const QString &key, bool fromBootstrap)
    {
        Q_UNUSED(key);
        Q_UNUSED(fromBootstrap);
        return {};
    }
    virtual void complete(const std::shared_ptr<PrefetchEntry> &entry, const SharedJson &object)
    {
        Q_UNUSED(entry);
        Q_UNUSED(object);
    }
    virtual void fail(const std::shared_ptr<PrefetchEntry> &entry) { Q_UNUSED(entry); }
    // An answered entry whose answer the caller could not use: gone, when still stored.
    virtual void discard(const std::shared_ptr<PrefetchEntry> &entry) { Q_UNUSED(entry); }
    virtual bool lastFailedOn(const QString &key, const QString &baseUrl) const
    {
        Q_UNUSED(key);
        Q_UNUSED(baseUrl);
        return false;
    }
    virtual void dropUserScoped() {}
};

struct RequestOptions
{
    bool requiresAuth = false;
    bool includeAuth = false;
    bool retry = true;
    std::optional<int> maxRetries;
    int attempt = 0;
    bool fromBootstrap = false;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> attemptTimeout;
    bool quickRetried = false;
    std::shared_ptr<PrefetchEntry> prefetchEntry;
    HeaderList headers;
    std::optional<Json> body;
    bool reportFailure = true;
    bool fast = false;
    std::shared_ptr<HttpStatusSink> statusSink;
    // The token the request went out under (none: without one), set by the client when a
    // request that sends it starts. Its retries and its answer belong to that session.
    std::optional<std::optional<QString>> session;
};

class ApiClient : public QObject
{
    Q_OBJECT
public:
    struct InterceptedRequest
    {
        std::optional<Json> body;
        HeaderList headers;
    };
    using RequestInterceptor =
        std::function<InterceptedRequest(const QString &method, const QString &path, const std::optional<Json> &body,
                                         const HeaderList &headers)>;
    // Interceptors see the envelope before the caller's converter runs.
    using ResponseInterceptor = std::function<ApiResponse<Json>(ApiResponse<Json>)>;

    static constexpr std::chrono::seconds kDefaultTimeout{30};
    static constexpr std::chrono::seconds kFastTimeout{8};
    // What an answer may weigh, by what its route carries (envelopeLimit): the service
    // configuration is the one large answer (a 4 MB configuration comes as 5.4 MB of
    // Base64); an answer to a request that moves money is read far past any real one,
    // since one refused leaves its outcome unknown; the bootstrap carries the start-up
    // answers together; every other answer is a few KiB. Past its cap an answer is
    // refused as it arrives, so what it costs after it is read stays bounded.
    static constexpr qint64 kConfigEnvelopeLimit = 12 * 1024 * 1024;
    static constexpr qint64 kMoneyEnvelopeLimit = 4 * 1024 * 1024;
    static constexpr qint64 kBootstrapEnvelopeLimit = 4 * 1024 * 1024;
    static constexpr qint64 kEnvelopeLimit = 2 * 1024 * 1024;
    static qint64 envelopeLimit(const QString &method, const QString &path);
    // The configuration's envelope holds it as one text: a wide object there is refused
    // after a few thousand values, not parsed up to json::kMaxValues.
    static constexpr std::size_t kConfigEnvelopeValues = 10'000;
    static std::size_t envelopeValueLimit(const QString &method, const QString &path);

    explicit ApiClient(NetworkManager &networkManager, QObject *parent = nullptr);
    ~ApiClient() override;
    static ApiClient &instance();

    // The answer's "data" through fromJson. Raises only ClientStateError (no base URL),
    // an unbuildable URL or a failing request interceptor.
    template<typename T>
    QCoro::Task<ApiResponse<T>> request(QString path, JsonConverter<T> fromJson, QString method = QStringLiteral("GET"),
                                        RequestOptions options = {});
    // The "data" value itself.
    QCoro::Task<ApiResponse<Json>> request(QString path, QString method = QStringLiteral("GET"), RequestOptions options = {});

    // Makes the converter of a list answer: the items under listKey when data is an
    // object holding a list there, else the items of data when it is a list, else none.
    template<typename T>
    static JsonConverter<std::vector<T>> listReader(JsonConverter<T> item, const QString &listKey);

    QString baseUrl() const;
    bool hasEndpoint() const;
    bool isApiOffline() const;
    bool isDiscovering() const;
    std::optional<DiscoveryFailure> discoveryFailure() const;
    void recordFailure(DiscoveryFailureReason reason, const QString &detail);
    void clearDiscoveryFailure();
    QCoro::Task<> ensureEndpoint();
    QCoro::Task<> discoverEndpoint(NetworkManager::StartupProbe startupProbe);

    void applyRoomId();
    void setRoomId(const std::optional<QString> &roomId) { m_roomId = roomId; }
    void setAuthToken(const std::optional<QString> &token);
    std::optional<QString> authToken() const { return m_authToken; }
    void setRouteModeGlobal(bool global) { m_routeModeGlobal = global; }
    bool routeModeGlobal() const { return m_routeModeGlobal; }
    void setOnUnauthenticated(std::function<void()> callback) { m_onUnauthenticated = std::move(callback); }

    void addRequestInterceptor(RequestInterceptor interceptor) { m_requestInterceptors.push_back(std::move(interceptor)); }
    void addResponseInterceptor(ResponseInterceptor interceptor) { m_responseInterceptors.push_back(std::move(interceptor)); }

    // The route key ("GET /member") of the seven bootstrap routes with no body.
    static std::optional<QString> prefetchKey(const QString &method, const QString &path, const std::optional<Json> &body);
    void setPrefetchCache(std::unique_ptr<PrefetchCache> cache);

    // The bootstrap window and step (bootstrapprefetch.cpp).
    void beginBootstrapWindow();
    void releaseBootstrapWaiters();
    void endBootstrapWindow();
    void dropUserScopedPrefetches();
    void resetPrefetchState();
    QCoro::Task<BootstrapResult> bootstrap(bool verifyEndpoint);
    // The bootstrap cache when installed (it is by default), else none.
    BootstrapPrefetch *bootstrapPrefetch() const { return m_bootstrap; }
    NetworkManager &networkManager() { return m_networkManager; }

private:
    // What the network side of a request ended with: an envelope object, or a code.
    struct Envelope
    {
        // The answer: this request's own, or one a prefetch entry or status sink holds too.
        std::optional<Json> object;
        SharedJson shared;
        qint64 code = 0;
        QString message;
        // The shared answer is a prefetched one from this entry.
        std::shared_ptr<PrefetchEntry> prefetched;
        // See ApiResponse::unsent.
        bool unsent = false;

        bool answered() const { return object || shared; }
        static Envelope failure(qint64 code, QString message, bool unsent = false)
        {
            Envelope out;
            out.code = code;
            out.message = std::move(message);
            out.unsent = unsent;
            return out;
        }
    };
    // consultPrefetch false: the prefetched answer was unusable; go to the network.
    QCoro::Task<Envelope> fetchEnvelope(QString path, QString method, RequestOptions options, bool consultPrefetch = true);
    // The envelope's "code" and "message"; FormatError for a code that is not an integer.
    static std::pair<qint64, QString> readEnvelopeHead(const Json &object);
    // sessionCurrent: the request's session is still the one held, so a 401 speaks of it.
    void handleErrorResponse(qint64 code, const QString &method, const QString &path, bool sessionCurrent);
    bool sessionCurrent(const RequestOptions &options) const { return !options.session || *options.session == m_authToken; }
    HeaderList buildHeaders(const RequestOptions &options) const;

    // The envelope object through the interceptors and the converter; raises what they
    // raise. An answer of this request's own (Doc = Json) gives its "data" up to the
    // result; a shared one (Doc = const Json) is only read.
    template<typename T, typename Doc>
    ApiResponse<T> convertEnvelope(Doc &object, const JsonConverter<T> &fromJson);
    template<typename T>
    ApiResponse<T> finishResponse(Envelope &envelope, const JsonConverter<T> &fromJson, const QString &method,
                                  const QString &path, bool current);
    template<typename T>
    QCoro::Task<ApiResponse<T>> requestWith(QString path, JsonConverter<T> fromJson, QString method, RequestOptions options);

    NetworkManager &m_networkManager;
    std::optional<QString> m_authToken;
    std::optional<QString> m_roomId;
    bool m_routeModeGlobal = false;
    std::vector<RequestInterceptor> m_requestInterceptors;
    std::vector<ResponseInterceptor> m_responseInterceptors;
    std::function<void()> m_onUnauthenticated;
    std::unique_ptr<PrefetchCache> m_prefetch;
    BootstrapPrefetch *m_bootstrap = nullptr;
};

namespace apiclientdetail {

// A value moved out of an answer of the request's own, copied from a shared one.
template<typename Doc>
Json take(Doc &value)
{
    if constexpr (std::is_const_v<Doc>)
        return value;
    else
        return std::move(value);
}

// "data" through the converter; with none, the value itself.
template<typename T, typename Doc>
T convertData(Doc &data, const JsonConverter<T> &fromJson)
{
    if (fromJson)
        return fromJson(data);
    if constexpr (std::is_same_v<T, Json>)
        return take(data);
    else
        return T();
}

} // namespace apiclientdetail

template<typename T, typename Doc>
ApiResponse<T> ApiClient::convertEnvelope(Doc &object, const JsonConverter<T> &fromJson)
{
    static_assert(std::is_same_v<std::remove_const_t<Doc>, Json>);
    using namespace apiclientdetail;
    ApiResponse<T> out;
    std::tie(out.code, out.message) = readEnvelopeHead(object);
    Doc *data = nullptr;
    if (const auto it = object.find("data"); it != object.end() && !it->is_null())
        data = &*it;
    if (m_responseInterceptors.empty()) {
        if (data)
            out.data = convertData<T>(*data, fromJson);
    } else {
        ApiResponse<Json> raw;
        raw.code = out.code;
        raw.message = out.message;
        if (data)
            raw.data = take(*data);
        for (const auto &interceptor : m_responseInterceptors)
            raw = interceptor(std::move(raw));
        out.code = raw.code;
        out.message = raw.message;
        if (raw.data)
            out.data = convertData<T>(*raw.data, fromJson);
    }
    out.fromService = true;
    return out;
}

template<typename T>
ApiResponse<T> ApiClient::finishResponse(Envelope &envelope, const JsonConverter<T> &fromJson, const QString &method,
                                         const QString &path, bool current)
{
    if (!envelope.answered()) {
        auto out = ApiResponse<T>::failure(envelope.code, envelope.message);
        out.unsent = envelope.unsent;
        return out;
    }
    ApiResponse<T> out;
    try {
        out = envelope.object ? convertEnvelope<T>(*envelope.object, fromJson)
                              : convertEnvelope<T>(*envelope.shared, fromJson);
        // The tree is spent: what the caller needs is in the result.
        envelope.object.reset();
        envelope.shared.reset();
    } catch (const FormatError &) {
        return ApiResponse<T>::failure(500, ApiTexts::invalidFormat);
    } catch (const Json::exception &) {
        return ApiResponse<T>::failure(500, ApiTexts::invalidFormat);
    } catch (const std::exception &e) {
        return ApiResponse<T>::failure(500, ApiTexts::unexpectedErrorPrefix + QString::fromStdString(e.what()));
    }
    if (out.code != 0)
        handleErrorResponse(out.code, method, path, current);
    return out;
}

template<typename T>
QCoro::Task<ApiResponse<T>> ApiClient::request(QString path, JsonConverter<T> fromJson, QString method,
                                               RequestOptions options)
{
    auto running = requestWith<T>(std::move(path), std::move(fromJson), std::move(method), std::move(options));
    co_return co_await running;
}

template<typename T>
QCoro::Task<ApiResponse<T>> ApiClient::requestWith(QString path, JsonConverter<T> fromJson, QString method,
                                                   RequestOptions options)
{
    QPointer<ApiClient> self(this);
    if ((options.requiresAuth || options.includeAuth) && !options.session)
        options.session = m_authToken;
    auto fetching = fetchEnvelope(path, method, options);
    Envelope envelope = co_await fetching;
    if (!self)
        co_return ApiResponse<T>::failure(-1, ApiTexts::clientClosed);
    if (envelope.prefetched) {
        // A prefetched answer is used only when it converts; otherwise it goes, and the
        // request asks the network as if nothing had been prefetched.
        bool converted = false;
        ApiResponse<T> out;
        try {
            out = convertEnvelope<T>(*envelope.shared, fromJson);
            converted = true;
        } catch (const std::exception &) {
        }
        if (converted) {
            if (out.code != 0)
                handleErrorResponse(out.code, method, path, sessionCurrent(options));
            co_return out;
        }
        m_prefetch->discard(envelope.prefetched);
        auto again = fetchEnvelope(path, method, options, false);
        envelope = co_await again;
        if (!self)
            co_return ApiResponse<T>::failure(-1, ApiTexts::clientClosed);
    }
    co_return finishResponse<T>(envelope, fromJson, method, path, sessionCurrent(options));
}

template<typename T>
JsonConverter<std::vector<T>> ApiClient::listReader(JsonConverter<T> item, const QString &listKey)
{
    const std::string key = listKey.toStdString();
    return [item = std::move(item), key](const Json &data) {
        const Json *list = nullptr;
        if (data.is_object() && !key.empty()) {
            auto it = data.find(key);
            if (it != data.end() && it->is_array())
                list = &*it;
        }
        if (!list && data.is_array())
            list = &data;
        std::vector<T> out;
        if (!list)
            return out;
        for (const auto &element : *list) {
            if (!element.is_object())
                throw FormatError(std::string("List item is not an object"));
            out.push_back(item(element));
        }
        return out;
    };
}
