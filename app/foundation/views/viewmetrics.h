#pragma once
// Layout decisions of the shared elements that depend on the available width. Kept as
// plain functions so their edges are tested without a window; QML reads them through
// the ViewMetrics singleton.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace viewmetrics {

// ResponsivePageFrame: side padding 28 from an available width of 760, else 16.
inline constexpr double kPageWidePaddingFrom = 760;
inline constexpr double kPageMaxContentWidth = 1180;
double pageSidePadding(double availableWidth);
// Width of the centred content column inside the padded frame.
double pageContentWidth(double availableWidth);

// TwoPaneLayout: side by side from the breakpoint on.
bool twoPaneSideBySide(double availableWidth, double breakpoint);

// The profile's account header: the name row keeps the account button beside the name
// from 420 times the text scale on, and the entry tiles stand beside the card from 760.
inline constexpr double kProfileNameRowInlineFrom = 420;
inline constexpr double kProfileTilesBesideCardFrom = 760;
bool profileNameRowInline(double availableWidth, double textScale);
bool profileTilesBesideCard(double availableWidth);

// ProductGrid: two columns from 600, else one; rows needed for count cards.
inline constexpr double kProductGridTwoColumnsFrom = 600;
inline constexpr double kProductGridGap = 14;
int productGridColumns(double availableWidth);
int productGridRows(int count, int columns);
double productGridCellWidth(double availableWidth, int columns);

// AppDialog: the bottom sheet is 70 % of the window high, whatever its content, and as
// wide as the window up to the pages' content column with its padding, centred under it.
double dialogSheetHeight(double windowHeight);
double dialogSheetWidth(double windowWidth);
// A sheet dragged down by more than a quarter of its height, or flung down, closes.
bool sheetDragCloses(double dragDistance, double sheetHeight, double velocity);

// Where a view of viewLength, scrolled to offset along one axis, scrolls to show the
// content from start for length with margin around it: where it is when that shows
// already, else just far enough (the start first when all of it cannot show), kept
// between minOffset and maxOffset.
double revealOffset(double offset, double viewLength, double start, double length, double margin,
                    double minOffset, double maxOffset);

} // namespace viewmetrics

class QQuickItem;

class ViewMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double productGridGap READ productGridGap CONSTANT)

public:
    using QObject::QObject;
    double productGridGap() const { return viewmetrics::kProductGridGap; }

    Q_INVOKABLE double pageSidePadding(double w) const { return viewmetrics::pageSidePadding(w); }
    Q_INVOKABLE double pageContentWidth(double w) const { return viewmetrics::pageContentWidth(w); }
    Q_INVOKABLE bool twoPaneSideBySide(double w, double bp) const { return viewmetrics::twoPaneSideBySide(w, bp); }
    Q_INVOKABLE bool profileNameRowInline(double w, double textScale) const
    {
        return viewmetrics::profileNameRowInline(w, textScale);
    }
    Q_INVOKABLE bool profileTilesBesideCard(double w) const { return viewmetrics::profileTilesBesideCard(w); }
    Q_INVOKABLE int productGridColumns(double w) const { return viewmetrics::productGridColumns(w); }
    Q_INVOKABLE int productGridRows(int count, int columns) const { return viewmetrics::productGridRows(count, columns); }
    Q_INVOKABLE double productGridCellWidth(double w, int columns) const
    {
        return viewmetrics::productGridCellWidth(w, columns);
    }
    Q_INVOKABLE double dialogSheetHeight(double h) const { return viewmetrics::dialogSheetHeight(h); }
    Q_INVOKABLE double dialogSheetWidth(double w) const { return viewmetrics::dialogSheetWidth(w); }
    Q_INVOKABLE bool sheetDragCloses(double d, double h, double v) const { return viewmetrics::sheetDragCloses(d, h, v); }
    // Scrolls every Flickable around item just far enough that item shows with margin
    // around it: where the keyboard's focus went, a page or list scrolled away shows it.
    Q_INVOKABLE void reveal(QQuickItem *item, double margin = 8) const;
};
