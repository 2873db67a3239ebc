import QtQuick
import Vantorel.Foundation

// The shop's product cards in rows: two per row from a width of 600, one below. Rows and
// cells are 14 apart; the cells of a row share its width equally and take the height of
// its tallest card; a lone last card keeps the width of one column. In a right-to-left
// page the first card of a row is at its right, as everything else around it.
Item {
    id: root

    default property list<Item> cards
    readonly property int columns: ViewMetrics.productGridColumns(width)
    readonly property real gap: ViewMetrics.productGridGap
    readonly property real cellWidth: ViewMetrics.productGridCellWidth(width, columns)

    implicitHeight: layout.height

    Item {
        id: layout
        width: root.width
        height: 0
    }

    function relayout() {
        let y = 0;
        const rows = ViewMetrics.productGridRows(cards.length, columns);
        for (let r = 0; r < rows; ++r) {
            let rowHeight = 0;
            for (let c = 0; c < columns; ++c) {
                const i = r * columns + c;
                if (i < cards.length)
                    rowHeight = Math.max(rowHeight, cards[i].implicitHeight);
            }
            for (let c = 0; c < columns; ++c) {
                const i = r * columns + c;
                if (i >= cards.length)
                    break;
                const card = cards[i];
                card.parent = layout;
                const start = c * (cellWidth + gap);
                card.x = root.LayoutMirroring.enabled ? root.width - cellWidth - start : start;
                card.y = y;
                card.width = cellWidth;
                card.height = rowHeight;
            }
            y += rowHeight + (r + 1 < rows ? gap : 0);
        }
        layout.height = y;
    }
    function scheduleRelayout() { Qt.callLater(relayout); }

    onCardsChanged: {
        for (let i = 0; i < cards.length; ++i)
            cards[i].implicitHeightChanged.connect(scheduleRelayout);
        scheduleRelayout();
    }
    onWidthChanged: scheduleRelayout()
    LayoutMirroring.onEnabledChanged: scheduleRelayout()
    Component.onCompleted: relayout()
}
