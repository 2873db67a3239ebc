/*
 * Exercises banner messages and tap throttling on a virtual clock, so that delays of several
 * seconds pass at once and can be checked to the millisecond. Each test starts from a new clock, a
 * small object tree of root, page and button, and a host model scoped to the root. Banners are
 * raised through the static ZelMessenger calls with an object of that tree, or with null and a
 * root context provider, and the results are read from the host. Time moves only when a test
 * advances the clock.
 */
#include "tapthrottle.h"
#include "zelmessenger.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestZelMessenger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The clock goes in first, so whatever is built or timed afterwards already runs on virtual
    // time.
    void init()
    {
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
        m_root = std::make_unique<QObject>();
        m_page = new QObject(m_root.get());
        m_button = new QObject(m_page);
        m_host = std::make_unique<BannerHostModel>();
        m_host->setScope(m_root.get());
        m_shown.clear();
        // The log takes a message once, as its banner comes on screen: changes while it is
        // leaving, and repeats of the last message, are left out.
        connect(m_host.get(), &BannerHostModel::bannerChanged, this, [this] {
            if (m_host->active() && !m_host->leaving() && (m_shown.isEmpty() || m_shown.last() != m_host->message()))
                m_shown << m_host->message();
        });
        ZelMessenger::setRootContextProvider(nullptr);
    }
    // The host and the tree go while the clock still exists, and the app lets go of the clock
    // before it is destroyed.
    void cleanup()
    {
        m_host.reset();
        m_root.reset();
        ZelMessenger::setRootContextProvider(nullptr);
        setAppClock(nullptr);
        m_clock.reset();
    }

    void withoutAnyContextNothingIsShown()
    {
        QTest::ignoreMessage(QtDebugMsg, "[ZelMessenger] No context available to show message: Saved");
        ZelMessenger::showSuccess(nullptr, "Saved");
        QVERIFY(!m_host->active());
        // Once the shell gives its root context, a banner without context finds the host.
        ZelMessenger::setRootContextProvider([this] { return m_page.data(); });
        ZelMessenger::showError(nullptr, "Failed");
        QCOMPARE(m_host->message(), QStringLiteral("Failed"));
        QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    }

    void newestBannerWins()
    {
        ZelMessenger::showError(m_button, "first");
        ZelMessenger::showError(m_button, "second");
        ZelMessenger::showError(m_button, "third");
        // The first banner is already on its way out, and the third has taken the second's place
        // in the queue, hence one waiting and not two.
        QVERIFY(m_host->leaving());
        QCOMPARE(m_host->queuedCount(), 1);
        m_clock->advance(std::chrono::milliseconds(m_host->exitDuration()));
        QCOMPARE(m_host->message(), QStringLiteral("third"));
        QCOMPARE(m_shown, (QStringList{"first", "third"}));
    }

    // Each banner without an action has its own timer that dismisses whatever banner
    // is on screen when it fires: a newer banner may leave early.
    void anEarlierTimerCutsALaterBannerShort()
    {
        ZelMessenger::showError(m_button, "first");
        m_clock->advance(1s);
        ZelMessenger::showError(m_button, "second");
        m_clock->advance(250ms);
        QCOMPARE(m_host->message(), QStringLiteral("second"));
        // 1000 + 250 + 1249 ms since the first banner was shown.
        m_clock->advance(1249ms); // 2.499 s
        QVERIFY(m_host->active() && !m_host->leaving());
        m_clock->advance(1ms); // the first banner's timer
        QVERIFY(m_host->leaving());
        m_clock->advance(250ms);
        QVERIFY(!m_host->active());
    }

    void aBannerWithAnActionStaysForItsDuration()
    {
        int pressed = 0;
        ZelMessenger::showInfo(m_button, "Update ready", 4s, BannerAction{"Restart", [&] { ++pressed; }});
        QVERIFY(m_host->hasAction());
        QCOMPARE(m_host->actionLabel(), QStringLiteral("Restart"));
        m_clock->advance(3999ms);
        QVERIFY(!m_host->leaving());
        m_clock->advance(1ms);
        QVERIFY(m_host->leaving());

        // Lets the first banner finish leaving, so the press below meets the second one. Both
        // actions raise the same counter: a total of 1 also shows that timing out did not run the
        // first action.
        m_clock->advance(1s);
        ZelMessenger::showInfo(m_button, "Again", 4s, BannerAction{"Restart", [&] { ++pressed; }});
        m_host->triggerAction();
        QCOMPARE(pressed, 1);
        QVERIFY(m_host->leaving());
    }

    void timersOfAGoneContextDoNothing()
    {
        auto *dialog = new QObject(m_page);
        ZelMessenger::showError(dialog, "from the dialog");
        m_clock->advance(1s);
        ZelMessenger::showInfo(m_button, "stays", 10s, BannerAction{"Undo", [] {}});
        m_clock->advance(500ms);
        delete dialog;
        // Now at 6.5 s: past the 2.5 s at which the dialog's timer would have fired, but well
        // before the 10 s of the banner on screen run out.
        m_clock->advance(5s);
        QCOMPARE(m_host->message(), QStringLiteral("stays"));
        QVERIFY(!m_host->leaving());
    }

    void successDismissesThroughTheRootWhenGivenNoContext()
    {
        ZelMessenger::setRootContextProvider([this] { return m_page.data(); });
        ZelMessenger::showSuccess(nullptr, "Signed in");
        m_clock->advance(1s);
        ZelMessenger::showInfo(m_button, "with action", 10s, BannerAction{"Open", [] {}});
        // 2.5 s after the success banner; the one with the action would by itself stay until 11 s.
        m_clock->advance(1500ms);
        QVERIFY(m_host->leaving()); // cut by the success banner's timers
    }

    void tapThrottle_data()
    {
        QTest::addColumn<QList<int>>("tapsAtMs");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QList<bool>>("allowed");
        QTest::newRow("default interval") << QList<int>{0, 300, 600} << 500 << QList<bool>{true, false, true};
        // The tap at 500 is measured from the allowed one at 0. Counted from the refusal at 400,
        // it would be refused.
        QTest::newRow("refusals do not extend the wait") << QList<int>{0, 200, 400, 500} << 500 << QList<bool>{true, false, false, true};
        QTest::newRow("longer interval") << QList<int>{0, 1500, 2000} << 2000 << QList<bool>{true, false, true};
    }
    void tapThrottle()
    {
        QFETCH(QList<int>, tapsAtMs);
        QFETCH(int, intervalMs);
        QFETCH(QList<bool>, allowed);
        // The row's tag keeps the keys of different rows apart.
        const QString key = QStringLiteral("button_") + QTest::currentDataTag();
        QList<bool> got;
        int at = 0;
        for (int t : tapsAtMs) {
            // Taps are given as times from the row's start, while the clock moves by steps: 0,
            // 300, 600 advances by 0, 300, 300.
            m_clock->advance(std::chrono::milliseconds(t - at));
            at = t;
            got << TapThrottle::allow(key, std::chrono::milliseconds(intervalMs));
            // Another key is never held up by this one.
            QVERIFY(TapThrottle::allow(key + QStringLiteral("_other_") + QString::number(t), std::chrono::milliseconds(intervalMs)));
        }
        QCOMPARE(got, allowed);
    }

    void throttleIgnoresTheWallClock()
    {
        QVERIFY(TapThrottle::allow("wall_clock_key"));
        m_clock->setWallMicros(0); // the user sets the clock back
        m_clock->advance(500ms);
        QVERIFY(TapThrottle::allow("wall_clock_key"));
    }

private:
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<QObject> m_root;
    // Owned through the root's tree; these pointers turn null when it is destroyed.
    QPointer<QObject> m_page;
    QPointer<QObject> m_button;
    std::unique_ptr<BannerHostModel> m_host;
    QStringList m_shown;
};

QTEST_GUILESS_MAIN(TestZelMessenger)
#include "tst_zelmessenger.moc"
