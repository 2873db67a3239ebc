/*
 * Checks the numbers behind two painted pieces, a background scene and a segmented ring, mostly
 * without painting. The geometry functions turn a size into rectangles, points and angles, and the
 * tests compare these with fractions of the width or height worked out by hand. One test paints
 * the scene into an image and reads back a pixel.
 */
#include "views/painters.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace scene;

class TestPainters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // On a tall narrow canvas leaves and crowns follow the width, trunks take their width
    // from the width and their length from the height, and every vertical position follows
    // the height.
    void sceneOnATallNarrowCanvas()
    {
        // Width and height differ tenfold, so a measure taken from the wrong side is off by a
        // factor of ten. Leaves come to 0.04 by 0.022 of the width, while 180 is 0.18 of the
        // height.
        const Geometry g = backgroundSceneGeometry(QSizeF(100, 1000));
        QCOMPARE(g.leaves.size(), 6);
        for (const QRectF &leaf : g.leaves) {
            QVERIFY(qFuzzyCompare(leaf.width(), 4.0));
            QVERIFY(qFuzzyCompare(leaf.height(), 2.2));
        }
        QVERIFY(qFuzzyCompare(g.leaves[0].center().y(), 180.0));
        QVERIFY(qFuzzyCompare(g.leaves[5].center().x(), 92.5));

        QCOMPARE(g.trees.size(), 8);
        const Tree &first = g.trees[0];
        QVERIFY(qFuzzyCompare(first.crownRadius, 11.0));
        QVERIFY(qFuzzyCompare(first.crownCentre.x(), 3.0));
        QVERIFY(qFuzzyCompare(first.crownCentre.y(), 370.0));
        QVERIFY(qFuzzyCompare(first.trunk.width(), 2.4));
        QVERIFY(qFuzzyCompare(first.trunk.height(), 330.0));
        QVERIFY(qFuzzyCompare(first.trunk.top(), 370.0));
        // The last entry carries index 3, so index is not the position in the list. Its crown
        // stands 21 in from the right edge.
        const Tree &innerRight = g.trees[7];
        QCOMPARE(innerRight.index, 3);
        QVERIFY(qFuzzyCompare(innerRight.crownCentre.x(), 100 - 21.0));
        QVERIFY(qFuzzyCompare(innerRight.crownCentre.y(), 535.0));
        QVERIFY(qFuzzyCompare(innerRight.crownRadius, 8.6));
    }

    void sceneSkylineAndPath()
    {
        const Geometry g = backgroundSceneGeometry(QSizeF(1000, 500));
        // The block spans 0.31 to 0.69 of the width and 0.42 to 0.59 of the height.
        QCOMPARE(g.skylineBlock, QRectF(QPointF(310, 210), QPointF(690, 295)));
        QCOMPARE(g.towers.size(), 4);
        // Outer towers rise to 0.34h, inner ones to 0.27h; all end at 0.59h.
        QVERIFY(qFuzzyCompare(g.towers[0].top(), 170.0));
        QVERIFY(qFuzzyCompare(g.towers[1].top(), 135.0));
        QVERIFY(qFuzzyCompare(g.towers[2].top(), 135.0));
        QVERIFY(qFuzzyCompare(g.towers[3].bottom(), 295.0));
        // Centre 340 and width 75 put the tower between 302.5 and 377.5. The eaves reach 0.12 * 75
        // = 9 beyond these edges, and the apex lies 0.075 * 500 = 37.5 above the top at 170.
        QVERIFY(qFuzzyCompare(g.towers[0].center().x(), 340.0));
        QVERIFY(qFuzzyCompare(g.towers[0].width(), 75.0));
        // Roof of the first tower: eaves 0.12 tower widths out, apex 0.075h above.
        QCOMPARE(g.roofs[0].size(), 3);
        QVERIFY(qFuzzyCompare(g.roofs[0][0].x(), 302.5 - 9.0));
        QVERIFY(qFuzzyCompare(g.roofs[0][1].y(), 170.0 - 37.5));
        QVERIFY(qFuzzyCompare(g.roofs[0][2].x(), 377.5 + 9.0));
        QCOMPARE(g.lightPath.size(), 4);
        QCOMPARE(g.lightPath[1], QPointF(780, 500));
        QCOMPARE(g.sparkles.size(), 4);
        QVERIFY(qFuzzyCompare(g.sparkleReach, 18.0));
        QCOMPARE(g.vines.size(), 2);
        QCOMPARE(g.vines[1].to, QPointF(960, 390));
    }

    void sceneRepaintsOnlyOnThemeChange()
    {
        // Only a difference between the two theme flags asks for a repaint; the same flag twice
        // does not.
        QVERIFY(backgroundSceneShouldRepaint(false, true));
        QVERIFY(backgroundSceneShouldRepaint(true, false));
        QVERIFY(!backgroundSceneShouldRepaint(true, true));
        QVERIFY(!backgroundSceneShouldRepaint(false, false));
    }

    // The painted sky at the clear top centre is the theme's first sky colour.
    void scenePaintsThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("sky");
        QTest::newRow("light") << false << QColor(255, 255, 255);
        QTest::newRow("dark") << true << QColor(25, 59, 50);
    }
    void scenePaintsThePalette()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, sky);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        // Magenta is far from both expected sky colours, so a pixel the scene left unpainted fails
        // the check.
        image.fill(Qt::magenta);
        {
            // The inner scope ends the painter before the image is read.
            QPainter p(&image);
            paintBackgroundScene(p, image.size(), dark);
        }
        const QColor top = image.pixelColor(200, 0);
        QVERIFY2(qAbs(top.red() - sky.red()) <= 2 && qAbs(top.green() - sky.green()) <= 2
                     && qAbs(top.blue() - sky.blue()) <= 2,
                 qPrintable(top.name()));
        QCOMPARE(backgroundScenePalette(dark).skyline.alphaF() > 0, true);
    }

    void ringSegments_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<int>("segment");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QColor>("colour");
        // Pi is cut to five decimals on purpose of the comparison: with the full value a quarter
        // turn would differ by about 1.3e-6, far more than the 1e-9 allowed for the start angle.
        const double twoPi = 2 * 3.14159;
        QTest::newRow("phase 0, first") << 0.0 << 0 << 0.0 << 0.7 << QColor(36, 78, 66);
        // Opacity climbs along the ring: 0.7 + 0.3 * 8 / 16 = 0.85.
        QTest::newRow("phase 0, segment 8") << 0.0 << 8 << 0.39 * 8 << 0.85 << QColor(43, 148, 135);
        QTest::newRow("phase 0, last") << 0.0 << 15 << 0.39 * 15 << 0.7 + 0.3 * 15 / 16.0 << QColor(124, 205, 184);
        QTest::newRow("quarter turn") << 0.25 << 0 << 0.25 * twoPi << 0.775 << QColor(36, 78, 66);
        // 15 / 16 + 0.5 = 1.4375, of which only the fraction 0.4375 counts for the opacity. The
        // start angle is not wrapped and goes past a full turn.
        QTest::newRow("opacity wraps") << 0.5 << 15 << 0.39 * 15 + 0.5 * twoPi << 0.7 + 0.3 * 0.4375
                                       << QColor(124, 205, 184);
    }
    void ringSegments()
    {
        QFETCH(double, phase);
        QFETCH(int, segment);
        QFETCH(double, start);
        QFETCH(double, opacity);
        QFETCH(QColor, colour);
        // At 100 by 60 the diameter is 92, more than the height, so the ring is not fitted to the
        // shorter side.
        const Ring r = ringGeometry(QSizeF(100, 60), phase);
        QCOMPARE(r.segments.size(), 16);
        // The width decides the ring's size.
        QCOMPARE(r.diameter, 92.0);
        QCOMPARE(r.centre, QPointF(50, 30));
        QCOMPARE(r.strokeWidth, 2.5);
        const RingSegment &s = r.segments[segment];
        QVERIFY(qAbs(s.startAngle - start) < 1e-9);
        QCOMPARE(s.sweepAngle, 0.15);
        // QColor keeps alpha as a 16-bit integer, hence the wider tolerance. rgb() leaves alpha
        // out, so the colour is compared apart from it.
        QVERIFY(qAbs(s.colour.alphaF() - opacity) < 1e-3);
        QCOMPARE(s.colour.rgb(), colour.rgb());
    }
};

QTEST_MAIN(TestPainters)
#include "tst_painters.moc"
