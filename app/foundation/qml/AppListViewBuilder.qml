import QtQuick
import Vantorel.Foundation

// The lazily built vertical list: `delegate` builds item `index` of `itemCount` (or of any
// model given). Delegates size themselves to `itemWidth`. The list itself is the scroll
// controller (positionViewAtEnd() and friends).
ListView {
    id: root

    property real padding: 0
    property real leftPadding: padding
    property real topPadding: padding
    property real rightPadding: padding
    property real bottomPadding: padding
    property QtObject physics: null
    property int itemCount: 0
    readonly property real itemWidth: width - leftPadding - rightPadding

    model: itemCount
    leftMargin: leftPadding
    rightMargin: rightPadding
    topMargin: topPadding
    bottomMargin: bottomPadding
    boundsBehavior: physics ? physics.boundsBehavior : Flickable.StopAtBounds
    boundsMovement: physics ? physics.boundsMovement : Flickable.FollowBoundsBehavior
    orientation: ListView.Vertical
    clip: true
}
