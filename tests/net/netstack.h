#pragma once
// The transport half of the service stack the tests build, bottom up: a virtual clock as
// the app's clock, empty preference and token stores, the local service on loopback, the
// network manager with its endpoint and the client. ApiStack (tests/api/apistack.h) adds
// the service, the store and the provider. The steps are separate for the tests that
// act between them (a clock set before the service starts, stores seeded before the
// session is restored); open() takes them all.

#include "apiclient.h"
#include "apitestsupport.h"
#include "clock.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "sharedhttpclient.h"
#include "testseams.h"
#include "tokenstore.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class NetStack
{
public:
    // How the network manager comes to the local service.
    enum class Endpoint {
        base,       // its base URL set at once: no discovery
        configured, // discovery's configured endpoint, found by discovery or initialize
        unanswered, // the same, but its identity probe never answers
        none,       // nothing: no base URL until the test gives one
    };
    // What end() does with the layers.
    enum class End {
        tornDown,  // deleted, newest first
        leftAlive, // kept: continuations of requests cut short may still resume into them
    };

    explicit NetStack(End end = End::tornDown) : m_end(end) {}
    virtual ~NetStack() { NetStack::end(); }
    NetStack(const NetStack &) = delete;
    NetStack &operator=(const NetStack &) = delete;

    // A fresh virtual clock as the app's clock, empty stores and fresh connections.
    void start()
    {
        clock = new VirtualClock;
        setAppClock(clock);
        prefs = own<InMemoryPreferencesStore>();
        tokens = own<InMemoryTokenStore>();
        resetSharedHttpClient();
    }
    // The local service on loopback; false when it does not listen.
    bool listen()
    {
        api = own<LocalService>();
        return api->listen();
    }
    // The network manager reaching the local service as endpoint says, and the client.
    void connect(Endpoint endpoint = Endpoint::base)
    {
        if (endpoint == Endpoint::configured || endpoint == Endpoint::unanswered) {
            if (endpoint == Endpoint::unanswered)
                api->script("GET", "/ed25519.pub", ScriptedReply::hang(), -1);
            DiscoverySettings s;
            s.configuredEndpoint = api->baseUrl();
            s.allowLoopbackHttp = true;
            network = own<NetworkManager>(s);
        } else {
            network = own<NetworkManager>();
            if (endpoint == Endpoint::base)
                network->setBaseUrl(api->baseUrl());
        }
        client = own<ApiClient>(*network);
    }
    // The network manager with baseUrl set (a service of another process), and the client.
    void connect(const QString &baseUrl)
    {
        network = own<NetworkManager>();
        network->setBaseUrl(baseUrl);
        client = own<ApiClient>(*network);
    }
    // start(), listen() and connect() at once; false when the service does not listen.
    bool open(Endpoint endpoint = Endpoint::base)
    {
        start();
        if (!listen())
            return false;
        connect(endpoint);
        return true;
    }

    // Fresh connections, the layers torn down or left alive, a moment for what was under
    // way to settle, and the system clock back. Once only; the stack may start again.
    virtual void end()
    {
        if (!clock)
            return;
        resetSharedHttpClient();
        while (!m_layers.empty()) {
            m_layers.back().destroy();
            m_layers.pop_back();
        }
        QTest::qWait(20);
        setAppClock(nullptr);
        if (m_end == End::tornDown)
            delete clock;
        clock = nullptr;
        prefs = nullptr;
        tokens = nullptr;
        api = nullptr;
        network = nullptr;
        client = nullptr;
    }

    // Virtual time moves only when the test moves it, or with advanceVirtual once the
    // task waits for a timer.
    template<typename T>
    T run(QCoro::Task<T> task, bool advanceVirtual = false)
    {
        return valueOf(runToEnd(std::move(task), *clock, advanceVirtual));
    }
    void run(QCoro::Task<void> task, bool advanceVirtual = false)
    {
        valueOf(runToEnd(completion(std::move(task)), *clock, advanceVirtual));
    }

    // The client hears that a request went out from the toolkit's network thread, which
    // ends its connect limit. A test jumps virtual time past that limit only once every
    // request out was heard written, as real time would have let it be, and once the
    // answers on their way have landed (networkQuiet).
    static bool writesLanded(int realMs = 10000)
    {
#ifdef VANTOREL_TEST_SEAMS
        (void)QTest::qWaitFor(networkQuiet, realMs);
        return QTest::qWaitFor([] { return TestSeams::unwrittenRequests() == 0; }, realMs);
#else
        QTest::qWait(100);
        return realMs > 0;
#endif
    }

    VirtualClock *clock = nullptr;
    InMemoryPreferencesStore *prefs = nullptr;
    InMemoryTokenStore *tokens = nullptr;
    LocalService *api = nullptr;
    NetworkManager *network = nullptr;
    ApiClient *client = nullptr;

    // Deletes a layer before the end, for a test of what outlives it; the slot is
    // left empty.
    template<typename T>
    void takeDown(T *&layer)
    {
        const auto it = std::find_if(m_layers.begin(), m_layers.end(), [&](const Layer &l) { return l.object == layer; });
        if (it != m_layers.end())
            m_layers.erase(it);
        delete layer;
        layer = nullptr;
    }

protected:
    // A layer of this stack, deleted by end() when the stack is torn down.
    template<typename T, typename... Args>
    T *own(Args &&...args)
    {
        T *made = new T(std::forward<Args>(args)...);
        if (m_end == End::tornDown)
            m_layers.push_back({made, [made] { delete made; }});
        return made;
    }

private:
    struct Layer
    {
        const void *object;
        std::function<void()> destroy;
    };
    End m_end;
    std::vector<Layer> m_layers;
};
