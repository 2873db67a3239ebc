import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// One of the four account entries: icon box and chevron, the title, and the entry's
// piece of data below it.
AbstractButton {
    id: root

    property color accent: AppTheme.primary
    property url iconSource
    property string title
    property string subtitle

    // The accents are fixed colours; each is made to read on the tile in either theme.
    readonly property color ground: AppTheme.blend(AppTheme.background, AppTheme.surface, 0.94)
    readonly property color iconInk: AppTheme.readable(accent, AppTheme.blend(ground, accent, 0.1), 3)

    implicitHeight: Math.max(Sizes.scaled(74), column.implicitHeight + 2 * Sizes.padding(11))
    hoverEnabled: true
    Accessible.name: title

    background: Rectangle {
        radius: 14
        color: AppTheme.alpha(AppTheme.surface, 0.94)
        border.width: 1
        border.color: AppTheme.alpha(root.accent, 0.18)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.alpha(root.accent, root.down ? 0.10 : (root.hovered ? 0.04 : 0))
        }
    }

    FocusRing {}

    contentItem: Item {
        Column {
            id: column
            x: Sizes.padding(11)
            y: Sizes.padding(11)
            width: parent.width - 2 * x
            spacing: 0
            Item {
                width: parent.width
                height: Sizes.scaled(26)
                Rectangle {
                    anchors.left: parent.left
                    width: Sizes.scaled(26); height: width
                    radius: 10
                    color: AppTheme.alpha(root.accent, 0.10)
                    IconImage {
                        anchors.centerIn: parent
                        width: Sizes.iconSize(17); height: width
                        sourceSize: Qt.size(width, height)
                        source: root.iconSource
                        color: root.iconInk
                    }
                }
                IconImage {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Sizes.iconSize(14); height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/chevron-right.svg"
                    color: AppTheme.faint(AppTheme.onSurface, 0.3)
                    mirror: root.LayoutMirroring.enabled
                }
            }
            Item { width: 1; height: Sizes.scaled(8) }
            Text {
                objectName: "entryTitle"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                text: root.title
                color: AppTheme.alpha(AppTheme.onSurface, 0.78)
                font.pixelSize: Sizes.fontSizeForTextScale(11, 1.15)
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { width: 1; height: Sizes.scaled(2) }
            Text {
                objectName: "entrySubtitle"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                text: root.subtitle
                color: AppTheme.readable(AppTheme.alpha(root.accent, 0.9), root.ground)
                font.pixelSize: Sizes.fontSizeForTextScale(10, 1.1)
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
