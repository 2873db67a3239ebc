/*
 * Fetches the start-up answers ahead of the requests that will want them, and can prove that the
 * endpoint is the service. A run asks for the sections in one POST /bootstrap, stores what it
 * delivers and sends the rest as single requests, which leave their answers in the same entries.
 * Ordinary requests look up or wait on those entries while the window governs who registers new
 * ones. Entries are shared between map and waiters, so removal from the map does not disturb a
 * waiter. The generation counter tells a run that user answers were dropped while it waited.
 */
#include "bootstrapprefetch.h"

#include "clock.h"

#include <QLoggingCategory>

#include <variant>

Q_LOGGING_CATEGORY(lcBootstrap, "vantorel.api.bootstrap")

using namespace std::chrono;

namespace {

// Must match the identity row of the route table to the letter, since run() compares and looks up
// by this text.
constexpr const char *kIdentityKey = "GET /ed25519.pub";

// The step's own requests leave their answers in the cache and the status sink; their
// results carry no copy of "data".
using Unread = std::monostate;

qint64 nowMicros()
{
    // Ages and deadlines are differences of this monotonic clock, so a change of the wall clock
    // cannot age an entry.
    return appClock().monotonicMicros();
}

} // namespace

const std::array<BootstrapPrefetch::Route, 7> &BootstrapPrefetch::routes()
{
    // Per row: the route key, the section name in the combined answer, and whether the answer
    // belongs to the signed-in user. The key is split at its blank to build a request, so it needs
    // the form "GET /member".
    static const std::array<Route, 7> table{{
        {"GET /ed25519.pub", "ed25519_pub", false},
        {"POST /user", "user", true},
        {"GET /member", "member", true},
        {"GET /bonus", "bonus", true},
        {"GET /notices/unread-count", "notices_unread", true},
        {"POST /public/product", "product", false},
        {"GET /public/server", "server", false},
    }};
    return table;
}

bool BootstrapPrefetch::isUserScoped(const QString &key)
{
    for (const auto &r : routes())
        if (key == QLatin1String(r.key))
            return r.userScoped;
    return false;
}

BootstrapPrefetch::BootstrapPrefetch(ApiClient &client) : m_client(client) {}

// Removes the entry only while the map still holds this very one. A late answer, failure or
// discard of a replaced entry would otherwise throw out its successor under the same key.
void BootstrapPrefetch::removeIfCurrent(const std::shared_ptr<PrefetchEntry> &entry)
{
    const auto it = m_entries.constFind(entry->key);
    if (it != m_entries.constEnd() && *it == entry)
        m_entries.remove(entry->key);
}

// Finds an entry that may still be used, answered or in flight, and removes one that may not. Age
// counts from registration, not from the answer.
std::shared_ptr<PrefetchEntry> BootstrapPrefetch::freshEntry(const QString &key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return {};
    const auto entry = *it;
    const bool young = nowMicros() - entry->createdAtMicros <= duration_cast<microseconds>(kFreshFor).count();
    // Public answers outlive a change of user; a user-scoped one needs the same token it was asked
    // under, where no token equals no token.
    const bool sameUser = !isUserScoped(key) || entry->token == m_client.authToken();
    if (young && sameUser)
        return entry;
    m_entries.remove(key);
    return {};
}

// Closes the window at the first request that is not a GET, so later requests neither wait for the
// bootstrap nor register entries unless they come from it. Public entries stay.
void BootstrapPrefetch::onMutatingRequest(const QString &method)
{
    if (method.toUpper() == QLatin1String("GET"))
        return;
    if (!m_windowOpen && m_entries.isEmpty())
        return;
    // A sign-in or any other write may change what the user-scoped answers say.
    m_windowOpen = false;
    dropUserScoped();
}

QCoro::Task<> BootstrapPrefetch::waitForBootstrap()
{
    if (!m_windowOpen || !m_completer || m_completer->isDone())
        co_return;
    // A request arriving late waits for the rest of the window, not a full one: with 300 ms left
    // it waits 300 ms, and past the deadline the difference is negative and it goes on at once.
    microseconds wait = kWindow;
    if (m_deadlineMicros)
        wait = std::min<microseconds>(microseconds(*m_deadlineMicros - nowMicros()), kWindow);
    if (wait <= microseconds(0))
        co_return;
    co_await waitAtMost(m_completer->future(), duration_cast<milliseconds>(wait));
}

