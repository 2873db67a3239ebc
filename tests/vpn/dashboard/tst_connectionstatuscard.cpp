// The card's visual state, side and pose decode size.

#include "connectionstatuscard.h"

#include <QtTest>

#include <limits>

// Checks the card's static functions by value, with no card built. Qt Test runs each _data slot
// first, then calls the slot it is named after once per row, and QFETCH reads that row's columns
// by name. A column's name and type must therefore agree in both slots, and a new case needs only
// a new row.
class TestConnectionStatusCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void visualState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        // The enum travels as an int, so it need not be a test data type itself.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("pulse");
        using V = VantorelConnectionVisualState;
        QTest::newRow("starting") << "STARTING" << false << int(V::connecting) << true;
        QTest::newRow("stopping") << "STOPPING" << true << int(V::disconnecting) << true;
        QTest::newRow("started") << "STARTED" << false << int(V::connected) << false;
        // Busy turns a settled status into the transition leaving it: STARTED becomes
        // disconnecting here, and INVALID becomes connecting below.
        QTest::newRow("started, busy") << "STARTED" << true << int(V::disconnecting) << true;
        QTest::newRow("lower case") << "started" << false << int(V::connected) << false;
        QTest::newRow("invalid") << "INVALID" << false << int(V::disconnected) << false;
        QTest::newRow("invalid, busy") << "INVALID" << true << int(V::connecting) << true;
    }
    void visualState()
    {
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(int, state);
        QFETCH(bool, pulse);
        const auto v = ConnectionCard::visualState(status, busy);
        QCOMPARE(int(v), state);
        QCOMPARE(ConnectionCard::pulses(v), pulse);
    }

    void stateText()
    {
        // The text carries the type name as a prefix, not just the bare state.
        QCOMPARE(VantorelConnectionVisualState::text(VantorelConnectionVisualState::disconnecting),
                 QStringLiteral("VantorelConnectionVisualState.disconnecting"));
    }

    void side_data()
    {
        const qreal inf = std::numeric_limits<qreal>::infinity();
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<qreal>("side");
        QTest::newRow("800 x 600") << QSizeF(800, 600) << QSizeF(1440, 900) << true << true << 430.0;
        QTest::newRow("300 x 600") << QSizeF(300, 600) << QSizeF(1440, 900) << true << true << 300.0;
        QTest::newRow("unbounded height, 600 high")
            << QSizeF(400, inf) << QSizeF(1000, 600) << true << false << 370.0;
        // An infinite width falls back to the screen's: 320, which is under the 500 of height.
        QTest::newRow("unbounded width") << QSizeF(inf, 500) << QSizeF(320, 900) << true << false << 320.0;
        // With outside false the available size is no limit: 100 x 100 still gives 356. The next
        // two rows differ only in screen width, and the side follows it.
        QTest::newRow("harness, desktop") << QSizeF(100, 100) << QSizeF(1440, 900) << false << true << 356.0;
        QTest::newRow("harness, mobile") << QSizeF(900, 900) << QSizeF(390, 844) << false << false << 312.0;
        QTest::newRow("harness, narrow") << QSizeF(900, 900) << QSizeF(250, 844) << false << false << 232.0;
    }
    void side()
    {
        QFETCH(QSizeF, available);
        QFETCH(QSizeF, screen);
        QFETCH(bool, outside);
        QFETCH(bool, desktop);
        QFETCH(qreal, side);
        QCOMPARE(ConnectionCard::side(available, screen, outside, desktop, 56), side);
    }

    void decodeSize_data()
    {
        // Values must be streamed in the column's exact type, so whole numbers are written as
        // 200.0.
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("h");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("size");
        QTest::newRow("rounded up to 128") << 200.0 << 150.0 << 1.0 << 256;
        // The longer edge decides: 200 * 2 = 400 rounds up to 512, whereas 150 * 2 = 300 would
        // give 384.
        QTest::newRow("device pixels") << 200.0 << 150.0 << 2.0 << 512;
        // 640 * 2 reaches 1280 exactly, and the result is 1254 instead of a multiple of 128.
        QTest::newRow("1280 or more") << 640.0 << 100.0 << 2.0 << 1254;
        // One infinite edge is enough for 0, though the other is finite.
        QTest::newRow("unbounded") << std::numeric_limits<qreal>::infinity() << 10.0 << 1.0 << 0;
        QTest::newRow("empty") << 0.0 << 0.0 << 1.0 << 0;
    }
    void decodeSize()
    {
        QFETCH(qreal, w);
        QFETCH(qreal, h);
        QFETCH(qreal, dpr);
        QFETCH(int, size);
        QCOMPARE(ConnectionCard::decodeSize(w, h, dpr), size);
    }
};

// Runs on a QCoreApplication, so the tested functions must work without a GUI.
QTEST_GUILESS_MAIN(TestConnectionStatusCard)
#include "tst_connectionstatuscard.moc"
