/*
 * Tests the sixty-second resend countdown against a virtual clock, so a minute passes at once and
 * the pending timers can be counted. init() installs a fresh clock before each test, and the
 * countdown ticks when the test calls advance(). The timer counts check that a running countdown
 * holds one timer and that an idle, finished, stopped or destroyed one holds none. The last test
 * follows the same state through QML bindings.
 */
#include "resendcountdown.h"
#include "views/quicktestutil.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

class TestResendCountdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
    }
    void cleanup()
    {
        // The app clock is unset first, so it never points at a clock that is already destroyed.
        setAppClock(nullptr);
        m_clock.reset();
    }

    void idleUntilStarted()
    {
        ResendCountdown countdown;
        QCOMPARE(countdown.remainingSeconds(), 0);
        QVERIFY(!countdown.running());
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    // One second per tick on the app clock; the link returns 60 s after the start.
    void countsDownOnTheClock_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("remaining");
        QTest::newRow("at the start") << 0 << 60;
        QTest::newRow("just before the first tick") << 999 << 60;
        QTest::newRow("first tick") << 1000 << 59;
        QTest::newRow("half way") << 30000 << 30;
        // Only whole seconds count: 59999 ms hold 59 ticks, which leaves 1.
        QTest::newRow("last second") << 59999 << 1;
        QTest::newRow("done") << 60000 << 0;
        QTest::newRow("long after") << 600000 << 0;
    }
    void countsDownOnTheClock()
    {
        QFETCH(int, ms);
        QFETCH(int, remaining);
        ResendCountdown countdown;
        countdown.start();
        m_clock->advance(std::chrono::milliseconds(ms));
        QCOMPARE(countdown.remainingSeconds(), remaining);
        QCOMPARE(countdown.running(), remaining > 0);
        // Nothing keeps ticking once the count is over.
        QCOMPARE(m_clock->pendingTimers(), remaining > 0 ? 1 : 0);
    }

    // A resend while the count runs starts over at 60 with one tick, not two.
    void restartCountsFromSixtyAtOneSecondATick()
    {
        ResendCountdown countdown;
        countdown.start();
        // 25 ticks have fired, leaving 35, and the next one is half a second away.
        m_clock->advance(25500ms);
        QCOMPARE(countdown.remainingSeconds(), 35);
        countdown.start();
        QCOMPARE(countdown.remainingSeconds(), 60);
        QCOMPARE(m_clock->pendingTimers(), 1);
        // The restart also drops the half second already run. If the old tick were still pending,
        // it would fire within this second too and the count would read 58 instead of 59.
        m_clock->advance(1s);
        QCOMPARE(countdown.remainingSeconds(), 59);
        m_clock->advance(59s);
        QVERIFY(!countdown.running());
    }

    void stopAndDisposalLeaveNoTick()
    {
        ResendCountdown countdown;
        QSignalSpy changed(&countdown, &ResendCountdown::changed);
        countdown.start();
        m_clock->advance(3s);
        countdown.stop();
        QCOMPARE(countdown.remainingSeconds(), 0);
        QVERIFY(!countdown.running());
        QCOMPARE(m_clock->pendingTimers(), 0);
        QCOMPARE(changed.count(), 5); // start, three ticks, stop

        auto owned = std::make_unique<ResendCountdown>();
        owned->start();
        // Destroyed while running, without a stop() first, so the destructor has to cancel the
        // timer.
        owned.reset();
        QCOMPARE(m_clock->pendingTimers(), 0);
        m_clock->advance(2s); // no tick reaches the released countdown
    }

    // The resend row binds to it: the countdown text while running, the link after.
    void qmlRowFollowsTheCount()
    {
        QuickScene scene;
        QQuickItem *root = scene.load(R"(
Item {
    property alias countdown: countdown
    property string row: countdown.running ? "Resend code in " + countdown.remainingSeconds + "s" : "Resend code"
    ResendCountdown { id: countdown }
})");
        QVERIFY(root);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
        QCOMPARE(root->property("row").toString(), QStringLiteral("Resend code"));
        // The object was created by the QML scene and belongs to it; the test only borrows the
        // pointer.
        auto *countdown = root->property("countdown").value<ResendCountdown *>();
        QVERIFY(countdown);
        countdown->start();
        QCOMPARE(root->property("row").toString(), QStringLiteral("Resend code in 60s"));
        // All 59 ticks fire inside this one call, and the bound text must show the state after the
        // last of them.
        m_clock->advance(59s);
        QCOMPARE(root->property("row").toString(), QStringLiteral("Resend code in 1s"));
        m_clock->advance(1s);
        QCOMPARE(root->property("row").toString(), QStringLiteral("Resend code"));
    }

private:
    std::unique_ptr<VirtualClock> m_clock;
};

QTEST_MAIN(TestResendCountdown)
#include "tst_resendcountdown.moc"
