/*
 * Checks page, grid and dialog sizing functions and the colour helpers behind the app theme
 * against worked values, mostly on either side of a threshold. Qt Test runs a slot ending in _data
 * first to fill a table, then calls the slot of the same base name once per row, where QFETCH
 * reads the columns by name. The layout checks compare plain numbers, while the colour checks
 * recompute the contrast of the returned colour as it would appear on its ground. No state passes
 * between tests: where a theme is needed, the test builds its own.
 */
#include "views/apptheme.h"
#include "views/viewmetrics.h"

#include <QtTest>

using namespace viewmetrics;

// Qt Test finds the tests through the meta-object, so they must stay private slots of a Q_OBJECT
// class. The type given to addColumn has to match the one in QFETCH exactly, and the values
// streamed into a row must follow the column order.
class TestViewMetrics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageFramePadding_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("content");
        // Content is the width less the padding on both sides: 390 - 2 × 16 = 358.
        QTest::newRow("narrow") << 390.0 << 16.0 << 358.0;
        QTest::newRow("one below the wide padding") << 759.0 << 16.0 << 727.0;
        QTest::newRow("wide padding from 760") << 760.0 << 28.0 << 704.0;
        // 1236 - 2 × 28 is exactly 1180, so this is the widest page whose content still fills all
        // the space between the paddings.
        QTest::newRow("content reaches its cap") << 1236.0 << 28.0 << 1180.0;
        QTest::newRow("never wider than 1180") << 2560.0 << 28.0 << 1180.0;
        // 20 - 2 × 16 would be -12; the expected width stops at 0 rather than going negative.
        QTest::newRow("no room") << 20.0 << 16.0 << 0.0;
    }
    void pageFramePadding()
    {
        QFETCH(double, width);
        QFETCH(double, padding);
        QFETCH(double, content);
        // QCOMPARE on doubles allows a tiny relative error, but that tolerance shrinks to nothing
        // for an expected 0, so the "no room" row needs a true zero.
        QCOMPARE(pageSidePadding(width), padding);
        QCOMPARE(pageContentWidth(width), content);
    }

    void twoPaneBreakpoint_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("breakpoint");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("shop at its breakpoint") << 1000.0 << 1000.0 << true;
        QTest::newRow("shop one pixel less") << 999.0 << 1000.0 << false;
        QTest::newRow("profile at its breakpoint") << 780.0 << 780.0 << true;
        QTest::newRow("profile one pixel less") << 779.0 << 780.0 << false;
        // Half a pixel short still counts as below, so the width must not be rounded before it is
        // compared.
        QTest::newRow("fraction below") << 779.5 << 780.0 << false;
    }
    void twoPaneBreakpoint()
    {
        QFETCH(double, width);
        QFETCH(double, breakpoint);
        QFETCH(bool, sideBySide);
        QCOMPARE(twoPaneSideBySide(width, breakpoint), sideBySide);
    }

    void profileHeader_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("nameRowInline");
        QTest::addColumn<bool>("tilesBeside");
        QTest::newRow("tiles below at 759") << 759.0 << 1.0 << true << false;
        QTest::newRow("tiles beside at 760") << 760.0 << 1.0 << true << true;
        QTest::newRow("name row at 420") << 420.0 << 1.0 << true << false;
        QTest::newRow("name row stacks at 419") << 419.0 << 1.0 << false << false;
        // The name row's threshold grows with the text scale: 420 × 1.5 = 630, so 629 stacks and
        // 630 stays inline. The tiles' threshold takes the width alone.
        QTest::newRow("scale 1.5 stacks at 629") << 629.0 << 1.5 << false << false;
        QTest::newRow("scale 1.5 inline at 630") << 630.0 << 1.5 << true << false;
    }
    void profileHeader()
    {
        QFETCH(double, width);
        QFETCH(double, textScale);
        QFETCH(bool, nameRowInline);
        QFETCH(bool, tilesBeside);
        QCOMPARE(profileNameRowInline(width, textScale), nameRowInline);
        QCOMPARE(profileTilesBesideCard(width), tilesBeside);
    }

    void productGrid_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("cellWidth");
        QTest::newRow("one column below 600") << 599.0 << 3 << 1 << 3 << 599.0;
        // Two columns share what a gap of 14 leaves: (600 - 14) / 2 = 293. With one column there
        // is no gap and the cell takes the full width.
        QTest::newRow("two columns from 600") << 600.0 << 3 << 2 << 2 << 293.0;
        // Five cards in two columns round up to three rows, and the cell is (814 - 14) / 2 = 400
        // even though the last row holds one card.
        QTest::newRow("lone last card keeps a column's width") << 814.0 << 5 << 2 << 3 << 400.0;
        QTest::newRow("even count") << 1000.0 << 4 << 2 << 2 << 493.0;
        // An empty grid has no rows, yet the column count and cell width still follow from the
        // page width.
        QTest::newRow("no cards") << 1000.0 << 0 << 2 << 0 << 493.0;
    }
    void productGrid()
    {
        QFETCH(double, width);
        QFETCH(int, cards);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, cellWidth);
        QCOMPARE(productGridColumns(width), columns);
        // The table's column count can be passed on here because the comparison above ends the
        // test unless it equals the computed one.
        QCOMPARE(productGridRows(cards, columns), rows);
        QCOMPARE(productGridCellWidth(width, columns), cellWidth);
    }

    void dialogSheet_data()
    {
        QTest::addColumn<double>("drag");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("closes");
        QTest::newRow("small drag snaps back") << 100.0 << 0.0 << false;
        // A quarter of the 560 high sheet is 140, and the limit is exclusive: exactly 140 stays
        // open, 141 closes.
        QTest::newRow("quarter of the sheet") << 140.0 << 0.0 << false;
        QTest::newRow("past a quarter closes") << 141.0 << 0.0 << true;
        QTest::newRow("short fling down closes") << 20.0 << 900.0 << true;
        // Speed alone does not close the sheet; the same 900 closes it only once there has been
        // some drag.
        QTest::newRow("fling without a drag stays") << 0.0 << 900.0 << false;
    }
    void dialogSheet()
    {
        QFETCH(double, drag);
        QFETCH(double, velocity);
        QFETCH(bool, closes);
        const double height = dialogSheetHeight(800);
        // The drag rows are worked out for a height of 560, so this is settled before they are
        // judged.
        QCOMPARE(height, 560.0);
        QCOMPARE(sheetDragCloses(drag, height, velocity), closes);
    }

    // Both schemes fill every role, and the roles that carry text differ from the
    // surface they sit on.
    void themeSchemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<QColor>("background");
        QTest::newRow("light") << false << QColor("#0F665B") << QColor("#FFFCF5");
        QTest::newRow("dark") << true << QColor("#83D5C5") << QColor("#102B25");
    }
    void themeSchemes()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, primary);
        QFETCH(QColor, background);
        AppTheme theme(false);
        // The spy has to be attached before setDark, or the first change would go uncounted.
        QSignalSpy changed(&theme, &AppTheme::changed);
        theme.setDark(dark);
        QCOMPARE(changed.count(), dark ? 1 : 0);
        // Setting the same value again must not emit: the count stays at 1 for dark, and at 0 for
        // light, which the theme started with.
        theme.setDark(dark);
        QCOMPARE(changed.count(), dark ? 1 : 0);
        QCOMPARE(theme.primary(), primary);
        QCOMPARE(theme.background(), background);

        const QMetaObject *mo = theme.metaObject();
        // Starting at propertyOffset skips the properties inherited from base classes. Walking the
        // meta-object means a newly added colour property is checked without editing this test.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            if (prop.metaType() != QMetaType::fromType<QColor>())
                continue;
            // A default-constructed QColor is invalid, which is how a role left unset would show
            // up; the property name in the message tells which one.
            QVERIFY2(prop.read(&theme).value<QColor>().isValid(), prop.name());
        }
        const ColorScheme s = theme.scheme();
        QVERIFY(s.onPrimary != s.primary);
        QVERIFY(s.onSurface != s.surface);
        QVERIFY(s.onBackground != s.background);
        QVERIFY(s.onError != s.error);
        // rgb() ignores the alpha, so this compares the hue alone; the next check requires the
        // border to be translucent.
        QCOMPARE(theme.cardBorder().rgb(), s.primary.rgb());
        QVERIFY(theme.cardBorder().alphaF() < 1);
    }

    void colourHelpers()
    {
        const QColor a(0, 0, 0), b(255, 255, 255);
        QCOMPARE(blendColors(a, b, 0), a);
        QCOMPARE(blendColors(a, b, 1), b);
        // Half of 255 is 127.5, so either rounding is accepted.
        QVERIFY(qAbs(blendColors(a, b, 0.5).red() - 128) <= 1);
        // A share above 1 is clamped to the second colour rather than extrapolated.
        QCOMPARE(blendColors(a, b, 2), b);
        // The opacity multiplies the alpha already there, 128 × 0.5 = 64, instead of replacing it.
        QCOMPARE(withOpacity(QColor(10, 20, 30, 128), 0.5).alpha(), 64);
        QCOMPARE(contrastRatio(a, b), 21.0);
        QCOMPARE(contrastRatio(b, b), 1.0);
    }

    // A colour that reads stays as it is; one that does not moves away from the ground
    // only as far as it must, keeping its alpha.
    void readableColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("kept");
        QTest::newRow("deep teal on white reads") << QColor("#0F665B") << QColor("#FFFFFF") << 4.5 << true;
        QTest::newRow("deep teal on the dark card") << QColor("#0F665B") << QColor("#163630") << 4.5 << false;
        QTest::newRow("mint on white") << QColor("#7CCDB8") << QColor("#FFFFFF") << 4.5 << false;
        QTest::newRow("white label on the dark error fill") << QColor("#FFFFFF") << QColor("#FFB4AB") << 4.5 << false;
        QTest::newRow("a 90 % accent on the dark card") << QColor(0x24, 0x4E, 0x42, 230) << QColor("#163630") << 4.5 << false;
        QTest::newRow("an icon at 3:1") << QColor("#2B9487") << QColor("#FFFFFF") << 3.0 << true;
    }
    void readableColours()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, ground);
        QFETCH(double, ratio);
        QFETCH(bool, kept);
        const QColor out = readableColor(colour, ground, ratio);
        QCOMPARE(out.alpha(), colour.alpha());
        // A translucent colour is judged as seen, so it is first laid over the ground by its own
        // alpha and the result made opaque before the contrast is taken.
        QColor shown = blendColors(ground, out, out.alphaF());
        shown.setAlpha(255);
        QVERIFY2(contrastRatio(shown, ground) >= ratio, qPrintable(out.name()));
        QCOMPARE(out == colour, kept);
        // Going only nine tenths of the way from the original to the result must fall short of the
        // ratio, which bounds any overshoot.
        if (!kept) // just far enough: a little less and it would not read
            QVERIFY(contrastRatio(blendColors(ground, blendColors(colour, out, 0.9), out.alphaF()), ground) < ratio);
    }

    // A fill under a given label: kept where the label reads on it, else moved away from
    // the label just far enough, a see-through label taken as laid over it.
    void readableFills_data()
    {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("kept");
        QTest::newRow("white on deep teal") << QColor("#0F665B") << QColor("#FFFFFF") << 4.5 << true;
        QTest::newRow("white on the standard green") << QColor("#4CAF50") << QColor("#FFFFFF") << 4.5 << false;
        QTest::newRow("half-white on a faded purple") << QColor("#E4C5E9") << QColor(255, 255, 255, 128) << 3.0 << false;
        QTest::newRow("dark ink on the dark theme's light teal") << QColor("#4FDBC8") << QColor("#003731") << 4.5 << true;
        QTest::newRow("dark ink on a mid teal") << QColor("#2B9487") << QColor("#003731") << 4.5 << false;
    }
    void readableFills()
    {
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        QFETCH(double, ratio);
        QFETCH(bool, kept);
        // Moving the fill also changes how a see-through label looks, so the label is laid over
        // each candidate fill again before measuring.
        const auto shownOn = [&](const QColor &f) {
            QColor shown = blendColors(f, ink, ink.alphaF());
            shown.setAlpha(255);
            return contrastRatio(shown, f);
        };
        const QColor out = readableFill(fill, ink, ratio);
        QVERIFY2(shownOn(out) >= ratio, qPrintable(out.name()));
        QCOMPARE(out == fill, kept);
        if (!kept) // just far enough
            QVERIFY(shownOn(blendColors(fill, out, 0.9)) < ratio);
    }

    // The faint ink keeps the opacity asked for where that reads at 3:1, and is raised
    // where it does not (the profile's and the lists' 30 % chevrons and glyphs).
    void faintInk_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void faintInk()
    {
        QFETCH(bool, dark);
        AppTheme theme(dark);
        const ColorScheme s = theme.scheme();
        for (double opacity : {0.3, 0.6, 0.9}) {
            const QColor ink = theme.faint(s.onSurface, opacity);
            QCOMPARE(ink.rgb(), s.onSurface.rgb());
            // The slack of 0.005 covers rounding of the alpha, as one step of an 8-bit alpha is
            // about 0.004.
            QVERIFY(ink.alphaF() >= opacity - 0.005);
            // One ink has to read on both grounds, so the less favourable of the two decides how
            // opaque it must be.
            for (const QColor &ground : {s.surface, s.background}) {
                QColor shown = blendColors(ground, ink, ink.alphaF());
                shown.setAlpha(255);
                QVERIFY2(contrastRatio(shown, ground) >= 3.0, qPrintable(QString::number(opacity)));
            }
        }
        QVERIFY(theme.faint(s.onSurface, 0.3).alphaF() > 0.3);
        QCOMPARE(theme.faint(s.onSurface, 0.9).alphaF(), withOpacity(s.onSurface, 0.9).alphaF());
    }

    // Where a view scrolls to show a control the focus went to (with room for its ring):
    // nowhere while it shows, just far enough either way, its start first when it is
    // taller than the view, never past the content's ends.
    void revealOffset_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("expected");
        // A view 400 long over content from 0 to 1600, a margin of 8.
        QTest::newRow("shown: stays") << 200.0 << 300.0 << 50.0 << 200.0;
        // The control's end plus margin is 500 + 50 + 8 = 558; less the view's 400 that gives 158.
        QTest::newRow("below: its end and margin at the view's end") << 0.0 << 500.0 << 50.0 << 158.0;
        QTest::newRow("above: its start and margin at the view's start") << 600.0 << 300.0 << 50.0 << 292.0;
        QTest::newRow("its margin just out of view") << 0.0 << 350.0 << 45.0 << 3.0;
        // At 700 it cannot fit in 400, so the start wins: 500 - 8 = 492, not the 808 that aligning
        // the end would give.
        QTest::newRow("taller than the view: its start") << 0.0 << 500.0 << 700.0 << 492.0;
        QTest::newRow("at the content's start") << 300.0 << 2.0 << 40.0 << 0.0;
        // 1580 + 20 + 8 - 400 = 1208 is cut to 1200, the largest offset; at the other end 2 - 8 =
        // -6 is raised to 0.
        QTest::newRow("at the content's end") << 0.0 << 1580.0 << 20.0 << 1200.0;
    }
    void revealOffset()
    {
        QFETCH(double, offset);
        QFETCH(double, start);
        QFETCH(double, length);
        QFETCH(double, expected);
        // The namespace must be spelled out, since this slot's own name hides the function despite
        // the using directive. The last two arguments are the offset's limits, 1200 being the
        // content's 1600 less the view's 400.
        QCOMPARE(viewmetrics::revealOffset(offset, 400, start, length, 8, 0, 1200), expected);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. As the Q_OBJECT
// class is declared in a source file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestViewMetrics)
#include "tst_viewmetrics.moc"
