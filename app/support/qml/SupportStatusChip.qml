import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A ticket's status: its icon and label in the status colour on a light tint of it.
Rectangle {
    id: chip

    property string label
    property color statusColor: "#9E9E9E"
    property string icon: "help-circle"
    // What the chip sits on; the status colour is lifted where it would not read on its
    // tint over it.
    property color ground: AppTheme.surface
    readonly property color ink: AppTheme.readable(statusColor, AppTheme.blend(ground, statusColor, 0.12))

    implicitWidth: row.implicitWidth + ResponsiveScale.scaled(16)
    implicitHeight: row.implicitHeight + ResponsiveScale.scaled(8)
    radius: height / 2
    color: AppTheme.alpha(chip.statusColor, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: ResponsiveScale.scaled(4)
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            readonly property real side: ResponsiveScale.iconSize(14)
            width: side
            height: side
            sourceSize: Qt.size(side * 2, side * 2)
            source: "qrc:/assets/icons/" + chip.icon + ".svg"
            color: chip.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            font.pixelSize: ResponsiveScale.fontSize(11)
            font.weight: Font.Bold
            color: chip.ink
        }
    }
}
