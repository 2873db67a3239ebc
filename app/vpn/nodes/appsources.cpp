/*
 * Adapts ZelProvider and the connectivity channel to the observer interfaces, with a Subscription
 * that ends each observation when it is released. The channel source keeps its client, observers
 * and latest report in one shared State. The first observer starts listening, each report goes
 * through deliver to the observers, and the last one to leave stops the channel and clears the
 * report. Callbacks that may run late hold State weakly, so they do nothing once it is gone.
 */
#include "appsources.h"

#include "zelprovider.h"

#include "connectivity/connectivityclient.h"

#include <embedding/host/enginebinding.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace {
const QString kStopped = QStringLiteral("STOPPED");
}

// ---- ZelProvider ----

ZelTunnelSource::ZelTunnelSource(ZelProvider &provider) : m_provider(&provider) {}

QString ZelTunnelSource::status() const
{
    return m_provider ? m_provider->status() : kStopped;
}

bool ZelTunnelSource::isBusy() const
{
    return m_provider && m_provider->isBusy();
}

Subscription ZelTunnelSource::observe(std::function<void()> onChange)
{
    if (!m_provider)
        return {};
    // The provider is also the context object, so the connection ends with the provider and does
    // not depend on this source staying alive.
    const auto connection = QObject::connect(m_provider.data(), &ZelProvider::changed, m_provider.data(),
                                             std::move(onChange));
    return Subscription([connection] { QObject::disconnect(connection); });
}

// ---- Connectivity channel ----

struct ChannelConnectivitySource::State
{
    struct Observer
    {
        std::function<void(const QStringList &)> fn;
        // Set once this observer has been given a report, so the queued replay in observe does not
        // follow it with an older one.
        bool heard = false;
    };

    std::unique_ptr<ConnectivityClient> client;
    std::map<quint64, Observer> observers;
    std::optional<QStringList> last;
    quint64 nextId = 1;
    bool listening = false;

    void deliver(const QStringList &kinds)
    {
        last = kinds;
        forEachObserver(observers, [&kinds](Observer &observer) {
            observer.heard = true;
            // Called through a copy: a callback that drops its own subscription erases its map
            // entry, and the function must survive until it returns.
            auto fn = observer.fn;
            fn(kinds);
        });
    }
};

ChannelConnectivitySource &ChannelConnectivitySource::instance()
{
    // Never deleted, so no destructor runs against the engine's messenger during static teardown
    // at exit.
    static auto *source = new ChannelConnectivitySource(embhost::EngineBinding::messenger());
    return *source;
}

ChannelConnectivitySource::ChannelConnectivitySource(emb::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    if (messenger == nullptr)
        return;
    m_state->client = std::make_unique<ConnectivityClient>(*messenger);
    // A raw pointer, because the client belongs to State: a shared one held in the client's
    // connection would form a cycle and neither would be freed.
    State *state = m_state.get();
    connect(m_state->client.get(), &ConnectivityClient::connectivityChanged, this,
            [state](const QStringList &kinds) { state->deliver(kinds); });
}

ChannelConnectivitySource::~ChannelConnectivitySource()
{
    if (m_state->client && m_state->listening)
        m_state->client->cancel();
}

QCoro::Task<QStringList> ChannelConnectivitySource::currentTypes()
{
    // The coroutine's own reference keeps the client alive across the co_await, even if this
    // source is destroyed meanwhile.
    const std::shared_ptr<State> state = m_state;
    if (!state->client)
        throw std::runtime_error("no connectivity channel");
    auto check = state->client->checkConnectivity();
    const std::optional<QStringList> kinds = co_await check;
    if (!kinds)
        throw std::runtime_error("connectivity query failed");
    co_return QStringList(*kinds);
}

Subscription ChannelConnectivitySource::observe(std::function<void(const QStringList &)> onChange)
{
    const std::shared_ptr<State> &state = m_state;
    if (!state->client)
        return {};
    const quint64 id = state->nextId++;
    // Registered before listen() so that even an immediate report finds the observer.
    state->observers.emplace(id, State::Observer{std::move(onChange), false});
    if (!state->listening) {
        state->listening = true;
        state->client->listen();
    } else if (state->last) {
        std::weak_ptr<State> weak = state;
        // Queued so that the caller holds its Subscription before the first callback. The observer
        // is looked up again by id, as it may have left by then.
        QMetaObject::invokeMethod(
            this,
            [weak, id] {
                const auto s = weak.lock();
                if (!s || !s->last)
                    return;
                const auto it = s->observers.find(id);
                // A live report reached it first: that one is newer.
                if (it == s->observers.end() || it->second.heard)
                    return;
                it->second.heard = true;
                auto fn = it->second.fn;
                fn(QStringList(*s->last));
            },
            Qt::QueuedConnection);
    }
    std::weak_ptr<State> weak = state;
    return Subscription([weak, id] {
        const auto s = weak.lock();
        // Only the removal of the last observer goes on from here; a source already gone or an id
        // already erased ends it.
        if (!s || s->observers.erase(id) == 0 || !s->observers.empty() || !s->listening)
            return;
        // Nobody listens: leave the channel, and start from a fresh report next time.
        s->listening = false;
        s->last.reset();
        s->client->cancel();
    });
}

int ChannelConnectivitySource::observerCount() const
{
    return int(m_state->observers.size());
}
