#pragma once
// The shop's tests: a provider with its store against the local service on the virtual
// clock (the membership tests' world), with a seam that makes the client raise for a
// path, as it does for failures of its own.

#include "tst_membership_support.h"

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

    template<typename Provider = ApiProvider>
    Provider &makeProviderOf()
    {
        auto *p = new Provider(*service);
        p->setZelProvider(&tunnel);
        p->attachStore(store);
        provider = p;
        return *p;
    }

    static ScriptedReply delayed(ScriptedReply reply, int ms)
    {
        reply.delayMs = ms;
        return reply;
    }
    static ScriptedReply answer(qint64 code, const QString &message, const QByteArray &data = "null", int httpStatus = 200)
    {
        return ScriptedReply::envelope(code, message, data, httpStatus);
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
