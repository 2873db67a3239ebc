import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// A tool button on a screen's header or bar (refresh and the like): the bar shows
// through it, with a tint in the theme's colours only while pointed at or pressed. The
// style's own box is a light grey square in either theme.
ToolButton {
    id: control

    icon.color: AppTheme.primary
    palette.buttonText: icon.color

    background: Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: Math.min(width, height) / 2
        color: AppTheme.alpha(AppTheme.primary, control.down ? 0.18 : 0.08)
        visible: control.down || control.hovered || control.visualFocus
    }
}
