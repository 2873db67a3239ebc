import QtQuick
import Vantorel.Foundation

// Scroll physics that halve a drag past either edge. Flickable's DragOverBounds does
// exactly that (the overshoot of a drag is divided by two) and a fling stops at the
// bounds, as the desktop default does.
QtObject {
    readonly property int boundsBehavior: Flickable.DragOverBounds
    readonly property int boundsMovement: Flickable.FollowBoundsBehavior
}