// Tells three cases apart: no fresh entry gives an empty lookup, an answer comes with its entry so
// the caller can discard it, and a failure or time-out sets failedPrefetch. The local shared
// pointer keeps the entry alive across the wait even if it leaves the map.
QCoro::Task<PrefetchLookup> BootstrapPrefetch::lookup(const QString &key)
{
    const auto entry = freshEntry(key);
    if (!entry)
        co_return PrefetchLookup{};
    if (!entry->answered)
        co_await waitAtMost(entry->done.future(), duration_cast<milliseconds>(kPrefetchWait));
    if (entry->answered && entry->answer)
        co_return PrefetchLookup{entry->answer, entry, false};
    co_return PrefetchLookup{nullptr, {}, true};
}

std::shared_ptr<PrefetchEntry> BootstrapPrefetch::registerInFlight(const QString &key, bool fromBootstrap)
{
    if (!m_windowOpen && !fromBootstrap)
        return {};
    // One fetch per key fills the entry; a second request gets none and has nothing to complete or
    // fail.
    if (freshEntry(key))
        return {};
    auto entry = std::make_shared<PrefetchEntry>();
    entry->key = key;
    entry->token = m_client.authToken();
    entry->createdAtMicros = nowMicros();
    m_entries.insert(key, entry);
    return entry;
}

void BootstrapPrefetch::complete(const std::shared_ptr<PrefetchEntry> &entry, const SharedJson &object)
{
    // The first outcome wins, and a null object changes nothing: the entry stays unanswered.
    if (!entry || entry->answered || !object)
        return;
    entry->answered = true;
    entry->answer = object;
    const auto code = object->find("code");
    // An answer with a code other than 0 still reaches those already waiting, but leaves the map
    // so later requests ask anew. A missing code counts as success.
    if (code != object->end() && !(code->is_number() && code->get<double>() == 0))
        removeIfCurrent(entry);
    entry->done.complete(entry->answer);
}

void BootstrapPrefetch::fail(const std::shared_ptr<PrefetchEntry> &entry)
{
    if (!entry || entry->answered)
        return;
    // Answered with no answer is the mark of a failure; it is set before the promise completes so
    // that a resumed lookup() reads it.
    entry->answered = true;
    entry->answer.reset();
    // Remembered by base URL, so lastFailedOn() says nothing against the route once the client
    // moves to another endpoint.
    if (m_windowOpen) {
        if (const auto base = m_client.networkManager().baseUrl())
            m_lastFailedBaseUrl.insert(entry->key, *base);
    }
    removeIfCurrent(entry);
    entry->done.complete(nullptr);
}

void BootstrapPrefetch::discard(const std::shared_ptr<PrefetchEntry> &entry)
{
    if (entry)
        removeIfCurrent(entry);
}

bool BootstrapPrefetch::lastFailedOn(const QString &key, const QString &baseUrl) const
{
    const auto it = m_lastFailedBaseUrl.constFind(key);
    return it != m_lastFailedBaseUrl.constEnd() && *it == baseUrl;
}

void BootstrapPrefetch::dropUserScoped()
{
    for (const auto &r : routes())
        if (r.userScoped)
            m_entries.remove(QLatin1String(r.key));
    // A run waiting for its combined answer compares this number, and so does not store user
    // sections asked for before the drop.
    ++m_generation;
}

void BootstrapPrefetch::resetState()
{
    m_entries.clear();
    m_lastFailedBaseUrl.clear();
    ++m_generation;
}

void BootstrapPrefetch::beginWindow()
{
    resetState();
    m_windowOpen = true;
    // Waiters of an earlier window are let go before its promise is replaced by the new one.
    if (m_completer)
        m_completer->complete();
    m_completer.emplace();
    m_deadlineMicros = nowMicros() + duration_cast<microseconds>(kWindow).count();
}

// Lets waiting requests go but leaves the window open, so requests can still register entries;
// endWindow() does both.
void BootstrapPrefetch::releaseWaiters()
{
    if (m_completer)
        m_completer->complete();
}

void BootstrapPrefetch::endWindow()
{
    m_windowOpen = false;
    releaseWaiters();
}

// Puts in an entry that is complete from the start, replacing one under the same key. The token is
// the one the request was sent under, which freshEntry() later compares.
void BootstrapPrefetch::store(const QString &key, const std::optional<QString> &token, SharedJson answer)
{
    auto entry = std::make_shared<PrefetchEntry>();
    entry->key = key;
    entry->token = token;
    entry->createdAtMicros = nowMicros();
    entry->answered = true;
    entry->answer = std::move(answer);
    entry->done.complete(entry->answer);
    m_entries.insert(key, entry);
}

