/*
 * Feeds press, move, release and cancel calls to the pull controller and checks the distance, the
 * indicator stages and the refresh that follow. No window is involved: pointer positions are plain
 * numbers, and time passes only when a test advances the virtual clock. A Harness joins a
 * controller to a handler that sleeps on that clock, counts its starts and finishes, and can
 * throw. The course tested is a pull past the slop, a release at or past the trigger, the
 * handler's run, and then the way back to zero.
 */
#include "clock.h"
#include "views/pulltorefresh.h"

#include <QCoro/QCoroTask>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

// Drives the gesture as the view would, and counts refreshes; the refresh handler sleeps
// on the virtual clock and can fail.
class Harness
{
public:
    explicit Harness(std::chrono::milliseconds handlerTime = 1000ms) : m_handlerTime(handlerTime)
    {
        // Held by pointer so that a test can destroy the controller while the handler is still
        // asleep.
        ctl = std::make_unique<PullToRefreshController>();
        ctl->setRefreshHandler(RefreshHandler([this]() -> QCoro::Task<> {
            // Counted before the sleep, while finishedCalls is counted after it, so a test can
            // tell a started refresh from one that ran through. A failing run counts as finished
            // too, because the throw comes last.
            ++calls;
            co_await sleepFor(m_handlerTime);
            ++finishedCalls;
            if (fail)
                throw std::runtime_error("service unreachable");
        }));
    }
    // Press at 0, pass the slop at 11 and pull `travel` further.
    void pull(double travel, int id = 1)
    {
        // The move to 11 only starts the drag. Travel from there counts by half, so pull(240) ends
        // at a distance of 120, the trigger.
        ctl->pointerPressed(id, 0);
        ctl->pointerMoved(id, 11);
        ctl->pointerMoved(id, 11 + travel);
    }

    std::unique_ptr<PullToRefreshController> ctl;
    int calls = 0;
    int finishedCalls = 0;
    bool fail = false;

private:
    std::chrono::milliseconds m_handlerTime;
};

