import QtQuick
import QtQuick.Controls.impl
import Vantorel.Foundation

// A bordered card: icon and title in the primary colour, a thin divider, then the
// children in a padded column. Without a title or icon the card is the column alone: an
// empty header would stand as a blank strip above a text.
Rectangle {
    id: root

    property string title
    property url iconSource
    default property alias content: body.data

    readonly property real pad: Sizes.padding(16)

    readonly property bool headed: title !== "" || iconSource.toString() !== ""

    implicitHeight: header.height + divider.height + body.implicitHeight + 2 * pad
    radius: Sizes.scaled(16)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.cardBorder

    Item {
        id: header
        width: parent.width
        visible: root.headed
        height: root.headed ? Math.max(icon.height, titleText.implicitHeight) + Sizes.scaled(28) : 0

        IconImage {
            id: icon
            objectName: "sectionCardIcon"
            visible: root.iconSource.toString() !== ""
            // Anchored, not placed: the title hangs on it, and a mirrored layout puts
            // both at the right.
            anchors.left: parent.left
            anchors.leftMargin: root.pad
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? Sizes.iconSize(20) : 0
            height: width
            sourceSize: Qt.size(width, height)
            source: root.iconSource
            color: AppTheme.primary
        }
        Text {
            id: titleText
            objectName: "sectionCardTitle"
            anchors.left: icon.visible ? icon.right : parent.left
            anchors.leftMargin: icon.visible ? Sizes.scaled(10) : root.pad
            anchors.right: parent.right
            anchors.rightMargin: root.pad
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppTheme.primary
            font.pixelSize: Sizes.fontSize(16)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        visible: root.headed
        height: root.headed ? 1 : 0
        color: AppTheme.alpha(AppTheme.outline, 0.2)
    }
    SectionColumn {
        id: body
        anchors.top: divider.bottom
        anchors.topMargin: root.pad
        x: root.pad
        width: parent.width - 2 * root.pad
    }
}
