import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// Where a list or figure would be when it could not be loaded and none is known: what
// went wrong and a way to try again. Never the empty state, a zero or a default, which
// would claim to know. Compact, it is one line for a figure inside a card.
GridLayout {
    id: root

    property string message
    property string retryLabel
    // The retry's object name, for the tests of the screen that shows it.
    property string retryName: ""
    property bool compact: false
    // On a surface of its own (a tinted card): the text's, the icon's and the retry's ink.
    property color textColor: AppTheme.onSurfaceVariant
    property color iconColor: AppTheme.faint(AppTheme.onSurface, 0.45)
    property color accentColor: AppTheme.primary

    signal retry()

    columns: compact ? 3 : 1
    rowSpacing: Sizes.scaled(12)
    columnSpacing: Sizes.scaled(8)

    IconImage {
        Layout.alignment: root.compact ? Qt.AlignVCenter : Qt.AlignHCenter
        readonly property real side: Sizes.iconSize(root.compact ? 18 : 48)
        Layout.preferredWidth: side
        Layout.preferredHeight: side
        sourceSize: Qt.size(side * 2, side * 2)
        source: "qrc:/assets/icons/error-outline.svg"
        color: root.iconColor
    }
    Text {
        objectName: root.retryName.length > 0 ? root.retryName + "-message" : ""
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        // Set, so a mirrored layout keeps the compact line at the start.
        horizontalAlignment: root.compact ? Text.AlignLeft : Text.AlignHCenter
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Sizes.fontSize(root.compact ? 12 : 15)
        color: root.textColor
    }
    TextButton {
        objectName: root.retryName
        Layout.alignment: root.compact ? Qt.AlignVCenter : Qt.AlignHCenter
        text: root.retryLabel
        icon.source: "qrc:/assets/icons/refresh.svg"
        labelColor: root.accentColor
        Accessible.name: text
        onClicked: {
            Haptics.selectionClick()
            root.retry()
        }
    }
}
