import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.impl
import Vantorel.Foundation

// The branded page: a diagonal gradient in the primary and secondary colours (fainter
// in the light theme), two ring ornaments near the top corners, and the body on top.
// Dialogs opened from inside the page are parented to it.
Rectangle {
    id: root

    default property alias body: bodyArea.data
    property color backgroundColor: AppTheme.background
    readonly property bool pageRoot: true

    color: backgroundColor

    onWidthChanged: ResponsiveScale.updateFrom(root)
    onHeightChanged: ResponsiveScale.updateFrom(root)
    Component.onCompleted: ResponsiveScale.updateFrom(root)

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop { position: 0; color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.26 : 0.10) }
                GradientStop { position: 0.55; color: AppTheme.alpha(AppTheme.primary, 0) }
                GradientStop { position: 1; color: AppTheme.alpha(AppTheme.secondary, AppTheme.dark ? 0.20 : 0.08) }
            }
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // Ornaments; plain items, so pointer events pass through to the body.
    Rectangle {
        objectName: "pageOrnament"
        readonly property real d: Math.min(root.width, root.height) * 0.42
        width: d
        height: d
        radius: d / 2
        x: -d * 0.35
        y: -d * 0.35
        color: "transparent"
        border.width: 2
        border.color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.12)
    }
    Rectangle {
        objectName: "pageOrnament"
        readonly property real d: Math.min(root.width, root.height) * 0.30
        width: d
        height: d
        radius: d / 2
        x: root.width - d * 0.72
        y: d * 0.12
        color: "transparent"
        border.width: 2
        border.color: AppTheme.alpha(AppTheme.secondary, AppTheme.dark ? 0.24 : 0.14)

        IconImage {
            anchors.centerIn: parent
            width: parent.d * 0.38
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/shield.svg"
            color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.28 : 0.16)
        }
    }

    Item {
        id: bodyArea
        anchors.fill: parent
    }
}