class TestPullToRefresh : public QObject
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
        // The app lets go of the clock before it is freed.
        setAppClock(nullptr);
        m_owned.reset();
    }

    // Pointer travel (after a press at 0) and where it leaves the pull.
    void slopResistanceAndCap_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<double>("distance");
        QTest::newRow("within the slop") << QList<double>{5, 10} << false << 0.0;
        // The move that crosses the slop becomes the new origin, so it adds no distance itself.
        QTest::newRow("past the slop the pull counts from there") << QList<double>{10.5} << true << 0.0;
        // 51 - 11 = 40 of travel, halved to 20.
        QTest::newRow("half the travel") << QList<double>{11, 51} << true << 20.0;
        QTest::newRow("240 after the slop reaches the trigger") << QList<double>{11, 251} << true << 120.0;
        // Half of 1989 would be 994.5; the cap holds it at 160.
        QTest::newRow("capped at 160") << QList<double>{11, 2000} << true << 160.0;
        // 211 - 11 = 200 gives 100, and going back above the origin does not take it away.
        QTest::newRow("moving back up keeps the distance") << QList<double>{11, 211, 5} << true << 100.0;
        QTest::newRow("upward travel never starts") << QList<double>{-50, -200} << false << 0.0;
    }
    void slopResistanceAndCap()
    {
        QFETCH(QList<double>, moves);
        QFETCH(bool, dragging);
        QFETCH(double, distance);
        Harness h;
        h.ctl->pointerPressed(1, 0);
        for (double y : moves)
            h.ctl->pointerMoved(1, y);
        QCOMPARE(h.ctl->dragging(), dragging);
        QCOMPARE(h.ctl->dragDistance(), distance);
    }

    void indicatorStages()
    {
        Harness h;
        h.ctl->setLogoThreshold(56);
        h.ctl->pointerPressed(1, 0);
        h.ctl->pointerMoved(1, 11);
        struct Stage { double travel; bool indicator, logo, hint; const char *text; };
        // Halved, these travels are 29, 30, 56, 80, 119.9 and 120: the indicator shows from 30,
        // the logo from the threshold set above, the hint is there at 80, and its words change at
        // 120. They must rise, because all stages belong to one pull.
        for (const Stage &s : {Stage{58, false, false, false, "Pull to refresh"},
                               Stage{60, true, false, false, "Pull to refresh"},
                               Stage{112, true, true, false, "Pull to refresh"},
                               Stage{160, true, true, true, "Pull to refresh"},
                               Stage{239.8, true, true, true, "Pull to refresh"},
                               Stage{240, true, true, true, "Release to refresh"}}) {
            h.ctl->pointerMoved(1, 11 + s.travel);
            QCOMPARE(h.ctl->indicatorVisible(), s.indicator);
            QCOMPARE(h.ctl->logoVisible(), s.logo);
            QCOMPARE(h.ctl->hintVisible(), s.hint);
            QCOMPARE(h.ctl->hintText(), QString::fromLatin1(s.text));
        }
        QCOMPARE(h.ctl->logoScale(), 1.0);
        QCOMPARE(h.ctl->logoRotation(), 0.5);
        QCOMPARE(h.ctl->logoOpacity(), 1.0);
        QCOMPARE(h.ctl->hintOpacity(), 0.9);
    }

    void notAtTopNeverStartsUntilScrolledBack()
    {
        Harness h;
        h.ctl->scrolled(40);
        h.pull(200);
        QVERIFY(!h.ctl->dragging());
        QCOMPARE(h.ctl->dragDistance(), 0.0);
        // Ends the first gesture, so that the next press with the same id starts a new one.
        h.ctl->pointerReleased(1);

        h.ctl->scrolled(0);
        h.pull(200);
        QVERIFY(h.ctl->dragging());
        QCOMPARE(h.ctl->dragDistance(), 100.0);
    }

    void releaseThreshold_data()
    {
        QTest::addColumn<double>("travel");
        QTest::addColumn<bool>("refreshes");
        // 240 / 2 = 120 is the trigger itself and counts as reached; 239.8 falls 0.1 short.
        QTest::newRow("exactly 120 refreshes") << 240.0 << true;
        QTest::newRow("119.9 animates back") << 239.8 << false;
    }
    void releaseThreshold()
    {
        QFETCH(double, travel);
        QFETCH(bool, refreshes);
        Harness h;
        h.pull(travel);
        h.ctl->pointerReleased(1);
        QCOMPARE(h.ctl->refreshing(), refreshes);
        QCOMPARE(h.calls, refreshes ? 1 : 0);
        if (!refreshes) {
            clk().advance(200ms);
            // Halfway through the 400 ms less than a fifth of the way is left, so the return is
            // fast first and slow at the end.
            QVERIFY(h.ctl->dragDistance() > 0 && h.ctl->dragDistance() < 119.9 * 0.2);
            clk().advance(200ms);
            QCOMPARE(h.ctl->dragDistance(), 0.0);
        }
    }

    void refreshRunsOnceAndSettles()
    {
        Harness h(1000ms);
        h.pull(300);
        h.ctl->pointerReleased(1);
        QVERIFY(h.ctl->refreshing());
        QCOMPARE(h.ctl->hintText(), QStringLiteral("Refreshing..."));

        // The pull ended at 150. While the handler runs the view slides to 100 and stays there.
        clk().advance(400ms);
        QCOMPARE(h.ctl->dragDistance(), 100.0);
        clk().advance(200ms);
        QVERIFY(qAbs(h.ctl->spinValue() - 0.5) < 1e-9);
        QCOMPARE(h.ctl->logoScale(), 1.0);

        clk().advance(400ms); // the handler completes at 1000 ms
        QCOMPARE(h.finishedCalls, 1);
        // The refresh counts as running until the view is back at zero, 400 ms after the handler,
        // although the spinner has already stopped.
        QVERIFY(h.ctl->refreshing());
        QCOMPARE(h.ctl->spinValue(), 0.0);
        clk().advance(400ms);
        QCOMPARE(h.ctl->dragDistance(), 0.0);
        QVERIFY(!h.ctl->refreshing());
        QCOMPARE(h.calls, 1);
        // Nothing may keep ticking once the view has settled.
        QCOMPARE(clk().pendingTimers(), 0);
    }

    void fastHandlerSettlesFromTheDistanceReached()
    {
        Harness h(100ms);
        h.pull(300); // 150
        h.ctl->pointerReleased(1);
        // The handler finishes while the view is still sliding from 150 to 100. The way back must
        // start from the point reached, without a jump.
        clk().advance(100ms);
        const double reached = h.ctl->dragDistance();
        QVERIFY(reached < 150 && reached > 100);
        clk().advance(10ms);
        QVERIFY(h.ctl->dragDistance() < reached);
        // 10 + 390 ms make up the full 400 ms of the return.
        clk().advance(390ms);
        QCOMPARE(h.ctl->dragDistance(), 0.0);
        QVERIFY(!h.ctl->refreshing());
    }

    void noPullDuringARefresh()
    {
        Harness h(1000ms);
        h.pull(300);
        h.ctl->pointerReleased(1);
        clk().advance(400ms);
        // Another pointer tries a full pull while the view rests at 100. Neither the distance nor
        // the count of calls may change.
        h.pull(300, 2);
        QVERIFY(!h.ctl->dragging());
        QCOMPARE(h.ctl->dragDistance(), 100.0);
        h.ctl->pointerReleased(2);
        clk().advance(2000ms);
        QCOMPARE(h.calls, 1);
        QVERIFY(!h.ctl->refreshing());
    }

    void secondPointerIsIgnored()
    {
        Harness h;
        h.pull(100, 1);
        QCOMPARE(h.ctl->dragDistance(), 50.0);
        h.ctl->pointerPressed(2, 400);
        // 500 of travel would reach the cap if this pointer were followed.
        h.ctl->pointerMoved(2, 900);
        h.ctl->pointerReleased(2);
        h.ctl->pointerCanceled(2);
        QVERIFY(h.ctl->dragging());
        QCOMPARE(h.ctl->dragDistance(), 50.0);
        // The first pointer still holds the gesture: 240 of travel brings exactly 120, and its
        // release refreshes.
        h.ctl->pointerMoved(1, 11 + 240);
        h.ctl->pointerReleased(1);
        QVERIFY(h.ctl->refreshing());
    }

    void cancelAnimatesBack()
    {
        Harness h;
        h.pull(300);
        // The distance is 150, past the trigger, so it is the cancel that prevents the refresh.
        h.ctl->pointerCanceled(1);
        QVERIFY(!h.ctl->dragging());
        QVERIFY(!h.ctl->refreshing());
        clk().advance(400ms);
        QCOMPARE(h.ctl->dragDistance(), 0.0);
        QCOMPARE(h.calls, 0);
    }

    void aNewPullTakesOverFromTheSnapBack()
    {
        Harness h;
        h.pull(100);
        h.ctl->pointerReleased(1);
        clk().advance(100ms);
        h.pull(40);
        const double held = h.ctl->dragDistance();
        // The old return would have ended at zero by now. An unchanged distance shows that the new
        // pull stopped it.
        clk().advance(400ms);
        QCOMPARE(h.ctl->dragDistance(), held);
    }

    // Mended: a failing handler is logged and the view still settles and can refresh again.
    void failingHandlerStillResets()
    {
        Harness h(200ms);
        h.fail = true;
        // Has to be announced before the message comes. The test also fails if the message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "[PullToRefresh] Refresh failed: service unreachable");
        h.pull(300);
        h.ctl->pointerReleased(1);
        // Two steps, because the return starts only when the handler has failed at 200 ms.
        clk().advance(200ms);
        clk().advance(400ms);
        QCOMPARE(h.ctl->dragDistance(), 0.0);
        QVERIFY(!h.ctl->refreshing());

        h.fail = false;
        h.pull(300);
        h.ctl->pointerReleased(1);
        // The handler runs up to its first wait inside the release, so the second call is counted
        // at once.
        QCOMPARE(h.calls, 2);
    }

    void destroyedDuringARefreshTouchesNothing()
    {
        Harness h(500ms);
        h.pull(300);
        h.ctl->pointerReleased(1);
        clk().advance(100ms);
        // The handler has 400 ms left. It still ends by itself, against the harness, which
        // outlives the controller.
        h.ctl.reset();
        clk().advance(2000ms);
        QCOMPARE(h.finishedCalls, 1);
        QCOMPARE(clk().pendingTimers(), 0);
    }

    void withoutAHandlerTheRefreshJustSettles()
    {
        PullToRefreshController ctl;
        ctl.pointerPressed(1, 0);
        ctl.pointerMoved(1, 11);
        ctl.pointerMoved(1, 300);
        ctl.pointerReleased(1);
        // The release still enters the refreshing state. With nothing to wait for, the 400 ms
        // return ends it.
        QVERIFY(ctl.refreshing());
        clk().advance(400ms);
        QVERIFY(!ctl.refreshing());
        QCOMPARE(ctl.dragDistance(), 0.0);
    }

private:
    std::unique_ptr<VirtualClock> m_owned;
    VirtualClock &clk() { return *m_owned; }
};

QTEST_GUILESS_MAIN(TestPullToRefresh)
#include "tst_pulltorefresh.moc"
