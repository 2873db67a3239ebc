/*
 * Draws a layered landscape and a ring of coloured arcs. For each paint, the geometry functions
 * turn the canvas size into shapes, a palette supplies the colours, and the paint functions lay
 * them down from back to front. The two items hold only the inputs: a setter stores its value,
 * signals it and calls update(), which schedules a later paint() instead of drawing at once.
 */
#include "views/painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace scene {

namespace {
QColor rgba(int r, int g, int b, double opacity)
{
    QColor c(r, g, b);
    c.setAlphaF(float(opacity));
    return c;
}

// QPainter counts angles anticlockwise in 1/16 degree; the geometry counts clockwise.
int toQtAngle(double radians) { return int(std::lround(-radians * 180.0 / M_PI * 16.0)); }
} // namespace

// Positions scale with the width across and the height down, while crown radii, leaf sizes and
// stroke widths follow the width alone, so crowns stay round on a tall canvas.
Geometry backgroundSceneGeometry(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    Geometry g;

    g.skylineBlock = QRectF(QPointF(0.31 * w, 0.42 * h), QPointF(0.69 * w, 0.59 * h));
    const double towerWidth = 0.075 * w;
    // Offsets of the tower centres from the middle, as fractions of the width. The inner pair
    // starts at 0.27 of the height and the outer pair at 0.34; all four end at 0.59, level with
    // the bottom of the skyline block.
    for (double k : {-0.16, -0.06, 0.06, 0.16}) {
        const double cx = 0.5 * w + k * w;
        const double top = (std::abs(k) > 0.1 ? 0.34 : 0.27) * h;
        const QRectF tower(QPointF(cx - towerWidth / 2, top), QPointF(cx + towerWidth / 2, 0.59 * h));
        g.towers << tower;
        const double eave = 0.12 * towerWidth;
        g.roofs << QPolygonF({QPointF(tower.left() - eave, top), QPointF(cx, top - 0.075 * h),
                              QPointF(tower.right() + eave, top)});
    }

    g.lightPath = QPolygonF({QPointF(0.465 * w, 0.53 * h), QPointF(0.78 * w, h), QPointF(0.22 * w, h),
                             QPointF(0.535 * w, 0.53 * h)});

    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 4; ++i) {
            // Trees step inwards from both edges: i = 2 stands 0.15 of the width from its edge.
            // Each step inwards also lowers the crown and makes it smaller.
            const double fromEdge = (0.03 + 0.06 * i) * w;
            const double x = side == 0 ? fromEdge : w - fromEdge;
            const double cy = (0.37 + 0.055 * i) * h;
            Tree t;
            t.index = i;
            t.trunk = QRectF(QPointF(x - 0.012 * w, cy), QPointF(x + 0.012 * w, cy + 0.33 * h));
            t.crownCentre = QPointF(x, cy);
            t.crownRadius = (0.11 - 0.008 * i) * w;
            g.trees << t;
        }
    }

    g.vineWidth = 0.008 * w;
    // The second vine mirrors the first about the vertical centre line (0.06 and 0.94, 0.01 and
    // 0.99), and the leaves below are paired the same way, so a change on one side needs its twin
    // on the other.
    g.vines << CubicCurve{{0.06 * w, 0.07 * h}, {0.01 * w, 0.28 * h}, {0.1 * w, 0.55 * h}, {0.04 * w, 0.78 * h}};
    g.vines << CubicCurve{{0.94 * w, 0.07 * h}, {0.99 * w, 0.28 * h}, {0.9 * w, 0.55 * h}, {0.96 * w, 0.78 * h}};
    const double leafW = 0.04 * w;
    const double leafH = 0.022 * w;
    for (const QPointF c : {QPointF(0.06, 0.18), QPointF(0.055, 0.35), QPointF(0.075, 0.56), QPointF(0.94, 0.18),
                            QPointF(0.945, 0.35), QPointF(0.925, 0.56)}) {
        g.leaves << QRectF(c.x() * w - leafW / 2, c.y() * h - leafH / 2, leafW, leafH);
    }

    for (const QPointF c : {QPointF(0.22, 0.18), QPointF(0.77, 0.14), QPointF(0.84, 0.35), QPointF(0.17, 0.31)})
        g.sparkles << QPointF(c.x() * w, c.y() * h);
    g.sparkleReach = 0.018 * w;
    g.sparkleWidth = 0.006 * w;
    return g;
}

