import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Vpn
import Vantorel.L10n

// The dashboard: header, connection stage, guest banner and service logs. Every state
// and decision sits in DashboardController; this file binds and forwards.
ResponsivePageFrame {
    id: screen
    objectName: "dashboardScreen"

    property alias backend: dash.backend
    property alias controller: dash
    property bool outsideHarness: true
    // The header's notice bell, handed in by the shell (the notices live in another module).
    property Component noticeBell: null
    property bool desktop: ResponsiveScale.isDesktop
    readonly property var cat: LocalizationScope.catalogue
    // Texts come from the catalogue only; without one (a bare test scene) they stay empty.
    function t(key) { return cat && cat[key] !== undefined ? cat[key] : "" }
    // The layout rules are stated for the window's width, not the padded content's.
    readonly property real windowWidth: Window.window ? Window.window.width : width
    // The header's title: the page's longer name from 820 px of window width, its short
    // name (the navigation's) below.
    readonly property string headerTitle: windowWidth >= 820 ? t("connectionDashboard") : t("dashboard")
    readonly property string localeTag: (cat ? cat.localeCode : Qt.locale().name).replace("_", "-")

    refreshHandler: dash.refreshHandler
    gap: 16
    onWidthChanged: ResponsiveScale.update(width, height)

    DashboardController {
        id: dash
        onShowConnectingDialogRequested: connectingDialog.open()
        onCloseConnectingDialogRequested: connectingDialog.close()
        onUsageLimitDialogRequested: screen.showUsageLimitDialog()
        onServerListDialogRequested: screen.showServerListDialog()
    }
    Component.onCompleted: Qt.callLater(dash.start)
    Connections {
        target: screen.Window.window
        function onFrameSwapped() { dash.firstFrame() }
    }

    function showUsageLimitDialog() {
        Dialogs.showAppDialog(screen, {
            title: t("monthlyUsageLimit"),
            iconSource: "qrc:/assets/icons/info.svg",
            content: usageBody,
            actions: closeAction
        })
    }
    function showServerListDialog() {
        Dialogs.showAppDialog(screen, {
            title: t("selectServerLocation"),
            iconSource: "qrc:/assets/icons/shield.svg",
            content: serverListBody,
            actions: closeAction
        })
    }
    function showRoutingModeDialog() {
        Dialogs.showAppDialog(screen, {
            title: t("routingMode"),
            iconSource: "qrc:/assets/icons/info.svg",
            content: routingBody,
            actions: closeAction
        })
    }

    BrandHeader {
        objectName: "dashboardHeader"
        title: screen.headerTitle
        Loader { objectName: "noticeBell"; sourceComponent: screen.noticeBell; active: screen.noticeBell !== null }
        HeaderButton {
            objectName: "dashboardRefresh"
            width: 36; height: 36
            icon.source: "qrc:/assets/icons/refresh.svg"
            ToolTip.text: t("refresh")
            ToolTip.visible: hovered
            onClicked: dash.refreshFromView()
        }
    }

    // The connection stage: side by side from 660 px of width, stacked below.
    GridLayout {
        id: stage
        objectName: "dashboard-connection-stage"
        readonly property bool wide: screen.windowWidth >= 660
        readonly property real controlSide: Math.max(200, Math.min(300, (screen.Window.window ? screen.Window.window.height : screen.height) * 0.4))
        columns: wide ? 2 : 1
        columnSpacing: 16
        rowSpacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 4
            Layout.row: stage.wide ? 0 : 1
            Layout.column: 0
            Layout.alignment: Qt.AlignTop
            spacing: 12

            Rectangle {
                objectName: "dashboardStatusCard"
                Layout.fillWidth: true
                visible: dash.hasTunnel
                implicitHeight: statusRow.implicitHeight + 32
                radius: Sizes.scaled(16)
                color: AppTheme.primaryContainer
                RowLayout {
                    id: statusRow
                    anchors.fill: parent
                    anchors.margins: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: t("statusLabel"); font.pixelSize: Sizes.fontSize(12); color: AppTheme.onPrimaryContainer; opacity: 0.7 }
                        Text {
                            objectName: "dashboardStatusText"
                            Layout.fillWidth: true
                            text: dash.statusText
                            font.pixelSize: Sizes.fontSize(26); font.weight: Font.Bold
                            color: AppTheme.onPrimaryContainer
                            elide: Text.ElideRight
                        }
                        Text { text: dash.buttonLabel; font.pixelSize: Sizes.fontSize(12); color: AppTheme.onPrimaryContainer }
                    }
                    Item {
                        objectName: "route-mode-control"
                        implicitWidth: routeInfo.implicitWidth
                        implicitHeight: routeInfo.implicitHeight
                        Layout.alignment: Qt.AlignTop
                        PlainToolButton {
                            id: routeInfo
                            objectName: "route-mode-info"
                            icon.source: "qrc:/assets/icons/info.svg"
                            icon.color: AppTheme.onPrimaryContainer
                            enabled: !dash.routingSwitching
                            ToolTip.text: t("routingMode") + " · "
                                          + (dash.routeModeGlobal ? t("globalRouting") : t("smartRouting"))
                            ToolTip.visible: hovered
                            onClicked: screen.showRoutingModeDialog()
                        }
                    }
                }
            }

            SurfaceCard {
                objectName: "dashboardRegionTile"
                Layout.fillWidth: true
                visible: dash.hasAccount
                tappable: true
                onTapped: dash.openServerList()
                RowLayout {
                    width: parent.width
                    spacing: 12
                    IconImage {
                        visible: dash.isSmartZone
                        source: "qrc:/assets/icons/magic-wand.svg"
                        width: Sizes.iconSize(22); height: width
                        sourceSize: Qt.size(width, height)
                        color: AppTheme.primary
                    }
                    Text {
                        visible: !dash.isSmartZone
                        text: dash.flagFor(dash.selectedZoneName)
                        font.pixelSize: Sizes.fontSize(30)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: t("server"); font.pixelSize: Sizes.fontSize(12); color: AppTheme.onSurfaceVariant }
                        Text {
                            objectName: "dashboardRegionName"
                            Layout.fillWidth: true
                            text: dash.isSmartZone ? t("smartSelection") : dash.regionName(dash.selectedZoneName, screen.localeTag)
                            font.pixelSize: Sizes.fontSize(16); font.weight: Font.DemiBold
                            color: AppTheme.onSurface
                            elide: Text.ElideRight
                        }
                        LatencyBadge { objectName: "dashboardLatency"; visible: dash.isSmartZone; progress: dash.latencyProgress }
                    }
                    IconImage {
                        source: "qrc:/assets/icons/chevron-down.svg"
                        width: Sizes.iconSize(22); height: width
                        sourceSize: Qt.size(width, height)
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
        }

        // The brand scene with the connection control on it; arch-shaped beside the cards.
        Canvas {
            id: brandScene
            objectName: "dashboardBrandScene"
            Layout.fillWidth: true
            Layout.preferredWidth: 5
            Layout.row: 0
            Layout.column: stage.wide ? 1 : 0
            Layout.preferredHeight: stage.controlSide + 40
            readonly property string src: "qrc:/assets/brand-scene.png"
            readonly property real topRadius: stage.wide ? width / 2 : Sizes.scaled(16)
            readonly property real bottomRadius: Sizes.scaled(16)
            readonly property color fill: AppTheme.surfaceVariant
            // Only for the picture's own size, which the canvas cannot tell.
            Image { id: sceneImage; visible: false; source: brandScene.src }
            Component.onCompleted: loadImage(src)
            onImageLoaded: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onTopRadiusChanged: requestPaint()
            onFillChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const w = width, h = height
                const rt = Math.min(topRadius, w / 2, h / 2), rb = Math.min(bottomRadius, w / 2, h / 2)
                ctx.beginPath()
                ctx.moveTo(0, rt)
                ctx.arcTo(0, 0, rt, 0, rt)
                ctx.lineTo(w - rt, 0)
                ctx.arcTo(w, 0, w, rt, rt)
                ctx.lineTo(w, h - rb)
                ctx.arcTo(w, h, w - rb, h, rb)
                ctx.lineTo(rb, h)
                ctx.arcTo(0, h, 0, h - rb, rb)
                ctx.closePath()
                ctx.fillStyle = fill
                ctx.fill()
                const iw = sceneImage.implicitWidth, ih = sceneImage.implicitHeight
                if (isImageLoaded(src) && iw > 0 && ih > 0) {
                    // Cover the panel, centred.
                    const k = Math.max(w / iw, h / ih)
                    ctx.save()
                    ctx.clip()
                    ctx.drawImage(src, (w - iw * k) / 2, (h - ih * k) / 2, iw * k, ih * k)
                    ctx.restore()
                }
            }
            Item {
                objectName: "dashboard-connection-control"
                visible: dash.hasTunnel
                anchors.centerIn: parent
                width: Math.min(parent.width, stage.controlSide)
                height: stage.controlSide
                ConnectionStatusCard {
                    objectName: "connectionStatusCard"
                    anchors.centerIn: parent
                    dark: AppTheme.dark
                    width: parent.width
                    height: parent.height
                    status: dash.status
                    busy: dash.cardBusy
                    enabled_: dash.cardEnabled
                    statusLabel: dash.cardStatusLabel
                    actionLabel: dash.cardActionLabel
                    outsideHarness: screen.outsideHarness
                    desktop: screen.desktop
                    screenWidth: screen.width
                    screenHeight: screen.height
                    onTapped: dash.connectPressed()
                }
            }
        }

        RowLayout {
            objectName: "dashboardUsageRow"
            Layout.fillWidth: true
            Layout.columnSpan: stage.columns
            Layout.row: stage.wide ? 1 : 2
            Layout.column: 0
            visible: dash.showQuotaWarning
            Text {
                Layout.fillWidth: true
                text: dash.usageText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: dash.overQuota ? AppTheme.error : AppTheme.onSurfaceVariant
                font.pixelSize: Sizes.fontSize(13)
            }
            PlainToolButton {
                objectName: "dashboardUsageInfo"
                icon.source: "qrc:/assets/icons/info.svg"
                icon.color: dash.overQuota ? AppTheme.error : AppTheme.onSurfaceVariant
                onClicked: dash.openUsageInfo()
            }
        }
    }

    Rectangle {
        objectName: "dashboardGuestBanner"
        visible: dash.isGuest
        implicitHeight: guestRow.implicitHeight + 24
        radius: Sizes.scaled(12)
        color: AppTheme.alpha(AppTheme.tertiary, 0.12)
        border.color: AppTheme.alpha(AppTheme.tertiary, 0.3)
        RowLayout {
            id: guestRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            IconImage {
                source: "qrc:/assets/icons/person.svg"
                width: Sizes.iconSize(20); height: width
                sourceSize: Qt.size(width, height)
                color: AppTheme.tertiary
            }
            Text {
                Layout.fillWidth: true
                text: t("usingTemporaryGuestAccount")
                wrapMode: Text.Wrap
                color: AppTheme.onSurface
                font.pixelSize: Sizes.fontSize(14)
            }
            OutlinedButton {
                objectName: "dashboardCreateAccount"
                text: t("createAccount")
                onClicked: dash.openRegistration()
            }
        }
    }

    SectionHeader {
        visible: dash.serviceLogsEnabled
        title: t("logs")
    }
    Rectangle {
        objectName: "dashboardLogsPlaceholder"
        visible: dash.serviceLogsEnabled && !dash.hasTunnel
        implicitHeight: 56
        radius: Sizes.scaled(12)
        color: AppTheme.surface
        border.color: AppTheme.cardBorder
        Row {
            anchors.centerIn: parent
            spacing: 8
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/icons/terminal.svg"
                width: 20; height: 20
                sourceSize: Qt.size(20, 20)
                color: AppTheme.onSurfaceVariant
            }
            // A fixed text: the catalogue has no message for it.
            Text { text: "Service Logs (Provider not available)"; color: AppTheme.onSurfaceVariant }
        }
    }
    MenuTile {
        objectName: "dashboardLogsTile"
        visible: dash.serviceLogsEnabled && dash.hasTunnel
        iconSource: "qrc:/assets/icons/terminal.svg"
        title: t("serviceLogs")
        expanded: dash.expandedSection === "logs"
        onTapped: dash.toggleLogsSection()
        trailingItem: PlainToolButton {
            objectName: "dashboardLogsCopy"
            icon.source: "qrc:/assets/icons/copy.svg"
            icon.color: AppTheme.onSurfaceVariant
            ToolTip.text: t("copyLogs")
            ToolTip.visible: hovered
            onClicked: dash.copyServiceLogs()
        }
        expandedItem: Column {
            spacing: 6
            Rectangle {
                id: logBox
                width: parent.width
                height: 300
                radius: 8
                color: AppTheme.dark ? "black" : "#EEEEEE"
                // The tags' red, orange and blue, each lifted where it would not read on the box.
                readonly property color errorInk: AppTheme.readable("red", color)
                readonly property color warningInk: AppTheme.readable("orange", color)
                readonly property color debugInk: AppTheme.readable("#2962FF", color)
                AppListViewBuilder {
                    id: logList
                    anchors.fill: parent
                    padding: 8
                    itemCount: dash.logLines.length
                    delegate: Text {
                        required property int index
                        readonly property string line: dash.logLines[index] || ""
                        width: logList.itemWidth
                        text: line
                        elide: Text.ElideRight
                        font.family: "monospace"
                        font.pointSize: 11 * Math.min(ResponsiveScale.textScale, 1.3)
                        color: line.indexOf("[E]") >= 0 ? logBox.errorInk
                             : line.indexOf("[W]") >= 0 ? logBox.warningInk
                             : (line.indexOf("[D]") >= 0 || line.indexOf("[V]") >= 0) ? logBox.debugInk
                             : AppTheme.onSurface
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: dash.logLines.length === 0
                    text: t("noLogsYet")
                    // Faint, and still 3:1 on the light box.
                    color: AppTheme.readable(AppTheme.alpha(AppTheme.onSurfaceVariant, 0.6), logBox.color, 3)
                }
            }
            Text {
                objectName: "dashboardLogCount"
                text: screen.cat ? screen.cat.logEntriesCount(dash.logLines.length) : ""
                font.pixelSize: Sizes.fontSize(11)
                color: AppTheme.onSurfaceVariant
                opacity: 0.7
            }
        }
    }

    Component {
        id: closeAction
        DialogActionButton {
            id: closeButton
            primary: true
            text: t("close")
            onClicked: Dialogs.closeDialog(closeButton)
        }
    }
    Component {
        id: usageBody
        Flickable {
            contentHeight: usageText.implicitHeight + 48
            clip: true
            Text {
                id: usageText
                x: 24; y: 24
                width: parent.width - 48
                wrapMode: Text.Wrap
                color: AppTheme.onSurface
                font.pixelSize: Sizes.fontSize(15)
                text: t("monthlyUsageUsedUp")
            }
        }
    }
    Component {
        id: serverListBody
        ServerPicker {
            id: picker
            objectName: "serverPicker"
            dashboard: dash
            localeTag: screen.localeTag
            smartTitle: t("smartSelection")
            smartSubtitle: t("automaticallyChooseBestServer")
            countText: function(n) { return screen.cat ? screen.cat.serversAvailable(n) : "" }
            onCloseRequested: Dialogs.closeDialog(picker)
            onUsageLimitRequested: screen.showUsageLimitDialog()
        }
    }
    Component {
        id: routingBody
        Column {
            id: routingColumn
            // The stored mode when the dialog opened.
            readonly property bool selectedGlobal: dash.routeModeGlobal
            padding: 20
            spacing: 12
            Repeater {
                model: [false, true]
                delegate: Rectangle {
                    id: option
                    required property bool modelData
                    readonly property bool selected: routingColumn.selectedGlobal === modelData
                    objectName: modelData ? "routing-option-global" : "routing-option-smart"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: selected
                    Accessible.name: modelData ? t("globalRouting") : t("smartRouting")
                    width: routingColumn.width - 40
                    implicitHeight: optionRow.implicitHeight + 28
                    radius: Sizes.scaled(14)
                    color: selected ? AppTheme.alpha(AppTheme.primary, 0.10) : AppTheme.surface
                    border.color: selected ? AppTheme.primary : AppTheme.cardBorder
                    Behavior on color { ColorAnimation { duration: 200 } }
                    RowLayout {
                        id: optionRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            width: 20; height: 20; radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: option.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurfaceVariant, 0.4)
                            Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; visible: option.selected; color: AppTheme.primary }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: option.modelData ? t("globalRouting") : t("smartRouting")
                                font.pixelSize: Sizes.fontSize(15); font.weight: Font.DemiBold
                                color: AppTheme.onSurface
                            }
                            Text {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                font.pixelSize: Sizes.fontSize(13)
                                color: AppTheme.onSurfaceVariant
                                text: option.modelData
                                      ? t("everythingGoesThroughTunnel")
                                      : t("trafficToLocalSitesGoesDirect")
                            }
                        }
                    }
                    function choose() {
                        const global = option.modelData
                        Dialogs.closeDialog(option)
                        dash.chooseRoutingMode(global)
                    }
                    TapHandler { onTapped: option.choose() }
                    FocusRing { controlRadius: option.radius; onActivated: option.choose() }
                }
            }
        }
    }

    // Opened by the controller when a connect takes long; closing it keeps connecting.
    Popup {
        id: connectingDialog
        objectName: "connectingDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, (parent ? parent.width : screen.width) - 32)
        height: Math.min(460, (parent ? parent.height : screen.height) * 0.6)
        modal: true
        Overlay.modal: Rectangle { color: AppTheme.barrier }
        padding: 20
        onClosed: dash.connectingDialogClosed()
        background: Rectangle { radius: 20; color: AppTheme.surface; border.color: AppTheme.cardBorder }
        contentItem: ColumnLayout {
            // The overlay is not below the page: the page's direction comes in here.
            LayoutMirroring.enabled: screen.LayoutMirroring.enabled
            LayoutMirroring.childrenInherit: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                IconImage {
                    objectName: "connectingIcon"
                    source: "qrc:/assets/icons/info.svg"
                    width: 24; height: 24
                    sourceSize: Qt.size(24, 24)
                    color: AppTheme.primary
                }
                Text {
                    objectName: "connectingTitle"
                    Layout.fillWidth: true
                    text: t("connectingTakingLonger")
                    font.pointSize: 22 * 0.75; font.bold: true
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                }
                PlainToolButton {
                    objectName: "connectingClose"
                    icon.source: "qrc:/assets/icons/close.svg"
                    icon.color: AppTheme.onSurfaceVariant
                    ToolTip.text: t("close")
                    ToolTip.visible: hovered
                    onClicked: connectingDialog.close()
                }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: connectingText.implicitHeight
                clip: true
                Text {
                    id: connectingText
                    width: parent.width
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurfaceVariant
                    text: t("firstConnectionMayTakeMinutes")
                }
            }
        }
    }
}
