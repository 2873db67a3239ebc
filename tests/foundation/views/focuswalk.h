#pragma once
// A screen as a keyboard user meets it: Tab once round everything that takes the focus,
// and whether each stop shows that it has the keyboard. A stop's mark is read against the
// same view with the focus taken away (the page scrolled where the stop brought it): the
// pixels around the control that changed by at least 3:1 run once round it. Also what follows a live switch of the theme or the direction: the arrows that
// point along the reading direction point ahead.

#include "contrastcheck.h"
#include "quicktestutil.h"
#include "restinglook.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace focuswalk {

// One control Tab stopped on, named by itself or the nearest named item around it.
struct Stop
{
    QPointer<QQuickItem> item;
    QString name;
};

inline QString nameOf(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    const QString text = item ? item->property("text").toString() : QString();
    return text.isEmpty() ? QStringLiteral("a control without a name") : QLatin1Char('"') + text + QLatin1Char('"');
}

inline QStringList namesOf(const QList<Stop> &stops)
{
    QStringList names;
    for (const Stop &s : stops)
        names << s.name;
    return names;
}

// Takes the keyboard focus off whatever holds it (focusing the window's root would leave it
// where it is: the root scope keeps its focused child).
template<typename Scene>
void clearFocus(Scene &scene)
{
    if (QQuickItem *focused = contrast::windowOf(scene).activeFocusItem(); focused && focused != contrast::windowOf(scene).contentItem())
        focused->setFocus(false);
}

// Tab round the scene once, from no focus at all or from `within` (a screen, a dialog's
// content): the stops in the order reached, until the first comes round again. Only stops
// inside `within` count. Empty when Tab reaches nothing; ends after `most` Tabs in a loop
// that never comes back.
template<typename Scene>
QList<Stop> walk(Scene &scene, QQuickItem *within = nullptr, int most = 120)
{
    contrast::windowOf(scene).requestActivate();
    QQuickItem *start = within ? within : contrast::windowOf(scene).contentItem();
    clearFocus(scene);
    start->forceActiveFocus(Qt::OtherFocusReason);
    QList<Stop> stops;
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(&contrast::windowOf(scene), Qt::Key_Tab);
        QQuickItem *focused = contrast::windowOf(scene).activeFocusItem();
        if (!focused || focused == contrast::windowOf(scene).contentItem() || focused == start)
            break;
        if (within && !within->isAncestorOf(focused))
            continue;
        if (!stops.isEmpty() && stops.first().item == focused)
            break;
        stops.append({focused, nameOf(focused)});
    }
    return stops;
}

// The pixels of area that differ between two grabs by at least 3:1, and the box round them.
inline int changedAtThreeToOne(const QImage &before, const QImage &after, const QRect &area, QRect *bounds = nullptr)
{
    const QRect box = area & before.rect() & after.rect();
    int n = 0;
    QRect seen;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            if (contrast::ratio(a[x], b[x]) >= 3.0) {
                ++n;
                seen |= QRect(x, y, 1, 1);
            }
        }
    }
    if (bounds)
        *bounds = seen;
    return n;
}

// The stop's mark: focused by Tab, against the view a moment later with the focus taken
// away. The pixels around the control that changed at 3:1 must run at least once round
// what they mark (the ellipse in their box, so a ring round a round control counts), and
// be no speck: at least half the control's own outline (a caret is not a mark).
struct Mark
{
    int marked = 0;
    int asked = 0;
    bool shows() const { return asked > 0 && marked >= asked; }
};

template<typename Scene>
Mark markOf(Scene &scene, QQuickItem *control)
{
    Mark m;
    if (!control || !control->isVisible())
        return m;
    control->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(30);
    const QImage focused = contrast::windowOf(scene).grabWindow().convertToFormat(QImage::Format_RGB32);
    const QRectF box = QuickScene::sceneRect(control) & QRectF(QPointF(0, 0), QSizeF(contrast::windowOf(scene).size()));
    clearFocus(scene);
    QTest::qWait(30);
    const QImage unfocused = contrast::windowOf(scene).grabWindow().convertToFormat(QImage::Format_RGB32);
    // The mark may be drawn around the control, or on the cell it sits in.
    QRect bounds;
    m.marked = changedAtThreeToOne(unfocused, focused, box.adjusted(-14, -14, 14, 14).toAlignedRect(), &bounds);
    // What changes elsewhere in the box meanwhile (an animation) widens the bounds: the
    // control's own ellipse caps them.
    const double round = M_PI * std::min(qreal(bounds.width() + bounds.height()), box.width() + box.height()) / 2;
    m.asked = int(std::max(round, box.width() + box.height()));
    return m;
}

// Every stop whose mark does not show, one line each; empty when all do.
template<typename Scene>
QString markFaults(Scene &scene, const QList<Stop> &stops)
{
    QStringList lines;
    for (const Stop &s : stops) {
        const Mark m = markOf(scene, s.item);
        if (!s.item || !s.item->isVisible())
            lines << QStringLiteral("%1: hidden when its turn came").arg(s.name);
        else if (!m.shows())
            lines << QStringLiteral("%1: a focus mark of %2 pixels at 3:1, %3 asked").arg(s.name).arg(m.marked).arg(m.asked);
    }
    return lines.join(QLatin1Char('\n'));
}

