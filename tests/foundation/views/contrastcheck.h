#pragma once
// Whether the texts and icons of a scene can be read against what lies under them, as
// drawn. The window is grabbed as it is and again with the texts and icons hidden (a few
// at a time, none of them overlapping another of the same grab); where an item's pixels
// changed, its own colour (at the opacity it is shown with) is measured against the pixels
// it covered, as the contrast ratio of their relative luminances (1:1 to 21:1).
//
// What is asked of each: body text 4.5:1; large text (24 px, or 18.7 px bold), icons and
// whatever is faint on purpose (at 75 % of its colour or less, disabled, a placeholder)
// 3:1.
//
// The declared colour is the ink because thin glyph strokes, antialiased, draw lighter than
// they are. The pixels still have their say: a pixel of the item is its ground moved some
// way towards its ink (all the way where a stroke covers it whole). Where even the most
// inked of them comes less than a quarter of the way, what lies over the item (a veil, a
// scrim, an effect) takes away what its colour promises, and the item fails as well. A
// thin stroke's core still comes near half way or more; a veiled one's never does.

#include "quicktestutil.h"

#include <QImage>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace contrast {

// The window a check reads: a test's scene's, or a window of its own (the app's root).
inline QQuickWindow &windowOf(QuickScene &scene) { return scene.window; }
inline QQuickWindow &windowOf(QQuickWindow &window) { return window; }

inline double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One text or icon as drawn: its ink against what it covers there.
struct Reading
{
    QQuickItem *item = nullptr;
    QString name;
    double ratio = 0; // 0: nothing of it was drawn
    double needed = 0;
    QColor ink;
    QColor ground;
    // How far its most inked pixel came from the ground towards the ink (1: all the way);
    // negative while no pixel told (its ink too close to its ground to say).
    double coverage = -1;
    // Drawn far fainter than its ink: something over it takes the contrast away.
    bool veiled() const { return ratio > 0 && coverage >= 0 && coverage < kLeastCoverage; }
    static constexpr double kLeastCoverage = 0.25;
    bool reads() const { return ratio >= needed && !veiled(); }
};

inline bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}
inline bool isIcon(const QQuickItem *item) { return item->inherits("QQuickIconImage"); }

// The product of the opacities from the item up to the window's root.
inline qreal shownOpacity(const QQuickItem *item)
{
    qreal o = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        o *= i->opacity();
    return o;
}

// The part of the item the window shows: its box (and its text where that runs past it),
// cut by every clipping item above it and by the window.
inline QRectF shownRect(const QQuickItem *item, const QSize &window)
{
    QRectF box(0, 0, item->width(), item->height());
    if (isText(item)) {
        box = box.united(QRectF(0, 0, item->property("contentWidth").toReal(), item->property("contentHeight").toReal()));
        // Right-aligned text that runs past its box runs out at the left.
        if (item->property("contentWidth").toReal() > item->width())
            box = box.united(QRectF(item->width() - item->property("contentWidth").toReal(), 0, 1, 1));
    }
    QRectF shown = item->mapRectToScene(box.adjusted(-1, -1, 1, 1));
    for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (i->clip())
            shown &= i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    }
    return shown & QRectF(QPointF(0, 0), QSizeF(window));
}

inline QString nameOf(const QQuickItem *item)
{
    QString what;
    if (isText(item)) {
        what = item->property("text").toString().simplified();
        if (what.size() > 32)
            what = what.left(31) + QChar(0x2026);
        what = QLatin1Char('"') + what + QLatin1Char('"');
    } else {
        what = QStringLiteral("icon ") + item->property("source").toUrl().fileName();
    }
    // Its own name and the nearest named item around it: names inside a delegate repeat.
    QStringList names;
    for (const QQuickItem *i = item; i && names.size() < 2; i = i->parentItem()) {
        if (!i->objectName().isEmpty() && (i == item || names.isEmpty() || i->objectName() != names.last()))
            names << i->objectName();
        else if (i == item)
            names << QString();
    }
    names.removeAll(QString());
    return names.isEmpty() ? what : what + QStringLiteral(" in ") + names.join(QStringLiteral(" in "));
}

// A country's flag: regional indicator letters, drawn as a coloured picture.
inline bool isFlag(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    return std::all_of(points.begin(), points.end(), [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; });
}

