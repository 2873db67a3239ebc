import QtQuick
import Vantorel.Foundation

// A button whose box is an outline in its label's colour: what lies under it shows
// inside, in either theme, tinted while pointed at or pressed. The style's button fills
// its box with a light grey in either theme. It keeps the style's size.
TextButton {
    id: control

    flat: false

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 12
        color: control.down ? AppTheme.alpha(control.labelColor, 0.18)
             : (control.hovered ? AppTheme.alpha(control.labelColor, 0.08) : "transparent")
        border.width: 1
        border.color: AppTheme.alpha(control.labelColor, 0.6)
        opacity: control.enabled ? 1 : 0.38
    }
}
