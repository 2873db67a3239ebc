#pragma once
// How a tool button looks at rest on whatever lies under it (a bar, a card, a dialog),
// told from two grabs of the window: as drawn, and with the button see-through.

#include "quicktestutil.h"
#include "views/apptheme.h"

#include <QImage>

#include <algorithm>

// Empty when the button draws no box of its own (each corner shows what lies under it)
// and its icon stands out from what lies under it by more than inkTolerance in some
// channel; otherwise what is wrong, with the colours found.
inline QString restingLookFault(QuickScene &scene, QQuickItem *button, int inkTolerance = 60)
{
    if (!button || !button->isVisible())
        return QStringLiteral("not shown");
    const QRectF area = QuickScene::sceneRect(button);
    if (area.width() < 8 || area.height() < 8)
        return QStringLiteral("no size");
    const QList<QPoint> corners{(area.topLeft() + QPointF(2, 2)).toPoint(), (area.topRight() + QPointF(-3, 2)).toPoint(),
                                (area.bottomLeft() + QPointF(2, -3)).toPoint(),
                                (area.bottomRight() - QPointF(3, 3)).toPoint()};
    const QImage drawn = scene.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    const qreal opacity = button->opacity();
    button->setOpacity(0);
    const QImage under = scene.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    button->setOpacity(opacity);

    const auto apart = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (const QPoint &p : corners) {
        if (apart(drawn.pixel(p), under.pixel(p)) > 6)
            return QStringLiteral("a box of %1 over %2").arg(drawn.pixelColor(p).name(), under.pixelColor(p).name());
    }
    const QRect box = area.toAlignedRect().intersected(drawn.rect());
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, apart(drawn.pixel(x, y), under.pixel(x, y)));
    }
    if (most <= inkTolerance)
        return QStringLiteral("its icon hardly shows (%1 apart at most)").arg(most);
    return QString();
}

// The rows of a look test: the light and the dark theme, and the dark one mirrored in
// Arabic. Columns "dark" (bool) and "locale" (QByteArray).
inline void addThemeRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("light") << false << QByteArray("en");
    QTest::newRow("dark") << true << QByteArray("en");
    QTest::newRow("dark, Arabic") << true << QByteArray("ar");
}

// The theme a row asks for, in force until the end of the scope; then the light one again.
class ThemeInForce
{
public:
    explicit ThemeInForce(bool dark) { AppTheme::instance()->setDark(dark); }
    ~ThemeInForce() { AppTheme::instance()->setDark(false); }
    ThemeInForce(const ThemeInForce &) = delete;
    ThemeInForce &operator=(const ThemeInForce &) = delete;
};
