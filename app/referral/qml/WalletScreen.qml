import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Referral

// The wallet screen of "/wallet": header, balance card, filter chips and transactions.
// It shows the controller's snapshot; the controller decides, loads and withdraws. This
// file opens the dialogs the controller asks for (it is the controller's opener).
BrandedPageScaffold {
    id: screen
    objectName: "walletScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias router: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    component BreakdownRow: RowLayout {
        property string label
        property string value
        property bool strong: false
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: parent.label
            color: Qt.rgba(1, 1, 1, parent.strong ? 1 : 0.9)
            font.bold: parent.strong
        }
        Label {
            text: parent.value
            color: Qt.rgba(1, 1, 1, parent.strong ? 1 : 0.9)
            font.bold: parent.strong
        }
    }

    WalletScreenController {
        id: controller
        opener: screen
    }

    Component.onCompleted: {
        entrance.start()
        // The first snapshot now, the reload after the first frame.
        Qt.callLater(controller.start)
    }
    Component.onDestruction: controller.dispose()
    // The toolkit's own rebuilds take a fresh snapshot.
    onWidthChanged: controller.rebuild()
    onHeightChanged: controller.rebuild()
    onCatalogueChanged: controller.rebuild()
    Connections {
        target: AppTheme
        function onChanged() { controller.rebuild() }
    }

    property real fade: 0
    NumberAnimation {
        id: entrance
        target: screen; property: "fade"; from: 0; to: 1; duration: 500
        easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    // The opener.
    function openWithdrawalDialog(args) {
        return Dialogs.showModalDialog(screen, withdrawalDialog, {
            wallet: controller,
            amountCents: args.amountCents,
            payoutSettings: args.payoutSettings
        });
    }
    property var pendingDetails: ({})
    function showDetails(index) {
        screen.pendingDetails = controller.details(index);
        return Dialogs.showAppDialog(screen, {
            title: screen.t("transactionDetails", "Transaction Details"),
            iconSource: "qrc:/assets/icons/receipt.svg",
            accentColor: screen.pendingDetails.accent,
            content: detailsBody,
            actions: detailsAction
        });
    }
    function showBreakdownInfo() {
        return Dialogs.showModalDialog(screen, breakdownInfo, {});
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        opacity: screen.fade

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Sizes.scaled(12)
            spacing: Sizes.scaled(12)
            PageBackButton {
                localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                onBackPressed: controller.back()
            }
            Label {
                objectName: "walletTitle"
                Layout.fillWidth: true
                text: screen.t("wallet", "Wallet")
                font.bold: true
                font.pixelSize: Sizes.fontSize(20)
                color: AppTheme.onBackground
                elide: Text.ElideRight
            }
            LoadingSpinner {
                objectName: "walletHeaderSpinner"
                visible: controller.refreshing
                size: Sizes.scaled(20)
            }
            HeaderButton {
                objectName: "walletRefresh"
                visible: !controller.refreshing
                icon.source: "qrc:/assets/icons/refresh.svg"
                icon.color: AppTheme.onBackground
                ToolTip.visible: hovered
                ToolTip.text: screen.t("refresh", "Refresh")
                Accessible.name: screen.t("refresh", "Refresh")
                onClicked: controller.refresh()
            }
        }

        // Balance card.
        Rectangle {
            objectName: "balanceCard"
            Layout.fillWidth: true
            Layout.leftMargin: Sizes.scaled(16)
            Layout.rightMargin: Sizes.scaled(16)
            implicitHeight: cardColumn.implicitHeight + 2 * Sizes.scaled(20)
            radius: Sizes.scaled(20)
            // Deep enough at its light end for the white texts, dimmed ones and those on
            // the breakdown's lighter box included.
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#0A524C" }
                GradientStop { position: 1; color: "#0D6860" }
            }
            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: Sizes.scaled(20)
                spacing: Sizes.scaled(10)
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Sizes.scaled(10)
                    Rectangle {
                        width: Sizes.scaled(36); height: width; radius: width / 2
                        color: "white"
                        IconImage {
                            anchors.centerIn: parent
                            width: Sizes.iconSize(20); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/wallet-card.svg"
                            color: "#0D6860"
                        }
                    }
                    Label {
                        objectName: "walletId"
                        visible: controller.walletId.length > 0
                        Layout.fillWidth: true
                        text: controller.walletId
                        textFormat: Text.PlainText
                        // Set, not implied by the text: a mirrored page then keeps a
                        // left-to-right id at the start too.
                        horizontalAlignment: Text.AlignLeft
                        font.family: "monospace"
                        font.pixelSize: 10
                        color: Qt.rgba(1, 1, 1, 0.9)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Item { visible: controller.walletId.length === 0; Layout.fillWidth: true }
                    Label {
                        objectName: "currencyLabel"
                        text: controller.currencyLabel
                        color: "white"
                        font.bold: true
                    }
                }
                Label {
                    text: screen.t("currentBalance", "Current Balance")
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
                // The balance whole, at its full size while that fits the card and
                // smaller when it would not.
                TextMetrics {
                    id: fullBalance
                    font.family: balanceAmount.font.family
                    font.bold: true
                    font.pixelSize: Sizes.fontSize(34)
                    text: controller.balanceText
                }
                Label {
                    id: balanceAmount
                    objectName: "balanceAmount"
                    // A dash for a balance not read, never a zero.
                    visible: controller.balanceState === "known" || controller.balanceState === "none"
                    Layout.fillWidth: true
                    text: controller.balanceText
                    color: "white"
                    font.bold: true
                    font.pixelSize: controller.balanceFontSize(fullBalance.font.pixelSize, fullBalance.advanceWidth, width)
                    elide: Text.ElideRight
                }
                // No balance read yet: on its way, or the failure with its retry.
                LoadingSpinner {
                    objectName: "balanceLoading"
                    visible: controller.balanceState === "loading"
                    size: Sizes.scaled(28)
                    color: "white"
                }
                LoadFailedView {
                    objectName: "balanceFailed"
                    visible: controller.balanceState === "failed"
                    Layout.fillWidth: true
                    compact: true
                    message: screen.t("unableToConnectToServer", "Unable to connect to server")
                    retryLabel: screen.t("retry", "Retry")
                    retryName: "balanceRetryButton"
                    textColor: "white"
                    iconColor: Qt.rgba(1, 1, 1, 0.8)
                    accentColor: "white"
                    onRetry: controller.retry()
                }
                // The breakdown, only while money is held.
                Rectangle {
                    objectName: "balanceBreakdown"
                    visible: controller.showBreakdown
                    Layout.fillWidth: true
                    implicitHeight: breakdown.implicitHeight + 2 * Sizes.scaled(12)
                    radius: Sizes.scaled(12)
                    color: Qt.rgba(1, 1, 1, 0.1)
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.Button
                    Accessible.name: screen.t("commissionBalance", "Commission balance")
                    TapHandler {
                        onTapped: {
                            Haptics.lightImpact()
                            screen.showBreakdownInfo()
                        }
                    }
                    // On the balance card's deep gradient.
                    FocusRing { controlRadius: parent.radius; twoTone: true; onActivated: screen.showBreakdownInfo() }
                    ColumnLayout {
                        id: breakdown
                        anchors.fill: parent
                        anchors.margins: Sizes.scaled(12)
                        spacing: Sizes.scaled(6)
                        RowLayout {
                            Label { text: screen.t("commissionBalance", "Commission balance"); color: "white"; font.bold: true }
                            IconImage {
                                width: Sizes.iconSize(14); height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/assets/icons/info.svg"
                                color: "white"
                            }
                        }
                        // Three fixed rows: a repeater rebuilt at every snapshot would
                        // pull its items out of the layout while it is arranged.
                        BreakdownRow { label: screen.t("balance", "Balance"); value: controller.balanceText }
                        BreakdownRow { label: screen.t("clearing", "Clearing"); value: controller.heldText }
                        BreakdownRow { label: screen.t("available", "Available"); value: controller.availableText; strong: true }
                    }
                }
                Label {
                    objectName: "withdrawalConfirmingNote"
                    visible: controller.withdrawalConfirming
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.confirmingText
                    color: "white"
                }
                Button {
                    objectName: "withdrawButton"
                    Layout.fillWidth: true
                    // Money that may already be on its way out is not offered again, nor an
                    // available amount that was not read.
                    enabled: controller.withdrawEnabled
                    opacity: enabled ? 1 : 0.5
                    text: screen.t("withdraw", "Withdraw")
                    icon.source: "qrc:/assets/icons/withdraw.svg"
                    icon.color: "white"
                    onClicked: controller.withdraw()
                    contentItem: RowLayout {
                        spacing: Sizes.scaled(8)
                        Item { Layout.fillWidth: true }
                        IconImage {
                            width: Sizes.iconSize(18); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/withdraw.svg"
                            color: "white"
                        }
                        Label { text: screen.t("withdraw", "Withdraw"); color: "white"; font.bold: true }
                        Item { Layout.fillWidth: true }
                    }
                    background: Rectangle {
                        radius: Sizes.scaled(12)
                        color: parent.down ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
                        border.color: "white"
                        border.width: 1.5
                    }
                    FocusRing { twoTone: true }
                }
            }
        }

        // Filter chips.
        Row {
            objectName: "filterChips"
            Layout.leftMargin: Sizes.scaled(16)
            Layout.topMargin: Sizes.scaled(14)
            Layout.bottomMargin: Sizes.scaled(6)
            spacing: Sizes.scaled(8)
            Repeater {
                model: [
                    { key: "all", label: screen.t("all", "All") },
                    { key: "credit", label: screen.t("income", "Income") },
                    { key: "debit", label: screen.t("expense", "Expense") }
                ]
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool selected: controller.filter === modelData.key
                    objectName: "chip-" + modelData.key
                    implicitWidth: chipLabel.implicitWidth + 2 * Sizes.scaled(16)
                    implicitHeight: chipLabel.implicitHeight + 2 * Sizes.scaled(8)
                    onClicked: controller.setFilter(modelData.key)
                    background: Rectangle {
                        radius: height / 2
                        color: chip.selected ? "#CCFBF1" : AppTheme.surface
                        border.color: chip.selected ? "#0F766E" : AppTheme.alpha(AppTheme.onSurface, 0.12)
                        border.width: chip.selected ? 1.5 : 1
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    FocusRing {}
                    contentItem: Label {
                        id: chipLabel
                        text: chip.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: chip.selected ? "#0F766E" : AppTheme.onSurface
                        font.bold: chip.selected
                    }
                }
            }
        }

        // Transactions.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingSpinner {
                objectName: "walletSpinner"
                visible: controller.showSpinner
                anchors.centerIn: parent
                size: 48
                strokeWidth: 3.5
            }

            // No transactions known and the last load failed: never "No transactions found".
            LoadFailedView {
                objectName: "transactionsFailed"
                visible: controller.listState === "failed"
                anchors.centerIn: parent
                width: parent.width - 2 * Sizes.scaled(24)
                message: screen.t("unableToConnectToServer", "Unable to connect to server")
                retryLabel: screen.t("retry", "Retry")
                retryName: "transactionsRetryButton"
                onRetry: controller.retry()
            }

            PullToRefresh {
                anchors.fill: parent
                visible: controller.listState === "list" || controller.listState === "empty"
                refreshHandler: controller.refreshHandler
                logoSource: "qrc:/assets/logo.png"
                flickable: list

                ListView {
                    id: list
                    objectName: "transactionList"
                    anchors.fill: parent
                    clip: true
                    model: controller.rows
                    spacing: Sizes.scaled(8)
                    topMargin: Sizes.scaled(6)
                    bottomMargin: Sizes.scaled(16)
                    delegate: ItemDelegate {
                        id: tile
                        required property var modelData
                        // The credit's green or the debit's red, lifted where it would not read
                        // on the tile or the icon's disc.
                        readonly property color ink: AppTheme.readable(modelData.color,
                                                                       AppTheme.blend(AppTheme.surface, modelData.color, 0.1))
                        objectName: "transaction-" + modelData.index
                        focusPolicy: Qt.StrongFocus // a delegate takes none of its own; Tab reaches each
                        x: Sizes.scaled(16)
                        width: list.width - 2 * Sizes.scaled(16)
                        padding: Sizes.scaled(12)
                        onClicked: screen.showDetails(modelData.index)
                        background: Rectangle {
                            radius: Sizes.scaled(14)
                            color: tile.down ? AppTheme.alpha(AppTheme.onSurface, 0.06) : AppTheme.surface
                            border.color: AppTheme.cardBorder
                        }
                        FocusRing {}
                        contentItem: RowLayout {
                            spacing: Sizes.scaled(12)
                            Rectangle {
                                width: Sizes.scaled(40); height: width; radius: width / 2
                                color: AppTheme.alpha(tile.modelData.color, 0.1)
                                IconImage {
                                    anchors.centerIn: parent
                                    width: Sizes.iconSize(20); height: width
                                    sourceSize: Qt.size(width, height)
                                    source: tile.modelData.iconSource
                                    color: tile.ink
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: "transactionTitle"
                                    Layout.fillWidth: true
                                    text: tile.modelData.title
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    // Scaled as the age under it is, and above it.
                                    font.pixelSize: Sizes.fontSize(15)
                                    font.weight: Font.Medium
                                    color: AppTheme.onSurface
                                    elide: Text.ElideRight
                                }
                                // The age is English in every language: set to the
                                // start, as the title, also when mirrored.
                                Label {
                                    objectName: "transactionAge"
                                    Layout.fillWidth: true
                                    text: tile.modelData.subtitle
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    color: AppTheme.alpha(AppTheme.onSurface, 0.55)
                                    font.pixelSize: Sizes.fontSize(12)
                                    elide: Text.ElideRight
                                }
                            }
                            Label {
                                objectName: "transactionAmount"
                                text: tile.modelData.amountText
                                color: tile.ink
                                font.pixelSize: Sizes.fontSize(15)
                                font.bold: true
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "noTransactions"
                visible: controller.listState === "empty"
                anchors.centerIn: parent
                spacing: Sizes.scaled(12)
                IconImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Sizes.iconSize(56); height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/receipt.svg"
                    color: AppTheme.faint(AppTheme.onSurface, 0.3)
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.t("noTransactionsFound", "No transactions found")
                    color: AppTheme.alpha(AppTheme.onSurface, 0.55)
                }
            }
        }
    }

    Component {
        id: withdrawalDialog
        WithdrawalDialog {}
    }

    Component {
        id: detailsBody
        Column {
            spacing: Sizes.scaled(12)
            width: parent ? parent.width : implicitWidth
            SectionCard {
                width: parent.width
                title: screen.t("transactionDetails", "Transaction Details")
                InfoRow { objectName: "detailId"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("transactionId", "Transaction ID"); value: screen.pendingDetails.id || "" }
                InfoRow { objectName: "detailType"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("type", "Type"); value: screen.pendingDetails.type || "" }
                InfoRow { objectName: "detailStatus"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("statusLabel", "Status"); value: screen.pendingDetails.status || "" }
                InfoRow { objectName: "detailTime"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("created", "Created"); value: screen.pendingDetails.time || "" }
            }
            SectionCard {
                width: parent.width
                title: screen.t("amount", "Amount")
                InfoRow { objectName: "detailAmount"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("total", "Total"); value: screen.pendingDetails.amount || "" }
                InfoRow { objectName: "detailReason"; width: parent.width; valueFormat: Text.PlainText; label: screen.t("reason", "Reason"); value: screen.pendingDetails.description || "" }
            }
        }
    }
    Component {
        id: detailsAction
        DialogActionButton {
            id: closeDetails
            objectName: "closeTransactionDetails"
            primary: true
            text: screen.t("close", "Close")
            onClicked: Dialogs.closeDialog(closeDetails)
        }
    }
    Component {
        id: breakdownInfo
        Rectangle {
            id: infoBox
            objectName: "breakdownInfo"
            implicitWidth: Math.min(440, screen.width - 32)
            implicitHeight: infoColumn.implicitHeight + 2 * Sizes.scaled(20)
            radius: Sizes.scaled(16)
            color: AppTheme.surface
            ColumnLayout {
                id: infoColumn
                anchors.fill: parent
                anchors.margins: Sizes.scaled(20)
                spacing: Sizes.scaled(12)
                Label {
                    objectName: "breakdownInfoTitle"
                    text: screen.t("commissionBalance", "Commission balance")
                    font.bold: true
                    font.pixelSize: Sizes.fontSize(18)
                    color: AppTheme.onSurface
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(explanation.implicitHeight, screen.height * 0.5)
                    Label {
                        id: explanation
                        width: infoColumn.width
                        wrapMode: Text.Wrap
                        text: screen.t("commissionClearingExplanation", "")
                        color: AppTheme.onSurface
                    }
                }
                DialogActionButton {
                    id: closeInfo
                    objectName: "closeBreakdownInfo"
                    Layout.alignment: Qt.AlignRight
                    text: screen.t("close", "Close")
                    onClicked: Dialogs.closeDialog(closeInfo)
                }
            }
        }
    }
}
