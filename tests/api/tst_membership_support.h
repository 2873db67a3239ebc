#pragma once
// A signed-in ApiProvider with its store, against the local service on the virtual
// clock, and a tunnel whose status a test sets. The objects are left alive at the end of
// a test: continuations that the runner or a fire-and-forget refresh left behind may
// still resume into them.

#include "apistack.h"

#include <QStringList>

class FakeTunnel final : public TunnelControl
{
public:
    QString tunnelStatus() const override { return status; }
    QCoro::Task<void> stopTunnel() override { co_return; }
    QString status = QStringLiteral("STOPPED");
};

struct MemberWorld : ApiStack
{
    // withEndpoint false: the configured endpoint's identity probe never answers, so no
    // base URL is known while discovery runs.
    explicit MemberWorld(bool withEndpoint = true) : ApiStack(End::leftAlive)
    {
        start();
        listen();
        connect(withEndpoint ? Endpoint::configured : Endpoint::unanswered);
        makeService();
        if (withEndpoint)
            initialize();
        AppDataStore::Platform platform;
        platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "windows 11"}}; };
        platform.appVersion = [] { return QStringLiteral("1.0.0"); };
        platform.platformLocale = [] { return AppLocale{QStringLiteral("en"), QString()}; };
        makeStore(*prefs, platform);
        resetSharedHttpClient();
        api->clearLog();
    }
    // Ended while the tunnel the provider knows is still there.
    ~MemberWorld() override { end(); }

    void signIn()
    {
        service->setCurrentUser(QVariantMap{{"id", 1001}, {"email", "demo@example.com"}});
        service->setAuthToken(QStringLiteral("tok"));
    }
    // The provider after the sign-in, so it starts with the user.
    template<typename Provider = ApiProvider>
    Provider &makeProvider()
    {
        Provider &made = ApiStack::makeProvider<Provider>();
        made.setZelProvider(&tunnel);
        made.attachStore(store);
        return made;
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

    FakeTunnel tunnel;
};
