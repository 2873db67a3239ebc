/*
 * Loads the shared QML controls, dialogs and scrolling views into a real window and checks what a
 * user would meet: positions, drawn pixels, clicks, keys, drags and dialog results. A typical test
 * writes a small scene, has load() build it in m_scene, looks items up by objectName and compares
 * geometry or grabbed colours. Behaviour that needs a C++ partner gets one here: a fake screen
 * controller, a journal shared with the haptics recorder, or a handler set on the pull controller.
 * Many tests run again mirrored for right-to-left reading, or in the dark theme. cleanup() fails a
 * test whose scene collected QML warnings.
 */
#include "contrastcheck.h"
#include "dialogresultwait.h"
#include "focuswalk.h"
#include "quicktestutil.h"
#include "restinglook.h"

#include "haptics.h"
#include "views/apptheme.h"
#include "views/dialogresult.h"
#include "views/pulltorefresh.h"
#include "views/toolkittexts.h"

#include <QCoro/QCoroTask>

#include <QQmlContext>

namespace {
// A missing property reads as 0.0 rather than as an error, so a check against zero says nothing
// about whether the property exists.
double prop(QObject *o, const char *name) { return o->property(name).toDouble(); }
} // namespace

// A screen controller as the screens write them: its refresh coroutine offered to QML
// as a RefreshHandler property.
class FakeScreenController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)
public:
    RefreshHandler refreshHandler()
    {
        // The lambda is no coroutine itself; it hands on the task of refresh(), whose frame refers
        // to the controller and not to the closure. The controller must therefore outlive the
        // refresh.
        return RefreshHandler([this]() -> QCoro::Task<> { return refresh(); });
    }
    QCoro::Task<> refresh()
    {
        ++refreshes;
        // There is nothing to wait for, so the refresh is complete as soon as it is started.
        co_return;
    }
    int refreshes = 0;
};

// Writes the scene's calls into the journal the haptics recorder writes into.
class Journal : public QObject
{
    Q_OBJECT
public:
    explicit Journal(QStringList *lines) : m_lines(lines) {}
    Q_INVOKABLE void send(const QString &call) { m_lines->append(call); }

private:
    // Borrowed from the test, which must keep the list alive as long as the journal is used.
    QStringList *m_lines;
};

class TestSharedViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        if (m_scene)
            QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        m_scene.reset();
    }

    void twoPaneLayoutAtItsBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("at the breakpoint") << 780 << true << false;
        // 780 and 779 together pin the breakpoint: the width itself already counts as wide enough.
        QTest::newRow("one pixel less") << 779 << false << false;
        QTest::newRow("right to left: the first pane at the right") << 780 << true << true;
        QTest::newRow("right to left, stacked") << 779 << false << true;
    }
    void twoPaneLayoutAtItsBreakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(bool, mirrored);
        // The item sets no size of its own; the expected values take parent.width to be the width
        // of the window passed to load().
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                LayoutMirroring.enabled: %1
                LayoutMirroring.childrenInherit: true
                TwoPaneLayout {
                    objectName: "panes"
                    width: parent.width
                    breakpoint: 780; firstFlex: 5; secondFlex: 6
                    first: Rectangle { objectName: "a"; implicitHeight: 100 }
                    second: Rectangle { objectName: "b"; implicitHeight: 60 }
                }
            })").arg(mirrored ? "true" : "false").toUtf8(), QSize(width, 600));
        QVERIFY(root);
        QQuickItem *a = m_scene->find("a");
        QQuickItem *b = m_scene->find("b");
        QQuickItem *panes = m_scene->find("panes");
        if (sideBySide) {
            // A gap of 20 is taken off before the 5 to 6 split: 760 * 5 / 11 is about 345.5 for
            // the first pane and 414.5 for the second.
            QCOMPARE(a->width(), (width - 20) * 5.0 / 11.0);
            QCOMPARE(a->x(), mirrored ? width - a->width() : 0.0);
            QCOMPARE(b->x(), mirrored ? 0.0 : a->width() + 20);
            QCOMPARE(b->y(), 0.0);
            QCOMPARE(a->width() + 20 + b->width(), double(width));
            // Side by side, the taller pane sets the height.
            QCOMPARE(panes->implicitHeight(), 100.0);
        } else {
            QCOMPARE(a->width(), double(width));
            QCOMPARE(a->x(), 0.0);
            QCOMPARE(b->x(), 0.0);
            // Stacked, the gap is 16: the second pane starts at 100 + 16 = 116, and the height is
            // 116 + 60 = 176. Mirroring must not move either pane here.
            QCOMPARE(b->y(), 116.0);
            QCOMPARE(panes->implicitHeight(), 176.0);
        }
    }

    void brandHeaderFollowsTheReadingDirection_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void brandHeaderFollowsTheReadingDirection()
    {
        QFETCH(bool, mirrored);
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                LayoutMirroring.enabled: %1
                LayoutMirroring.childrenInherit: true
                BrandHeader {
                    objectName: "header"
                    width: parent.width
                    title: "Dashboard"
                    Item { objectName: "extra"; width: 36; height: 36 }
                }
            })").arg(mirrored ? "true" : "false").toUtf8(), QSize(600, 200));
        QVERIFY(root);
        QQuickItem *header = m_scene->find("header");
        QQuickItem *extra = m_scene->find("extra");
        QQuickItem *logo = nullptr;
        QQuickItem *title = nullptr;
        // Logo and title have no objectName, so they are told apart by build: the logo is an image
        // directly under the header, the title an item whose first child is a text. A change to
        // the header's structure has to be followed here.
        for (QQuickItem *child : header->childItems()) {
            if (child->inherits("QQuickImage"))
                logo = child;
            else if (!child->childItems().isEmpty() && child->childItems().first()->inherits("QQuickText"))
                title = child;
        }
        QVERIFY(logo && title);
        const double logoX = logo->x();
        const double titleX = title->x();
        // The extra item may sit deeper in the header, so its position is mapped into the header
        // before it is compared with the two direct children.
        const double extraX = extra->mapToItem(header, QPointF(0, 0)).x();
        // The title sits between the logo and the extras, all inside the card.
        if (mirrored) {
            // The logo keeps a padding of 14 to the start edge, which is the right one in a
            // mirrored page.
            QCOMPARE(logoX, header->width() - 14 - logo->width());
            QVERIFY(titleX + title->width() <= logoX);
            QVERIFY(extraX + extra->width() <= titleX);
        } else {
            QCOMPARE(logoX, 14.0);
            QVERIFY(titleX >= logoX + logo->width());
            QVERIFY(extraX >= titleX + title->width());
        }
        QVERIFY(titleX >= 0 && titleX + title->width() <= header->width());
    }

    // A header's tool button draws nothing of its own over the bar until it is pointed at:
    // the bar shows at its corners, in either theme, with an icon alone or with a label.
    void headerButtonLetsTheBarShow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("label");
        QTest::newRow("light, icon") << false << QString();
        QTest::newRow("dark, icon") << true << QString();
        QTest::newRow("dark, icon and label") << true << QStringLiteral("Refresh");
    }
    void headerButtonLetsTheBarShow()
    {
        QFETCH(bool, dark);
        QFETCH(QString, label);
        AppTheme::instance()->setDark(dark);
        // The theme object is shared by the tests that follow. The guard puts the light theme back
        // even when a failed check returns early.
        auto light = qScopeGuard([] { AppTheme::instance()->setDark(false); });
        QVERIFY(load(QStringLiteral(R"(
            Rectangle {
                color: AppTheme.background
                BrandHeader {
                    width: 400
                    title: "Profile"
                    HeaderButton { objectName: "button"; icon.source: "qrc:/assets/icons/refresh.svg"; text: "%1" }
                }
            })").arg(label).toUtf8(), QSize(400, 120)));
        // Gives the window time to draw before pixels are read.
        QTest::qWait(50);
        QQuickItem *button = m_scene->find("button");
        QVERIFY(button);
        const QRectF area = QuickScene::sceneRect(button);
        // The colour of the bar is taken 4 pixels left of the button, so the comparison holds for
        // whatever the theme paints there.
        const QColor bar = m_scene->pixelAt(QPointF(area.left() - 4, area.center().y()));
        // Two pixels inside opposite corners, clear of the icon and the label: a background box
        // would show there. Up to 6 per channel is allowed for small differences along the bar.
        for (const QPointF corner : {area.topLeft() + QPointF(2, 2), area.bottomRight() - QPointF(2, 2)}) {
            const QColor drawn = m_scene->pixelAt(corner);
            QVERIFY2(qAbs(drawn.red() - bar.red()) <= 6 && qAbs(drawn.green() - bar.green()) <= 6
                         && qAbs(drawn.blue() - bar.blue()) <= 6,
                     qPrintable(drawn.name() + QLatin1String(" on the bar's ") + bar.name()));
        }
        // Its icon is drawn, in the theme's colour.
        QVERIFY(!m_scene->inkIn(area, bar, 30).isEmpty());
    }

    // A tool button on a card or a dialog takes the place the style's own took, shows the
    // card at rest in either theme, and marks itself with a round tint while pressed.
    void plainToolButtonTakesTheStylesPlace_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("iconSize");
        QTest::newRow("light") << false << QString();
        QTest::newRow("dark") << true << QString();
        QTest::newRow("dark, small icon") << true << QStringLiteral("icon.width: 18; icon.height: 18");
    }
    void plainToolButtonTakesTheStylesPlace()
    {
        QFETCH(bool, dark);
        QFETCH(QString, iconSize);
        const ThemeInForce theme(dark);
        // arg() replaces both %1, so the two buttons get the same icon size and the comparison of
        // their sizes is fair.
        QVERIFY(load(QStringLiteral(R"(
            Rectangle {
                color: AppTheme.background
                SurfaceCard {
                    x: 20; y: 20; width: 300
                    Row {
                        PlainToolButton { objectName: "plain"; icon.source: "qrc:/assets/icons/copy.svg"; %1 }
                        ToolButton { objectName: "style"; icon.source: "qrc:/assets/icons/copy.svg"; %1 }
                    }
                }
            })").arg(iconSize).toUtf8(), QSize(400, 200)));
        QTest::qWait(50);
        QQuickItem *plain = m_scene->find("plain");
        QQuickItem *style = m_scene->find("style");
        QVERIFY(plain && style);
        QCOMPARE(plain->size(), style->size());
        // The helper returns a description of what is wrong, and an empty string means a clean
        // result.
        QCOMPARE(restingLookFault(*m_scene, plain), QString());
        // The style's own box is what the plain one leaves out.
        QVERIFY(!restingLookFault(*m_scene, style).isEmpty());

        const QRectF area = QuickScene::sceneRect(plain);
        // Eight pixels above the lower edge on the middle axis, where the round tint reaches but
        // the icon does not. For a button 40 high that is 12 below its centre.
        const QColor atRest = m_scene->pixelAt(area.center() + QPointF(0, area.height() / 2 - 8));
        QTest::mousePress(&m_scene->window, Qt::LeftButton, {}, area.center().toPoint());
        QTRY_VERIFY(plain->property("down").toBool());
        // Read while the button is held. The mouse is released before the check, so a failure does
        // not leave it pressed.
        const QColor pressed = m_scene->pixelAt(area.center() + QPointF(0, area.height() / 2 - 8));
        QTest::mouseRelease(&m_scene->window, Qt::LeftButton, {}, area.center().toPoint());
        QVERIFY2(pressed != atRest, qPrintable(pressed.name()));
    }

    // Text and outlined buttons on a card or dialog: the place the style's button took, what
    // lies under them showing at rest in either theme (the style fills a light grey box, and
    // draws a flat one's label near-black on a dark card), the label standing out.
    void textButtonsShowWhatLiesUnder_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("extra");
        // Also decides the counter-check on the style's own button. A flat style button in the
        // light theme is not expected to show a fault, so that row leaves the check out.
        QTest::addColumn<bool>("flat");
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("text button, %s", theme) << dark << QStringLiteral("TextButton") << QString() << true;
            QTest::addRow("outlined button, %s", theme) << dark << QStringLiteral("OutlinedButton") << QString() << false;
        }
        QTest::newRow("text button in a muted colour, dark")
            << true << QStringLiteral("TextButton") << QStringLiteral("labelColor: AppTheme.onSurfaceVariant") << true;
    }
    void textButtonsShowWhatLiesUnder()
    {
        QFETCH(bool, dark);
        QFETCH(QString, ours);
        QFETCH(QString, extra);
        QFETCH(bool, flat);
        const ThemeInForce theme(dark);
        // The three strings are put in by one arg() call, which does not search the inserted text
        // for further markers.
        QVERIFY(load(QStringLiteral(R"(
            Rectangle {
                color: AppTheme.background
                SurfaceCard {
                    x: 20; y: 20; width: 360
                    Row {
                        spacing: 8
                        %1 { objectName: "ours"; text: "Try again"; %2 }
                        Button { objectName: "style"; text: "Try again"; flat: %3 }
                    }
                }
            })").arg(ours, extra, flat ? "true" : "false").toUtf8(), QSize(420, 200)));
        QTest::qWait(50);
        QQuickItem *button = m_scene->find("ours");
        QQuickItem *style = m_scene->find("style");
        QVERIFY(button && style);
        // Equal sizes mean that a style button can be exchanged for ours without moving the layout
        // around it.
        QCOMPARE(button->size(), style->size());
        QCOMPARE(restingLookFault(*m_scene, button), QString());
        // What ours leaves out: the style's grey box, or its flat label that hardly shows on
        // a dark card.
        if (!flat || dark)
            QVERIFY(!restingLookFault(*m_scene, style).isEmpty());
    }

    // A form's checkbox draws no light box on a dark page: unticked, the page shows inside
    // its frame; ticked, it fills with the primary colour. The style's box is white in
    // either theme.
    void formCheckBoxTakesTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void formCheckBoxTakesTheTheme()
    {
        QFETCH(bool, dark);
        const ThemeInForce theme(dark);
        QVERIFY(load(QByteArrayLiteral(R"(
            Rectangle {
                color: AppTheme.background
                Column {
                    x: 20; y: 20
                    FormCheckBox { objectName: "ours"; text: "I am 18 or older" }
                    CheckBox { objectName: "style"; text: "I am 18 or older" }
                }
            })"), QSize(400, 200)));
        QTest::qWait(50);
        // This name belongs to our check box. The style's box has to be fetched through its
        // indicator property further down.
        QQuickItem *box = m_scene->find("checkBoxBox");
        QQuickItem *ours = m_scene->find("ours");
        QQuickItem *style = m_scene->find("style");
        QVERIFY(box && ours && style);
        QCOMPARE(ours->size(), style->size());
        const QPointF middle = QuickScene::sceneRect(box).center();
        // A spot near the window's lower right corner, away from both check boxes, stands for the
        // bare page.
        const QColor page = m_scene->pixelAt(QPointF(390, 190));
        QCOMPARE(m_scene->pixelAt(middle), page);
        // The frame around it shows.
        QVERIFY(!m_scene->inkIn(QuickScene::sceneRect(box), page, 60).isEmpty());
        // What ours leaves out: the style's white box, a light square on the dark page.
        auto *styleBox = style->property("indicator").value<QQuickItem *>();
        QVERIFY(styleBox);
        // Checked only in the dark theme, where a white box differs from the page. On a light page
        // the two could look alike.
        if (dark)
            QVERIFY(m_scene->pixelAt(QuickScene::sceneRect(styleBox).center()) != page);

        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, middle.toPoint());
        QTRY_VERIFY(ours->property("checked").toBool());
        QTest::mouseMove(&m_scene->window, QPoint(390, 190)); // away, so no hover tint
        QTest::qWait(50);
        // Up and left of the middle, inside the filled box but off the tick mark, whose own colour
        // would spoil the comparison.
        const QColor ticked = m_scene->pixelAt(middle + QPointF(-7, -7));
        QVERIFY2(std::abs(ticked.red() - AppTheme::instance()->primary().red()) < 8
                     && std::abs(ticked.green() - AppTheme::instance()->primary().green()) < 8,
                 qPrintable(ticked.name()));
    }

    void pageFramePaddingAndCap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("contentX");
        QTest::addColumn<double>("contentWidth");
        // Padding is 28 from 760 upwards and 16 below: 760 - 56 = 704, and 759 - 32 = 727. At 1600
        // the column stops at 1180, which leaves (1600 - 1180) / 2 = 210 on either side.
        QTest::newRow("760 pads 28") << 760 << 28.0 << 704.0;
        QTest::newRow("759 pads 16") << 759 << 16.0 << 727.0;
        QTest::newRow("wide content stays at 1180 centred") << 1600 << 210.0 << 1180.0;
    }
    void pageFramePaddingAndCap()
    {
        QFETCH(int, width);
        QFETCH(double, contentX);
        QFETCH(double, contentWidth);
        QQuickItem *root = load(R"(
            ResponsivePageFrame {
                gap: 12
                Rectangle { objectName: "first"; implicitHeight: 50 }
                Rectangle { objectName: "second"; implicitHeight: 50 }
            })", QSize(width, 600));
        QVERIFY(root);
        QQuickItem *first = m_scene->find("first");
        QQuickItem *second = m_scene->find("second");
        // Mapped to the root, because the frame places its content inside further items whose own
        // offsets count too.
        const QPointF at = first->mapToItem(root, QPointF(0, 0));
        QCOMPARE(at.x(), contentX);
        QCOMPARE(at.y(), 16.0);
        QCOMPARE(first->width(), contentWidth);
        // 50 of height and the gap of 12.
        QCOMPARE(second->y() - first->y(), 62.0);
    }

    void sectionColumnGaps()
    {
        QQuickItem *root = load(R"(
            Item {
                SectionColumn { objectName: "none"; width: 200; gap: 10 }
                SectionColumn {
                    objectName: "one"; width: 200; gap: 10
                    Rectangle { objectName: "only"; implicitHeight: 30; height: implicitHeight }
                }
                SectionColumn {
                    objectName: "three"; width: 200; gap: 10
                    Rectangle { implicitHeight: 30; height: implicitHeight }
                    Rectangle { implicitHeight: 30; height: implicitHeight; visible: false }
                    Rectangle { objectName: "last"; implicitHeight: 30; height: implicitHeight }
                }
            })");
        QVERIFY(root);
        // An empty column has no height at all, and a single child gets no gap.
        QCOMPARE(m_scene->find("none")->height(), 0.0);
        QCOMPARE(m_scene->find("one")->height(), 30.0);
        QCOMPARE(m_scene->find("only")->width(), 200.0);
        // The hidden child in the middle takes neither height nor a second gap: 30 + 10 + 30 = 70,
        // with the last child at 40.
        QCOMPARE(m_scene->find("three")->height(), 70.0);
        QCOMPARE(m_scene->find("last")->y(), 40.0);
    }

    // A card with neither title nor icon (a document's text) is its padded column alone: no
    // blank header strip and divider above the text.
    void sectionCardHeaderOnlyWithATitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("headed");
        QTest::newRow("titled") << QStringLiteral("Package details") << true;
        QTest::newRow("untitled") << QString() << false;
    }
    void sectionCardHeaderOnlyWithATitle()
    {
        QFETCH(QString, title);
        QFETCH(bool, headed);
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                SectionCard {
                    objectName: "card"; width: 300; title: "%1"
                    Rectangle { objectName: "text"; implicitHeight: 40; height: implicitHeight }
                }
            })").arg(title).toUtf8());
        QVERIFY(root);
        QQuickItem *card = m_scene->find("card");
        QQuickItem *text = m_scene->find("text");
        // Read from the card, so the test holds when the padding changes.
        const qreal pad = card->property("pad").toReal();
        const qreal top = text->mapToItem(card, QPointF(0, 0)).y();
        // Looked up inside the card in both rows: the title item exists without a title too, but
        // hidden.
        QCOMPARE(QuickScene::findIn(card, QStringLiteral("sectionCardTitle"))->isVisible(), headed);
        if (headed) {
            // With a header above it the text starts lower than two paddings. Without one it
            // starts at exactly one padding, and the card is the text plus a padding above and
            // below.
            QVERIFY2(top > 2 * pad, qPrintable(QString::number(top)));
        } else {
            QCOMPARE(top, pad);
            QCOMPARE(card->height(), text->height() + 2 * pad);
        }
    }

    void productGridRows_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left: the first card at the right") << true;
    }
    void productGridRows()
    {
        QFETCH(bool, mirrored);
        // 614 leaves two columns of (614 - 14) / 2 = 300 with a gap of 14, so the second column
        // starts at 314.
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                LayoutMirroring.enabled: %1
                LayoutMirroring.childrenInherit: true
                ProductGrid {
                    objectName: "grid"
                    width: parent.width
                    Rectangle { objectName: "c0"; implicitHeight: 100 }
                    Rectangle { objectName: "c1"; implicitHeight: 140 }
                    Rectangle { objectName: "c2"; implicitHeight: 80 }
                }
            })").arg(mirrored ? "true" : "false").toUtf8(), QSize(614, 800));
        QVERIFY(root);
        // Waits, since the rows may take their final heights only after loading: 140 for the first
        // row, the gap of 14, and 80 for the second.
        QTRY_COMPARE(m_scene->find("grid")->implicitHeight(), 140.0 + 14 + 80);
        QQuickItem *c0 = m_scene->find("c0");
        QQuickItem *c1 = m_scene->find("c1");
        QQuickItem *c2 = m_scene->find("c2");
        QCOMPARE(c0->width(), 300.0);
        QCOMPARE(c0->height(), 140.0); // the row takes its tallest card's height
        QCOMPARE(c0->x(), mirrored ? 314.0 : 0.0);
        QCOMPARE(c1->x(), mirrored ? 0.0 : 314.0);
        QCOMPARE(c2->y(), 154.0);
        QCOMPARE(c2->width(), 300.0); // a lone last card keeps one column's width, at the start
        QCOMPARE(c2->x(), c0->x());
    }

    void menuTileTrailingOnlyWhileExpanded_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("expanded shows the trailing view") << true;
        QTest::newRow("collapsed shows the chevron") << false;
    }
    void menuTileTrailingOnlyWhileExpanded()
    {
        QFETCH(bool, expanded);
        QQuickItem *root = load(QByteArray(R"(
            Item {
                property int taps: 0
                MenuTile {
                    objectName: "tile"
                    width: 300
                    title: "Service logs"
                    boxedIcon: true
                    iconBoxName: "box"
                    expanded: )") + (expanded ? "true" : "false") + R"(
                    onTapped: parent.taps++
                    trailingItem: Rectangle { objectName: "trailing"; implicitWidth: 20; implicitHeight: 20 }
                    expandedItem: Rectangle { objectName: "body"; implicitHeight: 40 }
                }
            })");
        QVERIFY(root);
        QQuickItem *chevron = m_scene->find("menuTileChevron");
        QQuickItem *trailing = m_scene->find("trailing");
        QVERIFY(m_scene->find("box"));
        // Both items are looked up whether or not the tile is expanded; only their visibility
        // changes.
        QCOMPARE(trailing->isVisible(), expanded);
        QCOMPARE(chevron->isVisible(), !expanded);
        // Waited for because a turn may take time. The angle follows the flag even while the
        // chevron is hidden.
        QTRY_COMPARE(chevron->rotation(), expanded ? 180.0 : 0.0);

        QQuickItem *tile = m_scene->find("tile");
        // Near the upper left of the tile, away from the trailing view at its end.
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, tile->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(root->property("taps").toInt(), 1);
        // The tile never flips its own flag.
        QCOMPARE(tile->property("expanded").toBool(), expanded);
    }

    void primaryButtonWhileLoading_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("loading ignores taps") << true;
        QTest::newRow("idle takes taps") << false;
    }
    void primaryButtonWhileLoading()
    {
        QFETCH(bool, loading);
        QQuickItem *root = load(QByteArray(R"(
            Item {
                property int presses: 0
                PrimaryButton {
                    objectName: "button"
                    width: 300
                    text: "Sign in"
                    loading: )") + (loading ? "true" : "false") + R"(
                    onClicked: parent.presses++
                }
            })");
        QVERIFY(root);
        QQuickItem *button = m_scene->find("button");
        // 150 is the middle of a button 300 wide.
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, button->mapToScene(QPointF(150, 20)).toPoint());
        QCOMPARE(root->property("presses").toInt(), loading ? 0 : 1);
        QQuickItem *label = nullptr;
        // The label is found by its type, a Row directly in the button's content item. While
        // loading it must be hidden, so that it does not show together with the progress mark.
        for (QQuickItem *row : button->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (row->inherits("QQuickRow"))
                label = row;
        }
        QVERIFY(label);
        QCOMPARE(label->isVisible(), !loading);
    }

    // Tab stops on each shared control and marks it: against the view without the focus, a
    // mark that stands out at 3:1 and runs at least the control's outline, in either theme,
    // on the page and on a card.
    void sharedControlsShowTheirFocus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("control");
        // Each entry is a piece of QML that stands alone, so a new shared control joins the test
        // with one line. The name becomes part of the row's name in both themes.
        const QList<QPair<const char *, QByteArray>> controls = {
            {"main button", "PrimaryButton { width: 300; text: \"Pay\" }"},
            {"text button", "TextButton { text: \"Retry\" }"},
            {"outlined button", "OutlinedButton { text: \"Cancel\" }"},
            {"dialog button", "DialogActionButton { text: \"OK\"; primary: true }"},
            {"tool button", "PlainToolButton { icon.source: \"qrc:/assets/icons/info.svg\"; icon.color: AppTheme.onSurface }"},
            {"check box", "FormCheckBox { text: \"I agree\" }"},
            {"text field", "FormField { width: 300; label: \"Email\" }"},
            {"drop-down", "DropDown { width: 300; model: [\"One\", \"Two\"] }"},
            {"tappable card", "SurfaceCard { width: 300; height: 80; tappable: true }"},
            {"menu tile", "MenuTile { width: 300; title: \"About\" }"},
        };
        for (const auto &[name, qml] : controls) {
            QTest::addRow("%s, light", name) << false << qml;
            QTest::addRow("%s, dark", name) << true << qml;
        }
    }
    void sharedControlsShowTheirFocus()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, control);
        const ThemeInForce theme(dark);
        // Three layers: the page, a surface on it, and an item that holds the control away from
        // the surface's edges, so a ring drawn outside the control has room.
        QVERIFY(load("Rectangle { color: AppTheme.background\n"
                     "Rectangle { x: 30; y: 30; width: 340; height: 200; color: AppTheme.surface\n"
                     "Item { x: 20; y: 40; width: 300; height: 120\n" + control + " } } }",
                     QSize(400, 260)));
        QTest::qWait(50);
        const QList<focuswalk::Stop> stops = focuswalk::walk(*m_scene);
        // One stop exactly: the control can be reached with Tab, and no inner part of it takes a
        // stop of its own.
        QCOMPARE(stops.size(), 1);
        QVERIFY_FOCUS_SHOWN(*m_scene, stops);
    }

    // From the keyboard, Return and Enter press the focused control as Space does: once per
    // key, never twice (the style's own Space stays), a check box toggles with it.
    void keysPressTheFocusedControl_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("key");
        // The check box counts only clicks that leave it ticked. A click signal without the toggle
        // would therefore count nothing and fail its row.
        const QList<QPair<const char *, QByteArray>> controls = {
            {"main button", "PrimaryButton { text: \"Pay\"; onClicked: scene.pressed++ }"},
            {"text button", "TextButton { text: \"Retry\"; onClicked: scene.pressed++ }"},
            {"outlined button", "OutlinedButton { text: \"Cancel\"; onClicked: scene.pressed++ }"},
            {"dialog button", "DialogActionButton { text: \"OK\"; onClicked: scene.pressed++ }"},
            {"tool button", "PlainToolButton { icon.source: \"qrc:/assets/icons/info.svg\"; onClicked: scene.pressed++ }"},
            {"check box", "FormCheckBox { text: \"I agree\"; onClicked: if (checked) scene.pressed++ }"},
            {"tappable card", "SurfaceCard { width: 200; height: 80; tappable: true; onTapped: scene.pressed++ }"},
            {"menu tile", "MenuTile { width: 200; title: \"About\"; onTapped: scene.pressed++ }"},
        };
        for (const auto &[name, qml] : controls) {
            QTest::addRow("%s, Return", name) << qml << int(Qt::Key_Return);
            QTest::addRow("%s, Enter", name) << qml << int(Qt::Key_Enter);
            QTest::addRow("%s, Space", name) << qml << int(Qt::Key_Space);
        }
    }
    void keysPressTheFocusedControl()
    {
        QFETCH(QByteArray, control);
        QFETCH(int, key);
        // The button named before gives Tab a known starting point. The control under test is the
        // next stop after it.
        QQuickItem *root = load("Item { id: scene; property int pressed: 0\n"
                                "TextButton { objectName: \"before\"; text: \"Before\" }\n"
                                "Item { y: 80; width: 300; height: 200\n" + control + " }\n}",
                                QSize(400, 320));
        QVERIFY(root);
        m_scene->window.requestActivate();
        // Items get active focus only in an active window, so the keys have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&m_scene->window));
        m_scene->find("before")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_scene->window, Qt::Key_Tab);
        QQuickItem *focused = m_scene->window.activeFocusItem();
        // Makes sure that Tab really moved on; otherwise the key would press the starting button
        // and the failure would point at the wrong place.
        QVERIFY(focused && focused->objectName() != QLatin1String("before"));
        QTest::keyClick(&m_scene->window, Qt::Key(key));
        QTRY_COMPARE(root->property("pressed").toInt(), 1);
        // The count has already reached one. A short wait and a second look catch a press that
        // arrives late for the same key.
        QTest::qWait(30);
        QCOMPARE(root->property("pressed").toInt(), 1);
    }

    // A drop-down keeps its own keys under the ring: opened from the keyboard, Down and
    // Return choose the next entry.
    void dropDownKeepsItsOwnKeys()
    {
        QQuickItem *root = load("Item { DropDown { objectName: \"box\"; width: 300; model: [\"One\", \"Two\", \"Three\"] } }",
                                QSize(400, 400));
        QVERIFY(root);
        m_scene->window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_scene->window));
        QQuickItem *box = m_scene->find("box");
        box->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_scene->window, Qt::Key_Space);
        // Waits until the popup is fully open, so that the next keys go to its list and not to the
        // closed box.
        QTRY_VERIFY(box->property("popup").value<QObject *>()->property("opened").toBool());
        QTest::keyClick(&m_scene->window, Qt::Key_Down);
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
        // The box starts at entry 0. One step down and Return must choose entry 1, so Return is
        // not taken as a press on the box itself.
        QTRY_COMPARE(box->property("currentIndex").toInt(), 1);
    }

    // The two elements with a tap of their own ask for an impulse (each its own kind)
    // before the caller's handler runs; a loading button and a card without a tap
    // handler ask for none.
    void tapsAskForTheirImpulseFirst_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QStringList>("journal");
        // The impulse and the QML handler write to one list, so the list shows their order and not
        // just that both happened.
        QTest::newRow("primary button")
            << QByteArray(R"(PrimaryButton { objectName: "target"; width: 300; text: "Sign in"; onClicked: journal.send("pressed") })")
            << QStringList{"mediumImpact", "pressed"};
        QTest::newRow("primary button while loading")
            << QByteArray(R"(PrimaryButton { objectName: "target"; width: 300; text: "Sign in"; loading: true; onClicked: journal.send("pressed") })")
            << QStringList{};
        QTest::newRow("tappable surface card")
            << QByteArray(R"(SurfaceCard { objectName: "target"; width: 300; height: 100; tappable: true; onTapped: journal.send("tapped") })")
            << QStringList{"lightImpact", "tapped"};
        QTest::newRow("surface card without a tap handler")
            << QByteArray(R"(SurfaceCard { objectName: "target"; width: 300; height: 100; onTapped: journal.send("tapped") })")
            << QStringList{};
    }
    void tapsAskForTheirImpulseFirst()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QStringList, journal);
        // Declared first because the recorder and the journal hold pointers to it and must be
        // destroyed before it.
        QStringList lines;
        RecordingHaptics haptics(&lines);
        setAppHaptics(&haptics);
        Journal sink(&lines);
        // Built here and not through load(), because the context property must be set before the
        // QML that uses it is loaded.
        m_scene = std::make_unique<QuickScene>();
        m_scene->engine.rootContext()->setContextProperty(QStringLiteral("journal"), &sink);
        QQuickItem *root = m_scene->load("Item { " + qml + " }", QSize(390, 300));
        QVERIFY(root);
        QQuickItem *target = m_scene->find("target");
        QVERIFY(target);
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, target->mapToScene(QPointF(150, 20)).toPoint());
        // Cleared before the comparison: a failed QCOMPARE returns at once and would leave the app
        // with a pointer to a local object.
        setAppHaptics(nullptr);
        QCOMPARE(lines, journal);
    }

    void infoRowValueItemReplacesTheText()
    {
        // 216 is chosen to split evenly: 80 for the label, 16 for the gap and 120 for the value.
        QQuickItem *root = load(R"(
            Item {
                InfoRow {
                    objectName: "row"; width: 216
                    label: "Status"; value: "ignored"
                    valueItem: Text { objectName: "valueView"; text: "Paid" }
                }
            })");
        QVERIFY(root);
        QQuickItem *view = m_scene->find("valueView");
        QCOMPARE(view->x(), 80.0 + 16.0);
        QCOMPARE(view->width(), 120.0);
        // The plain value text may still exist beside the custom view, but then it must be hidden.
        for (QQuickItem *child : m_scene->find("row")->childItems()) {
            if (child != view && child->property("text").toString() == "ignored")
                QVERIFY(!child->isVisible());
        }
    }

    // A value is data: markup in it is shown as written, not followed.
    void infoRowShowsItsValueAsPlainText()
    {
        QQuickItem *root = load(R"(
            Item {
                InfoRow { objectName: "row"; width: 216; label: "Product"; value: "<b>Plan</b><img src='http://127.0.0.1:9/x.png'>" }
            })");
        QVERIFY(root);
        QQuickItem *value = m_scene->find("infoRowValue");
        QVERIFY(value);
        QCOMPARE(value->property("textFormat").toInt(), 0); // Text.PlainText
        // The markup must come through unchanged, tags included, and not be stripped.
        QCOMPARE(value->property("text").toString(), QStringLiteral("<b>Plan</b><img src='http://127.0.0.1:9/x.png'>"));
    }

    // Flickable's DragOverBounds halves a drag past the edge, which is what
    // EdgeDampedScrollPhysics relies on.
    void edgeDampedPhysicsHalvesTheOverscroll()
    {
        QQuickItem *root = load(R"(
            AppListView {
                objectName: "list"
                physics: EdgeDampedScrollPhysics {}
                Rectangle { implicitHeight: 2000 }
            })", QSize(300, 600));
        QVERIFY(root);
        drag(QPoint(150, 100), 300, [&](int travelled) {
            // Overscroll shows as a negative contentY, so the sign is turned. The first 100 pixels
            // are skipped because the drag threshold weighs most there.
            if (travelled > 100)
                m_seen = qMax(m_seen, -prop(root, "contentY"));
        });
        // Past the drag threshold every pixel of travel moves the content half a pixel.
        QVERIFY2(m_seen > 120 && m_seen < 160, qPrintable(QString::number(m_seen)));
    }

    // The pull sees the pointer through a passive grab while the list keeps it: a drag
    // on the list at its top opens the pull and releasing past the trigger refreshes.
    void pullOnARealListRefreshes()
    {
        QQuickItem *root = load(R"(
            PullToRefresh {
                AppListView {
                    objectName: "list"
                    width: parent.width; height: parent.height
                    Repeater { model: 30; Rectangle { implicitHeight: 40 } }
                }
            })", QSize(300, 600));
        QVERIFY(root);
        auto *ctl = root->property("controller").value<PullToRefreshController *>();
        QVERIFY(ctl);
        int refreshes = 0;
        // The handler refers to a local counter, so the test waits at its end until the refresh is
        // over.
        ctl->setRefreshHandler(RefreshHandler([&]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        }));
        QQuickItem *list = m_scene->find("list");
        // 320 of travel, less the slop and halved, gives about 154, well past the trigger at 120.
        drag(QPoint(150, 50), 320, [&](int) {});
        QCOMPARE(refreshes, 1);
        QCOMPARE(prop(list, "contentY"), 0.0); // the list stayed at its bounds
        QTRY_VERIFY(!ctl->refreshing());
    }

    // A pull past the trigger whose pointer is taken away snaps back without refreshing,
    // and leaves nothing holding the gesture: the next pull refreshes. The list sits in a
    // horizontal pager, its rows take presses, so a straight pull must survive both.
    void pullTakenAwaySnapsBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("released, from a row that takes presses") << "release" << true;
        QTest::newRow("touch released") << "touch release" << true;
        QTest::newRow("touch cancelled") << "touch cancel" << false;
        QTest::newRow("window loses focus, released after") << "focus" << false;
        QTest::newRow("taken by the pager around the list") << "pager" << false;
    }
    void pullTakenAwaySnapsBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, refreshes);
        // The pager's content is twice as wide as its window, so a sideways drag has somewhere to
        // go. The mouse areas in the rows compete for the press itself.
        QQuickItem *root = load(R"(
            Flickable {
                id: pager
                contentWidth: width * 2
                flickableDirection: Flickable.HorizontalFlick
                PullToRefresh {
                    objectName: "pull"
                    width: pager.width; height: pager.height
                    AppListView {
                        width: parent.width; height: parent.height
                        Repeater { model: 30; Rectangle { implicitHeight: 40; MouseArea { anchors.fill: parent } } }
                    }
                }
            })", QSize(300, 600));
        QVERIFY(root);
        auto *ctl = m_scene->find(QStringLiteral("pull"))->property("controller").value<PullToRefreshController *>();
        QVERIFY(ctl);
        // Counts refreshes over both pulls of the test, so the last check expects one more than
        // the first.
        int count = 0;
        ctl->setRefreshHandler(RefreshHandler([&]() -> QCoro::Task<> {
            ++count;
            co_return;
        }));
        QQuickWindow &window = m_scene->window;
        window.requestActivate();
        // The window must be active to begin with, or the row that takes the focus away would
        // change nothing.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const QPoint from(150, 50);
        const QPoint past = from + QPoint(0, 320);
        if (how.startsWith(QLatin1String("touch"))) {
            // Static, so one touch device is made and shared by both touch rows.
            static QPointingDevice *touch = QTest::createTouchDevice();
            QTest::touchEvent(&window, touch).press(0, from);
            for (int d = 5; d <= 320; d += 5)
                QTest::touchEvent(&window, touch).move(0, from + QPoint(0, d));
            // Without this check a pull that never reached the trigger would pass the cancelled
            // rows for the wrong reason.
            QVERIFY(ctl->releaseArmed());
            if (how == QLatin1String("touch cancel")) {
                // As the platform sends it when the system takes the touch.
                QTouchEvent cancel(QEvent::TouchCancel, touch);
                // Sent to the window directly, as the touch sequence helper used above offers
                // press, move and release.
                QCoreApplication::sendEvent(&window, &cancel);
            } else {
                QTest::touchEvent(&window, touch).release(0, past);
            }
        } else {
            QTest::mousePress(&window, Qt::LeftButton, {}, from);
            // Small steps with a pause of 8 ms imitate a hand. One jump would give the competing
            // handlers no chance to claim or refuse the drag on the way.
            for (int d = 5; d <= 320; d += 5)
                QTest::mouseMove(&window, from + QPoint(0, d), 8);
            QVERIFY(ctl->releaseArmed());
            QPoint end = past;
            if (how == QLatin1String("focus")) {
                QWindow other;
                other.resize(100, 100);
                other.show();
                // Another window becomes active while the button is still down. The move and
                // release that follow reach the first window, yet must not refresh.
                other.requestActivate();
                QVERIFY(QTest::qWaitForWindowActive(&other));
                QTest::mouseMove(&window, past + QPoint(0, 10), 8);
                end = past + QPoint(0, 10);
            } else if (how == QLatin1String("pager")) {
                // Still holding the button, the drag turns 200 pixels sideways, so that the pager
                // takes the pointer over from the pull.
                for (int d = 5; d <= 200; d += 5)
                    QTest::mouseMove(&window, past - QPoint(d, 0), 8);
                // Proof that the pager did move; otherwise the row would not test a takeover.
                QVERIFY(prop(root, "contentX") > 0);
                end = past - QPoint(200, 0);
            }
            QTest::mouseRelease(&window, Qt::LeftButton, {}, end, 8);
        }
        QCOMPARE(count, refreshes ? 1 : 0);
        QTRY_VERIFY(!ctl->refreshing());
        // The refresh flag and the distance are waited for, since the way back is animated.
        QTRY_COMPARE(ctl->dragDistance(), 0.0);
        QVERIFY(!ctl->dragging());

        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The pager may still be moving or stand off its place. It is stopped and put back, so
        // that the second pull lands on the list again.
        QVERIFY(QMetaObject::invokeMethod(root, "cancelFlick"));
        root->setProperty("contentX", 0);
        // A pointer still held from the first gesture would block this pull, and the count would
        // not rise.
        drag(from, 320, [&](int) {});
        QCOMPARE(count, refreshes ? 2 : 1);
    }

    // The view only wires the controller's coroutine: a QML binding carries it across.
    void refreshHandlerBindsFromAScreenController()
    {
        // A local object that the scene's bindings refer to, which is why the scene is dropped by
        // hand at the end.
        FakeScreenController screen;
        m_scene = std::make_unique<QuickScene>();
        // Set before loading, so that the binding finds the controller when it is first evaluated.
        m_scene->engine.rootContext()->setContextProperty(QStringLiteral("screen"), &screen);
        QQuickItem *root = m_scene->load(R"(
            PullToRefresh {
                refreshHandler: screen.refreshHandler
                AppListView { width: parent.width; height: parent.height }
            })", QSize(300, 600));
        QVERIFY(root);
        drag(QPoint(150, 50), 320, [&](int) {});
        QCOMPARE(screen.refreshes, 1);
        auto *ctl = root->property("controller").value<PullToRefreshController *>();
        QTRY_VERIFY(!ctl->refreshing());
        // The scene goes before the controller it refers to.
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        // cleanup() will find no scene and skip its check, so the warnings were checked just
        // above.
        m_scene.reset();
    }

    void pullNeverStartsAwayFromTheTop()
    {
        QQuickItem *root = load(R"(
            PullToRefresh {
                AppListView {
                    objectName: "list"
                    width: parent.width; height: parent.height
                    Repeater { model: 30; Rectangle { implicitHeight: 40 } }
                }
            })", QSize(300, 600));
        QVERIFY(root);
        auto *ctl = root->property("controller").value<PullToRefreshController *>();
        // Far enough down that 150 pixels of drag cannot bring the list back to its top, where a
        // pull could begin.
        m_scene->find("list")->setProperty("contentY", 400);
        QVERIFY(!ctl->atTop());
        // Checked after each step of the drag, not only at its end. A failure inside the lambda is
        // recorded even though it only leaves the lambda.
        drag(QPoint(150, 50), 150, [&](int) { QCOMPARE(ctl->dragDistance(), 0.0); });
    }

    void appDialogClosesWithItsValue_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        // Only the action hands over a value. The other three ways of closing must give a null
        // one, which a caller can tell apart from it.
        QTest::newRow("action with a value") << "action" << QVariant(QStringLiteral("remove"));
        QTest::newRow("barrier tap") << "barrier" << QVariant();
        QTest::newRow("drag down") << "drag" << QVariant();
        QTest::newRow("navigate back") << "back" << QVariant();
    }
    void appDialogClosesWithItsValue()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        QQuickItem *root = load(R"(
            BrandedPageScaffold {
                id: page
                property var result: null
                function back(item) { return Dialogs.navigateBack(item); }
                function open() {
                    result = Dialogs.showAppDialog(page, {
                        title: "Device details",
                        content: contentComponent,
                        actions: actionsComponent
                    });
                }
                Component { id: contentComponent; Rectangle { objectName: "content"; color: "red" } }
                Component {
                    id: actionsComponent
                    DialogActionButton {
                        objectName: "remove"; text: "Remove"; destructive: true
                        onClicked: Dialogs.closeDialog(this, "remove")
                    }
                }
            })", QSize(400, 800));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open");
        auto *result = root->property("result").value<DialogResult *>();
        QVERIFY(result);

        // Begins waiting before the dialog is closed, as a caller would, so the test sees the
        // waiting side resume and not just a finished result.
        auto wait = awaitResult(result);

        QQuickItem *content = m_scene->find("content");
        QTRY_VERIFY(content && content->isVisible());
        // The sheet has no name here; it is the item two levels above its handle. A change to that
        // nesting breaks the lookup.
        QQuickItem *sheet = m_scene->find("dialogHandle")->parentItem()->parentItem();
        // 70 % of 800 is 560, so the sheet comes to rest with its top at 240. Waiting for that
        // position also waits out the rise.
        QTRY_COMPARE(sheet->y(), 800.0 - 560.0);
        QCOMPARE(sheet->height(), 560.0); // 70 % of the window, however small the content
        QQuickItem *actions = m_scene->find("dialogActions");
        // The lower edge of the actions meets the lower edge of the sheet, however little the
        // content fills.
        QCOMPARE(actions->mapToItem(sheet, QPointF(0, actions->height())).y(), sheet->height());

        if (how == "action") {
            QQuickItem *remove = m_scene->find("remove");
            QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, remove->mapToScene(QPointF(10, 10)).toPoint());
        } else if (how == "barrier") {
            // Above the sheet's top at 240, so the click lands on the barrier.
            QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, QPoint(200, 100));
        } else if (how == "drag") {
            // Starts 10 pixels inside the sheet, at its upper end, and pulls it down by 300.
            drag(QPoint(200, 250), 300, [&](int) {});
        } else {
            QVariant ok;
            // navigateBack is given an item inside the dialog, not the page, and its true result
            // says that it acted.
            QMetaObject::invokeMethod(root, "back", Q_RETURN_ARG(QVariant, ok),
                                      Q_ARG(QVariant, QVariant::fromValue(content)));
            QVERIFY(ok.toBool());
        }
        // The result is waited for because the waiting side may resume only after the closing call
        // has returned.
        QTRY_VERIFY(wait->resumed);
        QCOMPARE(wait->value, expected);
        QVERIFY(result->isDone());
    }

    void appDialogHeader_data()
    {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("theme primary without an accent") << QString() << QColor("#0F665B");
        // The accent option is left out altogether in the row without one, so the first row tests
        // the default and not an empty colour.
        QTest::newRow("given accent") << QStringLiteral("#B8893F") << QColor("#B8893F");
    }
    void appDialogHeader()
    {
        QFETCH(QString, accent);
        QFETCH(QColor, expected);
        QQuickItem *root = load(R"(
            BrandedPageScaffold {
                id: page
                function open(accent) {
                    const options = {
                        title: "A title long enough to need more than two lines on a narrow window, so it ends with an ellipsis",
                        iconSource: "qrc:/assets/icons/info.svg"
                    };
                    if (accent !== "")
                        options.accentColor = accent;
                    Dialogs.showAppDialog(page, options);
                }
            })", QSize(390, 800));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, accent));
        QQuickItem *title = nullptr;
        // The item is looked up anew on each try, because the dialog's content may not exist yet
        // on the first.
        QTRY_VERIFY((title = m_scene->find("dialogTitle")) && title->isVisible());
        QCOMPARE(title->property("lineCount").toInt(), 2);
        // Two lines alone could be a title that just fits; truncated shows that the rest was cut
        // off.
        QVERIFY(title->property("truncated").toBool());
        const QColor handle = m_scene->find("dialogHandle")->property("color").value<QColor>();
        // rgb() ignores alpha. The handle has the accent colour at 0.3 opacity, so the two are
        // checked one after the other.
        QCOMPARE(handle.rgb(), expected.rgb());
        QVERIFY(qAbs(handle.alphaF() - 0.3) < 0.01);
        const QColor divider = m_scene->find("dialogDivider")->property("color").value<QColor>();
        QCOMPARE(divider.rgb(), expected.rgb());
        QCOMPARE(m_scene->find("dialogIcon")->property("color").value<QColor>(), expected);
    }

    void appDialogKeepsToThePageColumn_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<double>("width");
        QTest::newRow("narrow: the window's width") << 390 << 390.0;
        QTest::newRow("1200: the window's width") << 1200 << 1200.0;
        // 1236 is the content column of 1180 with a padding of 28 on both sides. A window of 1200
        // is still narrower than that, so there the sheet fills it.
        QTest::newRow("1600: the pages' column with its padding") << 1600 << 1236.0;
    }
    // A sheet on a wide window is no wider than the pages' content column and its padding
    // and stands centred under it, as the page it covers does.
    void appDialogKeepsToThePageColumn()
    {
        QFETCH(int, window);
        QFETCH(double, width);
        QQuickItem *root = load(R"(
            BrandedPageScaffold {
                id: page
                function open() { Dialogs.showAppDialog(page, { title: "Details" }) }
            })", QSize(window, 800));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open");
        QQuickItem *handle = nullptr;
        QTRY_VERIFY((handle = m_scene->find("dialogHandle")) && handle->isVisible());
        QQuickItem *sheet = handle;
        // Climbs to the popup's own item, which is the whole sheet, instead of counting levels.
        // The loop ends with null if there is none.
        while (sheet && !sheet->inherits("QQuickPopupItem"))
            sheet = sheet->parentItem();
        QVERIFY(sheet);
        QTest::qWait(300); // the sheet's rise
        const QRectF drawn = QuickScene::sceneRect(sheet);
        QCOMPARE(drawn.width(), width);
        QCOMPARE(drawn.center().x(), window / 2.0);
    }

    void modalDialogRespectsBarrierDismissible_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("kept open") << false;
    }
    void modalDialogRespectsBarrierDismissible()
    {
        QFETCH(bool, dismissible);
        QQuickItem *root = load(R"(
            Item {
                id: page
                readonly property bool pageRoot: true
                property var result: null
                Component {
                    id: body
                    Rectangle { objectName: "modal"; implicitWidth: 200; implicitHeight: 120; property string note }
                }
                function open(dismissible) {
                    result = Dialogs.showModalDialog(page, body, { note: "hello" }, dismissible);
                }
            })", QSize(400, 800));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, dismissible));
        QQuickItem *modal = nullptr;
        QTRY_VERIFY((modal = m_scene->find("modal")) && modal->isVisible());
        QCOMPARE(modal->property("note").toString(), QStringLiteral("hello"));
        // The middle of a 200 by 120 dialog has to fall on the middle of the 400 by 800 window.
        QCOMPARE(modal->mapToScene(QPointF(100, 60)), QPointF(200, 400)); // centred
        auto *result = root->property("result").value<DialogResult *>();
        // A point near the window's corner, well outside the centred dialog.
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, QPoint(20, 20));
        if (dismissible) {
            QTRY_VERIFY(result->isDone());
            // Closing through the barrier completes the result, but without a value.
            QVERIFY(result->value().isNull());
        } else {
            // There is no signal for something that does not happen, so the test gives a wrong
            // closing time to show.
            QTest::qWait(50);
            QVERIFY(!result->isDone());
            QVERIFY(modal->isVisible());
        }
    }

    // A modal dialog or sheet dims the page under it in either theme: the style's grey
    // veil lightened the dark theme's page.
    void dialogBarrierDimsThePage_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("dark");
        // These are calls in QML script, put into the body of open(), so one scene serves both
        // kinds of dialog.
        const QString modal = QStringLiteral("Dialogs.showModalDialog(page, body)");
        const QString sheet = QStringLiteral("Dialogs.showAppDialog(page, { title: \"T\", content: body })");
        QTest::newRow("modal, light") << modal << false;
        QTest::newRow("modal, dark") << modal << true;
        QTest::newRow("sheet, dark") << sheet << true;
    }
    void dialogBarrierDimsThePage()
    {
        QFETCH(QString, open);
        QFETCH(bool, dark);
        const ThemeInForce theme(dark);
        QQuickItem *root = load(QStringLiteral(R"(
            Rectangle {
                id: page
                readonly property bool pageRoot: true
                color: AppTheme.background
                Component {
                    id: body
                    Rectangle { objectName: "body"; width: 100; height: 60; color: AppTheme.surface }
                }
                function open() { %1 }
            })").arg(open).toUtf8(), QSize(400, 800));
        QVERIFY(root);
        // In the page's corner, where neither the centred dialog nor the sheet covers it. The same
        // point is read before and after opening.
        const QPointF corner(4, 4);
        const QColor bare = m_scene->pixelAt(corner);
        QMetaObject::invokeMethod(root, "open");
        QTRY_VERIFY(m_scene->find("body") && m_scene->find("body")->isVisible());
        // Pixels read during the entrance would show a veil that is only partly there.
        QTest::qWait(400); // the entrance
        const QColor dimmed = m_scene->pixelAt(corner);
        // Compared with the same theme's bare page: a page of lightness 200 must fall below 120.
        // The check after it rules out plain black.
        QVERIFY2(dimmed.lightness() < bare.lightness() * 0.6, qPrintable(bare.name() + " -> " + dimmed.name()));
        QVERIFY2(dimmed.lightness() > 0, qPrintable(dimmed.name())); // dimmed, not blacked out
    }

    // A dialog's items live in the overlay, yet they read in the page's direction.
    void dialogsFollowThePageDirection_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("mirrored");
        const QString modal = QStringLiteral("Dialogs.showModalDialog(page, body)");
        const QString sheet = QStringLiteral("Dialogs.showAppDialog(page, { title: \"T\", content: body })");
        QTest::newRow("modal, left to right") << modal << false;
        QTest::newRow("modal, right to left") << modal << true;
        QTest::newRow("sheet, left to right") << sheet << false;
        QTest::newRow("sheet, right to left") << sheet << true;
    }
    void dialogsFollowThePageDirection()
    {
        QFETCH(QString, open);
        QFETCH(bool, mirrored);
        // The mirroring is set on the page alone. The row lives in the dialog, so it turns round
        // only if the dialog takes the direction over.
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                id: page
                readonly property bool pageRoot: true
                LayoutMirroring.enabled: %1
                LayoutMirroring.childrenInherit: true
                Component {
                    id: body
                    Row {
                        objectName: "modalRow"
                        Rectangle { objectName: "first"; width: 40; height: 40 }
                        Rectangle { width: 40; height: 40 }
                    }
                }
                function open() { %2 }
            })").arg(mirrored ? "true" : "false", open).toUtf8(), QSize(400, 800));
        QVERIFY(root);
        QMetaObject::invokeMethod(root, "open");
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = m_scene->find("first")) && first->isVisible());
        // The first of two squares 40 wide stands at 0 in a normal row and at 40 in a mirrored
        // one.
        QTRY_COMPARE(first->x() > 0, mirrored);
    }

    // A title that hangs on its icon keeps its width in a mirrored page, and the icon goes
    // to the start side with it; an info row puts its label at the start.
    void titledRowsMirror_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("mirrored");
        for (const char *view : {"sheet", "menu tile", "section card", "info row", "info row with its own value"}) {
            QTest::addRow("%s, left to right", view) << QString::fromLatin1(view) << false;
            QTest::addRow("%s, right to left", view) << QString::fromLatin1(view) << true;
        }
    }
    void titledRowsMirror()
    {
        QFETCH(QString, view);
        QFETCH(bool, mirrored);
        const bool sheet = view == QLatin1String("sheet");
        // One scene holds all the views. The sheet opens only in its own rows, so it does not
        // cover the others.
        QQuickItem *root = load(QStringLiteral(R"(
            Item {
                id: page
                readonly property bool pageRoot: true
                LayoutMirroring.enabled: %1
                LayoutMirroring.childrenInherit: true
                Column {
                    width: 300
                    MenuTile {
                        objectName: "tile"
                        width: parent.width
                        title: "About"
                        iconSource: "qrc:/assets/icons/info.svg"
                        boxedIcon: true
                        iconBoxName: "box"
                    }
                    SectionCard {
                        objectName: "card"
                        width: parent.width
                        title: "Package details"
                        iconSource: "qrc:/assets/icons/info.svg"
                        InfoRow { objectName: "row"; width: parent.width; label: "Price"; value: "A$1.99" }
                        InfoRow {
                            objectName: "itemRow"
                            width: parent.width
                            label: "Total"
                            valueItem: Text { objectName: "ownValue"; text: "A$5.97" }
                        }
                    }
                }
                function open() { Dialogs.showAppDialog(page, { title: "Details", iconSource: "qrc:/assets/icons/info.svg" }) }
            })").arg(mirrored ? "true" : "false").toUtf8(), QSize(400, 800));
        QVERIFY(root);
        if (sheet)
            QMetaObject::invokeMethod(root, "open");
        QQuickItem *start = nullptr; // what stands at the start side
        QQuickItem *end = nullptr;   // and what follows it
        // The item whose start side counts: the row, the tile, the card, or the content of the
        // sheet.
        QQuickItem *within = nullptr;
        if (view.startsWith(QLatin1String("info row"))) {
            const bool own = view.endsWith(QLatin1String("own value"));
            QQuickItem *row = m_scene->find(own ? "itemRow" : "row");
            // Both rows have a label of the same name, so the search stays within the row in
            // question.
            start = QuickScene::findIn(row, QStringLiteral("infoRowLabel"));
            end = own ? m_scene->find("ownValue") : QuickScene::findIn(row, QStringLiteral("infoRowValue"));
            within = row;
            // The effective alignment is the one after mirroring; the plain property would keep
            // its value in either direction. The label hangs on the start side, and the value text
            // on the opposite one.
            QCOMPARE(start->property("effectiveHorizontalAlignment").toInt(), int(mirrored ? Qt::AlignRight : Qt::AlignLeft));
            if (!own)
                QCOMPARE(end->property("effectiveHorizontalAlignment").toInt(), int(mirrored ? Qt::AlignLeft : Qt::AlignRight));
        } else {
            const QString container = sheet ? QString() : view == QLatin1String("menu tile") ? QStringLiteral("tile") : QStringLiteral("card");
            within = sheet ? nullptr : m_scene->find(container);
            // The sheet is not a child of the page, so its parts are looked for in the whole
            // scene; those of the tile and card are looked for inside them.
            auto named = [&](const char *name) { return sheet ? m_scene->find(name) : QuickScene::findIn(within, QLatin1String(name)); };
            QTRY_VERIFY((end = named(sheet ? "dialogTitle" : view == QLatin1String("menu tile") ? "menuTileTitle" : "sectionCardTitle")));
            // A title anchored to its icon on the wrong side can shrink to almost nothing in a
            // mirrored page, hence the least width.
            QTRY_VERIFY(end->isVisible() && end->width() > 100);
            start = named(sheet ? "dialogIcon" : view == QLatin1String("menu tile") ? "box" : "sectionCardIcon");
            // Can be looked up only now, once the dialog has been built.
            if (sheet)
                within = m_scene->find("dialogContent");
        }
        QVERIFY(start && end && within);
        QVERIFY(onStartSide(start, within, mirrored));
        // Centres settle the order of the two items. The edges compared below settle that they do
        // not overlap, which centres alone would not show.
        const qreal startX = start->mapToScene(QPointF(start->width() / 2, 0)).x();
        const qreal endX = end->mapToScene(QPointF(end->width() / 2, 0)).x();
        QVERIFY2(mirrored ? startX > endX : startX < endX, qPrintable(QStringLiteral("%1 %2").arg(startX).arg(endX)));
        // Side by side, never one over the other.
        const QRectF startRect = QuickScene::sceneRect(start);
        const QRectF endRect = QuickScene::sceneRect(end);
        QVERIFY2(mirrored ? endRect.right() <= startRect.left() : startRect.right() <= endRect.left(),
                 qPrintable(QStringLiteral("%1..%2 %3..%4").arg(startRect.left()).arg(startRect.right())
                                .arg(endRect.left()).arg(endRect.right())));
    }

    // The toolkit's own words: Qt's translation where it has one for the locale, else English.
    void toolkitWords_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("copyName");
        QTest::newRow("German") << "de" << QStringLiteral("Zurück") << QStringLiteral("Kopieren · Empfehlungscode");
        QTest::newRow("Arabic") << "ar" << QStringLiteral("عودة") << QStringLiteral("نسخ · Empfehlungscode");
        // Plain zh stands for the traditional script here and zh_SG for the simplified one, so the
        // two rows must give different words.
        QTest::newRow("Traditional Chinese") << "zh" << QStringLiteral("返回") << QStringLiteral("複製 · Empfehlungscode");
        QTest::newRow("Simplified Chinese") << "zh_SG" << QStringLiteral("后退") << QStringLiteral("复制 · Empfehlungscode");
        QTest::newRow("Portuguese") << "pt" << QStringLiteral("Voltar") << QStringLiteral("Copiar · Empfehlungscode");
        // Without a translation the English words are used, and the same goes for an empty locale
        // code.
        QTest::newRow("Bengali, which Qt does not translate") << "bn" << "Back" << QStringLiteral("Copy · Empfehlungscode");
        QTest::newRow("English") << "en" << "Back" << QStringLiteral("Copy · Empfehlungscode");
        QTest::newRow("none") << "" << "Back" << QStringLiteral("Copy · Empfehlungscode");
    }
    void toolkitWords()
    {
        QFETCH(QString, locale);
        QFETCH(QString, back);
        QFETCH(QString, copyName);
        QCOMPARE(toolkittexts::back(locale), back);
        // The label's closing colon goes, full width or not.
        for (const char *label : {"Empfehlungscode:", "Empfehlungscode", " Empfehlungscode\uFF1A "})
            QCOMPARE(toolkittexts::copyName(locale, QString::fromUtf8(label)), copyName);
        QQuickItem *root = load(QStringLiteral("PageBackButton { objectName: \"back\"; localeCode: \"%1\" }").arg(locale).toUtf8());
        QVERIFY(root);
        // A screen reader must hear the same word that the button's label property holds, so both
        // are compared with the same expectation.
        QCOMPARE(accessibleName(m_scene->find("back")), back);
        QCOMPARE(m_scene->find("back")->property("label").toString(), back);
    }

    // A dialog torn down with its page still completes, so an awaiting coroutine resumes.
    void destroyedResultCompletesWithNull()
    {
        // On the heap, because the test has to destroy it while somebody is waiting.
        auto *result = new DialogResult;
        auto wait = awaitResult(result);
        // Deleted without complete(). The waiting side must still resume, with a null value, or a
        // coroutine would hang when its page goes.
        delete result;
        QTRY_VERIFY(wait->resumed);
        QVERIFY(wait->value.isNull());

        DialogResult done;
        done.complete(42);
        // The first completion stands: a later one, such as a barrier tap after an action, must
        // not replace 42 by 7.
        done.complete(7);
        QCOMPARE(done.value().toInt(), 42);
    }