Palette backgroundScenePalette(bool dark)
{
    Palette p;
    if (!dark) {
        p.sky[0] = QColor(255, 255, 255);
        p.sky[1] = QColor(228, 244, 241);
        p.sky[2] = QColor(217, 232, 214);
        p.skyline = rgba(36, 78, 66, 0.075);
        p.lightTop = rgba(255, 231, 163, 0.58);
        p.lightBottom = rgba(255, 255, 255, 0.34);
        p.trunk = rgba(124, 150, 120, 0.48);
        p.crownEven = rgba(121, 164, 123, 0.52);
        p.crownOdd = rgba(156, 195, 154, 0.47);
        p.vine = rgba(15, 102, 91, 0.20);
        p.sparkle = rgba(184, 137, 63, 0.20);
        p.veilBottom = rgba(255, 252, 245, 0.24);
    } else {
        p.sky[0] = QColor(25, 59, 50);
        p.sky[1] = QColor(16, 43, 37);
        p.sky[2] = QColor(7, 27, 22);
        p.skyline = rgba(140, 200, 184, 0.10);
        p.lightTop = rgba(255, 231, 163, 0.20);
        p.lightBottom = rgba(255, 255, 255, 0.03);
        p.trunk = rgba(23, 62, 52, 0.48);
        p.crownEven = rgba(40, 94, 76, 0.62);
        p.crownOdd = rgba(57, 119, 97, 0.42);
        p.vine = rgba(95, 166, 155, 0.28);
        p.sparkle = rgba(95, 166, 155, 0.25);
        p.veilBottom = rgba(16, 43, 37, 0.13);
    }
    // The veil starts fully transparent in both themes, so the top of the scene keeps its own
    // colours.
    p.veilTop = rgba(0, 0, 0, 0);
    return p;
}

Ring ringGeometry(const QSizeF &size, double phase)
{
    static const QColor palette[6] = {QColor(36, 78, 66),    QColor(15, 102, 91),   QColor(43, 148, 135),
                                      QColor(124, 205, 184), QColor(185, 221, 199), QColor(232, 217, 174)};
    constexpr double pi = 3.14159;
    Ring r;
    r.centre = QPointF(size.width() / 2, size.height() / 2);
    // Leaves 4 units free at the left and right for the stroke. A width of 8 or less gives a
    // diameter of zero or below, which paintRing tests for.
    r.diameter = size.width() - 8;
    for (int j = 0; j < 16; ++j) {
        // Sixteen segments share six colours: the palette runs through twice, then its first four
        // entries come a third time.
        QColor c = palette[j % 6];
        // Opacity climbs from 0.7 towards 1.0 around the ring and shifts with the phase. Segment 8
        // at phase 0.75 gives fmod(1.25, 1) = 0.25, so 0.775.
        c.setAlphaF(float(0.7 + 0.3 * std::fmod(j / 16.0 + phase, 1.0)));
        // Starts lie 0.39 radians apart, about a sixteenth of a turn, and each arc covers 0.15. A
        // phase going from 0 to 1 makes one full turn and brings the opacities back as well, so a
        // looping phase shows no visible jump.
        r.segments << RingSegment{c, 0.39 * j + phase * 2 * pi, 0.15};
    }
    return r;
}

