/*
 * Checks the easing curves and the page entrance animation against expected values on a virtual
 * clock, so no test waits in real time. init installs a new clock with setAppClock before each
 * test row, and a test starts an animation, moves the clock with clk().advance and reads the state
 * reached. The clock stays installed until cleanup, so animations belong inside the test
 * functions.
 */
#include "clock.h"
#include "views/curves.h"
#include "views/pageentranceanimation.h"

#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

class TestAnimationCurves : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A fresh clock per test, so timers a test leaves behind never fire in the next.
    void init()
    {
        m_owned = std::make_unique<VirtualClock>();
        setAppClock(m_owned.get());
    }
    void cleanup()
    {
        // The app clock is unset first, so it never points at a destroyed VirtualClock.
        setAppClock(nullptr);
        m_owned.reset();
    }

    // Reference values of the two cubic curves.
    void curveSamples_data()
    {
        QTest::addColumn<QString>("curve");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("expected");
        QTest::newRow("easeOut start") << "easeOut" << 0.0 << 0.0;
        QTest::newRow("easeOut 0.25") << "easeOut" << 0.25 << 0.3781;
        QTest::newRow("easeOut half") << "easeOut" << 0.5 << 0.6846;
        QTest::newRow("easeOut end") << "easeOut" << 1.0 << 1.0;
        QTest::newRow("easeOutCubic 0.25") << "easeOutCubic" << 0.25 << 0.6003;
        QTest::newRow("easeOutCubic half") << "easeOutCubic" << 0.5 << 0.8751;
        QTest::newRow("easeOutCubic 0.9") << "easeOutCubic" << 0.9 << 0.9966;
        QTest::newRow("before the start clamps") << "easeOutCubic" << -0.5 << 0.0;
        QTest::newRow("past the end clamps") << "easeOut" << 1.5 << 1.0;
    }
    void curveSamples()
    {
        QFETCH(QString, curve);
        QFETCH(double, t);
        QFETCH(double, expected);
        // Every name but "easeOut" selects easeOutCubic, so rows for a third curve need a branch
        // here.
        const double got = curve == "easeOut" ? curves::easeOut(t) : curves::easeOutCubic(t);
        QVERIFY2(qAbs(got - expected) < 2e-3, qPrintable(QString::number(got, 'f', 5)));
    }

    // The entrance curves of the 500 ms run, sampled on virtual time.
    void entranceOnTheClock_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("fade");
        QTest::addColumn<double>("slideY");
        QTest::newRow("start") << 0 << 0.0 << 0.2;
        // The fade takes the first 0.6 of the run and the slide the part from 0.2 to 0.8. At 100
        // ms progress is 0.2, so the fade is 0.2 / 0.6 along; at 250 ms the slide is (0.5 - 0.2) /
        // 0.6 = 0.5 along.
        QTest::newRow("slide waits its first 100 ms") << 100 << curves::easeOut(0.2 / 0.6) << 0.2;
        QTest::newRow("mid run") << 250 << curves::easeOut(0.5 / 0.6) << 0.2 * (1 - curves::easeOutCubic(0.5));
        QTest::newRow("fade complete at 300 ms") << 300 << 1.0 << 0.2 * (1 - curves::easeOutCubic(2.0 / 3.0));
        QTest::newRow("slide in place at 400 ms") << 400 << 1.0 << 0.0;
        QTest::newRow("end") << 500 << 1.0 << 0.0;
    }
    void entranceOnTheClock()
    {
        QFETCH(int, ms);
        QFETCH(double, fade);
        QFETCH(double, slideY);
        PageEntranceAnimation anim;
        // This call alone sets the run going; startEntrance is not needed here.
        anim.initAnimations();
        clk().advance(std::chrono::milliseconds(ms));
        QVERIFY(qAbs(anim.fade() - fade) < 1e-6);
        QVERIFY(qAbs(anim.slide().y() - slideY) < 1e-6);
        QCOMPARE(anim.slide().x(), 0.0);
        QCOMPARE(anim.progress(), ms / 500.0);
    }

    void entranceStopsAtItsEnd()
    {
        PageEntranceAnimation anim;
        QSignalSpy finished(&anim, &PageEntranceAnimation::finished);
        anim.startEntrance();
        QVERIFY(anim.running());
        // Without initAnimations the screen animates from progress; nothing is hidden.
        QCOMPARE(anim.fade(), 1.0);
        // Stopping 1 ms short and then taking the last step pins the end to exactly 500 ms.
        clk().advance(499ms);
        QCOMPARE(finished.count(), 0);
        clk().advance(1ms);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(anim.progress(), 1.0);
        QVERIFY(!anim.running());
        QCOMPARE(clk().pendingTimers(), 0);
        QCOMPARE(anim.easedProgress(), 1.0);
    }

private:
    std::unique_ptr<VirtualClock> m_owned;
    // Valid only between init and cleanup, as m_owned is empty outside them.
    VirtualClock &clk() { return *m_owned; }
};

QTEST_GUILESS_MAIN(TestAnimationCurves)
#include "tst_animationcurves.moc"
