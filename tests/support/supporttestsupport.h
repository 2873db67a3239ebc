#pragma once
// What the support tests share: a demo account of the local service signed in, as a
// stored session would be.

#include "apiprovider.h"
#include "apiservice.h"
#include "json.h"
#include "localservice.h"

#include <QTest>

// False when the book has no such account or the provider never saw the user.
inline bool signInDemo(LocalService &api, ApiService &service, const ApiProvider &provider, const char *demoName)
{
    Account *account = api.book().findDemo(demoName);
    if (!account)
        return false;
    const QVariantMap user = json::toVariant(Json::parse(account->userAnswer().dump())).toMap();
    service.setCurrentUser(user);
    service.setAuthToken(QString::fromStdString(api.book().demoToken(*account)));
    service.publishUser(user);
    return QTest::qWaitFor([&provider] { return provider.user().has_value(); }, 5000);
}
