#include "views/viewmetrics.h"

#include <algorithm>
#include <cmath>

namespace viewmetrics {

double pageSidePadding(double availableWidth) { return availableWidth >= kPageWidePaddingFrom ? 28 : 16; }

double pageContentWidth(double availableWidth)
{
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
    return (count + columns - 1) / columns;
}

double productGridCellWidth(double availableWidth, int columns)
{
    if (columns <= 0)
        return 0;
    return std::max(0.0, (availableWidth - kProductGridGap * (columns - 1)) / columns);
}

double dialogSheetHeight(double windowHeight) { return std::max(0.0, windowHeight) * 0.7; }

double dialogSheetWidth(double windowWidth)
{
    return std::clamp(windowWidth, 0.0, kPageMaxContentWidth + 2 * pageSidePadding(kPageMaxContentWidth));
}

bool sheetDragCloses(double dragDistance, double sheetHeight, double velocity)
{
    constexpr double kFlingVelocity = 700; // px/s downwards
    return dragDistance > sheetHeight * 0.25 || (dragDistance > 0 && velocity >= kFlingVelocity);
}

} // namespace viewmetrics
