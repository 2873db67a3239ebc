import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n

// The new-notice popup: the newest unseen notice, how many more wait, a way to the
// notices screen. Opened by the notice bell with Dialogs.showModalDialog; it closes with
// "viewAll" for the view-all button and with null otherwise. Notice texts are the
// administrators' plain text, never markup.
Rectangle {
    id: root
    objectName: "notice-popup-dialog"

    property var notices: []
    property int further: 0
    readonly property var cat: LocalizationScope.catalogue
    function t(key, english) { return cat && cat[key] !== undefined ? cat[key] : english }

    readonly property real windowHeight: Window.window ? Window.window.height : 800
    implicitWidth: ResponsiveScale.scaled(480)
    implicitHeight: Math.min(layout.implicitHeight + 2 * layout.anchors.margins, windowHeight * 0.75)
    radius: ResponsiveScale.scaled(20)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.cardBorder

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: ResponsiveScale.scaled(20)
        spacing: ResponsiveScale.scaled(12)

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveScale.scaled(10)
            IconImage {
                readonly property real side: ResponsiveScale.iconSize(24)
                Layout.preferredWidth: side
                Layout.preferredHeight: side
                sourceSize: Qt.size(side * 2, side * 2)
                source: "qrc:/assets/icons/campaign.svg"
                color: AppTheme.primary
            }
            Label {
                Layout.fillWidth: true
                text: root.t("notice", "Notice")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: ResponsiveScale.fontSize(19)
                font.weight: Font.Black
                color: AppTheme.onSurface
            }
            PlainToolButton {
                objectName: "notice-popup-close-icon"
                icon.source: "qrc:/assets/icons/close.svg"
                icon.color: AppTheme.onSurfaceVariant
                ToolTip.text: root.t("close", "Close")
                ToolTip.visible: hovered
                ToolTip.delay: 500
                Accessible.name: root.t("close", "Close")
                onClicked: Dialogs.closeDialog(root)
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }

        Flickable {
            id: list
            objectName: "notice-popup-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: entries.implicitHeight
            contentWidth: width
            contentHeight: entries.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: entries
                width: list.width
                spacing: ResponsiveScale.scaled(12)
                Repeater {
                    model: root.notices
                    delegate: Column {
                        required property var modelData
                        required property int index
                        objectName: "notice-popup-item-" + modelData.id
                        width: entries.width
                        spacing: ResponsiveScale.scaled(6)
                        Rectangle { visible: index > 0; width: parent.width; height: 1; color: AppTheme.outlineVariant }
                        Label {
                            width: parent.width
                            text: modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: ResponsiveScale.fontSize(16)
                            font.weight: Font.Black
                            color: AppTheme.onSurface
                        }
                        Label {
                            objectName: "notice-popup-content"
                            width: parent.width
                            text: modelData.content
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeight: 1.45
                            font.pixelSize: ResponsiveScale.fontSize(14)
                            color: AppTheme.onSurface
                        }
                        Label {
                            width: parent.width
                            text: modelData.dateText
                            textFormat: Text.PlainText
                            font.pixelSize: ResponsiveScale.fontSize(12)
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                }
            }
        }

        Label {
            objectName: "notice-popup-more-unread"
            Layout.fillWidth: true
            visible: root.further > 0
            text: root.cat ? root.cat.moreUnreadInInbox(root.further) : root.further + " more unread in your inbox"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: ResponsiveScale.fontSize(13)
            color: AppTheme.onSurfaceVariant
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveScale.scaled(8)
            Item { Layout.fillWidth: true }
            // The buttons' labels scale with the dialog's heading and text.
            TextButton {
                objectName: "notice-popup-view-all"
                text: root.t("viewAll", "View all")
                font.pixelSize: ResponsiveScale.fontSize(14)
                onClicked: {
                    Haptics.selectionClick()
                    Dialogs.closeDialog(root, "viewAll")
                }
            }
            Button {
                id: closeButton
                objectName: "notice-popup-close-button"
                text: root.t("close", "Close")
                font.pixelSize: ResponsiveScale.fontSize(14)
                contentItem: Label {
                    text: closeButton.text
                    font.pixelSize: closeButton.font.pixelSize
                    color: AppTheme.onPrimary
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: ResponsiveScale.scaled(40)
                    implicitWidth: ResponsiveScale.scaled(96)
                    radius: height / 2
                    color: closeButton.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
                }
                FocusRing { ground: AppTheme.surface }
                onClicked: Dialogs.closeDialog(root)
            }
        }
    }
}
