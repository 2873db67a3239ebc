import QtQuick
import Vantorel.Foundation

// Where the keyboard is: a ring in the primary colour just outside the control it sits
// in, while Tab (or a shortcut) put the focus there. A tap gives no ring.
Rectangle {
    // The control's own corner radius, which the ring follows at its distance.
    property real controlRadius: 12
    readonly property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: controlRadius + gap
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    visible: parent.visualFocus === true
}
