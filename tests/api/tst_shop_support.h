#pragma once
// The shop's tests: a provider with its store against the local service on the virtual
// clock (the membership tests' world), with a seam that makes the client raise for a
// path, as it does for failures of its own.

#include "tst_membership_support.h"

#include <QElapsedTimer>
#include <QSet>

#include <memory>

struct ShopWorld : MemberWorld
{
    explicit ShopWorld(bool signedIn = true)
    {
        if (signedIn)
            signIn();
        auto raising = failing;
        client->addRequestInterceptor([raising](const QString &, const QString &path, const std::optional<Json> &body,
                                                const HeaderList &headers) {
            if (raising->contains(path))
                throw std::runtime_error("interceptor refused " + path.toStdString());
            return ApiClient::InterceptedRequest{body, headers};
        });
    }

    // Requests to path raise from now on.
    void raiseFor(const QString &path) { failing->insert(path); }
    void stopRaising() { failing->clear(); }

    // A world with its provider; it stays alive past the test (see the membership
    // tests' world).
    template<typename Provider = ApiProvider>
    static ShopWorld &make(bool signedIn = true)
    {
        auto *w = new ShopWorld(signedIn);
        w->makeProvider<Provider>();
        return *w;
    }

    static ScriptedReply delayed(ScriptedReply reply, int ms)
    {
        reply.delayMs = ms;
        return reply;
    }
    // Answered only when the test calls api->releaseHeld().
    static ScriptedReply held(ScriptedReply reply)
    {
        reply.held = true;
        return reply;
    }
    static ScriptedReply answer(qint64 code, const QString &message, const QByteArray &data = "null", int httpStatus = 200)
    {
        return ScriptedReply::envelope(code, message, data, httpStatus);
    }

    // What the service answers the signed-in demo member on "METHOD route" now, to
    // script with a delay.
    ScriptedReply demoReply(const QByteArray &method, const QByteArray &route)
    {
        LoggedRequest request;
        request.method = method;
        request.route = route;
        request.headers = {{"Authorization", "Bearer tok"}};
        return *demoAnswer(api->book(), request);
    }

    // A flow run in the background, as a tap runs it.
    static std::shared_ptr<Outcome<bool>> background(QCoro::Task<void> flow)
    {
        auto out = std::make_shared<Outcome<bool>>();
        collect(completion(std::move(flow)), out);
        return out;
    }
    // Advances the virtual clock whenever the flow waits on it, until it ends.
    void finish(const std::shared_ptr<Outcome<bool>> &flow)
    {
        QVERIFY(advanceUntil(*clock, [&flow] { return flow->done; }, 100));
        valueOf(*flow);
    }

    // The provider signs out; with a token another sign-in follows at once (the same
    // token back or another account's), as a user switching accounts does.
    void switchSession(const QString &nextToken)
    {
        run(provider->logout());
        if (nextToken.isEmpty())
            return;
        service->setCurrentUser(QVariantMap{{"id", 2}, {"email", "next@example.com"}});
        service->setAuthToken(nextToken);
    }

    // The texts under key of a list of maps ("id" of orders, "name" of bonuses).
    static QStringList valuesOf(const QVariantList &list, const char *key)
    {
        QStringList values;
        for (const QVariant &entry : list)
            values << entry.toMap().value(QLatin1String(key)).toString();
        return values;
    }

    // The last request to "METHOD route".
    LoggedRequest last(const QByteArray &method, const QByteArray &route) const
    {
        const QList<LoggedRequest> log = api->requests();
        for (auto it = log.crbegin(); it != log.crend(); ++it)
            if (it->method == method && it->route == route)
                return *it;
        return {};
    }

    std::shared_ptr<QSet<QString>> failing = std::make_shared<QSet<QString>>();
};
