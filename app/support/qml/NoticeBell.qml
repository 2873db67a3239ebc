import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Support

// The notice bell of a header with its unread badge. The count, the refreshes and the
// popup check live in NoticeBellController; this view draws and opens the popup.
Item {
    id: bell
    objectName: "notice-bell"

    property alias router: controller.router
    property alias apiProvider: controller.apiProvider
    readonly property alias controller: controller
    readonly property var cat: LocalizationScope.catalogue
    function t(key, english) { return cat && cat[key] !== undefined ? cat[key] : english }

    implicitWidth: ResponsiveScale.scaled(40)
    implicitHeight: implicitWidth

    NoticeBellController {
        id: controller
        viewVisible: bell.visible
        onPopupRequested: (notices, further) => {
            controller.popupOpened(Dialogs.showModalDialog(bell, popupComponent, { notices: notices, further: further }))
        }
    }
    Component.onCompleted: Qt.callLater(controller.viewShown)
    Component.onDestruction: controller.dispose()

    Component {
        id: popupComponent
        NoticePopupDialog {}
    }

    AbstractButton {
        id: button
        objectName: "notice-bell-button"
        anchors.fill: parent
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: bell.t("notice", "Notice")
        Accessible.description: controller.hasBadge ? String(controller.count) : ""
        ToolTip.text: bell.t("notice", "Notice")
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onClicked: controller.tapped()

        background: Rectangle {
            radius: width / 2
            color: button.down ? AppTheme.alpha(AppTheme.primary, 0.16)
                 : button.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
        }
        FocusRing {}
        contentItem: Item {
            IconImage {
                objectName: "notice-bell-icon"
                anchors.centerIn: parent
                readonly property real side: ResponsiveScale.iconSize(20)
                width: side
                height: side
                sourceSize: Qt.size(side * 2, side * 2)
                source: controller.hasBadge ? "qrc:/assets/icons/bell-fill.svg" : "qrc:/assets/icons/bell.svg"
                color: controller.hasBadge ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }
    }

    Rectangle {
        objectName: "notice-unread-badge"
        visible: controller.hasBadge
        readonly property real overlap: ResponsiveScale.scaled(3)
        // The top right corner, or the top left in a right-to-left layout.
        anchors.top: parent.top
        anchors.topMargin: -overlap
        anchors.right: parent.right
        anchors.rightMargin: -overlap
        height: Math.max(ResponsiveScale.scaled(18), badgeText.implicitHeight + 2)
        width: Math.max(height, badgeText.implicitWidth + ResponsiveScale.scaled(8))
        radius: height / 2
        color: AppTheme.error
        border.width: 1.5
        border.color: AppTheme.surface

        Text {
            id: badgeText
            objectName: "notice-unread-badge-text"
            anchors.centerIn: parent
            text: controller.badgeText
            textFormat: Text.PlainText
            color: AppTheme.onError
            font.pixelSize: ResponsiveScale.fontSize(10)
            font.weight: Font.Black
        }
    }
}