// Where the user reads: the topmost open popup, whose barrier covers the page under it,
// else the whole window.
template<typename Scene>
QQuickItem *shownRoot(Scene &scene)
{
    QQuickWindow &window = windowOf(scene);
    QQuickItem *top = window.contentItem();
    for (QQuickItem *child : window.contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *popup : child->childItems()) {
            if (popup->isVisible() && popup->inherits("QQuickPopupItem"))
                top = popup;
        }
    }
    return top;
}

// What the item must reach: 3:1 for icons, large text and what is faint on purpose.
inline double neededFor(const QQuickItem *item)
{
    if (isIcon(item))
        return 3.0;
    // Faint: at 75 % or less of its colour (the 70 % and 30 % inks), disabled, a placeholder.
    const QColor colour = item->property("color").value<QColor>();
    const bool faint = shownOpacity(item) * colour.alphaF() < 0.76 || !item->isEnabled()
                    || item->inherits("QQuickPlaceholderText");
    const QFont font = item->property("font").value<QFont>();
    const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    const bool large = px >= 24 || (px >= 18.66 && font.weight() >= QFont::DemiBold);
    return faint || large ? 3.0 : 4.5;
}

// The texts (with a text) and icons (with a source) shown under root, leaving out the
// subtrees of the items `skip` names and of the pages' ornaments, which nobody is meant
// to read.
inline QList<QQuickItem *> readables(QQuickItem *root, const QSize &window, const QStringList &skip = {})
{
    QList<QQuickItem *> out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() == 0 || skip.contains(item->objectName())
            || item->objectName() == QLatin1String("pageOrnament"))
            return;
        bool readable = false;
        if (isText(item)) {
            const QString text = item->property("text").toString().trimmed();
            readable = !text.isEmpty() && !isFlag(text) && item->property("color").value<QColor>().alpha() > 0;
        } else if (isIcon(item)) {
            readable = !item->property("source").toUrl().isEmpty() && item->property("color").value<QColor>().alpha() > 0;
        }
        // At least a few pixels of it shown: the box's margin alone at a clipping edge is not.
        const QRectF shown = readable ? shownRect(item, window) : QRectF();
        if (readable && item->width() > 0 && item->height() > 0 && shown.width() > 4 && shown.height() > 4)
            out.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// Reads each item: the window as drawn, then hidden in groups whose boxes do not touch.
template<typename Scene>
QList<Reading> read(Scene &scene, const QList<QQuickItem *> &items)
{
    QQuickWindow &window_ = windowOf(scene);
    const QSize window = window_.size();
    QList<QList<int>> groups;
    QList<QList<QRectF>> groupRects;
    QList<QRectF> rects;
    for (int i = 0; i < items.size(); ++i) {
        const QRectF r = shownRect(items[i], window).adjusted(-2, -2, 2, 2);
        rects.append(r);
        int g = 0;
        for (; g < groups.size(); ++g) {
            if (std::none_of(groupRects[g].begin(), groupRects[g].end(), [&](const QRectF &o) { return o.intersects(r); }))
                break;
        }
        if (g == groups.size()) {
            groups.append(QList<int>());
            groupRects.append(QList<QRectF>());
        }
        groups[g].append(i);
        groupRects[g].append(r);
    }

    const QImage drawn = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
    QList<Reading> out(items.size());
    for (const QList<int> &group : groups) {
        QList<qreal> kept;
        for (int i : group) {
            kept.append(items[i]->opacity());
            items[i]->setOpacity(0);
        }
        const QImage under = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
        for (int k = 0; k < group.size(); ++k)
            items[group[k]]->setOpacity(kept[k]);

        for (int i : group) {
            Reading &r = out[i];
            r.item = items[i];
            r.name = nameOf(items[i]);
            r.needed = neededFor(items[i]);
            // The ink is the item's own colour at the opacity it is shown with, laid over the
            // pixel it covers: glyph strokes thinner than a pixel never reach it as drawn.
            const QColor colour = items[i]->property("color").value<QColor>();
            const double alpha = colour.alphaF() * shownOpacity(items[i]);
            const auto over = [&](QRgb ground) {
                const auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
                return qRgb(mix(colour.red(), qRed(ground)), mix(colour.green(), qGreen(ground)),
                            mix(colour.blue(), qBlue(ground)));
            };
            const QRect box = rects[i].toAlignedRect() & drawn.rect();
            struct Ink { double ratio; QRgb ink; QRgb ground; };
            QList<Ink> inks;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const auto *d = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
                const auto *u = reinterpret_cast<const QRgb *>(under.constScanLine(y));
                for (int x = box.left(); x <= box.right(); ++x) {
                    if (std::max({std::abs(qRed(d[x]) - qRed(u[x])), std::abs(qGreen(d[x]) - qGreen(u[x])),
                                  std::abs(qBlue(d[x]) - qBlue(u[x]))}) > 4) {
                        const QRgb ink = over(u[x]);
                        inks.append({ratio(ink, u[x]), ink, u[x]});
                        // Along the channel where ink and ground differ most, if by enough to tell.
                        const int channels[3][3] = {{qRed(ink), qRed(u[x]), qRed(d[x])},
                                                    {qGreen(ink), qGreen(u[x]), qGreen(d[x])},
                                                    {qBlue(ink), qBlue(u[x]), qBlue(d[x])}};
                        const auto *c = std::max_element(std::begin(channels), std::end(channels),
                                                         [](const int *a, const int *b) {
                                                             return std::abs(a[0] - a[1]) < std::abs(b[0] - b[1]);
                                                         });
                        if (std::abs((*c)[0] - (*c)[1]) >= 24)
                            r.coverage = std::max(r.coverage, double((*c)[2] - (*c)[1]) / ((*c)[0] - (*c)[1]));
                    }
                }
            }
            if (inks.isEmpty())
                continue;
            // Where the ground changes under it (a gradient, a picture), the worst tenth of it.
            const qsizetype at = inks.size() / 10;
            std::nth_element(inks.begin(), inks.begin() + at, inks.end(),
                             [](const Ink &a, const Ink &b) { return a.ratio < b.ratio; });
            r.ratio = inks[at].ratio;
            r.ink = QColor(inks[at].ink);
            r.ground = QColor(inks[at].ground);
        }
    }
    return out;
}

