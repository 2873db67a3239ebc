import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// Where a list would be when it could not be loaded and none is known: what went wrong
// and a way to try again. Never the empty state, which would claim there is nothing.
Column {
    id: root

    property string message
    property string retryLabel
    // The retry's object name, for the tests of the screen that shows it.
    property string retryName: ""

    signal retry()

    spacing: Sizes.scaled(12)

    IconImage {
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real side: Sizes.iconSize(48)
        width: side
        height: side
        sourceSize: Qt.size(side * 2, side * 2)
        source: "qrc:/assets/icons/error-outline.svg"
        color: AppTheme.faint(0.45)
    }
    Text {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Sizes.fontSize(15)
        color: AppTheme.onSurfaceVariant
    }
    TextButton {
        objectName: root.retryName
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.retryLabel
        icon.source: "qrc:/assets/icons/refresh.svg"
        onClicked: {
            Haptics.selectionClick()
            root.retry()
        }
    }
}
