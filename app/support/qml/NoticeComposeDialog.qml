import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Support

// The administrators' composer, opened by the notices screen with
// Dialogs.showModalDialog. It closes with {"title", "content"} trimmed, or with null
// when cancelled. The rules live in NoticeComposeController.
Rectangle {
    id: root
    objectName: "notice-compose-dialog"

    readonly property alias controller: composer
    readonly property var cat: LocalizationScope.catalogue
    function t(key, english) { return cat && cat[key] !== undefined ? cat[key] : english }

    implicitWidth: ResponsiveScale.scaled(480)
    implicitHeight: layout.implicitHeight + 2 * layout.anchors.margins
    radius: ResponsiveScale.scaled(20)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.cardBorder

    NoticeComposeController { id: composer }

    function send() {
        const result = composer.submit()
        if (result !== null && result !== undefined)
            Dialogs.closeDialog(root, result)
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: ResponsiveScale.scaled(20)
        spacing: ResponsiveScale.scaled(14)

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
                text: root.t("newNotice", "New notice")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: ResponsiveScale.fontSize(19)
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            TextField {
                id: titleField
                objectName: "notice-compose-title"
                Layout.fillWidth: true
                Layout.preferredHeight: ResponsiveScale.scaled(52)
                placeholderText: root.t("title", "Title")
                maximumLength: composer.titleMaxLength
                text: composer.title
                onTextEdited: composer.title = text
                // The keyboard's next-field action.
                Keys.onReturnPressed: contentField.forceActiveFocus()
                Keys.onEnterPressed: contentField.forceActiveFocus()
                KeyNavigation.tab: contentField
                leftPadding: root.LayoutMirroring.enabled ? ResponsiveScale.scaled(12) : ResponsiveScale.scaled(42)
                rightPadding: root.LayoutMirroring.enabled ? ResponsiveScale.scaled(42) : ResponsiveScale.scaled(12)
                color: AppTheme.onSurface
                placeholderTextColor: AppTheme.onSurfaceVariant
                // Focused, the border takes the primary colour at twice its width.
                background: Rectangle {
                    radius: 12
                    color: AppTheme.surface
                    border.width: titleField.activeFocus ? 2 : 1
                    border.color: composer.titleError.length > 0 ? AppTheme.error
                                  : titleField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                }
                IconImage {
                    anchors.left: parent.left
                    anchors.leftMargin: ResponsiveScale.scaled(12)
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real side: ResponsiveScale.iconSize(18)
                    width: side
                    height: side
                    sourceSize: Qt.size(side * 2, side * 2)
                    source: "qrc:/assets/icons/title.svg"
                    color: AppTheme.onSurfaceVariant
                }
            }
            Label {
                objectName: "notice-compose-title-error"
                Layout.fillWidth: true
                visible: composer.titleError.length > 0
                text: composer.titleError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.error
                font.pixelSize: ResponsiveScale.fontSize(12)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                // The content's label sits above it, aligned with the hint.
                Layout.fillWidth: true
                Layout.leftMargin: ResponsiveScale.scaled(42)
                text: root.t("messageContent", "Message")
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveScale.fontSize(12)
            }
            ScrollView {
                id: contentScroll
                Layout.fillWidth: true
                readonly property real lineHeight: contentField.font.pixelSize * 1.4
                // Four to eight visible lines.
                Layout.preferredHeight: Math.min(Math.max(contentField.implicitHeight, 4 * lineHeight + 24), 8 * lineHeight + 24)
                TextArea {
                    id: contentField
                    objectName: "notice-compose-content"
                    TabLeavesField { field: contentField }
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    leftPadding: root.LayoutMirroring.enabled ? ResponsiveScale.scaled(12) : ResponsiveScale.scaled(42)
                    rightPadding: root.LayoutMirroring.enabled ? ResponsiveScale.scaled(42) : ResponsiveScale.scaled(12)
                    topPadding: ResponsiveScale.scaled(12)
                    bottomPadding: ResponsiveScale.scaled(12)
                    color: AppTheme.onSurface
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.backtab: titleField
                    onTextChanged: {
                        const cursor = composer.editContent(text, cursorPosition)
                        if (text !== composer.content) {
                            text = composer.content
                            cursorPosition = cursor
                        }
                    }
                    background: Rectangle {
                        radius: 12
                        color: AppTheme.surface
                        border.width: contentField.activeFocus ? 2 : 1
                        border.color: composer.contentError.length > 0 ? AppTheme.error
                                      : contentField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                    }
                    IconImage {
                        anchors.left: parent.left
                        anchors.leftMargin: ResponsiveScale.scaled(12)
                        anchors.top: parent.top
                        anchors.topMargin: ResponsiveScale.scaled(13)
                        readonly property real side: ResponsiveScale.iconSize(18)
                        width: side
                        height: side
                        sourceSize: Qt.size(side * 2, side * 2)
                        source: "qrc:/assets/icons/notes.svg"
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
            Label {
                objectName: "notice-compose-content-error"
                Layout.fillWidth: true
                visible: composer.contentError.length > 0
                text: composer.contentError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.error
                font.pixelSize: ResponsiveScale.fontSize(12)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveScale.scaled(8)
            Item { Layout.fillWidth: true }
            // The buttons' labels scale with the dialog's heading and fields.
            TextButton {
                objectName: "notice-compose-cancel"
                text: root.t("cancel", "Cancel")
                font.pixelSize: ResponsiveScale.fontSize(14)
                onClicked: Dialogs.closeDialog(root)
            }
            Button {
                id: sendButton
                objectName: "notice-compose-submit"
                text: root.t("sendToAllUsers", "Send to all users")
                font.pixelSize: ResponsiveScale.fontSize(14)
                contentItem: Row {
                    spacing: ResponsiveScale.scaled(8)
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property real side: ResponsiveScale.iconSize(16)
                        width: side
                        height: side
                        sourceSize: Qt.size(side * 2, side * 2)
                        source: "qrc:/assets/icons/send.svg"
                        color: AppTheme.onPrimary
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: sendButton.text
                        textFormat: Text.PlainText
                        color: AppTheme.onPrimary
                        font.pixelSize: sendButton.font.pixelSize
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    implicitHeight: ResponsiveScale.scaled(42)
                    radius: height / 2
                    color: sendButton.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
                }
                FocusRing { ground: AppTheme.surface }
                onClicked: root.send()
            }
        }
    }
}
