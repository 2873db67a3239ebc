import QtQuick
import QtQuick.Controls.impl
import Vantorel.Foundation

// An expandable row in a card. The owner flips `expanded` from tapped(); the tile never
// does. While expanded the trailing item (when given) replaces the chevron and the
// expanded item unfolds below the row. Tab stops on it; Space, Return or Enter tap it.
Rectangle {
    id: root
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.tapped()

    property url iconSource
    property string title
    property bool expanded: false
    property Item expandedItem: null
    property Item trailingItem: null
    property bool boxedIcon: false
    // objectName of the icon box, so a test or a guide can find it.
    property string iconBoxName

    signal tapped()

    readonly property real pad: Sizes.padding(16)
    readonly property int animationMs: 200

    implicitHeight: row.height + 2 * pad + unfold.height
    radius: Sizes.scaled(12)
    color: AppTheme.surface
    border.width: 1
    border.color: expanded ? AppTheme.primary : AppTheme.alpha(AppTheme.outline, 0.25)
    Behavior on border.color { ColorAnimation { duration: root.animationMs } }
    FocusRing { controlRadius: root.radius; onActivated: root.tapped() }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppTheme.alpha(AppTheme.primary, tap.pressed ? 0.10 : (hover.hovered ? 0.04 : 0))
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    Item {
        id: row
        x: root.pad
        y: root.pad
        width: root.width - 2 * root.pad
        height: Math.max(iconArea.height, titleText.implicitHeight, endArea.height)

        Item {
            id: iconArea
            // Anchored, not placed: the title hangs on it, and a mirrored layout puts
            // both at the right.
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: root.boxedIcon ? Sizes.scaled(34) : icon.width
            height: root.boxedIcon ? Sizes.scaled(34) : icon.height

            Rectangle {
                objectName: root.iconBoxName
                visible: root.boxedIcon
                anchors.fill: parent
                radius: Sizes.scaled(10)
                color: AppTheme.alpha(AppTheme.primary, 0.12)
            }
            IconImage {
                id: icon
                anchors.centerIn: parent
                width: Sizes.iconSize(20)
                height: width
                sourceSize: Qt.size(width, height)
                source: root.iconSource
                color: root.boxedIcon || root.expanded ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }
        Text {
            id: titleText
            objectName: "menuTileTitle"
            anchors.left: iconArea.right
            anchors.leftMargin: Sizes.scaled(12)
            anchors.right: endArea.left
            anchors.rightMargin: Sizes.scaled(8)
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(15)
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item {
            id: endArea
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool showTrailing: root.expanded && root.trailingItem !== null
            width: showTrailing ? root.trailingItem.implicitWidth : chevron.width
            height: showTrailing ? root.trailingItem.implicitHeight : chevron.height

            IconImage {
                id: chevron
                objectName: "menuTileChevron"
                visible: !endArea.showTrailing
                width: Sizes.iconSize(22)
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/assets/icons/chevron-down.svg"
                color: AppTheme.onSurfaceVariant
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { RotationAnimation { duration: root.animationMs } }
            }
        }
    }

    Item {
        id: unfold
        anchors.top: row.bottom
        x: root.pad
        width: root.width - 2 * root.pad
        height: root.expanded && root.expandedItem ? root.expandedItem.implicitHeight + root.pad : 0
        // What unfolds stays inside the card while the card grows round it.
        clip: true
        Behavior on height { NumberAnimation { duration: root.animationMs; easing.type: Easing.InOutQuad } }
    }

    function adopt() {
        if (trailingItem) {
            trailingItem.parent = endArea;
            trailingItem.visible = Qt.binding(() => endArea.showTrailing);
        }
        if (expandedItem) {
            expandedItem.parent = unfold;
            expandedItem.y = Qt.binding(() => root.pad);
            expandedItem.width = Qt.binding(() => unfold.width);
        }
    }
    onTrailingItemChanged: adopt()
    onExpandedItemChanged: adopt()
}
