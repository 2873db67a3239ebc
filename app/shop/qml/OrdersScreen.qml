import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shop

// The orders page ("/order"): header, the summary, the status chips and the order cards
// with their failure, empty and loading states; a card opens the order's detail, from
// which a pending order is cancelled. Model and actions live in OrdersScreenController.
Item {
    id: screen
    objectName: "ordersScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias navigator: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue
    // The order whose detail is open.
    property var selectedEntry: ({})
    property var selectedDetail: ({})

    function t(name, english) { return catalogue ? catalogue[name] : english }

    OrdersScreenController { id: controller }
    PageEntranceAnimation { id: pageEntrance }
    ListEntrance { id: listEntrance }

    Component.onCompleted: {
        pageEntrance.initAnimations()
        Qt.callLater(function () {
            controller.firstFrame()
            listEntrance.start()
        })
    }
    Component.onDestruction: controller.dispose()
    onWidthChanged: ResponsiveScale.update(width, height)

    Connections {
        target: controller
        function onCloseDetailRequested() { Dialogs.closeDialog(screen) }
    }

    function openDetail(orderEntry) {
        Haptics.selectionClick()
        selectedEntry = orderEntry
        selectedDetail = controller.detail(orderEntry)
        return Dialogs.showAppDialog(screen, {
            title: t("orderDetails", "Order Details"),
            iconSource: "qrc:/assets/icons/document.svg",
            content: detailBody,
            actions: selectedDetail.action === "cancel" ? cancelAction : closeAction
        })
    }

    Column {
        objectName: "ordersUnavailable"
        visible: !controller.hasProvider
        anchors.centerIn: parent
        spacing: Sizes.scaled(12)
        IconImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Sizes.iconSize(48); height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/warning.svg"
            color: AppTheme.faint(AppTheme.onSurface, 0.4)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.t("serviceUnavailable", "Service unavailable")
            color: AppTheme.alpha(AppTheme.onSurface, 0.6)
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

            RowLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(12)
                PageBackButton {
                    objectName: "ordersBackButton"
                    localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                    onBackPressed: controller.back()
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: screen.t("orders", "Orders")
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(22)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                LoadingSpinner {
                    objectName: "ordersHeaderSpinner"
                    visible: controller.isLoading
                    size: Sizes.scaled(20)
                }
                HeaderButton {
                    objectName: "ordersRefreshButton"
                    visible: !controller.isLoading
                    icon.source: "qrc:/assets/icons/refresh.svg"
                    icon.color: AppTheme.primary
                    ToolTip.visible: hovered
                    ToolTip.text: screen.t("refresh", "Refresh")
                    onClicked: controller.reload()
                }
            }

            PullToRefresh {
                Layout.fillWidth: true
                Layout.fillHeight: true
                refreshHandler: controller.refreshHandler

                ListView {
                    id: list
                    objectName: "ordersList"
                    anchors.fill: parent
                    clip: true
                    spacing: Sizes.scaled(12)
                    boundsBehavior: Flickable.DragOverBounds
                    model: controller.area === "list" ? controller.cards : []
                    // The page opens on its top: until the user scrolls, a header that
                    // changes height (the list's states, the chips' counts), cards that
                    // arrive or the page's own sizing keep the view at the summary's top
                    // edge, whichever way the list moved it. A drag, a flick or the wheel
                    // starts a movement first, and from then on the view is the user's.
                    property bool userScrolled: false
                    onMovementStarted: userScrolled = true
                    onOriginYChanged: if (!userScrolled) Qt.callLater(list.keepAtTop)
                    onContentHeightChanged: if (!userScrolled) Qt.callLater(list.keepAtTop)
                    onContentYChanged: if (!userScrolled && contentY !== originY) Qt.callLater(list.keepAtTop)
                    onHeightChanged: if (!userScrolled) Qt.callLater(list.keepAtTop)
                    function keepAtTop() {
                        if (!userScrolled && contentY !== originY)
                            contentY = originY
                    }

                    header: Column {
                        width: list.width
                        spacing: Sizes.scaled(16)
                        bottomPadding: Sizes.scaled(4)

                        SurfaceCard {
                            objectName: "ordersSummary"
                            width: parent.width
                            implicitHeight: summaryRow.implicitHeight + 2 * pad
                            RowLayout {
                                id: summaryRow
                                width: parent.width
                                SummaryFigure {
                                    Layout.fillWidth: true
                                    valueName: "ordersTotalCount"
                                    value: controller.orderCountText
                                    label: screen.t("totalOrders", "Total Orders")
                                    valueColor: AppTheme.onSurface
                                }
                                Rectangle {
                                    Layout.preferredWidth: 1
                                    Layout.fillHeight: true
                                    color: AppTheme.alpha(AppTheme.outline, 0.2)
                                }
                                SummaryFigure {
                                    Layout.fillWidth: true
                                    valueName: "ordersTotalSpent"
                                    value: controller.totalSpentText
                                    label: screen.t("totalSpent", "Total Spent")
                                    valueColor: AppTheme.success
                                }
                            }
                        }

                        Flow {
                            objectName: "ordersChips"
                            width: parent.width
                            spacing: Sizes.scaled(8)
                            Repeater {
                                model: controller.chips
                                delegate: FilterChip {
                                    required property var modelData
                                    chip: modelData
                                }
                            }
                        }

                        Item {
                            width: parent.width
                            height: visible ? Math.max(Sizes.scaled(240), list.height - y) : 0
                            visible: controller.area !== "list"

                            LoadingSpinner {
                                objectName: "ordersListSpinner"
                                anchors.centerIn: parent
                                visible: controller.area === "loading"
                                size: Sizes.scaled(32)
                            }
                            // No list known and the last load failed: never "No orders found".
                            LoadFailedView {
                                objectName: "ordersError"
                                visible: controller.area === "failed"
                                anchors.centerIn: parent
                                width: parent.width - 2 * Sizes.scaled(24)
                                message: screen.t("unableToConnectToServer", "Unable to connect to server")
                                retryLabel: screen.t("retry", "Retry")
                                retryName: "ordersRetryButton"
                                onRetry: controller.retry()
                            }
                            Column {
                                objectName: "ordersEmpty"
                                visible: controller.area === "empty"
                                anchors.centerIn: parent
                                width: parent.width - 2 * Sizes.scaled(24)
                                spacing: Sizes.scaled(10)
                                IconImage {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: Sizes.iconSize(56); height: width
                                    sourceSize: Qt.size(width, height)
                                    source: "qrc:/assets/icons/document.svg"
                                    color: AppTheme.faint(AppTheme.onSurface, 0.4)
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: screen.t("noOrdersFound", "No orders found")
                                    color: AppTheme.onSurface
                                    font.pixelSize: Sizes.fontSize(17)
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "ordersEmptyMessage"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: controller.emptyMessage
                                    color: AppTheme.onSurfaceVariant
                                    font.pixelSize: Sizes.fontSize(14)
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }

                    delegate: Item {
                        id: card
                        required property var modelData
                        // The state's fixed colour as ink on its tint, lifted where it would not read.
                        readonly property color statusInk: AppTheme.readable(modelData.statusColor,
                                                                             AppTheme.blend(AppTheme.surface, modelData.statusColor, 0.1))
                        required property int index
                        objectName: "orderCard" + index
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: card.modelData.priceText || ""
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
                            color: tap.pressed ? Qt.darker(AppTheme.surface, 1.04) : AppTheme.surface
                            border.width: 1
                            border.color: AppTheme.cardBorder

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
                                        objectName: "orderIconBox"
                                        Layout.alignment: Qt.AlignTop
                                        width: Sizes.scaled(48); height: width
                                        radius: Sizes.scaled(12)
                                        color: card.modelData.styled ? AppTheme.alpha(card.modelData.statusColor, 0.05)
                                                                     : AppTheme.surface
                                        IconImage {
                                            objectName: "orderStatusIcon"
                                            anchors.centerIn: parent
                                            width: Sizes.iconSize(24); height: width
                                            sourceSize: Qt.size(width, height)
                                            source: "qrc:/assets/icons/" + card.modelData.icon + ".svg"
                                            color: card.statusInk
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: Sizes.scaled(6)
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: Sizes.scaled(8)
                                            Text {
                                                objectName: "orderProductName"
                                                Layout.fillWidth: true
                                                horizontalAlignment: Text.AlignLeft
                                                textFormat: Text.PlainText
                                                text: card.modelData.productName
                                                color: AppTheme.onSurface
                                                font.pixelSize: Sizes.fontSize(16)
                                                font.weight: Font.Bold
                                                wrapMode: Text.Wrap
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                objectName: "orderAge"
                                                Layout.alignment: Qt.AlignTop
                                                text: "\u2022 " + card.modelData.age
                                                color: AppTheme.onSurfaceVariant
                                                font.pixelSize: Sizes.fontSize(12)
                                            }
                                        }
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: Sizes.scaled(6)
                                            IconImage {
                                                Layout.alignment: Qt.AlignTop
                                                width: Sizes.iconSize(14); height: width
                                                sourceSize: Qt.size(width, height)
                                                source: "qrc:/assets/icons/payment/tag.svg"
                                                color: AppTheme.onSurfaceVariant
                                            }
                                            Text {
                                                objectName: "orderId"
                                                Layout.fillWidth: true
                                                horizontalAlignment: Text.AlignLeft
                                                textFormat: Text.PlainText
                                                text: card.modelData.id
                                                color: AppTheme.onSurfaceVariant
                                                font.family: "monospace"
                                                font.pixelSize: Sizes.fontSize(12)
                                                wrapMode: Text.WrapAnywhere
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                            }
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
                                    Rectangle {
                                        objectName: "orderStatusPill"
                                        radius: height / 2
                                        color: AppTheme.alpha(card.modelData.statusColor, 0.1)
                                        implicitWidth: pillText.implicitWidth + Sizes.scaled(20)
                                        implicitHeight: pillText.implicitHeight + Sizes.scaled(8)
                                        Text {
                                            id: pillText
                                            objectName: "orderStatusLabel"
                                            anchors.centerIn: parent
                                            text: card.modelData.statusLabel
                                            color: card.statusInk
                                            font.pixelSize: Sizes.fontSize(12)
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                    Text {
                                        objectName: "orderPrice"
                                        text: card.modelData.priceText
                                        color: AppTheme.primary
                                        font.pixelSize: Sizes.fontSize(16)
                                        font.weight: Font.Bold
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
                            id: tap
                            onTapped: screen.openDetail(card.modelData.entry)
                        }
                        // Inside the card: the list clips at its sides.
                        FocusRing {
                            control: card
                            inside: true
                            controlRadius: frame.radius
                            ground: AppTheme.surface
                            onActivated: screen.openDetail(card.modelData.entry)
                        }
                    }
                }
            }
        }
    }

    component SummaryFigure: Item {
        id: figure
        property string value
        property string label
        property string valueName
        property color valueColor
        implicitHeight: valueText.implicitHeight + Sizes.scaled(4) + labelText.implicitHeight
        Text {
            id: valueText
            objectName: figure.valueName
            anchors.horizontalCenter: parent.horizontalCenter
            text: figure.value
            color: figure.valueColor
            font.pixelSize: Sizes.fontSize(24)
            font.weight: Font.Bold
        }
        Text {
            id: labelText
            anchors.top: valueText.bottom
            anchors.topMargin: Sizes.scaled(4)
            anchors.horizontalCenter: parent.horizontalCenter
            text: figure.label
            color: AppTheme.onSurfaceVariant
            font.pixelSize: Sizes.fontSize(13)
        }
    }

    component FilterChip: AbstractButton {
        id: chipButton
        property var chip: ({})
        readonly property bool selected: chip.selected === true
        objectName: "ordersChip-" + chip.filter
        implicitHeight: Sizes.scaled(36)
        implicitWidth: chipRow.implicitWidth + Sizes.scaled(28)
        onClicked: {
            Haptics.selectionClick()
            controller.setStatusFilter(chip.filter)
        }
        background: Rectangle {
            radius: height / 2
            color: chipButton.selected ? AppTheme.primary : AppTheme.surface
            border.width: chipButton.selected ? 0 : 1
            border.color: AppTheme.cardBorder
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        FocusRing {}
        contentItem: Item {
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: Sizes.scaled(6)
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chipButton.chip.label
                    color: chipButton.selected ? AppTheme.onPrimary : AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(14)
                    font.weight: chipButton.selected ? Font.DemiBold : Font.Normal
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                Rectangle {
                    objectName: "ordersChipCount-" + chipButton.chip.filter
                    visible: chipButton.chip.count > 0
                    anchors.verticalCenter: parent.verticalCenter
                    radius: height / 2
                    implicitWidth: Math.max(height, countText.implicitWidth + Sizes.scaled(10))
                    implicitHeight: countText.implicitHeight + Sizes.scaled(2)
                    // Light enough to set the count off, dark enough under its label.
                    color: chipButton.selected ? AppTheme.alpha(AppTheme.onPrimary, 0.15)
                                               : AppTheme.alpha(AppTheme.primary, 0.12)
                    Text {
                        id: countText
                        anchors.centerIn: parent
                        text: String(chipButton.chip.count)
                        color: chipButton.selected ? AppTheme.onPrimary : AppTheme.primary
                        font.pixelSize: Sizes.fontSize(12)
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    component PlainValue: Text {
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        color: AppTheme.onSurface
        font.pixelSize: Sizes.fontSize(14)
        font.weight: Font.Medium
        wrapMode: Text.WrapAnywhere
    }

    Component {
        id: detailBody
        Flickable {
            objectName: "orderDetail"
            contentHeight: details.implicitHeight + 2 * Sizes.padding(24)
            clip: true
            ColumnLayout {
                id: details
                x: Sizes.padding(24)
                y: Sizes.padding(24)
                width: parent.width - 2 * x
                spacing: Sizes.scaled(16)
                SectionCard {
                    Layout.fillWidth: true
                    title: screen.t("orderInformation", "Order Information")
                    InfoRow {
                        width: parent.width
                        label: screen.t("orderId", "Order ID")
                        valueItem: PlainValue { objectName: "detailOrderId"; text: screen.selectedDetail.orderId || "" }
                    }
                    InfoRow {
                        objectName: "detailStatus"
                        width: parent.width
                        label: screen.t("statusLabel", "Status")
                        value: screen.selectedDetail.statusLabel || ""
                    }
                    InfoRow {
                        objectName: "detailQuantity"
                        width: parent.width
                        label: screen.t("quantity", "Quantity")
                        value: screen.selectedDetail.quantity || ""
                    }
                    InfoRow {
                        objectName: "detailCreated"
                        width: parent.width
                        visible: screen.selectedDetail.created !== undefined
                        label: screen.t("created", "Created")
                        value: screen.selectedDetail.created || ""
                    }
                }
                SectionCard {
                    Layout.fillWidth: true
                    title: screen.t("productDetails", "Product Details")
                    InfoRow {
                        width: parent.width
                        label: screen.t("product", "Product")
                        valueItem: PlainValue { objectName: "detailProductName"; text: screen.selectedDetail.productName || "" }
                    }
                    InfoRow {
                        width: parent.width
                        label: screen.t("productId", "Product ID")
                        valueItem: PlainValue { objectName: "detailProductId"; text: screen.selectedDetail.productId || "" }
                    }
                }
                Text {
                    objectName: "detailNote"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: screen.selectedDetail.note || ""
                    color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                    font.pixelSize: Sizes.fontSize(14)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    Component {
        id: closeAction
        DialogActionButton {
            objectName: "orderCloseButton"
            text: screen.t("close", "Close")
            primary: true
            onClicked: Dialogs.closeDialog(this)
        }
    }
    Component {
        id: cancelAction
        DialogActionButton {
            objectName: "orderCancelButton"
            text: screen.t("cancelOrder", "Cancel Order")
            destructive: true
            onClicked: controller.cancelOrder(screen.selectedEntry)
        }
    }
}
