#pragma once
// The service stack the tests build, whole: the transport (NetStack) with the service
// over its client, and on request a store and a provider of the test's own type.

#include "apiprovider.h"
#include "apiservice.h"
#include "appdatastore.h"
#include "json.h"
#include "netstack.h"

// The ways the service is out that the screens' outage tables go through: gone (the
// connection drops), refusing (the gateway's 503 page: the service's own envelope would
// be an answer) and held past every time-out.
inline ScriptedReply outageReply(const QString &kind)
{
    if (kind == QLatin1String("gone"))
        return ScriptedReply::reset();
    if (kind == QLatin1String("refusing"))
        return ScriptedReply::raw(503, "<html><body>503 Service Unavailable</body></html>", "text/html");
    return ScriptedReply::hang();
}
inline const QStringList kOutages{QStringLiteral("gone"), QStringLiteral("refusing"), QStringLiteral("held")};

class ApiStack : public NetStack
{
public:
    using NetStack::NetStack;
    ~ApiStack() override { ApiStack::end(); }

    // The service over the client.
    ApiService &makeService()
    {
        service = own<ApiService>(*client);
        return *service;
    }
    // open() of the transport, then the service; false when the service does not listen.
    bool open(Endpoint endpoint = Endpoint::base)
    {
        if (!NetStack::open(endpoint))
            return false;
        makeService();
        return true;
    }
    // The session restored from the stores (by default the stack's own), as at start-up.
    void initialize(bool advanceVirtual = false) { initialize(*prefs, tokens, advanceVirtual); }
    void initialize(PreferencesStore &from, TokenStore *tokenStore, bool advanceVirtual = false)
    {
        run(service->initialize(from, tokenStore), advanceVirtual);
    }
    // A store keeping its keys in `on`.
    AppDataStore &makeStore(PreferencesStore &on, AppDataStore::Platform platform = {})
    {
        store = own<AppDataStore>(on, std::move(platform));
        return *store;
    }
    // A provider of the service; a subclass where the test reaches into its state.
    template<typename Provider = ApiProvider>
    Provider &makeProvider()
    {
        auto *made = own<Provider>(*service);
        provider = made;
        return *made;
    }

    // Signed in as a demo account of the local service, as a stored session would be;
    // false when the book has no such account or the provider never saw the user.
    bool signInDemo(const char *demoName)
    {
        Account *account = api->book().findDemo(demoName);
        if (!account)
            return false;
        const QVariantMap user = json::toVariant(Json::parse(account->userAnswer().dump())).toMap();
        service->setCurrentUser(user);
        service->setAuthToken(QString::fromStdString(api->book().demoToken(*account)));
        service->publishUser(user);
        return QTest::qWaitFor([this] { return provider->user().has_value(); }, 5000);
    }

    // Completes once the provider's withdrawal whose outcome is open, if any, has ended.
    QCoro::Task<void> withdrawalSettled()
    {
        const QPointer<MoneySettlement> open =
            provider ? provider->settlements().open(MoneySettlement::Kind::withdrawal) : nullptr;
        if (!open)
            co_return;
        const SharedTask<MoneySettlement::Outcome> done = open->finished();
        co_await done;
    }

    void end() override
    {
        service = nullptr;
        store = nullptr;
        provider = nullptr;
        NetStack::end();
    }

    ApiService *service = nullptr;
    AppDataStore *store = nullptr;
    ApiProvider *provider = nullptr;
};
