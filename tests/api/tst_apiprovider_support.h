#pragma once
// An ApiService on in-memory stores and the virtual clock, with a way to leave a stored
// session behind for the next start, for the tests of ApiProvider and the shell.

#include "apiclient.h"
#include "apiservice.h"
#include "apitestsupport.h"
#include "clock.h"
#include "networkmanager.h"
#include "preferences.h"
#include "settingslist.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

struct ServiceFixture
{
    ServiceFixture()
    {
        setAppClock(&clock);
        client = std::make_unique<ApiClient>(network);
        service = std::make_unique<ApiService>(*client);
    }
    ~ServiceFixture()
    {
        service.reset();
        client.reset();
        setAppClock(nullptr);
    }

    // What an earlier run stored; initialize() restores it.
    void storeSession(const QVariantMap &user, const QString &token)
    {
        tokens.write(token);
        prefs.setString(Settings::kPrefix + QStringLiteral("current_user"),
                        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(user)).toJson(QJsonDocument::Compact)));
    }
    void initialize() { runToEnd(completion(service->initialize(prefs, &tokens)), clock); }
    // A sign-in of this run: not a restored session.
    void signIn(const QVariantMap &user, const QString &token = QStringLiteral("tok"))
    {
        service->setCurrentUser(user);
        service->setAuthToken(token);
    }

    VirtualClock clock;
    InMemoryPreferencesStore prefs;
    InMemoryTokenStore tokens;
    NetworkManager network;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
};
