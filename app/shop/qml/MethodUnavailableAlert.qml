import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// Said once the service refused the chosen method and the payment dialog has closed.
Rectangle {
    id: alert
    objectName: "methodUnavailableAlert"

    property string title
    property string text
    property string buttonText

    implicitWidth: Math.min(Sizes.scaled(400), (Window.window ? Window.window.width : 400) - 32)
    implicitHeight: column.implicitHeight + 2 * Sizes.scaled(24)
    radius: 16
    color: AppTheme.background

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Sizes.scaled(24)
        spacing: Sizes.scaled(14)
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56
            height: 56
            radius: 28
            color: AppTheme.alpha(AppTheme.primary, 0.1)
            IconImage {
                anchors.centerIn: parent
                width: 28
                height: 28
                sourceSize: Qt.size(56, 56)
                source: "qrc:/assets/icons/info.svg"
                color: AppTheme.primary
            }
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: alert.title
            font.weight: Font.DemiBold
            font.pixelSize: Sizes.fontSize(18)
            color: AppTheme.onBackground
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: alert.text
            color: AppTheme.alpha(AppTheme.onBackground, 0.7)
        }
        Button {
            objectName: "methodUnavailableOk"
            Layout.fillWidth: true
            Layout.preferredHeight: Sizes.scaled(44)
            text: alert.buttonText
            onClicked: Dialogs.closeDialog(alert)
            contentItem: Label {
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: AppTheme.onPrimary
                font.weight: Font.DemiBold
            }
            background: Rectangle { radius: 8; color: AppTheme.primary }
            FocusRing {}
        }
    }
}
