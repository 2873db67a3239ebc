import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// The share poster for an available width W: heading, slogan, the code, the bonus line
// and the link's QR code in dots with the logo over its centre, on a white card. The
// card itself (`poster`) is what gets shared and saved; a long press asks to save it.
Item {
    id: root
    objectName: "referralPoster"

    property real availableWidth: 320
    property string link
    property string code
    property int bonusDays: 1
    property var catalogue: null
    readonly property alias poster: card
    readonly property alias qrCode: qr

    signal longPressed()

    function t(name, english) { return catalogue ? catalogue[name] : english }

    readonly property real w: availableWidth
    readonly property color teal: "#0F7C74"
    readonly property color darkTeal: "#0B4A45"
    readonly property color grey: "#616161"

    implicitWidth: w
    implicitHeight: card.height

    Rectangle {
        id: card
        objectName: "posterImage"
        width: root.w
        height: content.implicitHeight + 2 * root.w * 0.05
        radius: 16
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.06)

        // The faint teal towards the foot, laid on the white: a translucent stop let the
        // page under the poster through, dark on the dark theme, where its greys were lost.
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1; color: Qt.tint("white", Qt.rgba(15 / 255, 124 / 255, 116 / 255, 0.06)) }
        }

        Column {
            id: content
            x: root.w * 0.05
            y: root.w * 0.05
            width: root.w * 0.9
            spacing: 0

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.t("yourReferralCode", "Your Referral Code")
                font.pixelSize: 22
                font.weight: Font.Black
                font.letterSpacing: 1.5
                color: root.darkTeal
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: root.w * 0.005 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Open the way to private access"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: root.grey
            }
            Item { width: 1; height: root.w * 0.02 }
            Rectangle {
                x: root.w * 0.05
                width: parent.width - 2 * root.w * 0.05
                height: 1
                color: Qt.rgba(15 / 255, 124 / 255, 116 / 255, 0.2)
            }
            Item { width: 1; height: root.w * 0.02 }
            // Each part its own plain text: the code is shown as it is, never as markup.
            Row {
                objectName: "posterCodeLine"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    id: codeLabel
                    anchors.baseline: codeText.baseline
                    text: root.t("referralCodeLabel", "Referral Code:")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.grey
                }
                Text {
                    id: codeText
                    objectName: "posterCode"
                    width: Math.min(implicitWidth, content.width - codeLabel.implicitWidth - 4)
                    text: root.code
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "monospace"
                    font.pixelSize: 15
                    font.weight: Font.Black
                    font.letterSpacing: 1.5
                    color: root.teal
                }
            }
            Item { width: 1; height: root.w * 0.008 }
            Row {
                objectName: "posterBonusLine"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    anchors.baseline: daysText.baseline
                    text: root.t("usingCodeForExtra", "Using Code for Extra")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: root.grey
                }
                Text {
                    id: daysText
                    objectName: "posterDays"
                    text: root.catalogue ? root.catalogue.daysValue(root.bonusDays) : String(root.bonusDays)
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Black
                    color: root.teal
                }
                Text {
                    anchors.baseline: daysText.baseline
                    text: root.t("daysFree", "Days Free")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: root.grey
                }
            }
            Item { width: 1; height: root.w * 0.025 }
            QrCodeView {
                id: qr
                objectName: "posterQr"
                anchors.horizontalCenter: parent.horizontalCenter
                size: root.w * 0.55
                width: size
                height: size
                text: root.link
                errorCorrection: QrCodeView.High
                quietZone: 0
                moduleShape: QrCodeView.Circle
                foreground: root.teal
                background: "white"

                Rectangle {
                    anchors.centerIn: parent
                    width: root.w * 0.10 + 2 * root.w * 0.015
                    height: width
                    radius: 12
                    color: "white"
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                    Image {
                        anchors.centerIn: parent
                        width: root.w * 0.10
                        height: width
                        source: "qrc:/assets/logo.png"
                        sourceSize: Qt.size(512, 512)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                    }
                }
            }
        }

        TapHandler {
            // The plain tap does nothing; a long press saves the poster.
            onLongPressed: root.longPressed()
        }
    }
}
