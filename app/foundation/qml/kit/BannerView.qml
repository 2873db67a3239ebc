import QtQuick
import QtQuick.Controls
import Vantorel.Foundation

// What BannerHost floats above its content: the current banner of its model, with the
// message and the action. The host loads it with its first banner.
Item {
    id: view

    required property BannerHostModel bannerModel
    // The host, whose colours the kinds take.
    required property BannerHost host

    Rectangle {
        id: banner
        objectName: "banner"

        readonly property color textColor: {
            switch (bannerModel.kind) {
            case ZelMessengerType.Error: return host.errorTextColor
            case ZelMessengerType.Info: return host.primaryTextColor
            default: return "#FFFFFF"
            }
        }

        visible: bannerModel.active || opacity > 0
        opacity: bannerModel.active && !bannerModel.leaving ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: bannerModel.exitDuration } }

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ResponsiveScale.scaled(16)
        width: Math.min(parent.width - 2 * ResponsiveScale.scaled(16), ResponsiveScale.scaled(560))
        height: row.implicitHeight + 2 * ResponsiveScale.scaled(14)
        radius: ResponsiveScale.scaled(12)
        color: {
            switch (bannerModel.kind) {
            case ZelMessengerType.Success: return "#4CAF50"
            case ZelMessengerType.Error: return host.errorColor
            case ZelMessengerType.Warning: return "#FF9800"
            default: return host.primaryColor
            }
        }
        // Elevation 6 as a soft drop shadow.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: parent.radius
            color: "#40000000"
        }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: ResponsiveScale.scaled(16)
            anchors.rightMargin: ResponsiveScale.scaled(16)
            spacing: ResponsiveScale.scaled(12)

            Text {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                width: ResponsiveScale.iconSize(20)
                horizontalAlignment: Text.AlignHCenter
                color: banner.textColor
                font.pixelSize: ResponsiveScale.iconSize(20)
                text: {
                    switch (bannerModel.kind) {
                    case ZelMessengerType.Success: return "\u2714"
                    case ZelMessengerType.Error: return "!"
                    case ZelMessengerType.Warning: return "\u26A0"
                    default: return "\u24D8"
                    }
                }
            }

            Text {
                id: messageText
                objectName: "bannerMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - icon.width - row.spacing
                       - (actionButton.visible ? actionButton.width + ResponsiveScale.scaled(8) : 0)
                // Service answers and ticket texts reach banners: never read as markup.
                text: bannerModel.message
                textFormat: Text.PlainText
                color: banner.textColor
                font.pixelSize: ResponsiveScale.fontSize14 * ResponsiveScale.textScale
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Button {
                id: actionButton
                objectName: "bannerAction"
                anchors.verticalCenter: parent.verticalCenter
                visible: bannerModel.hasAction
                flat: true
                padding: ResponsiveScale.scaled(4)
                contentItem: Text {
                    text: bannerModel.actionLabel
                    textFormat: Text.PlainText
                    color: banner.textColor
                    opacity: 0.9
                    font.pixelSize: ResponsiveScale.fontSize12 * ResponsiveScale.textScale
                    font.weight: Font.DemiBold
                }
                background: null
                onClicked: bannerModel.triggerAction()
            }
        }
    }
}
