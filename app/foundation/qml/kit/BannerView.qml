import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Vantorel.Foundation

// What BannerHost floats above its content: the current banner of its model, with the
// message and the action. The host loads it with its first banner.
Item {
    id: view

    required property BannerHostModel bannerModel
    // The host, whose colours the kinds take.
    required property BannerHost host

    // Dialogs and sheets are popups in the window's overlay, above the page: the banner
    // is a popup too, stacked over all of them. It neither dims, takes the focus nor
    // closes by itself, and covers only the banner, so the page and the dialogs beside
    // it keep their input; what lands on the banner stays there.
    Popup {
        id: layer
        parent: view
        z: 1000
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        margins: 0
        background: null
        enter: null
        exit: null
        visible: bannerModel.active || banner.opacity > 0
        width: Math.min(view.width - 2 * ResponsiveScale.scaled(16), ResponsiveScale.scaled(560))
        height: row.implicitHeight + 2 * ResponsiveScale.scaled(14)
        x: (view.width - width) / 2
        y: view.height - height - ResponsiveScale.scaled(16)

        contentItem: Rectangle {
            id: banner
            objectName: "banner"
            LayoutMirroring.enabled: view.mirrored
            LayoutMirroring.childrenInherit: true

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

            radius: ResponsiveScale.scaled(12)
            // White on the standard green and orange is under 3:1: both are deepened until
            // the message, and the action at its 90 %, read on them.
            color: {
                switch (bannerModel.kind) {
                case ZelMessengerType.Success: return AppTheme.readable("#4CAF50", "#FFFFFF", 5.5)
                case ZelMessengerType.Error: return host.errorColor
                case ZelMessengerType.Warning: return AppTheme.readable("#FF9800", "#FFFFFF", 5.5)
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

                IconImage {
                    id: icon
                    objectName: "bannerIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: ResponsiveScale.iconSize(20)
                    height: width
                    sourceSize: Qt.size(width, height)
                    color: banner.textColor
                    source: {
                        switch (bannerModel.kind) {
                        case ZelMessengerType.Success: return "qrc:/assets/icons/check-circle.svg"
                        case ZelMessengerType.Error: return "qrc:/assets/icons/error-outline.svg"
                        case ZelMessengerType.Warning: return "qrc:/assets/icons/warning.svg"
                        default: return "qrc:/assets/icons/info.svg"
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
                    FocusRing { controlRadius: 4; ink: banner.textColor }
                    onClicked: bannerModel.triggerAction()
                }
            }
        }
    }
    // The overlay lies outside the page's mirroring: the banner takes it from here.
    readonly property bool mirrored: LayoutMirroring.enabled
}
