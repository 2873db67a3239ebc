#pragma once
// What the support tests share: a demo account of the local service signed in, as a
// stored session would be, and the surroundings of a screen controller under test.

#include "apistack.h"
#include "haptics.h"
#include "localizationscope.h"
#include "screenroot.h"
#include "zelmessenger.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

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
        m_stack.start();
        if (setClock)
            setClock(*m_clock);
        if (!m_stack.listen())
            return false;
        m_stack.connect();
        m_stack.makeService();
        m_stack.makeProvider();
        m_root = makeScreenRoot(m_host);
        setAppHaptics(&m_haptics);
        m_haptics.clear();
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
        m_stack.end();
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
        return advanceUntil(*m_clock, done, 250, realLimitMs);
    }
    void signIn(const char *demoName = "member") { QVERIFY(m_stack.signInDemo(demoName)); }
    // Runs whatever is due at once (the banner's exit) and gives the banner on show.
    QString banner()
    {
        m_clock->runDue();
        return m_host->active() && !m_host->leaving() ? m_host->message() : QString();
    }

    // Left alive at the end: detached continuations of the call runner may still hold it.
    ApiStack m_stack{NetStack::End::leftAlive};
    // Its layers under the names the tests use.
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_api = m_stack.api;
    ApiService *&m_service = m_stack.service;
    ApiProvider *&m_provider = m_stack.provider;
    QObject *m_root = nullptr;
    BannerHostModel *m_host = nullptr;
    RecordingHaptics m_haptics;
};
