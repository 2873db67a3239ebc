import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Shapes
import QtQuick.Window
import Vantorel.Foundation
import Vantorel.Vpn

// The round connect control: pose scene, status pill, gradient and a pulse while the
// tunnel changes state. The layout rules live in ConnectionCardLogic.
Item {
    id: card
    property string status
    property bool busy
    property bool enabled_: true
    property string statusLabel
    property string actionLabel
    property bool dark: false
    // The harness flag and the device class come from the caller.
    property bool outsideHarness: true
    property bool desktop: true
    property real screenWidth: 1440
    property real screenHeight: 900
    property real scaledInset: 56
    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    // "#RRGGBB" at an opacity.
    function hex(h, a) {
        return Qt.rgba(parseInt(h.substr(1, 2), 16) / 255, parseInt(h.substr(3, 2), 16) / 255,
                       parseInt(h.substr(5, 2), 16) / 255, a)
    }
    signal tapped()

    readonly property int visualState: ConnectionCardLogic.visualState(status, busy)
    readonly property string stateName: ConnectionCardLogic.visualStateName(visualState)
    readonly property var gradients: [["#C4D5CE", "#5FA69B", "#244E42"], ["#FFE4A9", "#B8893F", "#0F665B"],
                                      ["#B6E6D3", "#0F665B", "#244E42"], ["#244E42", "#5FA69B", "#C4D5CE"]]
    readonly property var accents: ["#244E42", "#B8893F", "#0F665B", "#5FA69B"]
    readonly property color accent: accents[visualState]
    readonly property real side: ConnectionCardLogic.side(width > 0 ? width : -1, height > 0 ? height : -1,
                                                          screenWidth, screenHeight, outsideHarness, desktop,
                                                          scaledInset)
    readonly property real padding: Sizes.scaled(5)

    // Not derived from side: side reads the card's own size, and a caller that sizes the
    // card from its implicit size would close a loop.
    implicitWidth: 232
    implicitHeight: 232

    Accessible.role: Accessible.Button
    Accessible.name: statusLabel + ". " + actionLabel
    Accessible.onPressAction: if (card.enabled_) card.tapped()
    // Tab stops on it while it can be pressed; Space, Return or Enter press it.
    activeFocusOnTab: card.enabled_

    // A radial fade around a circle of the parent's centre, standing in for a blurred copy.
    component CircleShadow: Shape {
        id: shadow
        property real diameter
        property real blur
        property real spread
        property real offsetY: 0
        property color color
        readonly property real r: diameter / 2 + spread + blur
        x: (parent.width - 2 * r) / 2
        y: (parent.height - 2 * r) / 2 + offsetY
        width: 2 * r
        height: 2 * r
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: shadow.r; centerY: shadow.r; centerRadius: shadow.r
                focalX: shadow.r; focalY: shadow.r
                GradientStop { position: 0.0; color: shadow.color }
                GradientStop { position: Math.max(0, (shadow.diameter / 2 + shadow.spread - shadow.blur / 2) / shadow.r); color: shadow.color }
                GradientStop { position: 1.0; color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, 0) }
            }
            PathAngleArc {
                centerX: shadow.r; centerY: shadow.r
                radiusX: shadow.r; radiusY: shadow.r
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Item {
        id: circle
        objectName: "cardCircle"
        width: card.side
        height: card.side
        anchors.centerIn: parent
        scale: 0.987

        SequentialAnimation on scale {
            running: ConnectionCardLogic.pulses(card.visualState)
            loops: Animation.Infinite
            onRunningChanged: if (!running) circle.scale = 0.987
            NumberAnimation { from: 0.987; to: 1.013; duration: 1050; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1, 1] }
            NumberAnimation { from: 1.013; to: 0.987; duration: 1050; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1, 1] }
        }

        // Round, with the circle's pulse; two-toned, for the brand scene's picture round it
        // is light in places and dark in others.
        FocusRing {
            z: 1 // over the shadows round the circle
            control: card
            controlRadius: circle.width / 2
            twoTone: true
            onActivated: if (card.enabled_) card.tapped()
        }

        // Shadows: a radial fade around the circle stands in for a blurred copy of it.
        CircleShadow {
            objectName: "cardShadow"
            diameter: card.side
            blur: Sizes.scaled(30)
            spread: Sizes.scaled(1)
            offsetY: Sizes.scaled(12)
            color: card.hex("#244E42", card.dark ? 0.42 : 0.16)
        }
        CircleShadow {
            objectName: "cardGlow"
            diameter: card.side
            blur: Sizes.scaled(38)
            spread: Sizes.scaled(5)
            color: card.hex("#5FA69B", 0.25)
            opacity: card.visualState === 2 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350 } }
        }

        // The fill, top-left to bottom-right.
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    id: fill
                    objectName: "cardGradient"
                    x1: 0; y1: 0
                    x2: circle.width; y2: circle.height
                    GradientStop { position: 0.0; color: card.gradients[card.visualState][0]; Behavior on color { ColorAnimation { duration: 350 } } }
                    GradientStop { position: 0.5; color: card.gradients[card.visualState][1]; Behavior on color { ColorAnimation { duration: 350 } } }
                    GradientStop { position: 1.0; color: card.gradients[card.visualState][2]; Behavior on color { ColorAnimation { duration: 350 } } }
                }
                PathAngleArc {
                    centerX: circle.width / 2; centerY: circle.height / 2
                    radiusX: circle.width / 2; radiusY: circle.height / 2
                    startAngle: 0; sweepAngle: 360
                }
            }
        }

        Item {
            id: content
            anchors.fill: parent
            anchors.margins: card.padding
            readonly property real s: width

            // Layer 1: the forest scene behind the pose.
            BackgroundScenePainter {
                objectName: "cardScene"
                anchors.fill: parent
                round: true
                dark: card.dark
            }

            // Layer 2: the pose of the state; the new one springs in while the old one leaves.
            Item {
                id: poseBox
                anchors.fill: parent
                anchors.leftMargin: 12; anchors.topMargin: 7; anchors.rightMargin: 12; anchors.bottomMargin: 30
                readonly property int decode: ConnectionCardLogic.decodeSize(width, height, Screen.devicePixelRatio)

                Repeater {
                    model: 4
                    delegate: Item {
                        id: pose
                        required property int index
                        readonly property bool current: index === card.visualState
                        objectName: "connection-pose-" + ConnectionCardLogic.visualStateName(index)
                        anchors.fill: parent
                        // Only the shown pose and one leaving need their image.
                        visible: opacity > 0
                        opacity: current ? 1 : 0
                        scale: current ? 1.0 : 0.94
                        Behavior on opacity { NumberAnimation {
                            duration: pose.current ? 480 : 340
                            easing.type: Easing.Bezier
                            easing.bezierCurve: pose.current ? [0.175, 0.885, 0.32, 1.275, 1, 1] : [0.55, 0.055, 0.675, 0.19, 1, 1]
                        } }
                        Behavior on scale { NumberAnimation {
                            duration: pose.current ? 480 : 340
                            easing.type: Easing.Bezier
                            easing.bezierCurve: pose.current ? [0.175, 0.885, 0.32, 1.275, 1, 1] : [0.55, 0.055, 0.675, 0.19, 1, 1]
                        } }
                        Image {
                            id: poseImage
                            anchors.fill: parent
                            source: pose.visible ? "qrc:/assets/vantorel/pose_" + ConnectionCardLogic.visualStateName(pose.index) + ".png" : ""
                            sourceSize: poseBox.decode > 0 ? Qt.size(poseBox.decode, poseBox.decode) : undefined
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            smooth: true
                            mipmap: true
                        }
                        IconImage {
                            objectName: "poseFallback"
                            anchors.centerIn: parent
                            visible: poseImage.status === Image.Error
                            source: pose.index === 2 ? "qrc:/assets/icons/verified.svg" : "qrc:/assets/icons/shield.svg"
                            width: Sizes.iconSize(76); height: width
                            sourceSize: Qt.size(width, height)
                            color: card.accents[pose.index]
                        }
                    }
                }
            }

            Rectangle {
                id: pill
                objectName: "cardPill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 0.055 * content.s
                width: parent.width - 0.34 * content.s
                height: pillText.implicitHeight + 2 * 0.021 * content.s
                radius: height / 2
                color: card.dark ? card.hex("#163E34", 0.86) : Qt.rgba(1, 1, 1, 0.82)
                border.color: card.alpha(card.accent, 0.35)
                Behavior on color { ColorAnimation { duration: 350 } }
                // The pill's soft shadow.
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.margins: -3
                    anchors.topMargin: -1
                    anchors.bottomMargin: -5
                    radius: height / 2
                    color: card.hex("#244E42", 0.10)
                }
                Label {
                    id: pillText
                    objectName: "cardPillText"
                    anchors.fill: parent
                    anchors.leftMargin: 0.045 * content.s
                    anchors.rightMargin: 0.045 * content.s
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: card.statusLabel
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font.pixelSize: Sizes.fontSizeForTextScale(18, 1.1)
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.2
                    color: card.dark ? "white" : "#244E42"
                    Behavior on text { SequentialAnimation {
                        NumberAnimation { target: pillText; property: "opacity"; to: 0; duration: 130 }
                        PropertyAction {}
                        NumberAnimation { target: pillText; property: "opacity"; to: 1; duration: 130 }
                    } }
                }
            }

            // The round tap surface over everything: while pressed, the highlight with the
            // splash over it; nothing once released, so a pointer left resting on the card
            // after a tap does not tint the state it settles in. Drawn as paths: a rounded
            // rectangle this round splits down its middle at some sizes.
            Shape {
                objectName: "cardPressTint"
                anchors.fill: parent
                visible: tap.pressed
                ShapePath {
                    strokeWidth: -1
                    fillColor: card.hex("#5FA69B", 0.22)
                    PathAngleArc {
                        centerX: content.width / 2; centerY: content.height / 2
                        radiusX: content.width / 2; radiusY: content.height / 2
                        startAngle: 0; sweepAngle: 360
                    }
                }
                ShapePath {
                    strokeWidth: -1
                    fillColor: Qt.rgba(1, 1, 1, 0.08)
                    PathAngleArc {
                        centerX: content.width / 2; centerY: content.height / 2
                        radiusX: content.width / 2; radiusY: content.height / 2
                        startAngle: 0; sweepAngle: 360
                    }
                }
            }
            MouseArea {
                id: tap
                anchors.fill: parent
                enabled: card.enabled_
                cursorShape: Qt.PointingHandCursor
                // Round: a press in the corners of the square is outside the card.
                onClicked: (m) => {
                    const dx = m.x - width / 2, dy = m.y - height / 2
                    if (dx * dx + dy * dy <= width * width / 4)
                        card.tapped()
                }
            }
        }
    }
}
