#pragma once
// What the support tests share: a demo account of the local service signed in, as a
// stored session would be, and the surroundings of a screen controller under test.

#include "apiprovider.h"
#include "apiservice.h"
#include "apitestsupport.h"
#include "haptics.h"
#include "json.h"
#include "localizationscope.h"
#include "localservice.h"
#include "networkmanager.h"
#include "screenroot.h"
#include "sharedhttpclient.h"
#include "zelmessenger.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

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

// The base of a screen controller's test: per test function a virtual clock, the
// service stack on the local service, a root holding the English catalogue and a banner
// host whose banners leave at once (the screens are made its children), and recorded
// haptics.
class SupportScreenTest : public QObject
{
protected:
    // In init(); setClock runs on the clock before anything else reads it. False when
    // the local service does not listen.
    bool openScreenWorld(const std::function<void(VirtualClock &)> &setClock = {})
    {
        m_clock = new VirtualClock;
        setAppClock(m_clock);
        if (setClock)
            setClock(*m_clock);
        m_api = new LocalService;
        if (!m_api->listen())
            return false;
        m_network = new NetworkManager;
        m_network->setBaseUrl(m_api->baseUrl());
        m_client = new ApiClient(*m_network);
        m_service = new ApiService(*m_client);
        m_provider = new ApiProvider(*m_service);
        m_root = makeScreenRoot(m_host);
        setAppHaptics(&m_haptics);
        m_haptics.clear();
        resetSharedHttpClient();
        return true;
    }
    // In cleanup(): the screens go first (closeScreens, for a test that then deletes
    // what they worked on), then the clock and the haptics.
    void closeScreens()
    {
        delete m_root;
        m_root = nullptr;
    }
    void closeScreenWorld()
    {
        closeScreens();
        setAppHaptics(nullptr);
        resetSharedHttpClient();
        QTest::qWait(20);
        setAppClock(nullptr);
    }

    template<typename T>
    T run(QCoro::Task<T> task, bool advanceVirtual = true)
    {
        return valueOf(runToEnd(std::move(task), *m_clock, advanceVirtual));
    }
    void finish(QCoro::Task<> task, bool advanceVirtual = true) { run(completion(std::move(task)), advanceVirtual); }
    // For work a tap started: waits, moving virtual time to whatever is due next, until
    // done holds; false when it never did.
    bool waitAdvancing(const std::function<bool()> &done, int realLimitMs = 60000)
    {
        QElapsedTimer real;
        real.start();
        while (!done() && real.elapsed() < realLimitMs) {
            // Long enough for a local answer, so only time-outs and back-offs are skipped.
            QTest::qWait(250);
            if (const qint64 next = m_clock->nextDueMicros(); next >= 0 && !done())
                m_clock->advance(std::chrono::microseconds(std::max<qint64>(0, next - m_clock->monotonicMicros())));
        }
        return done();
    }
    void signIn(const char *demoName = "member") { QVERIFY(signInDemo(*m_api, *m_service, *m_provider, demoName)); }
    // Runs whatever is due at once (the banner's exit) and gives the banner on show.
    QString banner()
    {
        m_clock->runDue();
        return m_host->active() && !m_host->leaving() ? m_host->message() : QString();
    }

    VirtualClock *m_clock = nullptr;
    LocalService *m_api = nullptr;
    NetworkManager *m_network = nullptr;
    ApiClient *m_client = nullptr;
    ApiService *m_service = nullptr;
    ApiProvider *m_provider = nullptr;
    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
    RecordingHaptics m_haptics;
};
