/*
 * Tests how a window size is sorted into device and screen size classes, and which numbers the
 * sizing helpers return for sample windows. Sizes are passed in by hand through update(), so no
 * window or GUI application is needed. The tests share the single ResponsiveScale::instance(),
 * whose size and text scale carry over from one test to the next. Each test therefore calls
 * update() before it reads anything, and cleanup() puts the text scale back.
 */
#include "responsivescale.h"

#include <QtTest>

using DeviceType = ResponsiveScale::DeviceType;
using ScreenSize = ResponsiveScale::ScreenSize;

class TestResponsiveScale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The size needs no reset because each test sets its own, but a text scale of 1.5 left by a
    // sample row would change the font sizes read later.
    void cleanup() { rs().setTextScale(1.0); }

    void classesAtTheirBoundaries_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<DeviceType>("device");
        QTest::addColumn<ScreenSize>("size");
        // Lower limits are inclusive: 359 is Compact and 360 Small, 599 is still Mobile and 600
        // Tablet, 1199 is Tablet and 1200 Desktop.
        QTest::newRow("359") << 359.0 << DeviceType::Mobile << ScreenSize::Compact;
        QTest::newRow("360") << 360.0 << DeviceType::Mobile << ScreenSize::Small;
        QTest::newRow("412") << 412.0 << DeviceType::Mobile << ScreenSize::Medium;
        QTest::newRow("599") << 599.0 << DeviceType::Mobile << ScreenSize::Medium;
        QTest::newRow("600") << 600.0 << DeviceType::Tablet << ScreenSize::Large;
        QTest::newRow("840") << 840.0 << DeviceType::Tablet << ScreenSize::XLarge;
        QTest::newRow("1199") << 1199.0 << DeviceType::Tablet << ScreenSize::XLarge;
        QTest::newRow("1200") << 1200.0 << DeviceType::Desktop << ScreenSize::XXLarge;
        // NaN makes any less-than comparison false, so it is expected in the class that remains
        // when no upper limit applies, the largest.
        QTest::newRow("NaN") << qQNaN() << DeviceType::Desktop << ScreenSize::XXLarge;
    }
    void classesAtTheirBoundaries()
    {
        QFETCH(qreal, width);
        QFETCH(DeviceType, device);
        QFETCH(ScreenSize, size);
        rs().update(width, 800);
        QCOMPARE(rs().deviceType(), device);
        QCOMPARE(rs().screenSize(), size);
        // Each true flag counts as 1, so the sum shows that exactly one device class holds.
        QCOMPARE(int(rs().isMobile()) + int(rs().isTablet()) + int(rs().isDesktop()), 1);
    }

    void squareWindowIsPortrait()
    {
        // Equal sides count as portrait; a single unit more in width makes it landscape.
        rs().update(700, 700);
        QCOMPARE(rs().orientation(), ResponsiveScale::Orientation::Portrait);
        rs().update(701, 700);
        QCOMPARE(rs().orientation(), ResponsiveScale::Orientation::Landscape);
    }

    // The sample windows of the sizing rules, one row per window and helper.
    void sampleNumbers_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<QString>("helper");
        QTest::addColumn<qreal>("input");
        QTest::addColumn<qreal>("expected");
        // Helpers that take no input, such as scale and spacing, carry 0.0 as a filler in the
        // input column.
        QTest::newRow("mobile scale") << 390.0 << 844.0 << 1.0 << "scale" << 0.0 << 1.0;
        QTest::newRow("mobile scaled 16") << 390.0 << 844.0 << 1.0 << "scaled" << 16.0 << 16.0;
        QTest::newRow("mobile font 14") << 390.0 << 844.0 << 1.0 << "fontSize" << 14.0 << 14.0;
        // 21.6 is 24 * 0.9: icons shrink in this size class although the scale itself is 1.
        QTest::newRow("mobile icon 24 (small class)") << 390.0 << 844.0 << 1.0 << "iconSize" << 24.0 << 21.6;
        // 11.2 is 14 * 1.2 / 1.5, the same quotient that the fontSizeForTextScale rows below spell
        // out.
        QTest::newRow("mobile text scale 1.5") << 390.0 << 844.0 << 1.5 << "fontSize" << 14.0 << 11.2;
        QTest::newRow("mobile form padding") << 390.0 << 844.0 << 1.0 << "centeredFormPadding" << 0.0 << 24.0;
        QTest::newRow("mobile default gap") << 390.0 << 844.0 << 1.0 << "spacing" << 0.0 << 15.6;
        // A width of 500 over a height of 400 is landscape, so the scale 0.85 is cut by a further
        // 0.9 and 10 becomes 7.65.
        QTest::newRow("mobile landscape scaled") << 500.0 << 400.0 << 1.0 << "scaled" << 10.0 << 0.85 * 0.9 * 10;
        QTest::newRow("tablet scale") << 834.0 << 1194.0 << 1.0 << "scale" << 0.0 << 1.0;
        QTest::newRow("tablet landscape clamped") << 900.0 << 600.0 << 1.0 << "scale" << 0.0 << 0.9;
        QTest::newRow("tablet default gap") << 900.0 << 600.0 << 1.0 << "spacing" << 0.0 << 30.0;
        // The desktop scale is the width over 1440, so 24 becomes 24 * 1200 / 1440 = 20.
        QTest::newRow("desktop 1200 scaled 24") << 1200.0 << 800.0 << 1.0 << "scaled" << 24.0 << 20.0;
        // The same 24 would scale to 20, but here the padding does not drop below the number asked
        // for.
        QTest::newRow("desktop 1200 padding floor") << 1200.0 << 800.0 << 1.0 << "paddingAll" << 24.0 << 24.0;
        QTest::newRow("desktop 1200 scale") << 1200.0 << 800.0 << 1.0 << "scale" << 0.0 << 1200.0 / 1440;
        QTest::newRow("desktop 1200 font 14") << 1200.0 << 800.0 << 1.0 << "fontSize" << 14.0 << 1200.0 / 1440 * 1.1 * 14;
        QTest::newRow("desktop 2880 scaled 24") << 2880.0 << 1600.0 << 1.0 << "scaled" << 24.0 << 48.0;
        QTest::newRow("desktop 2880 scale") << 2880.0 << 1600.0 << 1.0 << "scale" << 0.0 << 2.0;
        // 16.8 is 14 * 1.2. Scale 2 with the desktop font factor 1.1 would give 30.8, so the
        // ceiling decides.
        QTest::newRow("desktop 2880 font ceiling") << 2880.0 << 1600.0 << 1.0 << "fontSize" << 14.0 << 16.8;
        QTest::newRow("desktop form padding") << 1440.0 << 900.0 << 1.0 << "centeredFormPadding" << 0.0 << 480.0;
        QTest::newRow("desktop default gap") << 1440.0 << 900.0 << 1.0 << "spacing" << 0.0 << 24.0;
        // The cap of 1.3 passed by the test does not appear in this product, which comes to 21.12.
        QTest::newRow("desktop ignores text scale cap") << 1440.0 << 900.0 << 1.5 << "fontSizeForTextScale" << 24.0 << 24 * 1.1 * 1.2 / 1.5;
        // Here the text scale of 1.5 is cut to the cap of 1.3, so the result is 24 * 0.8 * 1.3 =
        // 24.96.
        QTest::newRow("mobile follows text scale to cap") << 390.0 << 844.0 << 1.5 << "fontSizeForTextScale" << 24.0 << 24 * 1.2 / 1.5 * 1.3;
    }
    void sampleNumbers()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, textScale);
        QFETCH(QString, helper);
        QFETCH(qreal, input);
        QFETCH(qreal, expected);
        rs().setTextScale(textScale);
        rs().update(width, height);
        // Stays at -1 if a row names a helper not listed below; no expected value is negative, so
        // such a row fails.
        qreal actual = -1;
        if (helper == "scale")
            actual = rs().scale();
        else if (helper == "scaled")
            actual = rs().scaled(input);
        else if (helper == "fontSize")
            actual = rs().fontSize(input);
        else if (helper == "iconSize")
            actual = rs().iconSize(input);
        else if (helper == "centeredFormPadding")
            actual = rs().centeredFormPadding().left;
        else if (helper == "paddingAll")
            actual = rs().paddingAll(input).top;
        else if (helper == "spacing")
            actual = rs().spacing();
        else if (helper == "fontSizeForTextScale")
            actual = rs().fontSizeForTextScale(input, 1.3);
        // Compared within a tolerance because factors such as 0.9 or 1200 / 1440 have no exact
        // binary form, and the order of multiplication may change the last bits.
        QVERIFY2(qAbs(actual - expected) < 1e-9, qPrintable(QString("%1 != %2").arg(actual).arg(expected)));
    }

    void paddingsOfMobileLandscapeAndDesktop()
    {
        rs().update(500, 400); // mobile landscape, scale 0.85
        const Insets sym = rs().symmetricPadding(20, 10);
        // On top of the scaling by 0.85 * 0.9, landscape takes a factor of 0.9 from the sides, 0.7
        // from top and bottom, and 0.8 for paddingAll: 20 becomes 13.77 at the side, 10 becomes
        // 5.355 at the top.
        QVERIFY(qAbs(sym.left - 20 * 0.85 * 0.9 * 0.9) < 1e-9);
        QVERIFY(qAbs(sym.top - 10 * 0.85 * 0.9 * 0.7) < 1e-9);
        QVERIFY(qAbs(rs().paddingAll(10).left - 10 * 0.85 * 0.9 * 0.8) < 1e-9);
        // paddingOnly has neither a floor nor a landscape factor beyond the scaling.
        QVERIFY(qAbs(rs().paddingOnly(10, 0, 0, 0).left - rs().scaled(10)) < 1e-9);

        rs().update(1200, 800);
        // At 1200 the inputs would scale to 20 and about 6.67, but symmetricPadding keeps them as
        // the floor. paddingOnly has no floor and returns the 20.
        QCOMPARE(rs().symmetricPadding(24, 8), (Insets{24, 8, 24, 8}));
        QCOMPARE(rs().paddingOnly(24).left, 20.0);
    }

private:
    static ResponsiveScale &rs() { return ResponsiveScale::instance(); }
};

QTEST_GUILESS_MAIN(TestResponsiveScale)
#include "tst_responsivescale.moc"
