#pragma once
// A signed-in ApiProvider with its store, against the local service on the virtual
// clock, and a tunnel whose status a test sets. The objects are left alive at the end of
// a test: continuations that the runner or a fire-and-forget refresh left behind may
// still resume into them.

#include "apiprovider.h"
#include "apitestsupport.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "sharedhttpclient.h"
#include "tokenstore.h"

#include <QMutex>
#include <QStringList>

class FakeTunnel final : public TunnelControl
{
public:
    QString tunnelStatus() const override { return status; }
    QCoro::Task<void> stopTunnel() override { co_return; }
    QString status = QStringLiteral("STOPPED");
};

struct MemberWorld
{
    // withEndpoint false: the configured endpoint's identity probe never answers, so no
    // base URL is known while discovery runs.
    explicit MemberWorld(bool withEndpoint = true)
    {
        clock = new VirtualClock;
        setAppClock(clock);
        api = new LocalService;
        api->listen();
        prefs = new InMemoryPreferencesStore;
        tokens = new InMemoryTokenStore;
        DiscoverySettings s;
        s.configuredEndpoint = api->baseUrl();
        s.allowLoopbackHttp = true;
        if (!withEndpoint)
            api->script("GET", "/ed25519.pub", ScriptedReply::hang(), -1);
        network = new NetworkManager(s);
        client = new ApiClient(*network);
        service = new ApiService(*client);
        if (withEndpoint)
            runToEnd(completion(service->initialize(*prefs, tokens)), *clock);
        AppDataStore::Platform platform;
        platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "windows 11"}}; };
        platform.appVersion = [] { return QStringLiteral("1.0.0"); };
        platform.platformLocale = [] { return AppLocale{QStringLiteral("en"), QString()}; };
        store = new AppDataStore(*prefs, platform);
        resetSharedHttpClient();
        api->clearLog();
    }

    void signIn()
    {
        service->setCurrentUser(QVariantMap{{"id", 1001}, {"email", "demo@example.com"}});
        service->setAuthToken(QStringLiteral("tok"));
    }
    // The provider after the sign-in, so it starts with the user.
    ApiProvider &makeProvider()
    {
        provider = new ApiProvider(*service);
        provider->setZelProvider(&tunnel);
        provider->attachStore(store);
        return *provider;
    }

    QString isoIn(qint64 seconds) const
    {
        return DateTime::fromMicros(clock->wallMicros() + seconds * 1'000'000).toIso8601();
    }

    static QByteArray memberJson(const QString &status, const QString &expiredAt, bool overQuota = false)
    {
        return QStringLiteral(R"({"id":"m-1","status":"%1","expired_at":"%2","updated_at":"2025-12-01T00:00:00Z",)"
                              R"("paid":true,"usage":{"month_bytes":3221225472,"cap_bytes":107374182400,)"
                              R"("show_warning":true,"over_quota":%3,"allowed_countries":["JP","US"],)"
                              R"("resets_at":"2026-01-12T00:00:00Z"}})")
            .arg(status, expiredAt, overQuota ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8();
    }
    void scriptMember(const QByteArray &data, int times = 1)
    {
        api->script("GET", "/member", ScriptedReply::envelope(0, QStringLiteral("ok"), data), times);
    }
    void scriptConfig(const QString &config, int times = 1)
    {
        api->script("POST", "/member",
                    ScriptedReply::envelope(0, QStringLiteral("ok"), "{\"config\":\"" + config.toUtf8() + "\"}"), times);
    }

    template<typename T>
    T run(QCoro::Task<T> task, bool advanceVirtual = false)
    {
        return valueOf(runToEnd(std::move(task), *clock, advanceVirtual));
    }
    void run(QCoro::Task<void> task, bool advanceVirtual = false)
    {
        valueOf(runToEnd(completion(std::move(task)), *clock, advanceVirtual));
    }

    VirtualClock *clock = nullptr;
    LocalService *api = nullptr;
    InMemoryPreferencesStore *prefs = nullptr;
    InMemoryTokenStore *tokens = nullptr;
    NetworkManager *network = nullptr;
    ApiClient *client = nullptr;
    ApiService *service = nullptr;
    AppDataStore *store = nullptr;
    ApiProvider *provider = nullptr;
    FakeTunnel tunnel;
};
