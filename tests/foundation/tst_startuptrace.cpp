/*
 * Tests that the startup trace keeps the first use of each label, in whole milliseconds since the
 * last reset(). Time comes from the app clock, which init() replaces with a virtual one.
 */
#include "clock.h"
#include "startuptrace.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestStartupTrace : public QObject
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
        setAppClock(nullptr);
        m_clock.reset();
    }

    void eachLabelIsRecordedOnce()
    {
        // Expected messages are announced before the call that prints them, and one that never
        // comes fails the test. reset() itself records main() at 0.
        QTest::ignoreMessage(QtDebugMsg, "+0 ms  main()");
        StartupTrace::reset();
        // 12.7 ms are cut to 12, not rounded; 30 ms later, 42.7 gives 42.
        m_clock->advance(12700us);
        QTest::ignoreMessage(QtDebugMsg, "+12 ms  storage ready");
        StartupTrace::mark("storage ready");
        m_clock->advance(30ms);
        StartupTrace::mark("storage ready"); // no second record
        QTest::ignoreMessage(QtDebugMsg, "+42 ms  first response  (HTTP 200)");
        StartupTrace::mark("first response", QStringLiteral("HTTP 200"));
        QCOMPARE(StartupTrace::marks(), (QMap<QString, qint64>{{"main()", 0}, {"storage ready", 12}, {"first response", 42}}));
        QCOMPARE(StartupTrace::details(), (QMap<QString, QString>{{"first response", "HTTP 200"}}));
    }

    void resetStartsAgain()
    {
        StartupTrace::reset();
        StartupTrace::mark("landing first frame");
        m_clock->advance(5ms);
        StartupTrace::reset();
        // Only the new main() mark is left.
        QCOMPARE(StartupTrace::marks().size(), 1);
        StartupTrace::mark("landing first frame");
        QCOMPARE(StartupTrace::marks().value("landing first frame"), 0);
    }
private:
    std::unique_ptr<VirtualClock> m_clock;
};

QTEST_GUILESS_MAIN(TestStartupTrace)
#include "tst_startuptrace.moc"
