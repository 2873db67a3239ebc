import QtQuick
import Vantorel.Foundation

// A referral level's round badge: its text in the level's colour on a faint disc of it.
// The level colours are fixed: the deep ones (D1, D2) are lifted on the dark theme's cards
// and the light ones (D4, D5) deepened on the light theme's, just as far as they must be
// to read.
Rectangle {
    id: badge

    property color levelColor
    property alias text: label.text
    property alias labelName: label.objectName
    property real diameter: Sizes.scaled(36)

    readonly property color ink: AppTheme.readable(levelColor, AppTheme.blend(AppTheme.surface, levelColor, 0.15))

    width: diameter
    height: diameter
    radius: diameter / 2
    color: AppTheme.alpha(levelColor, 0.15)

    Text {
        id: label
        anchors.centerIn: parent
        font.bold: true
        font.pixelSize: Sizes.fontSize(12)
        color: badge.ink
    }
}