void BootstrapPrefetch::prefetchRoutes(const QStringList &keys, const std::optional<QString> &token)
{
    for (const QString &key : keys) {
        const bool userScoped = isUserScoped(key);
        // The token may have changed since the run began; user routes are then left out rather
        // than fetched for another session.
        if (userScoped && (!m_client.authToken() || m_client.authToken() != token))
            continue;
        if (freshEntry(key))
            continue;
        // "GET /member" has its blank at 3, giving the method "GET" and the path "/member".
        const qsizetype blank = key.indexOf(QLatin1Char(' '));
        const QString method = key.left(blank);
        const QString path = key.mid(blank + 1);
        RequestOptions o;
        if (key == QLatin1String("POST /public/product"))
            o.body = Json::object();
        o.requiresAuth = userScoped;
        o.fromBootstrap = true;
        o.timeout = kStepTimeout;
        o.maxRetries = 0;
        o.reportFailure = false;
        // Started, not awaited: each fills its route's entry.
        auto send = [](ApiClient *client, QString path, QString method, RequestOptions o) -> QCoro::Task<> {
            // Everything used here came in as a parameter, which the coroutine keeps in its own
            // frame; lambda captures would be gone after this pass of the loop.
            try {
                co_await client->request<Unread>(path, {}, method, std::move(o));
            } catch (...) {
                // No base URL any more: the entry was failed on the way out.
            }
        };
        (void)SharedTask<>(send(&m_client, path, method, std::move(o)));
    }
}

