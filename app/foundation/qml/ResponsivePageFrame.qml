import QtQuick
import Vantorel.Foundation

// A page with the theme's page background whose content scrolls inside a pull to
// refresh with a plain spinner: side padding 28 from an available width of 760 (16
// below), top 16, bottom 24, the content centred and at most 1180 wide.
Rectangle {
    id: root

    default property alias content: column.data
    property alias refreshHandler: refresh.refreshHandler
    property real gap: 0
    readonly property bool pageRoot: true
    readonly property real sidePadding: ViewMetrics.pageSidePadding(width)
    readonly property real contentWidth: ViewMetrics.pageContentWidth(width)
    readonly property Flickable flickable: scroller

    color: AppTheme.background

    PullToRefresh {
        id: refresh
        anchors.fill: parent
        plainIndicator: true
        flickable: scroller

        Flickable {
            id: scroller
            width: refresh.width
            height: refresh.height
            contentWidth: width
            contentHeight: column.implicitHeight + 16 + 24
            // Always draggable, so a pull also starts on a page shorter than the view.
            boundsBehavior: Flickable.DragOverBounds
            flickableDirection: Flickable.VerticalFlick

            SectionColumn {
                id: column
                x: (scroller.width - width) / 2
                y: 16
                width: root.contentWidth
                gap: root.gap
            }
        }
    }
}
