import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// One ticket of the list: the unseen-reply dot, subject and number, status, the text
// without its device footer and the ticket's age. Ticket texts are plain text.
AbstractButton {
    id: root

    // A map of SupportScreenController::ticketCards.
    property var card: ({})

    objectName: "support-card-" + root.card.id
    hoverEnabled: true
    implicitHeight: column.implicitHeight + 2 * ResponsiveScale.scaled(16)
    Accessible.name: root.card.subject || ("#" + root.card.id)
    FocusRing {}

    background: Rectangle {
        radius: ResponsiveScale.scaled(14)
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outlineVariant, 0.7)
        layer.enabled: true
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.onSurface
            opacity: root.down ? 0.08 : root.hovered ? 0.03 : 0
        }
    }

    contentItem: Item {
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: ResponsiveScale.scaled(16)
            spacing: ResponsiveScale.scaled(8)

            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveScale.scaled(8)
                Rectangle {
                    objectName: "support-card-dot-" + root.card.id
                    visible: root.card.unseen === true
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: ResponsiveScale.scaled(6)
                    width: ResponsiveScale.scaled(8)
                    height: width
                    radius: width / 2
                    color: AppTheme.error
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveScale.scaled(2)
                    Label {
                        objectName: "support-card-subject-" + root.card.id
                        Layout.fillWidth: true
                        text: root.card.subject || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: ResponsiveScale.fontSize(16)
                        font.weight: root.card.unseen === true ? Font.Bold : Font.DemiBold
                        color: AppTheme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "#" + root.card.id
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: ResponsiveScale.fontSize(12)
                        color: AppTheme.onSurfaceVariant
                    }
                }
                SupportStatusChip {
                    objectName: "support-card-status-" + root.card.id
                    Layout.alignment: Qt.AlignTop
                    label: root.card.statusLabel || ""
                    statusColor: root.card.statusColor || "#9E9E9E"
                    icon: root.card.statusIcon || "help-circle"
                }
            }
            Label {
                objectName: "support-card-preview-" + root.card.id
                Layout.fillWidth: true
                text: root.card.preview || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: ResponsiveScale.fontSize(14)
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                spacing: ResponsiveScale.scaled(6)
                IconImage {
                    readonly property real side: ResponsiveScale.iconSize(14)
                    Layout.preferredWidth: side
                    Layout.preferredHeight: side
                    sourceSize: Qt.size(side * 2, side * 2)
                    source: "qrc:/assets/icons/clock.svg"
                    color: AppTheme.faint(AppTheme.onSurface, 0.4)
                }
                Label {
                    text: root.card.dateText || ""
                    textFormat: Text.PlainText
                    font.pixelSize: ResponsiveScale.fontSize(12)
                    color: AppTheme.faint(AppTheme.onSurface, 0.4)
                }
            }
        }
    }
}
