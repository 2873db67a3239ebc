import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation

// The session-expired prompt. Every button closes it before its action; closing it by
// any other means is a skip (the root clears its flag on closed).
Popup {
    id: dialog
    objectName: "loginPrompt"

    property bool hasSavedConfig: false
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
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56; height: 56; radius: 28
            color: AppTheme.alpha(AppTheme.primary, 0.14)
            Label {
                anchors.centerIn: parent
                text: "\uD83D\uDD12"
                font.pixelSize: 24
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
            Label { text: "\u2139"; color: AppTheme.primary }
            Label {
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
        Button {
            objectName: "promptCancel"
            Layout.fillWidth: true
            visible: dialog.hasSavedConfig
            text: dialog.catalogue ? dialog.catalogue.cancel : "Cancel"
            onClicked: {
                dialog.close()
                dialog.cancelChosen()
            }
        }
        Button {
            objectName: "promptSkip"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "Skip"
            onClicked: dialog.close()
        }
    }
}