// Tries the combined request first, then the identity route if proof is still lacking, and single
// requests for what was not delivered. With no base URL it reports unverified and touches nothing.
QCoro::Task<BootstrapResult> BootstrapPrefetch::run(bool verifyEndpoint)
{
    NetworkManager &network = m_client.networkManager();
    const auto base = network.baseUrl();
    if (!base || base->isEmpty())
        co_return BootstrapResult{false};
    const QString baseUrl = *base;
    const std::optional<QString> token = m_client.authToken();

    // With a token and a proof wanted all seven routes are asked; with neither, just the product
    // and server routes.
    QStringList routeKeys;
    QHash<QString, QString> sectionOf;
    for (const auto &r : routes()) {
        if (r.userScoped && !token)
            continue;
        if (!verifyEndpoint && QLatin1String(r.key) == QLatin1String(kIdentityKey))
            continue;
        routeKeys << QLatin1String(r.key);
        sectionOf.insert(QLatin1String(r.key), QLatin1String(r.section));
    }
    QStringList withoutIdentity = routeKeys;
    withoutIdentity.removeAll(QLatin1String(kIdentityKey));

    bool verified = !verifyEndpoint;
    bool served = false, noAnswer = false, noBootstrapRoute = false;

    if (!network.isKnownWithoutBootstrap(baseUrl) && !m_withoutBootstrap.contains(baseUrl)) {
        const int generation = m_generation;
        Json sections = Json::array();
        for (const QString &k : routeKeys)
            sections.push_back(sectionOf.value(k).toStdString());
        RequestOptions o;
        o.body = Json{{"sections", sections}, {"product", Json::object()}};
        o.includeAuth = true;
        o.fromBootstrap = true;
        o.timeout = kStepTimeout;
        o.maxRetries = 0;
        o.reportFailure = false;
        o.statusSink = std::make_shared<HttpStatusSink>();
        // Kept apart because the options are moved into the request; the sink is where status and
        // body are read afterwards.
        const auto sink = o.statusSink;
        try {
            co_await m_client.request<Unread>(QStringLiteral("/bootstrap"), {}, QStringLiteral("POST"), std::move(o));
        } catch (...) {
            // The base URL went away under the request: nothing was answered.
        }
        const Json *data = nullptr;
        bool envelopeOk = false;
        if (sink->body && sink->body->is_object()) {
            const auto code = sink->body->find("code");
            envelopeOk = code == sink->body->end() || (code->is_number() && code->get<double>() == 0);
            const auto d = sink->body->find("data");
            if (d != sink->body->end())
                data = &*d;
        }
        const Json *sectionsObject = nullptr;
        if (data && data->is_object()) {
            const auto s = data->find("sections");
            if (s != data->end() && s->is_object())
                sectionsObject = &*s;
        }
        // No HTTP status means no answer at all. The URL is noted so that later runs skip the
        // combined request there; resetState() does not clear this note.
        if (!sink->status) {
            m_withoutBootstrap.insert(baseUrl);
            noAnswer = true;
        } else if (*sink->status == 200 && envelopeOk && sectionsObject) {
            QSet<QString> delivered;
            for (const QString &key : routeKeys) {
                const std::string name = sectionOf.value(key).toStdString();
                const auto it = sectionsObject->find(name);
                if (it == sectionsObject->end() || !it->is_object())
                    continue;
                const auto st = it->find("status");
                const auto body = it->find("body");
                if (st == it->end() || !st->is_number_integer() || st->get<int>() != 200 || body == it->end()
                    || !body->is_object())
                    continue;
                // The user or their data may have changed during the wait. A section passed over
                // here counts as missing, and prefetchRoutes() asks again if the token is still
                // the same.
                if (isUserScoped(key) && (m_generation != generation || m_client.authToken() != token))
                    continue;
                // The section, sharing the whole answer's tree rather than a copy of it.
                store(key, token, SharedJson(sink->body, &*body));
                delivered.insert(key);
            }
            QStringList missing;
            for (const QString &key : withoutIdentity)
                if (!delivered.contains(key))
                    missing << key;
            prefetchRoutes(missing, token);
            if (verifyEndpoint) {
                const auto id = sectionsObject->find(sectionOf.value(QLatin1String(kIdentityKey)).toStdString());
                verified = false;
                if (id != sectionsObject->end() && id->is_object()) {
                    const auto st = id->find("status");
                    const auto body = id->find("body");
                    if (st != id->end() && st->is_number_integer())
                        verified = isServerIdentityBody(st->get<int>(), body != id->end() ? *body : Json());
                }
            }
            served = true;
        } else {
            const int status = *sink->status;
            // A 404, or a 200 with code 0 but no sections, shows that the route does not exist; a
            // 500 or a 200 with another code does not.
            noBootstrapRoute = status == 404 || status == 405 || status == 501 || (status == 200 && envelopeOk);
        }
    }

    if (verifyEndpoint && !verified) {
        RequestOptions o;
        o.fromBootstrap = true;
        o.timeout = noAnswer ? milliseconds(kQuickIdentityTimeout) : milliseconds(kStepTimeout);
        o.maxRetries = 0;
        o.reportFailure = false;
        o.statusSink = std::make_shared<HttpStatusSink>();
        const auto sink = o.statusSink;
        auto identity = SharedTask<ApiResponse<Unread>>(
            m_client.request<Unread>(QStringLiteral("/ed25519.pub"), {}, QStringLiteral("GET"), o));
        // When the server did answer, or the combined request was skipped, the routes go out
        // alongside the identity check. After silence they wait until the identity is proved.
        if (!served && !noAnswer)
            prefetchRoutes(withoutIdentity, token);
        try {
            co_await identity;
        } catch (...) {
        }
        verified = sink->status && sink->body && isServerIdentityBody(*sink->status, *sink->body);
        if (verified && noAnswer)
            prefetchRoutes(withoutIdentity, token);
    } else if (!served) {
        // Reached only when no proof was asked for, so routeKeys holds no identity route here.
        prefetchRoutes(routeKeys, token);
    }

    // Without proof the public answers go too, since they came from the same endpoint. The missing
    // route is remembered only past this check, as an unproven host's 404 says nothing of the
    // service.
    if (!verified) {
        qCInfo(lcBootstrap) << "Identity check failed; prefetched answers dropped";
        resetState();
    } else if (noBootstrapRoute) {
        co_await network.rememberNoBootstrap(baseUrl);
    }
    co_return BootstrapResult{verified};
}

// ApiClient's side of the bootstrap.

void ApiClient::beginBootstrapWindow()
{
    if (m_bootstrap)
        m_bootstrap->beginWindow();
}

void ApiClient::releaseBootstrapWaiters()
{
    if (m_bootstrap)
        m_bootstrap->releaseWaiters();
}

void ApiClient::endBootstrapWindow()
{
    if (m_bootstrap)
        m_bootstrap->endWindow();
}

void ApiClient::dropUserScopedPrefetches()
{
    // Goes through the cache interface, so it works with a cache other than the bootstrap one;
    // m_prefetch must not be null.
    m_prefetch->dropUserScoped();
}

void ApiClient::resetPrefetchState()
{
    if (m_bootstrap)
        m_bootstrap->resetState();
}

QCoro::Task<BootstrapResult> ApiClient::bootstrap(bool verifyEndpoint)
{
    // With no bootstrap cache nothing can be proved: the result is false when proof was asked for,
    // true otherwise.
    if (!m_bootstrap)
        co_return BootstrapResult{!verifyEndpoint};
    co_return co_await m_bootstrap->run(verifyEndpoint);
}
