import QtQuick
import Vantorel.Foundation

// A referral level's round badge: its text in the level's colour on a faint disc of it.
// On the dark theme's cards the deeper level colours (D1, D2) hardly show, so there the
// colour is lifted halfway towards the text colour first.
Rectangle {
    id: badge

    property color levelColor
    property alias text: label.text
    property alias labelName: label.objectName
    property real diameter: Sizes.scaled(36)

    readonly property color ink: AppTheme.dark ? AppTheme.blend(levelColor, AppTheme.onSurface, 0.5) : levelColor

    width: diameter
    height: diameter
    radius: diameter / 2
    color: AppTheme.alpha(ink, 0.15)

    Text {
        id: label
        anchors.centerIn: parent
        font.bold: true
        font.pixelSize: Sizes.fontSize(12)
        color: badge.ink
    }
}
