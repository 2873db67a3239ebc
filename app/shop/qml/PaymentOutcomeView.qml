import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// The end of a checkout: a tinted circle with its mark and one line under it.
Item {
    id: view

    property url iconSource
    property color tint
    property string text
    property bool bold: false

    implicitHeight: column.implicitHeight + 2 * Sizes.scaled(24)

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: parent.width - 2 * Sizes.scaled(24)
        spacing: Sizes.scaled(16)
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64
            height: 64
            radius: 32
            color: Qt.rgba(view.tint.r, view.tint.g, view.tint.b, 0.1)
            IconImage {
                anchors.centerIn: parent
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
                source: view.iconSource
                // The fixed green deepens on the light theme where it would not read.
                color: AppTheme.readable(view.tint, AppTheme.blend(AppTheme.background, view.tint, 0.1), 3.0)
            }
        }
        Label {
            objectName: view.objectName + "Text"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // Texts of the service and the processor are shown as they are, never as markup.
            textFormat: Text.PlainText
            text: view.text
            color: AppTheme.readable(view.tint, AppTheme.background)
            font.weight: view.bold ? Font.Bold : Font.Normal
        }
    }
}
