import QtQuick
import Vantorel.Foundation

// The page header card: the logo, the title (only when not empty) and the extra views
// in their order. Sizes here are fixed, not scaled.
Rectangle {
    id: root

    property string title
    default property alias extras: extraRow.data

    implicitHeight: Math.max(logo.height, titleText.implicitHeight, extraRow.implicitHeight) + 24
    radius: 16
    border.width: 1
    border.color: AppTheme.cardBorder
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.10) }
        GradientStop { position: 1; color: AppTheme.alpha(AppTheme.secondary, AppTheme.dark ? 0.10 : 0.04) }
    }

    Image {
        id: logo
        // Anchored, not placed by x, so a right-to-left layout mirrors it with the rest.
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        sourceSize: Qt.size(68, 68)
        source: "qrc:/assets/logo.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Item {
        id: titleBox
        anchors.left: logo.right
        anchors.leftMargin: 12
        anchors.right: extraRow.left
        anchors.rightMargin: extraRow.implicitWidth > 0 ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        height: titleText.implicitHeight

        Text {
            id: titleText
            width: parent.width
            visible: root.title !== ""
            text: root.title
            color: AppTheme.onSurface
            font.pixelSize: 23
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
    }
    Row {
        id: extraRow
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
