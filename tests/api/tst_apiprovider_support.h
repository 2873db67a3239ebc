#pragma once
// An ApiService on in-memory stores and the virtual clock, with a way to leave a stored
// session behind for the next start, for the tests of ApiProvider and the shell.

#include "apistack.h"
#include "settingslist.h"

#include <QJsonDocument>
#include <QJsonObject>

// No local service unless a test asks for one (listen()) and no endpoint until a test
// gives one; torn down at the end.
struct ServiceFixture : ApiStack
{
    ServiceFixture()
    {
        start();
        connect(Endpoint::none);
        makeService();
    }
    // What an earlier run stored; initialize() restores it.
    void storeSession(const QVariantMap &user, const QString &token)
    {
        tokens->write(token);
        prefs->setString(Settings::kPrefix + QStringLiteral("current_user"),
                         QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(user)).toJson(QJsonDocument::Compact)));
    }
    // A sign-in of this run: not a restored session.
    void signIn(const QVariantMap &user, const QString &token = QStringLiteral("tok"))
    {
        service->setCurrentUser(user);
        service->setAuthToken(token);
    }
};
