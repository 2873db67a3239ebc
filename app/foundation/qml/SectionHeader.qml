import QtQuick
import Vantorel.Foundation

// An accent bar and a section title.
Item {
    id: root

    property string title

    implicitWidth: bar.width + gap + label.implicitWidth
    implicitHeight: Math.max(bar.height, label.implicitHeight)

    readonly property real gap: Sizes.scaled(8)

    Rectangle {
        id: bar
        // Anchored, not placed, so a mirrored layout puts the bar at the right.
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Sizes.scaled(4)
        height: Sizes.scaled(20)
        radius: width / 2
        color: AppTheme.primary
    }
    Text {
        id: label
        anchors.left: bar.right
        anchors.leftMargin: root.gap
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        color: AppTheme.onSurface
        font.pixelSize: Sizes.fontSize(18)
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
}
