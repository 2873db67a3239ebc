/*
 * Computes layout sizes and thresholds as functions of their arguments alone, and scrolls the
 * Flickables around an item to bring it into view. ViewMetrics::reveal() walks up the item's
 * parents, reads each Flickable's geometry by property name and lets revealOffset() choose the new
 * offset for each axis.
 */
#include "views/viewmetrics.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace viewmetrics {

double pageSidePadding(double availableWidth) { return availableWidth >= kPageWidePaddingFrom ? 28 : 16; }

double pageContentWidth(double availableWidth)
{
    // The inner width drops where the padding widens: 759 gives 727, 760 gives 704. Below 32 the
    // clamp holds it at 0.
    const double inner = availableWidth - 2 * pageSidePadding(availableWidth);
    return std::clamp(inner, 0.0, kPageMaxContentWidth);
}

bool twoPaneSideBySide(double availableWidth, double breakpoint) { return availableWidth >= breakpoint; }

bool profileNameRowInline(double availableWidth, double textScale)
{
    return availableWidth >= kProfileNameRowInlineFrom * textScale;
}

bool profileTilesBesideCard(double availableWidth) { return availableWidth >= kProfileTilesBesideCardFrom; }

int productGridColumns(double availableWidth) { return availableWidth >= kProductGridTwoColumnsFrom ? 2 : 1; }

int productGridRows(int count, int columns)
{
    if (count <= 0 || columns <= 0)
        return 0;
    // Rounds up: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows.
    return (count + columns - 1) / columns;
}

double productGridCellWidth(double availableWidth, int columns)
{
    if (columns <= 0)
        return 0;
    // There is one gap fewer than columns: 614 in 2 columns gives (614 - 14) / 2 = 300.
    return std::max(0.0, (availableWidth - kProductGridGap * (columns - 1)) / columns);
}

double dialogSheetHeight(double windowHeight) { return std::max(0.0, windowHeight) * 0.7; }

double dialogSheetWidth(double windowWidth)
{
    // The padding is taken at the full content width, so the cap is 1180 + 2 * 28 = 1236.
    return std::clamp(windowWidth, 0.0, kPageMaxContentWidth + 2 * pageSidePadding(kPageMaxContentWidth));
}

bool sheetDragCloses(double dragDistance, double sheetHeight, double velocity)
{
    constexpr double kFlingVelocity = 700; // px/s downwards
    return dragDistance > sheetHeight * 0.25 || (dragDistance > 0 && velocity >= kFlingVelocity);
}

double revealOffset(double offset, double viewLength, double start, double length, double margin,
                    double minOffset, double maxOffset)
{
    // A view of 100 at offset 0, asked for 20 from 150 with margin 8, needs 142 to 178 and scrolls
    // to 78.
    const double from = start - margin, to = start + length + margin;
    double out = offset;
    if (to - from > viewLength || from < offset)
        out = from;
    else if (to > offset + viewLength)
        out = to - viewLength;
    // std::clamp needs an upper bound no lower than the lower one; content shorter than the view
    // can put maxOffset below minOffset, and the offset then rests at minOffset.
    return std::clamp(out, minOffset, std::max(minOffset, maxOffset));
}

} // namespace viewmetrics

void ViewMetrics::reveal(QQuickItem *item, double margin) const
{
    if (!item)
        return;
    // Innermost first: an inner list that scrolls moves the item within the outer page.
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        // An item parented to the Flickable itself, beside its contentItem, does not move when it
        // scrolls.
        if (!content || !content->isAncestorOf(item))
            continue;
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const auto axis = [&](const char *offsetName, double viewLength, double start, double length, const char *origin,
                              const char *contentLength, const char *before, const char *after) {
            const double o = view->property(origin).toDouble();
            // The margins widen the range on both ends: with origin 0 and a topMargin of 10 the
            // topmost offset is -10.
            const double least = o - view->property(before).toDouble();
            const double most = o + view->property(contentLength).toDouble() + view->property(after).toDouble() - viewLength;
            const double now = view->property(offsetName).toDouble();
            const double next = viewmetrics::revealOffset(now, viewLength, start, length, margin, least, most);
            if (next != now)
                view->setProperty(offsetName, next);
        };
        axis("contentY", view->height(), box.y(), box.height(), "originY", "contentHeight", "topMargin", "bottomMargin");
        axis("contentX", view->width(), box.x(), box.width(), "originX", "contentWidth", "leftMargin", "rightMargin");
    }
}
