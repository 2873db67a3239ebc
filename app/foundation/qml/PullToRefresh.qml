import QtQuick
import QtQuick.Shapes
import Vantorel.Foundation

// Pull-down-to-refresh around a scrollable child. The gesture lives in
// PullToRefreshController; this view feeds it the press and moves of a passive
// PointHandler (the list keeps its own events) and the list's scroll offset, and draws
// the header with the glowing logo (or, with `plainIndicator`, a plain spinner).
Item {
    id: root

    default property alias content: contentArea.data
    // The scrollable child; defaults to the first Flickable among the children.
    property Flickable flickable: null
    property alias refreshHandler: ctl.refreshHandler
    property url logoSource: "qrc:/assets/logo.png"
    property bool plainIndicator: false
    readonly property PullToRefreshController controller: ctl

    readonly property real p: ctl.progress
    readonly property color glow: ctl.refreshing
        ? AppTheme.blend(AppTheme.primary, AppTheme.secondary, ctl.spinValue)
        : AppTheme.blend(AppTheme.primary, AppTheme.tertiary, p)

    clip: true

    PullToRefreshController {
        id: ctl
        view: root
        logoThreshold: Sizes.scaled(56)
    }

    Component.onCompleted: {
        if (!flickable) {
            for (let i = 0; i < contentArea.children.length; ++i) {
                const c = contentArea.children[i];
                if (c.contentY !== undefined && c.flickableDirection !== undefined) {
                    flickable = c;
                    break;
                }
            }
        }
    }

    onFlickableChanged: {
        if (flickable)
            ctl.scrolled(flickable.contentY - flickable.originY);
    }
    Connections {
        target: root.flickable
        function onContentYChanged() { ctl.scrolled(root.flickable.contentY - root.flickable.originY); }
    }
    // While a pull is open the list stays at its bounds instead of overshooting.
    Binding {
        target: root.flickable
        property: "boundsBehavior"
        value: Flickable.StopAtBounds
        when: root.flickable !== null && (ctl.dragging || ctl.dragDistance > 0)
        restoreMode: Binding.RestoreBindingOrValue
    }

    Rectangle {
        id: header
        width: root.width
        height: ctl.dragDistance
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.dark ? Qt.rgba(13 / 255, 13 / 255, 13 / 255, 1) : Qt.rgba(245 / 255, 247 / 255, 250 / 255, 1) }
            GradientStop { position: 1; color: AppTheme.dark ? Qt.rgba(26 / 255, 26 / 255, 26 / 255, 1) : "white" }
        }

        Item {
            id: indicator
            objectName: "pullIndicator"
            anchors.fill: parent
            visible: ctl.indicatorVisible
            clip: true

            Column {
                anchors.centerIn: parent
                spacing: 8

                Item {
                    id: logoBox
                    objectName: "pullLogo"
                    visible: ctl.logoVisible && !root.plainIndicator
                    readonly property real size: Sizes.scaled(44)
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: size
                    height: size
                    opacity: ctl.logoOpacity
                    scale: ctl.logoScale
                    rotation: ctl.logoRotation * 180 / Math.PI

                    // Glows standing in for the shadows: the glow colour always, the
                    // secondary and tertiary colours as the pull deepens.
                    Glow {
                        color: root.glow
                        strength: 0.5 * root.p
                        spread: 2 + 6 * root.p
                        blur: 20 + 12 * root.p
                    }
                    Glow {
                        visible: root.p > 0.5 || ctl.refreshing
                        color: AppTheme.secondary
                        strength: 0.35 * root.p
                        offsetX: -6
                        offsetY: 3
                        spread: 2
                        blur: 28
                    }
                    Glow {
                        visible: root.p > 0.7 || ctl.refreshing
                        color: AppTheme.tertiary
                        strength: 0.3 * root.p
                        offsetX: 6
                        offsetY: -3
                        spread: 2
                        blur: 24
                    }
                    Image {
                        anchors.fill: parent
                        source: root.logoSource
                        sourceSize: Qt.size(256, 256)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                    }
                }
                LoadingSpinner {
                    visible: root.plainIndicator && ctl.indicatorVisible
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 28
                    strokeWidth: 3
                    opacity: ctl.refreshing ? 1 : root.p
                    rotation: ctl.refreshing ? 0 : root.p * 270
                }
                Text {
                    objectName: "pullHint"
                    visible: ctl.hintVisible && !root.plainIndicator
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.hintText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    opacity: ctl.hintOpacity
                    color: ctl.refreshing || ctl.releaseArmed ? root.glow
                         : (AppTheme.dark ? Qt.rgba(1, 1, 1, 179 / 255) : Qt.rgba(0, 0, 0, 138 / 255))
                }
            }
        }
    }

    Item {
        id: contentArea
        y: ctl.dragDistance
        width: root.width
        height: root.height
    }

    // On top of the list, taking nothing: a passive grab sees the pointer while the
    // list below keeps receiving it. The controller learns how the press ends from the
    // pointer's device, not from the handler going inactive, which comes first for a
    // cancel too.
    Item {
        anchors.fill: parent
        z: 100
        PointHandler {
            id: pointer
            acceptedButtons: Qt.LeftButton
            onActiveChanged: {
                if (active)
                    ctl.pointerPressedOn(point.device, point.id, point.position.y);
            }
            onPointChanged: {
                if (active)
                    ctl.pointerMoved(point.id, point.position.y);
            }
        }
    }

    component Glow: Shape {
        id: g
        property color color
        property real strength: 0
        property real spread: 0
        property real blur: 0
        property real offsetX: 0
        property real offsetY: 0
        readonly property real r: logoBox.size / 2 + spread + blur
        x: logoBox.size / 2 + offsetX - r
        y: logoBox.size / 2 + offsetY - r
        width: 2 * r
        height: 2 * r
        opacity: Math.max(0, Math.min(1, strength))
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: g.r; centerY: g.r
                centerRadius: g.r
                focalX: g.r; focalY: g.r
                GradientStop { position: 0; color: g.color }
                GradientStop { position: (logoBox.size / 2 + g.spread) / g.r; color: g.color }
                GradientStop { position: 1; color: AppTheme.alpha(g.color, 0) }
            }
            PathAngleArc { centerX: g.r; centerY: g.r; radiusX: g.r; radiusY: g.r; startAngle: 0; sweepAngle: 360 }
        }
    }
}
