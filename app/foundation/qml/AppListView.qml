import QtQuick
import Vantorel.Foundation

// A vertical scrolling list of the given children with padding and scroll physics
// (an EdgeDampedScrollPhysics, or null for the standard clamping behaviour).
Flickable {
    id: root

    default property alias content: column.data
    property real padding: 0
    property real leftPadding: padding
    property real topPadding: padding
    property real rightPadding: padding
    property real bottomPadding: padding
    property real spacing: 0
    property QtObject physics: null

    contentWidth: width
    contentHeight: column.implicitHeight + topPadding + bottomPadding
    boundsBehavior: physics ? physics.boundsBehavior : Flickable.StopAtBounds
    boundsMovement: physics ? physics.boundsMovement : Flickable.FollowBoundsBehavior
    flickableDirection: Flickable.VerticalFlick
    clip: true

    SectionColumn {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        gap: root.spacing
    }
}
