import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The devices page: header, the count against the limit, and the device list with its
// error and empty states; a card opens the device's details. States and actions live
// in DevicesScreenController.
Item {
    id: screen
    objectName: "devicesScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias navigator: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue
    // The card whose details are open.
    property var selectedCard: ({})

    function t(name, english) { return catalogue ? catalogue[name] : english }
    function iconFor(card) { return "qrc:/assets/icons/device-" + card.icon + ".svg" }

    DevicesScreenController { id: controller }
    PageEntranceAnimation { id: pageEntrance }
    ListEntrance { id: listEntrance }

    Component.onCompleted: {
        pageEntrance.initAnimations()
        Qt.callLater(function () {
            controller.start()
            listEntrance.start()
        })
    }
    Component.onDestruction: controller.dispose()
    onWidthChanged: ResponsiveScale.update(width, height)

    function openDetails(card) {
        selectedCard = card
        Dialogs.showAppDialog(screen, {
            title: t("deviceDetails", "Device Details"),
            iconSource: iconFor(card),
            content: detailsBody,
            actions: card.isCurrent ? closeAction : removeAction
        })
    }

    Column {
        objectName: "devicesUnavailable"
        visible: !controller.hasProvider
        anchors.centerIn: parent
        spacing: 12
        IconImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48; height: 48
            sourceSize: Qt.size(48, 48)
            source: "qrc:/assets/icons/error.svg"
            color: AppTheme.error
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            text: screen.t("serviceUnavailable", "Service unavailable")
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(16)
        }
    }

    BrandedPageScaffold {
        anchors.fill: parent
        visible: controller.hasProvider

        ColumnLayout {
            id: page
            anchors.fill: parent
            anchors.margins: Sizes.padding(16)
            spacing: Sizes.scaled(16)
            opacity: pageEntrance.fade
            transform: Translate { y: pageEntrance.slide.y * page.height }

            // Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(12)
                PageBackButton {
                    objectName: "devicesBackButton"
                    localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                    onBackPressed: controller.goBack()
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: screen.t("devices", "Devices")
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(22)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                LoadingSpinner {
                    objectName: "devicesSpinner"
                    visible: controller.loading
                    size: Sizes.scaled(20)
                }
                HeaderButton {
                    objectName: "devicesRefreshButton"
                    visible: !controller.loading
                    icon.source: "qrc:/assets/icons/refresh.svg"
                    text: screen.t("refresh", "Refresh")
                    onClicked: controller.reload()
                }
            }

            // Summary card.
            SurfaceCard {
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: Sizes.scaled(14)
                    Rectangle {
                        width: Sizes.scaled(44); height: width
                        radius: Sizes.scaled(12)
                        color: AppTheme.alpha(AppTheme.primary, 0.12)
                        IconImage {
                            anchors.centerIn: parent
                            width: Sizes.iconSize(24); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/devices.svg"
                            color: AppTheme.primary
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            objectName: "devicesSummary"
                            width: parent.width
                            text: controller.summaryText
                            color: AppTheme.onSurface
                            font.pixelSize: Sizes.fontSize(22)
                            font.weight: Font.Bold
                        }
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            width: parent.width
                            text: screen.t("totalDevices", "Total Devices")
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: Sizes.fontSize(13)
                        }
                    }
                }
            }

            // Device area.
            PullToRefresh {
                Layout.fillWidth: true
                Layout.fillHeight: true
                refreshHandler: controller.refreshHandler

                ListView {
                    id: list
                    objectName: "devicesList"
                    anchors.fill: parent
                    clip: true
                    spacing: Sizes.scaled(12)
                    boundsBehavior: Flickable.DragOverBounds
                    model: controller.area === "list" ? controller.cards : []
                    header: Item {
                        width: list.width
                        height: controller.area === "list" ? 0 : list.height
                        visible: controller.area !== "list"

                        LoadingSpinner {
                            objectName: "devicesLoading"
                            visible: controller.area === "loading"
                            anchors.centerIn: parent
                            size: Sizes.scaled(32)
                        }
                        // Nothing known and the last listing failed: never "No devices found".
                        LoadFailedView {
                            objectName: "devicesError"
                            visible: controller.area === "failed"
                            anchors.centerIn: parent
                            width: parent.width - 2 * Sizes.scaled(24)
                            message: screen.t("unableToConnectToServer", "Unable to connect to server")
                            retryLabel: screen.t("retry", "Retry")
                            retryName: "devicesRetryButton"
                            onRetry: controller.retry()
                        }
                        Column {
                            objectName: "devicesEmpty"
                            visible: controller.area === "empty"
                            anchors.centerIn: parent
                            width: parent.width - 2 * Sizes.scaled(24)
                            spacing: Sizes.scaled(10)
                            IconImage {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Sizes.iconSize(48); height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/assets/icons/devices.svg"
                                color: AppTheme.faint(AppTheme.onSurface, 0.4)
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: screen.t("noDevicesFound", "No devices found")
                                color: AppTheme.onSurface
                                font.pixelSize: Sizes.fontSize(17)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: screen.t("noDevicesConnectedToYourAccount", "No devices connected to your account")
                                color: AppTheme.onSurfaceVariant
                                font.pixelSize: Sizes.fontSize(14)
                                wrapMode: Text.Wrap
                            }
                        }
                    }

                    delegate: Item {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "deviceCard" + index
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: card.modelData.systemLabel || ""
                        width: list.width
                        height: frame.implicitHeight
                        ListEntrance.animation: listEntrance
                        ListEntrance.index: index
                        ListEntrance.distance: Sizes.scaled(20)
                        opacity: ListEntrance.value
                        transform: Translate { y: card.ListEntrance.offset }

                        Rectangle {
                            id: frame
                            width: parent.width
                            implicitHeight: cardColumn.implicitHeight + 2 * Sizes.padding(16)
                            radius: Sizes.scaled(16)
                            color: AppTheme.surface
                            border.width: card.modelData.isCurrent ? 2 : 1
                            border.color: card.modelData.isCurrent ? AppTheme.primary : AppTheme.cardBorder

                            ColumnLayout {
                                id: cardColumn
                                x: Sizes.padding(16)
                                y: Sizes.padding(16)
                                width: parent.width - 2 * x
                                spacing: Sizes.scaled(12)
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: Sizes.scaled(12)
                                    Rectangle {
                                        width: Sizes.scaled(44); height: width
                                        radius: Sizes.scaled(12)
                                        color: AppTheme.alpha(AppTheme.primary, 0.12)
                                        IconImage {
                                            anchors.centerIn: parent
                                            width: Sizes.iconSize(24); height: width
                                            sourceSize: Qt.size(width, height)
                                            source: screen.iconFor(card.modelData)
                                            color: AppTheme.primary
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: Sizes.scaled(2)
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: Sizes.scaled(8)
                                            Text {
                                                horizontalAlignment: Text.AlignLeft
                                                objectName: "deviceName"
                                                Layout.fillWidth: true
                                                textFormat: Text.PlainText
                                                text: card.modelData.name
                                                color: AppTheme.onSurface
                                                font.pixelSize: Sizes.fontSize(16)
                                                font.weight: Font.DemiBold
                                                elide: Text.ElideRight
                                            }
                                            Rectangle {
                                                objectName: "currentBadge"
                                                visible: card.modelData.isCurrent
                                                radius: height / 2
                                                color: AppTheme.alpha(AppTheme.primary, 0.14)
                                                implicitWidth: badgeText.implicitWidth + Sizes.scaled(16)
                                                implicitHeight: badgeText.implicitHeight + Sizes.scaled(6)
                                                Text {
                                                    id: badgeText
                                                    anchors.centerIn: parent
                                                    text: screen.t("current", "Current")
                                                    color: AppTheme.primary
                                                    font.pixelSize: Sizes.fontSize(11)
                                                    font.weight: Font.Bold
                                                }
                                            }
                                        }
                                        Text {
                                            horizontalAlignment: Text.AlignLeft
                                            Layout.fillWidth: true
                                            textFormat: Text.PlainText
                                            text: card.modelData.systemLabel
                                            color: AppTheme.onSurfaceVariant
                                            font.pixelSize: Sizes.fontSize(13)
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                                Rectangle {
                                    Layout.fillWidth: true
                                    height: 1
                                    color: AppTheme.alpha(AppTheme.outline, 0.15)
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    Text {
                                        horizontalAlignment: Text.AlignLeft
                                        Layout.fillWidth: true
                                        textFormat: Text.PlainText
                                        text: card.modelData.systemLabel
                                        color: AppTheme.onSurfaceVariant
                                        font.pixelSize: Sizes.fontSize(12)
                                        elide: Text.ElideRight
                                    }
                                    IconImage {
                                        width: Sizes.iconSize(16); height: width
                                        sourceSize: Qt.size(width, height)
                                        source: "qrc:/assets/icons/chevron-right.svg"
                                        color: AppTheme.faint(AppTheme.onSurface, 0.4)
                                        mirror: card.LayoutMirroring.enabled
                                    }
                                }
                            }
                        }
                        TapHandler {
                            onTapped: screen.openDetails(card.modelData)
                        }
                        // Inside the card: the list clips at its sides.
                        FocusRing {
                            control: card
                            inside: true
                            controlRadius: frame.radius
                            ground: AppTheme.surface
                            onActivated: screen.openDetails(card.modelData)
                        }
                    }
                }
            }
        }
    }

    component DetailRow: Item {
        id: detailRow
        property string label
        property string value
        implicitHeight: Math.max(rowLabel.implicitHeight, rowValue.implicitHeight)
        Text {
            horizontalAlignment: Text.AlignLeft
            id: rowLabel
            anchors.left: parent.left
            width: Sizes.scaled(120)
            text: detailRow.label
            color: AppTheme.onSurfaceVariant
            font.pixelSize: Sizes.fontSize(14)
            elide: Text.ElideRight
        }
        Text {
            id: rowValue
            anchors.left: rowLabel.right
            anchors.leftMargin: Sizes.scaled(16)
            anchors.right: parent.right
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: detailRow.value
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(14)
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }

    // Columns, not nested layouts: a value that wraps (a long system name) grows its
    // row, and the rows and the section below move down at once.
    component DetailSection: Column {
        property string title
        default property alias rows: rowColumn.data
        spacing: Sizes.scaled(10)
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: parent.title
            color: AppTheme.primary
            font.pixelSize: Sizes.fontSize(15)
            font.weight: Font.DemiBold
        }
        SectionColumn {
            id: rowColumn
            width: parent.width
            gap: Sizes.scaled(8)
        }
    }

    Component {
        id: detailsBody
        Flickable {
            objectName: "deviceDetails"
            contentHeight: details.implicitHeight + 2 * Sizes.padding(24)
            clip: true
            ColumnLayout {
                id: details
                x: Sizes.padding(24)
                y: Sizes.padding(24)
                width: parent.width - 2 * x
                spacing: Sizes.scaled(24)
                DetailSection {
                    Layout.fillWidth: true
                    title: screen.t("deviceInformation", "Device Information")
                    DetailRow {
                        Layout.fillWidth: true
                        label: screen.t("nameLabel", "Name")
                        value: screen.selectedCard.name || ""
                    }
                    DetailRow {
                        Layout.fillWidth: true
                        label: screen.t("system", "System")
                        value: screen.selectedCard.systemLabel || ""
                    }
                    RowLayout {
                        objectName: "serialRow"
                        Layout.fillWidth: true
                        spacing: Sizes.scaled(8)
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            Layout.preferredWidth: Sizes.scaled(120)
                            text: screen.t("serialNumber", "Serial Number")
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: Sizes.fontSize(14)
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "maskedSerial"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            textFormat: Text.PlainText
                            text: screen.selectedCard.maskedSerial || ""
                            color: AppTheme.onSurface
                            font.family: "monospace"
                            font.pixelSize: Sizes.fontSize(14)
                            elide: Text.ElideRight
                        }
                        PlainToolButton {
                            objectName: "copySerialButton"
                            icon.source: "qrc:/assets/icons/copy.svg"
                            icon.color: AppTheme.primary
                            icon.width: Sizes.iconSize(18)
                            icon.height: Sizes.iconSize(18)
                            onClicked: controller.copySerial(screen.selectedCard.serial || "")
                        }
                    }
                }
                DetailSection {
                    Layout.fillWidth: true
                    title: screen.t("activityHistory", "Activity History")
                    DetailRow {
                        Layout.fillWidth: true
                        label: screen.t("created", "Created")
                        value: screen.selectedCard.createdAt || ""
                    }
                    DetailRow {
                        Layout.fillWidth: true
                        label: screen.t("updated", "Updated")
                        value: screen.selectedCard.updatedAt || ""
                    }
                }
            }
        }
    }
    Component {
        id: closeAction
        DialogActionButton {
            objectName: "deviceCloseButton"
            text: screen.t("close", "Close")
            primary: true
            onClicked: Dialogs.closeDialog(this)
        }
    }
    Component {
        id: removeAction
        DialogActionButton {
            objectName: "deviceRemoveButton"
            text: screen.t("removeDevice", "Remove Device")
            destructive: true
            onClicked: {
                const card = screen.selectedCard
                Dialogs.closeDialog(this)
                controller.removeDevice(card)
            }
        }
    }
}
