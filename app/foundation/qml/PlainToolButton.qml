import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// A tool button that draws no box of its own at rest: the card, bar or dialog under it
// shows through in either theme, and a round tint of its icon's colour marks it only while
// pointed at or pressed. The style's own box is a light grey square in either
// theme; this one keeps that box's size, so a button swapped for it keeps its place.
ToolButton {
    id: control

    property color tint: icon.color
    property real boxSize: 40

    icon.color: AppTheme.onSurface
    palette.buttonText: icon.color

    background: Rectangle {
        implicitWidth: control.boxSize
        implicitHeight: control.boxSize
        radius: Math.min(width, height) / 2
        color: AppTheme.alpha(control.tint, control.down ? 0.18 : 0.08)
        visible: control.down || control.hovered
    }
    // In the icon's colour, which reads on whatever lies under the button.
    FocusRing { controlRadius: Math.min(control.width, control.height) / 2; ink: control.icon.color }
}
