#pragma once
// The start-up checks that warm the session, account and shop data and create the
// silent guest account: the sign-in check, the guest account when nobody is signed in,
// then the shop data. The start-up checks screen starts them; they belong to the root
// view because a slow start outlives the screen, which leaves after at most 8 s. While
// the API has no usable endpoint they wait for the next start-up sequence that finds
// one, so a start that reaches the service late still ends with a guest account.

#include "apiprovider.h"
#include "async.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// How a bounded wait ended; the work itself runs on past the limit.
enum class WaitEnd { inTime, failed, timedOut };
QCoro::Task<WaitEnd> waitFor(SharedTask<> work, std::chrono::milliseconds limit);

class StartupChecks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view owns the start-up checks")

public:
    static constexpr std::chrono::milliseconds kAuthWait{8000};
    static constexpr std::chrono::milliseconds kGuestWait{10000};
    static constexpr std::chrono::milliseconds kShopWait{8000};

    explicit StartupChecks(QObject *parent = nullptr);

    ApiProvider *apiProvider() const { return m_provider; }
    void setApiProvider(ApiProvider *provider);

    // The checks, now; one run at a time (a second caller joins it). With no usable
    // endpoint nothing is checked and the run is owed to the next sequence that finds one.
    // Never raises: a failing or slow step only leaves its mark unlit.
    SharedTask<> run();
    // The checks once refresh has ended, in time or late; a failed refresh still leads
    // to them. Started by the screen and carried on here after it has gone.
    void runAfter(SharedTask<> refresh);

    // True once a run found a usable endpoint and went through all three steps.
    bool hasCompleted() const { return m_completed; }
    bool isOwed() const { return m_owed; }

Q_SIGNALS:
    // "account" when the checks start with a usable endpoint, "privacy" once the shop's
    // products and bonuses are in.
    void checkReady(const QString &id);

private:
    QCoro::Task<void> checks();
    QCoro::Task<void> afterRefresh(SharedTask<> refresh);
    void onStartupSequenceEnded(bool endpointUsable);

    QPointer<ApiProvider> m_provider;
    QMetaObject::Connection m_sequenceConnection;
    SingleFlight<> m_run;
    bool m_owed = false;
    bool m_completed = false;
};
