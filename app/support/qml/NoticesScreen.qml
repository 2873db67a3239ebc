import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Support

// The page of "/notices": the notices as cards, pull to refresh, mark all read and the
// administrators' composer. State and rules live in NoticesScreenController. Notice
// texts are the administrators' plain text, never markup.
Rectangle {
    id: screen
    objectName: "noticesScreen"

    property var entry: ({})
    property alias router: controller.router
    property alias apiProvider: controller.apiProvider
    readonly property alias controller: controller
    readonly property bool pageRoot: true
    readonly property var cat: LocalizationScope.catalogue
    function t(key, english) { return cat && cat[key] !== undefined ? cat[key] : english }

    color: AppTheme.background
    onWidthChanged: ResponsiveScale.update(width, height)

    NoticesScreenController {
        id: controller
        onComposeDialogRequested: controller.dialogOpened(Dialogs.showModalDialog(screen, composeComponent, {}))
    }
    Component.onCompleted: Qt.callLater(controller.viewShown)
    Component.onDestruction: controller.dispose()

    Component {
        id: composeComponent
        NoticeComposeDialog {}
    }

    Label {
        objectName: "notice-no-provider"
        anchors.centerIn: parent
        visible: !controller.hasProvider
        text: screen.t("serviceUnavailable", "Service unavailable")
        textFormat: Text.PlainText
        color: AppTheme.onSurfaceVariant
        font.pixelSize: ResponsiveScale.fontSize(15)
    }

    PullToRefresh {
        id: refresh
        anchors.fill: parent
        visible: controller.hasProvider
        refreshHandler: controller.refreshHandler
        logoSource: "qrc:/assets/logo.png"
        flickable: list

        Flickable {
            id: list
            objectName: "notice-list"
            width: refresh.width
            height: refresh.height
            contentWidth: width
            contentHeight: column.implicitHeight + column.y + ResponsiveScale.scaled(24)
            // Always draggable, so a pull also starts on a short list.
            boundsBehavior: Flickable.DragOverBounds
            flickableDirection: Flickable.VerticalFlick

            ColumnLayout {
                id: column
                x: (list.width - width) / 2
                y: ResponsiveScale.scaled(16)
                width: Math.min(list.width - 2 * ViewMetrics.pageSidePadding(list.width), ResponsiveScale.scaled(880))
                spacing: ResponsiveScale.scaled(12)

                RowLayout {
                    objectName: "notice-header"
                    Layout.fillWidth: true
                    Layout.bottomMargin: ResponsiveScale.scaled(8)
                    spacing: ResponsiveScale.scaled(12)

                    PageBackButton {
                        objectName: "notice-back-button"
                        Layout.alignment: Qt.AlignTop
                        localeCode: screen.cat ? screen.cat.localeCode : ""
                        onBackPressed: controller.back()
                    }
                    NoticesPageHeading {
                        Layout.fillWidth: true
                        title: screen.t("notice", "Notice")
                        subtitle: screen.t("announcementsAndServiceUpdates", "Announcements and service updates from Vantorel")
                    }
                    PlainToolButton {
                        objectName: "notice-compose-button"
                        Layout.alignment: Qt.AlignTop
                        visible: controller.isAdmin
                        icon.source: "qrc:/assets/icons/add-alert.svg"
                        icon.color: AppTheme.primary
                        ToolTip.text: screen.t("newNotice", "New notice")
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        Accessible.name: ToolTip.text
                        onClicked: controller.composeNotice()
                    }
                    PlainToolButton {
                        objectName: "notice-mark-all-read"
                        Layout.alignment: Qt.AlignTop
                        visible: controller.showMarkAll
                        icon.source: "qrc:/assets/icons/done-all.svg"
                        icon.color: AppTheme.primary
                        ToolTip.text: screen.t("markAllAsRead", "Mark all as read")
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        Accessible.name: ToolTip.text
                        onClicked: controller.markAllRead()
                    }
                }

                LoadingSpinner {
                    objectName: "notice-loading"
                    visible: controller.showSpinner
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: ResponsiveScale.scaled(80)
                    Layout.bottomMargin: ResponsiveScale.scaled(80)
                    size: ResponsiveScale.scaled(32)
                }

                LoadFailedView {
                    objectName: "notice-load-failed"
                    visible: controller.showFailed
                    Layout.fillWidth: true
                    Layout.topMargin: ResponsiveScale.scaled(56)
                    message: screen.t("unableToRefreshNotices", "Unable to refresh notices.")
                    retryLabel: screen.t("retry", "Retry")
                    retryName: "notice-retry"
                    onRetry: controller.retry()
                }

                ColumnLayout {
                    objectName: "notice-empty-state"
                    visible: controller.showEmpty
                    Layout.fillWidth: true
                    Layout.topMargin: ResponsiveScale.scaled(56)
                    spacing: ResponsiveScale.scaled(10)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: ResponsiveScale.scaled(72)
                        height: width
                        radius: width / 2
                        color: AppTheme.alpha(AppTheme.primary, 0.10)
                        IconImage {
                            anchors.centerIn: parent
                            readonly property real side: ResponsiveScale.iconSize(32)
                            width: side
                            height: side
                            sourceSize: Qt.size(side * 2, side * 2)
                            source: "qrc:/assets/icons/bell.svg"
                            color: AppTheme.primary
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.t("noNotices", "No notices")
                        textFormat: Text.PlainText
                        font.pixelSize: ResponsiveScale.fontSize(18)
                        font.bold: true
                        color: AppTheme.onBackground
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.t("newCompanyAnnouncementsAppearHere", "New company announcements will appear here.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: ResponsiveScale.fontSize(14)
                        color: AppTheme.onSurfaceVariant
                    }
                }

                Repeater {
                    model: controller.notices
                    delegate: AbstractButton {
                        id: card
                        required property var modelData
                        readonly property bool unread: !modelData.isRead
                        objectName: "notice-card-" + modelData.id
                        Layout.fillWidth: true
                        implicitHeight: cardRow.implicitHeight + 2 * ResponsiveScale.scaled(16)
                        hoverEnabled: true
                        Accessible.name: modelData.title
                        onClicked: controller.openNotice(modelData.id)
                        FocusRing {}

                        background: Rectangle {
                            radius: ResponsiveScale.scaled(16)
                            color: card.unread ? AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.16 : 0.07) : AppTheme.surface
                            border.width: card.unread ? 1.5 : 1
                            border.color: card.unread ? AppTheme.primary : AppTheme.alpha(AppTheme.outlineVariant, 0.7)
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                color: AppTheme.onSurface
                                opacity: card.down ? 0.08 : card.hovered ? 0.03 : 0
                            }
                        }

                        contentItem: Item {
                            RowLayout {
                                id: cardRow
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: ResponsiveScale.scaled(16)
                                spacing: ResponsiveScale.scaled(14)

                                Rectangle {
                                    Layout.alignment: Qt.AlignTop
                                    width: ResponsiveScale.scaled(40)
                                    height: width
                                    radius: ResponsiveScale.scaled(10)
                                    color: AppTheme.alpha(AppTheme.primary, card.unread ? 0.16 : 0.08)
                                    IconImage {
                                        anchors.centerIn: parent
                                        readonly property real side: ResponsiveScale.iconSize(20)
                                        width: side
                                        height: side
                                        sourceSize: Qt.size(side * 2, side * 2)
                                        source: card.unread ? "qrc:/assets/icons/bell-fill.svg" : "qrc:/assets/icons/bell.svg"
                                        color: card.unread ? AppTheme.primary : AppTheme.onSurfaceVariant
                                    }
                                }

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: ResponsiveScale.scaled(6)
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: ResponsiveScale.scaled(8)
                                        Label {
                                            objectName: "notice-title-" + card.modelData.id
                                            Layout.fillWidth: true
                                            text: card.modelData.title
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font.pixelSize: ResponsiveScale.fontSize(16)
                                            font.weight: card.unread ? Font.ExtraBold : Font.DemiBold
                                            color: AppTheme.onSurface
                                        }
                                        Rectangle {
                                            objectName: "notice-unread-" + card.modelData.id
                                            visible: card.unread
                                            Layout.alignment: Qt.AlignTop
                                            implicitWidth: chipText.implicitWidth + ResponsiveScale.scaled(16)
                                            implicitHeight: chipText.implicitHeight + ResponsiveScale.scaled(6)
                                            radius: height / 2
                                            color: AppTheme.primary
                                            Text {
                                                id: chipText
                                                anchors.centerIn: parent
                                                text: screen.t("unreadLabel", "Unread")
                                                textFormat: Text.PlainText
                                                font.pixelSize: ResponsiveScale.fontSize(11)
                                                font.weight: Font.Bold
                                                color: AppTheme.onPrimary
                                            }
                                        }
                                    }
                                    Label {
                                        objectName: "notice-content-" + card.modelData.id
                                        Layout.fillWidth: true
                                        text: card.modelData.content
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        lineHeight: 1.45
                                        font.pixelSize: ResponsiveScale.fontSize(14)
                                        color: card.unread ? AppTheme.onSurface : AppTheme.alpha(AppTheme.onSurface, 0.72)
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: card.modelData.dateText
                                        textFormat: Text.PlainText
                                        font.pixelSize: ResponsiveScale.fontSize(12)
                                        color: AppTheme.onSurfaceVariant
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
