import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// The session-expired prompt. Every button closes it before its action; closing it by
// any other means is a skip (the root clears its flag on closed).
Popup {
    id: dialog
    objectName: "loginPrompt"

    property bool hasSavedConfig: false
    // The overlay is not below the root view, so the root's mirroring does not reach it.
    property bool rightToLeft: false
    property var catalogue
    signal loginAgainChosen()
    signal cancelChosen()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(340, (parent ? parent.width : 340) - 32)
    modal: true
    // Takes the keyboard focus when it opens, so Escape reaches it.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20

    Overlay.modal: Rectangle { color: "#DD000000" }

    background: Rectangle {
        radius: 20
        color: AppTheme.surface
        border.color: AppTheme.cardBorder
    }

    contentItem: ColumnLayout {
        objectName: "loginPromptContent"
        LayoutMirroring.enabled: dialog.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56; height: 56; radius: 28
            color: AppTheme.alpha(AppTheme.primary, 0.14)
            IconImage {
                anchors.centerIn: parent
                source: "qrc:/assets/icons/lock.svg"
                width: 26; height: 26
                sourceSize: Qt.size(26, 26)
                color: AppTheme.primary
            }
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.catalogue ? dialog.catalogue.sessionExpired : "Session Expired"
            font.bold: true
            font.pixelSize: 20
            color: AppTheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog.catalogue ? dialog.catalogue.sessionExpiredLogInAgain
                                   : "Your session has expired. Please log in again to continue."
            color: AppTheme.onSurface
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            IconImage {
                objectName: "promptInfoIcon"
                source: "qrc:/assets/icons/info.svg"
                width: 16; height: 16
                sourceSize: Qt.size(16, 16)
                color: AppTheme.primary
            }
            Label {
                objectName: "promptInfoText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                text: dialog.catalogue ? dialog.catalogue.sessionsExpireAfterInactivity
                                       : "For security reasons, sessions expire after a period of inactivity."
                color: AppTheme.onSurfaceVariant
            }
        }
        PrimaryButton {
            objectName: "promptLoginAgain"
            Layout.fillWidth: true
            text: "\u2192] " + (dialog.catalogue ? dialog.catalogue.loginAgain : "Login Again")
            onClicked: {
                dialog.close()
                dialog.loginAgainChosen()
            }
        }
        OutlinedButton {
            objectName: "promptCancel"
            Layout.fillWidth: true
            visible: dialog.hasSavedConfig
            text: dialog.catalogue ? dialog.catalogue.cancel : "Cancel"
            onClicked: {
                dialog.close()
                dialog.cancelChosen()
            }
        }
        TextButton {
            objectName: "promptSkip"
            Layout.alignment: Qt.AlignHCenter
            text: "Skip"
            labelColor: AppTheme.onSurfaceVariant
            onClicked: dialog.close()
        }
    }
}