private:
    QQuickItem *load(const QByteArray &qml, QSize size = QSize(390, 844))
    {
        // Replaces an earlier scene, so item pointers from before a second load() in the same test
        // are no longer valid.
        m_scene = std::make_unique<QuickScene>();
        // The largest overscroll belongs to one scene and starts again with it.
        m_seen = 0;
        return m_scene->load(qml, size);
    }

    // Presses at from, moves down by travel in small steps, then releases.
    template<typename F>
    void drag(QPoint from, int travel, F onStep)
    {
        QTest::mousePress(&m_scene->window, Qt::LeftButton, {}, from);
        // Moves in steps of 5, because a drag is recognised from the moves on the way. The
        // callback runs after each move with the travel so far, which is how tests look at a
        // gesture in progress.
        for (int d = 5; d <= travel; d += 5) {
            QTest::mouseMove(&m_scene->window, from + QPoint(0, d), 8);
            onStep(d);
        }
        QTest::mouseRelease(&m_scene->window, Qt::LeftButton, {}, from + QPoint(0, travel), 8);
    }

    std::unique_ptr<QuickScene> m_scene;
    // The largest overscroll seen during a drag, kept as a member so that the step callback can
    // raise it.
    double m_seen = 0;
};

QTEST_MAIN(TestSharedViews)
#include "tst_sharedviews.moc"