inline QString describe(const Reading &r)
{
    if (r.ratio == 0)
        return r.name + QStringLiteral(": nothing of it drawn");
    QString line = QStringLiteral("%1: %2:1 of %3:1 (%4 on %5)")
                       .arg(r.name)
                       .arg(r.ratio, 0, 'f', 2)
                       .arg(r.needed, 0, 'f', 1)
                       .arg(r.ink.name(), r.ground.name());
    if (r.veiled())
        line += QStringLiteral(", drawn at most %1 % of the way from its ground to its ink").arg(int(std::lround(100 * r.coverage)));
    return line;
}

// Every text and icon under root that falls short of what it must reach, one line each;
// empty when all can be read.
template<typename Scene>
QString faults(Scene &scene, QQuickItem *root, const QStringList &skip = {})
{
    QQuickWindow &window = windowOf(scene);
    // A grab first: it runs the polish that lays out what changed since the last frame, so
    // the boxes read below are where the items are drawn.
    window.grabWindow();
    QStringList lines;
    const bool all = qEnvironmentVariableIsSet("VANTOREL_CONTRAST_LOG"); // every reading, for a report
    for (const Reading &r : read(scene, readables(root, window.size(), skip))) {
        if (all)
            qInfo().noquote() << describe(r);
        if (!r.reads())
            lines << describe(r);
    }
    return lines.join(QLatin1Char('\n'));
}

// Fails the running test with the texts and icons under root that cannot be read, each
// printed on a line of its own (a failure message would cut the list short).
#define QVERIFY_READABLE(scene, root, ...)                                                                   \
    do {                                                                                                    \
        const QString faults_ = contrast::faults(scene, root, ##__VA_ARGS__);                               \
        if (!faults_.isEmpty())                                                                             \
            qWarning().noquote() << "cannot be read:\n" + faults_;                                         \
        QVERIFY2(faults_.isEmpty(), "texts or icons that cannot be read (the lines above)");                 \
    } while (false)

// The rows of a readability test: each state the test shows (column "state") in the
// light and the dark theme, and in the dark one mirrored in Arabic. Columns "dark" (bool)
// and "locale" (QByteArray), as the look tests' rows.
inline void addRows(const QStringList &states)
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("locale");
    for (const QString &state : states) {
        const QByteArray s = state.toUtf8();
        QTest::newRow((s + ", light").constData()) << state << false << QByteArray("en");
        QTest::newRow((s + ", dark").constData()) << state << true << QByteArray("en");
        QTest::newRow((s + ", dark, Arabic").constData()) << state << true << QByteArray("ar");
    }
}

} // namespace contrast
