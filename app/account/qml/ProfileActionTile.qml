import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A tappable card of the profile: icon box, label, and a chevron (with a dot before it
// when `dot` is set). The whole card is the tap target.
AbstractButton {
    id: root

    property url iconSource
    property string label
    property color iconColor: AppTheme.primary
    property color labelColor: AppTheme.onSurface
    property bool dot: false

    implicitHeight: row.implicitHeight + 2 * Sizes.padding(16)
    hoverEnabled: true
    Accessible.name: label

    background: Rectangle {
        radius: Sizes.scaled(12)
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.primary, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.alpha(AppTheme.primary, root.down ? 0.10 : (root.hovered ? 0.04 : 0))
        }
    }

    FocusRing {}

    contentItem: Item {
        implicitHeight: row.implicitHeight
        Row {
            id: row
            x: Sizes.padding(16)
            width: parent.width - 2 * x
            anchors.verticalCenter: parent.verticalCenter
            spacing: Sizes.scaled(12)
            Rectangle {
                width: Sizes.scaled(34)
                height: width
                radius: Sizes.scaled(10)
                color: AppTheme.alpha(AppTheme.primary, 0.10)
                IconImage {
                    anchors.centerIn: parent
                    width: Sizes.iconSize(16); height: width
                    sourceSize: Qt.size(width, height)
                    source: root.iconSource
                    color: root.iconColor
                }
            }
            Text {
                objectName: "tileLabel"
                width: row.width - Sizes.scaled(34) - trailing.width - 2 * row.spacing
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.label
                color: root.labelColor
                font.pixelSize: Sizes.fontSize(15)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                spacing: Sizes.scaled(8)
                Rectangle {
                    objectName: "tileDot"
                    visible: root.dot
                    anchors.verticalCenter: parent.verticalCenter
                    width: Sizes.scaled(8); height: width
                    radius: width / 2
                    color: AppTheme.error
                }
                IconImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Sizes.iconSize(16); height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/chevron-right.svg"
                    color: AppTheme.faint(AppTheme.onSurface, 0.3)
                    mirror: root.LayoutMirroring.enabled
                }
            }
        }
    }
}
