import QtQuick
import QtQuick.Controls
import Vantorel.Vpn

// The round connect control: pose image, status pill, gradient and a pulse while the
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
    signal tapped()

    readonly property int visualState: ConnectionCardLogic.visualState(status, busy)
    readonly property string stateName: ConnectionCardLogic.visualStateName(visualState)
    readonly property var gradients: [["#C4D5CE", "#5FA69B", "#244E42"], ["#FFE4A9", "#B8893F", "#0F665B"],
                                      ["#B6E6D3", "#0F665B", "#244E42"], ["#244E42", "#5FA69B", "#C4D5CE"]]
    readonly property var accents: ["#244E42", "#B8893F", "#0F665B", "#5FA69B"]
    readonly property real side: ConnectionCardLogic.side(width > 0 ? width : -1, height > 0 ? height : -1,
                                                          screenWidth, screenHeight, outsideHarness, desktop,
                                                          scaledInset)

    // Not derived from side: side reads the card's own size, and a caller that sizes the
    // card from its implicit size would close a loop.
    implicitWidth: 232
    implicitHeight: 232

    Accessible.role: Accessible.Button
    Accessible.name: statusLabel + ". " + actionLabel

    Rectangle {
        id: circle
        width: card.side
        height: card.side
        anchors.centerIn: parent
        radius: width / 2
        clip: true
        scale: 0.987
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: card.gradients[card.visualState][0] }
            GradientStop { position: 0.5; color: card.gradients[card.visualState][1] }
            GradientStop { position: 1.0; color: card.gradients[card.visualState][2] }
        }
        rotation: 0

        SequentialAnimation on scale {
            running: ConnectionCardLogic.pulses(card.visualState)
            loops: Animation.Infinite
            onRunningChanged: if (!running) circle.scale = 0.987
            NumberAnimation { from: 0.987; to: 1.013; duration: 1050; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 1.013; to: 0.987; duration: 1050; easing.type: Easing.InOutCubic }
        }

        Image {
            id: pose
            anchors.fill: parent
            anchors.leftMargin: 12; anchors.topMargin: 7; anchors.rightMargin: 12; anchors.bottomMargin: 30
            source: "qrc:/assets/vantorel/pose_" + card.stateName + ".png"
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            Behavior on source {
                SequentialAnimation {
                    NumberAnimation { target: pose; property: "opacity"; to: 0; duration: 340 }
                    PropertyAction {}
                    NumberAnimation { target: pose; property: "opacity"; to: 1; duration: 480 }
                }
            }
        }
        Label {
            anchors.centerIn: pose
            visible: pose.status === Image.Error
            text: card.visualState === 2 ? "\u2714" : "\u26E8"
            color: card.accents[card.visualState]
            font.pixelSize: 76
        }

        Rectangle {
            id: pill
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 0.055 * card.side
            width: parent.width - 0.34 * card.side
            height: pillText.implicitHeight + 2 * 0.021 * card.side
            radius: height / 2
            color: card.dark ? Qt.rgba(0.086, 0.243, 0.204, 0.86) : Qt.rgba(1, 1, 1, 0.82)
            border.color: "#59" + card.accents[card.visualState].substring(1)
            Label {
                id: pillText
                anchors.fill: parent
                anchors.leftMargin: 0.045 * card.side
                anchors.rightMargin: 0.045 * card.side
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: card.statusLabel
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: 18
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

        MouseArea {
            anchors.fill: parent
            enabled: card.enabled_
            onClicked: card.tapped()
        }
    }
}
