/*
 * Checks staggered list entrances twice: first the arithmetic that gives a list index its slice of
 * the run, then real QML delegates bound to one run. Time comes from a virtual clock that init()
 * installs as the app clock, so a test moves the run by advancing it and can compare exact values.
 * load() puts a scene into m_scene, and card() and shift() read opacity and offset back from the
 * rectangles named card0, card1 and so on. Warnings collected by the scene fail the test in
 * cleanup().
 */
#include "quicktestutil.h"

#include "clock.h"
#include "views/curves.h"
#include "views/listentrance.h"

#include <QQmlListReference>

#include <memory>

using namespace std::chrono_literals;

class TestListEntrance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The clock has to be in place before a scene is loaded, because the entrance run takes
        // its time from the app clock.
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
    }
    void cleanup()
    {
        if (m_scene)
            QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        // The scene goes first because its animations run on the clock. The app's pointer is then
        // cleared before the clock itself is freed, so it never points at a dead object.
        m_scene.reset();
        setAppClock(nullptr);
        m_clock.reset();
    }

    void itemInterval_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("begin");
        QTest::addColumn<double>("end");
        QTest::newRow("first card") << 0 << 0.0 << 0.3;
        // Slices start 0.08 apart and last 0.3 of the run: index 5 gives 5 * 0.08 = 0.4 to 0.7.
        QTest::newRow("second card") << 1 << 0.08 << 0.38;
        QTest::newRow("sixth card") << 5 << 0.4 << 0.7;
        QTest::newRow("last full slice") << 8 << 0.64 << 0.94;
        // 9 * 0.08 = 0.72, and 0.72 + 0.3 would be 1.02, so the end is cut to 1.0 and this slice
        // is shorter.
        QTest::newRow("slice cut at the run's end") << 9 << 0.72 << 1.0;
        QTest::newRow("twelfth card") << 11 << 0.88 << 1.0;
        // 12 * 0.08 would be 0.96. The start is held at 0.9, so late cards still get a tenth of
        // the run to move in.
        QTest::newRow("thirteenth card starts at 0.9") << 12 << 0.9 << 1.0;
        QTest::newRow("far down the list") << 40 << 0.9 << 1.0;
        QTest::newRow("no index yet") << -1 << 0.0 << 0.3;
    }
    void itemInterval()
    {
        QFETCH(int, index);
        QFETCH(double, begin);
        QFETCH(double, end);
        const stagger::Interval slice = stagger::itemInterval(index);
        QVERIFY2(qAbs(slice.begin - begin) < 1e-9, qPrintable(QString::number(slice.begin)));
        QVERIFY2(qAbs(slice.end - end) < 1e-9, qPrintable(QString::number(slice.end)));
    }

    void itemValue_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::newRow("nothing before the run") << 0.0 << 0 << 0.0;
        QTest::newRow("first card half through its slice") << 0.15 << 0 << curves::easeOutCubic(0.5);
        QTest::newRow("first card done") << 0.3 << 0 << 1.0;
        QTest::newRow("second card waits its turn") << 0.08 << 1 << 0.0;
        // The second slice begins at 0.08, so at 0.18 it is 0.1 of 0.3 in, a third, and the easing
        // is applied to that.
        QTest::newRow("second card a third in") << 0.18 << 1 << curves::easeOutCubic(1.0 / 3);
        // The cut slice runs from 0.72 to 1.0. Progress is measured against its real length: 0.14
        // of 0.28 is half.
        QTest::newRow("cut slice half through") << 0.86 << 9 << curves::easeOutCubic(0.5);
        QTest::newRow("late cards together") << 0.95 << 12 << curves::easeOutCubic(0.5);
        QTest::newRow("late cards together, further down") << 0.95 << 30 << curves::easeOutCubic(0.5);
        QTest::newRow("every card at the end") << 1.0 << 12 << 1.0;
    }
    void itemValue()
    {
        QFETCH(double, t);
        QFETCH(int, index);
        QFETCH(double, value);
        QVERIFY(qAbs(stagger::itemValue(t, index) - value) < 1e-9);
    }

    // Delegates on the 1200 ms run: hidden before it, each on its slice, then in place.
    // Cards built after the run stand at once.
    void delegatesFollowTheRun()
    {
        QQuickItem *root = load(R"(
Item {
    property alias entrance: entrance
    property alias model: repeater.model
    ListEntrance { id: entrance }
    Column {
        Repeater {
            id: repeater
            model: 14
            Rectangle {
                id: card
                objectName: "card" + index
                width: 100; height: 10
                ListEntrance.animation: entrance
                ListEntrance.index: index
                opacity: ListEntrance.value
                transform: Translate { y: card.ListEntrance.offset }
            }
        }
    }
})");
        QVERIFY(root);
        auto *entrance = root->property("entrance").value<ListEntranceAnimation *>();
        QVERIFY(entrance);
        QCOMPARE(card(0)->opacity(), 0.0);
        QCOMPARE(shift(0), 20.0);

        entrance->start();
        m_clock->advance(180ms); // t = 0.15
        QVERIFY(qAbs(card(0)->opacity() - curves::easeOutCubic(0.5)) < 1e-6);
        QVERIFY(qAbs(shift(0) - 20 * (1 - curves::easeOutCubic(0.5))) < 1e-6);
        // At t = 0.15 the second card is 0.15 - 0.08 = 0.07 into its 0.3 slice. The third starts
        // at 0.16 and is still hidden.
        QVERIFY(qAbs(card(1)->opacity() - curves::easeOutCubic(0.07 / 0.3)) < 1e-6);
        QCOMPARE(card(2)->opacity(), 0.0);
        QCOMPARE(card(13)->opacity(), 0.0);

        // 180 + 960 = 1140 of 1200 ms. Cards 12 and 13 share the slice from 0.9 to 1.0, so they
        // must match.
        m_clock->advance(960ms); // t = 0.95
        QVERIFY(qAbs(card(12)->opacity() - card(13)->opacity()) < 1e-9);
        QVERIFY(card(12)->opacity() > 0 && card(12)->opacity() < 1);

        m_clock->advance(60ms);
        QVERIFY(!entrance->running());
        QCOMPARE(m_clock->pendingTimers(), 0);
        for (int i : {0, 7, 13}) {
            QCOMPARE(card(i)->opacity(), 1.0);
            QCOMPARE(shift(i), 0.0);
        }

        // Card 15 exists only from here on, after the run has ended, so it must not start hidden.
        root->setProperty("model", 16);
        QCOMPARE(card(15)->opacity(), 1.0);
        QCOMPARE(shift(15), 0.0);
    }

    // A card without a run, or whose run went away, stands at its place; the distance
    // is the caller's (the devices list scales it).
    void cardsWithoutARunStand()
    {
        QQuickItem *root = load(R"(
Item {
    property alias loader: loader
    Loader { id: loader; sourceComponent: ListEntrance {} }
    Rectangle { objectName: "card0"; ListEntrance.index: 3; opacity: ListEntrance.value }
    Rectangle {
        id: card
        objectName: "card1"
        ListEntrance.animation: loader.item
        ListEntrance.index: 0
        ListEntrance.distance: 30
        opacity: ListEntrance.value
        transform: Translate { y: card.ListEntrance.offset }
    }
})");
        QVERIFY(root);
        QCOMPARE(card(0)->opacity(), 1.0);
        QCOMPARE(card(1)->opacity(), 0.0);
        QCOMPARE(shift(1), 30.0);
        // An inactive Loader destroys its item, which takes the run away from card1 while its
        // bindings are live.
        root->property("loader").value<QObject *>()->setProperty("active", false);
        QCOMPARE(card(1)->opacity(), 1.0);
        QCOMPARE(shift(1), 0.0);
    }

private:
    QQuickItem *load(const QByteArray &qml)
    {
        m_scene = std::make_unique<QuickScene>();
        return m_scene->load(qml);
    }
    QQuickItem *card(int i) const
    {
        QQuickItem *item = m_scene->find(QStringLiteral("card%1").arg(i));
        // QVERIFY returns without a value and can't be used here, so a missing card aborts the
        // test program.
        if (!item)
            qFatal("card %d not found", i);
        return item;
    }
    // The y of the card's one Translate.
    double shift(int i) const
    {
        // Any count but one gives NaN, which fails the comparisons made with the result.
        QQmlListReference transforms(card(i), "transform");
        return transforms.count() == 1 ? transforms.at(0)->property("y").toDouble() : qQNaN();
    }

    std::unique_ptr<VirtualClock> m_clock;
    // Declared after the clock, so that it is destroyed before it.
    std::unique_ptr<QuickScene> m_scene;
};

QTEST_MAIN(TestListEntrance)
#include "tst_listentrance.moc"
