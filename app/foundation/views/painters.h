#pragma once
// The two decorative painters: the landscape behind the dashboard's connection scene
// and the rotating ring around the account avatar. Geometry and colours are plain
// functions of the canvas size and inputs; the items only paint them.

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace scene {

struct CubicCurve
{
    QPointF from, c1, c2, to;
};

struct Tree
{
    QRectF trunk;
    QPointF crownCentre;
    double crownRadius = 0;
    int index = 0; // 0..3 from the edge inwards; even and odd crowns differ in colour
};

struct Geometry
{
    QRectF skylineBlock;
    QVector<QRectF> towers;   // left to right
    QVector<QPolygonF> roofs; // one triangle per tower
    QPolygonF lightPath;
    QVector<Tree> trees; // left side first, then right
    QVector<CubicCurve> vines;
    double vineWidth = 0;
    QVector<QRectF> leaves;
    QVector<QPointF> sparkles;
    double sparkleReach = 0;
    double sparkleWidth = 0;
};

struct Palette
{
    QColor sky[3];
    QColor skyline;
    QColor lightTop, lightBottom;
    QColor trunk, crownEven, crownOdd;
    QColor vine;
    QColor sparkle;
    QColor veilTop, veilBottom;
};

Geometry backgroundSceneGeometry(const QSizeF &size);
Palette backgroundScenePalette(bool dark);
// A new painter repaints only when the theme's darkness changed.
inline bool backgroundSceneShouldRepaint(bool oldDark, bool newDark) { return oldDark != newDark; }

struct RingSegment
{
    QColor colour;      // palette entry with the segment's opacity
    double startAngle;  // radians, clockwise from the positive x axis (y grows down)
    double sweepAngle;  // radians
};

struct Ring
{
    QPointF centre;
    double diameter = 0;
    double strokeWidth = 2.5;
    QVector<RingSegment> segments;
};

// phase 0..1; the width decides the ring's size, not the height.
Ring ringGeometry(const QSizeF &size, double phase);

void paintBackgroundScene(class QPainter &p, const QSizeF &size, bool dark);
void paintRing(class QPainter &p, const QSizeF &size, double phase);

} // namespace scene

class BackgroundScenePainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // Paints only inside the ellipse of the item's bounds: the connection card is round,
    // and an item clips to its rectangle only.
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged)

public:
    explicit BackgroundScenePainter(QQuickItem *parent = nullptr);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool round() const { return m_round; }
    void setRound(bool round);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void darkChanged();
    void roundChanged();

private:
    bool m_dark = false;
    bool m_round = false;
};

class RingPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The owner's phase animation, 0..1; every change repaints.
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    explicit RingPainter(QQuickItem *parent = nullptr);
    double phase() const { return m_phase; }
    void setPhase(double phase);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void phaseChanged();

private:
    double m_phase = 0;
};