void paintBackgroundScene(QPainter &p, const QSizeF &size, bool dark)
{
    const Geometry g = backgroundSceneGeometry(size);
    const Palette c = backgroundScenePalette(dark);
    const double h = size.height();
    const QRectF all(QPointF(0, 0), size);
    p.setRenderHint(QPainter::Antialiasing);
    // Otherwise the light path, trunks and crowns would be outlined with whatever pen the painter
    // holds.
    p.setPen(Qt::NoPen);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, c.sky[0]);
    sky.setColorAt(0.5, c.sky[1]);
    sky.setColorAt(1, c.sky[2]);
    p.fillRect(all, sky);

    QPainterPath skyline;
    skyline.addRect(g.skylineBlock);
    for (int i = 0; i < g.towers.size(); ++i) {
        skyline.addRect(g.towers[i]);
        skyline.addPolygon(g.roofs[i]);
        skyline.closeSubpath();
    }
    // The towers overlap the block. Filling one path by winding lays the translucent colour down
    // once; separate fills would deepen the overlaps, and the default odd-even rule would leave
    // holes there.
    skyline.setFillRule(Qt::WindingFill);
    p.fillPath(skyline, c.skyline);

    // The gradient spans the whole canvas while the shape begins at 0.53 of the height, so only
    // the lower part of the blend shows.
    QLinearGradient light(0, 0, 0, h);
    light.setColorAt(0, c.lightTop);
    light.setColorAt(1, c.lightBottom);
    p.setBrush(light);
    p.drawPolygon(g.lightPath);

    for (const Tree &t : g.trees) {
        p.setBrush(c.trunk);
        p.drawRect(t.trunk);
        // The index counts from the edge on both sides, so the two groups alternate their crown
        // colours symmetrically.
        p.setBrush(t.index % 2 == 0 ? c.crownEven : c.crownOdd);
        p.drawEllipse(t.crownCentre, t.crownRadius, t.crownRadius);
    }

    QPen vinePen(c.vine, g.vineWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(vinePen);
    // drawPath fills as well as strokes, so the last crown's brush would otherwise fill the area
    // inside each vine's curve.
    p.setBrush(Qt::NoBrush);
    for (const CubicCurve &v : g.vines) {
        QPainterPath path(v.from);
        path.cubicTo(v.c1, v.c2, v.to);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c.vine);
    for (const QRectF &leaf : g.leaves)
        p.drawEllipse(leaf);

    p.setPen(QPen(c.sparkle, g.sparkleWidth, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF &s : g.sparkles) {
        p.drawLine(QPointF(s.x() - g.sparkleReach, s.y()), QPointF(s.x() + g.sparkleReach, s.y()));
        p.drawLine(QPointF(s.x(), s.y() - g.sparkleReach), QPointF(s.x(), s.y() + g.sparkleReach));
    }

    p.setPen(Qt::NoPen);
    QLinearGradient veil(0, 0, 0, h);
    veil.setColorAt(0, c.veilTop);
    veil.setColorAt(1, c.veilBottom);
    // Painted last, so that it tints every layer below it.
    p.fillRect(all, veil);
}

void paintRing(QPainter &p, const QSizeF &size, double phase)
{
    const Ring r = ringGeometry(size, phase);
    if (r.diameter <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(r.centre.x() - r.diameter / 2, r.centre.y() - r.diameter / 2, r.diameter, r.diameter);
    for (const RingSegment &s : r.segments) {
        p.setPen(QPen(s.colour, r.strokeWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(box, toQtAngle(s.startAngle), toQtAngle(s.sweepAngle));
    }
}

} // namespace scene

BackgroundScenePainter::BackgroundScenePainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BackgroundScenePainter::setDark(bool dark)
{
    if (!scene::backgroundSceneShouldRepaint(m_dark, dark))
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    update();
}

void BackgroundScenePainter::setRound(bool round)
{
    if (m_round == round)
        return;
    m_round = round;
    Q_EMIT roundChanged();
    update();
}

void BackgroundScenePainter::paint(QPainter *painter)
{
    if (m_round) {
        // The clip affects only what is drawn after it, so it has to be set before the scene is
        // painted.
        QPainterPath clip;
        clip.addEllipse(QRectF(QPointF(0, 0), size()));
        painter->setClipPath(clip);
    }
    scene::paintBackgroundScene(*painter, size(), m_dark);
}

RingPainter::RingPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RingPainter::setPhase(double phase)
{
    // There is no equality test here: setting the same phase again also signals and schedules a
    // repaint.
    m_phase = phase;
    Q_EMIT phaseChanged();
    update();
}

void RingPainter::paint(QPainter *painter) { scene::paintRing(*painter, size(), m_phase); }
