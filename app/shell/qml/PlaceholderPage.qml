import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation
import Vantorel.Shell

// Stands in for a screen whose work has not landed: the route's title and a way back.
Rectangle {
    id: page
    objectName: "page-" + (entry.name || "")

    property var entry: ({})
    property AppRouter router

    color: AppTheme.background

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            objectName: "placeholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.entry.title || ""
            font.pixelSize: 28
            font.bold: true
            color: AppTheme.onBackground
        }

        OutlinedButton {
            objectName: "placeholderBack"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.router !== null && page.router.canPop
            text: "Back"
            onClicked: Dialogs.navigateBack(page)
        }
    }
}
