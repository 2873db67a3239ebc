import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A text button: its label (and icon) in a colour of the theme, no box of its own at
// rest, so the card, page or dialog under it shows through in either theme; a rounded
// tint of the label's colour marks it while pointed at or pressed. The style's
// flat button draws its label in the window text colour, near-black on the dark theme's
// surfaces, and a light grey box while pressed. It keeps the style's size.
Button {
    id: control

    property color labelColor: AppTheme.primary

    flat: true
    icon.color: labelColor
    Accessible.name: text

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.labelColor
        opacity: control.enabled ? 1 : 0.38
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 8
        color: AppTheme.alpha(control.labelColor, control.down ? 0.18 : 0.08)
        visible: control.down || control.hovered
    }
    // In the label's colour, which reads on whatever lies under the button.
    FocusRing { ink: control.labelColor }
}
