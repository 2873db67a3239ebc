import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// A full-width dialog action. Destructive: error colour on a 10 % tint of it. Primary:
// filled with the primary colour. Otherwise a tonal button. `buttonColor` replaces
// the background.
AbstractButton {
    id: root

    property bool primary: false
    property bool destructive: false
    property color buttonColor: "transparent"

    readonly property bool hasButtonColor: buttonColor.a > 0
    // A caller's colour carries a white label, deepened where white would not read on it.
    readonly property color foreground: hasButtonColor ? "white"
                                      : destructive ? AppTheme.error
                                      : (primary ? AppTheme.onPrimary : AppTheme.onSecondaryContainer)
    readonly property color fill: hasButtonColor ? AppTheme.readable(buttonColor, "white")
                                : (destructive ? AppTheme.alpha(AppTheme.error, 0.1)
                                               : (primary ? AppTheme.primary : AppTheme.secondaryContainer))

    implicitHeight: Sizes.scaled(52)
    implicitWidth: label.implicitWidth + Sizes.scaled(32)
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: root.down ? Qt.darker(root.fill, 1.1) : (root.hovered ? Qt.lighter(root.fill, 1.04) : root.fill)
        opacity: root.enabled ? 1 : 0.5
    }
    FocusRing {}
    contentItem: Text {
        id: label
        text: root.text
        color: root.foreground
        font.pixelSize: Sizes.fontSize(15)
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