// Where the walk left the names given (each the name of one stop, in reading order): empty
// when Tab reached all of them in that order.
inline QString orderFault(const QList<Stop> &stops, const QStringList &readingOrder)
{
    const QStringList names = namesOf(stops);
    int from = 0;
    for (const QString &name : readingOrder) {
        const int at = names.indexOf(name, from);
        if (at < 0) {
            return names.contains(name) ? QStringLiteral("%1 came before the stop it follows; Tab went: %2")
                                              .arg(name, names.join(QStringLiteral(", ")))
                                        : QStringLiteral("Tab never reached %1; it went: %2")
                                              .arg(name, names.join(QStringLiteral(", ")));
        }
        from = at + 1;
    }
    return QString();
}

// The icons under root drawn as arrows along the reading direction (their file names end
// "-right", "-forward" or "-back"), whose mirroring does not follow the layout's: each
// points ahead (or back) in a left-to-right layout as drawn, flipped in a mirrored one.
inline QString arrowFaults(QQuickItem *root, bool mirrored)
{
    QStringList lines;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickIconImage")) {
            const QString file = item->property("source").toUrl().fileName();
            if (file.contains(QLatin1String("-right")) || file.contains(QLatin1String("-forward"))
                || file.contains(QLatin1String("-back."))) {
                if (item->property("mirror").toBool() != mirrored)
                    lines << QStringLiteral("%1 in %2 points the wrong way").arg(file, nameOf(item));
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return lines.join(QLatin1Char('\n'));
}

// The rows of a screen's keyboard test: Tab once round it in light, dark and dark Arabic;
// and on a screen shown in light English, after a live switch of the theme to dark, and of
// the language to Arabic (the direction with it).
inline void addRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("switchTo"); // "dark", "ar", or nothing
    QTest::newRow("light") << false << QByteArray("en") << QByteArray();
    QTest::newRow("dark") << true << QByteArray("en") << QByteArray();
    QTest::newRow("dark, Arabic") << true << QByteArray("ar") << QByteArray();
    QTest::newRow("switched to dark while shown") << false << QByteArray("en") << QByteArray("dark");
    QTest::newRow("switched to Arabic while shown") << false << QByteArray("en") << QByteArray("ar");
}

// The QML of a scene root whose language the row can switch while its screen is shown:
// `locale` names the catalogue and sets the direction, as the app's root does (`mirrored`
// mirrors whatever the language). The screen's test puts this into its root object and
// then its screen.
inline QByteArray switchableLocale(const QByteArray &locale, bool mirrored = false)
{
    return "id: localeRoot\nproperty string locale: '" + locale + "'\n"
           "LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false")
           + " || Qt.locale(locale).textDirection === Qt.RightToLeft\n"
             "LayoutMirroring.childrenInherit: true\n"
             "LocalizationScope { locale: localeRoot.locale }\n";
}

// What the row asks of the shown screen: the theme or the language switched under it.
template<typename Scene>
void switchLive(Scene &scene, QQuickItem *root, const QByteArray &switchTo)
{
    if (switchTo == "dark")
        AppTheme::instance()->setDark(true);
    else if (switchTo == "ar")
        root->setProperty("locale", QStringLiteral("ar"));
    if (!switchTo.isEmpty())
        QTest::qWait(400); // what animates the change
    contrast::windowOf(scene).grabWindow();
}

// Everything the keyboard row checks on the screen under root, one line each: each Tab
// stop's mark, the stops named in reading order reached in that order, the arrows along
// the direction, and (after a switch, when the colours were bound once and kept) every
// text and icon read against its ground.
template<typename Scene>
QString screenFaults(Scene &scene, QQuickItem *root, bool mirrored, const QStringList &readingOrder,
                            const QStringList &skipReadable = {})
{
    QStringList lines;
    const QList<Stop> stops = walk(scene, root);
    if (stops.isEmpty())
        lines << QStringLiteral("Tab reached nothing");
    if (const QString f = orderFault(stops, readingOrder); !f.isEmpty())
        lines << f;
    if (const QString f = markFaults(scene, stops); !f.isEmpty())
        lines << QStringLiteral("focus not shown:\n") + f;
    if (const QString f = arrowFaults(root, mirrored); !f.isEmpty())
        lines << f;
    if (const QString f = contrast::faults(scene, root, skipReadable); !f.isEmpty())
        lines << QStringLiteral("cannot be read:\n") + f;
    return lines.join(QLatin1Char('\n'));
}

} // namespace focuswalk

// The keyboard row's checks on a shown screen (screenFaults), failing the running test
// with every fault, one per line.
#define QVERIFY_KEYBOARD(scene, root, mirrored, readingOrder, ...)                                        \
    do {                                                                                                  \
        const QString faults_ = focuswalk::screenFaults(scene, root, mirrored, readingOrder, ##__VA_ARGS__); \
        if (!faults_.isEmpty())                                                                           \
            qWarning().noquote() << faults_;                                                              \
        QVERIFY2(faults_.isEmpty(), "the screen from the keyboard falls short (the lines above)");       \
    } while (false)

// Tabs once round the scene and fails the running test with every stop whose mark does
// not show, one per line.
#define QVERIFY_FOCUS_SHOWN(scene, stops)                                                                  \
    do {                                                                                                  \
        QVERIFY2(!(stops).isEmpty(), "Tab reached nothing");                                              \
        const QString faults_ = focuswalk::markFaults(scene, stops);                                     \
        if (!faults_.isEmpty())                                                                           \
            qWarning().noquote() << "focus not shown:\n" + faults_;                                      \
        QVERIFY2(faults_.isEmpty(), "controls that take the focus and show nothing (the lines above)");  \
    } while (false)
