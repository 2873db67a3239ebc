import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// Asks a guest to create an account before paying; closes with true to create one.
Rectangle {
    id: prompt
    objectName: "guestSignUpPrompt"

    property var texts: ({})

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 48
    radius: 20
    color: AppTheme.surface

    Column {
        id: column
        x: 24; y: 24
        width: prompt.width - 48
        spacing: 16
        Text {
            objectName: "guestPromptTitle"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: prompt.texts.title || ""
            font.bold: true
            font.pixelSize: 18
            color: AppTheme.onSurface
        }
        Text {
            objectName: "guestPromptBody"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: prompt.texts.body || ""
            color: AppTheme.onSurfaceVariant
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TextButton {
                objectName: "guestPromptCancel"
                text: prompt.texts.cancelLabel || ""
                onClicked: Dialogs.closeDialog(prompt, false)
            }
            DialogActionButton {
                objectName: "guestPromptCreate"
                primary: true
                width: 180
                text: prompt.texts.confirmLabel || ""
                onClicked: Dialogs.closeDialog(prompt, true)
            }
        }
    }
}
