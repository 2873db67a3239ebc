import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel.Vpn
import Vantorel.L10n

// The dashboard: header, connection stage, guest banner and service logs. Every state
// and decision sits in DashboardController; this file binds and forwards.
Page {
    id: screen
    property alias backend: dash.backend
    property alias controller: dash
    property bool outsideHarness: true
    property bool desktop: width >= 1200
    readonly property var cat: LocalizationScope.catalogue
    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function t(key, english) { return cat && cat[key] !== undefined ? cat[key] : english }

    DashboardController {
        id: dash
        onShowConnectingDialogRequested: connectingDialog.open()
        onCloseConnectingDialogRequested: connectingDialog.close()
        onUsageLimitDialogRequested: usageDialog.open()
    }
    Component.onCompleted: Qt.callLater(dash.start)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        // Pull past the top to refresh.
        onDragEnded: if (contentY < -80) dash.refreshFromView()

        ColumnLayout {
            id: column
            width: parent.width - 32
            x: 16
            y: 16
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: screen.t("dashboard", "Dashboard")
                    font.pixelSize: screen.width >= 820 ? 28 : 22
                    font.weight: Font.Bold
                }
                Item { id: noticeBell; implicitWidth: 32; implicitHeight: 32 } // notices fill it later
                ToolButton {
                    text: "\u21BB"
                    ToolTip.text: screen.t("refresh", "Refresh")
                    ToolTip.visible: hovered
                    onClicked: dash.refreshFromView()
                }
            }

            GridLayout {
                objectName: "dashboard-connection-stage"
                Layout.fillWidth: true
                columns: width >= 660 ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 4
                    Layout.row: parent.columns === 2 ? 0 : 1
                    spacing: 12
                    Frame {
                        Layout.fillWidth: true
                        visible: dash.hasTunnel
                        background: Rectangle { radius: 16; color: alpha(palette.highlight, 0.15) }
                        RowLayout {
                            anchors.fill: parent
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label { text: screen.t("status", "Status"); font.pixelSize: 12; opacity: 0.7 }
                                Label { text: dash.statusText; font.pixelSize: 26; font.weight: Font.Bold }
                                Label { text: dash.buttonLabel; font.pixelSize: 12 }
                            }
                            ToolButton {
                                objectName: "route-mode-info"
                                text: "\u24D8"
                                enabled: !dash.routingSwitching
                                ToolTip.text: screen.t("routingMode", "Routing Mode") + " · "
                                              + (dash.routeModeGlobal ? screen.t("globalRouting", "Global Routing")
                                                                      : screen.t("smartRouting", "Smart Routing"))
                                ToolTip.visible: hovered
                                onClicked: { routingDialog.selectedGlobal = dash.routeModeGlobal; routingDialog.open() }
                            }
                        }
                    }
                    Frame {
                        Layout.fillWidth: true
                        visible: dash.hasAccount
                        background: Rectangle { radius: 16; color: palette.base; border.color: palette.mid }
                        RowLayout {
                            width: parent.width
                            TapHandler { onTapped: serverDialog.open() }
                            Label {
                                text: dash.isSmartZone ? "\u2728" : dash.flagFor(dash.selectedZoneName)
                                font.pixelSize: dash.isSmartZone ? 20 : 28
                                color: palette.highlight
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label { text: screen.t("server", "Server"); font.pixelSize: 12; opacity: 0.7 }
                                Label {
                                    text: dash.isSmartZone ? screen.t("smartSelection", "Smart Selection")
                                                           : dash.regionName(dash.selectedZoneName, Qt.locale().name.replace("_", "-"))
                                }
                                LatencyBadge { visible: dash.isSmartZone; progress: dash.latencyProgress }
                            }
                            Label { text: "\u2304" }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 5
                    Layout.row: 0
                    Layout.column: parent.columns === 2 ? 1 : 0
                    Layout.preferredHeight: Math.max(200, Math.min(300, screen.height * 0.4)) + 32
                    radius: parent.columns === 2 ? 120 : 16
                    clip: true
                    Image { anchors.fill: parent; source: "qrc:/assets/brand-scene.png"; fillMode: Image.PreserveAspectCrop }
                    ConnectionStatusCard {
                        objectName: "dashboard-connection-control"
                        visible: dash.hasTunnel
                        anchors.centerIn: parent
                        width: Math.min(parent.width, Math.max(200, Math.min(300, screen.height * 0.4)))
                        height: width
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

                RowLayout {
                    Layout.fillWidth: true
                    Layout.columnSpan: parent.columns
                    visible: dash.showQuotaWarning
                    Label {
                        Layout.fillWidth: true
                        text: dash.usageText
                        elide: Text.ElideRight
                        color: dash.overQuota ? "#D64545" : palette.placeholderText
                    }
                    ToolButton { text: "\u24D8"; onClicked: usageDialog.open() }
                }
            }

            Frame {
                Layout.fillWidth: true
                visible: dash.isGuest
                RowLayout {
                    width: parent.width
                    Label { text: "\u263A" }
                    Label { Layout.fillWidth: true; text: "You're using a temporary guest account"; wrapMode: Text.Wrap }
                    Button {
                        text: screen.t("createAccount", "Create Account")
                        onClicked: dash.backend.push("/register")
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: dash.serviceLogsEnabled
                Label { text: screen.t("logs", "Logs"); font.weight: Font.Bold }
                Frame {
                    Layout.fillWidth: true
                    visible: !dash.hasTunnel
                    Label { text: "Service Logs (Provider not available)" }
                }
                ItemDelegate {
                    Layout.fillWidth: true
                    visible: dash.hasTunnel
                    text: screen.t("serviceLogs", "Service Logs")
                    onClicked: dash.toggleLogsSection()
                    ToolButton {
                        anchors.right: parent.right
                        visible: dash.expandedSection === "logs"
                        text: "\u2398"
                        ToolTip.text: screen.t("copyLogs", "Copy logs")
                        onClicked: dash.copyServiceLogs()
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 300
                    visible: dash.hasTunnel && dash.expandedSection === "logs"
                    color: palette.window.hslLightness < 0.5 ? "black" : "#EEEEEE"
                    ListView {
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        model: dash.logLines
                        delegate: Label {
                            required property string modelData
                            width: ListView.view.width
                            text: modelData
                            elide: Text.ElideRight
                            font.family: "monospace"
                            font.pointSize: 11
                            color: modelData.indexOf("[E]") >= 0 ? "red"
                                 : modelData.indexOf("[W]") >= 0 ? "orange"
                                 : (modelData.indexOf("[D]") >= 0 || modelData.indexOf("[V]") >= 0) ? "#2962FF"
                                 : palette.text
                        }
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: dash.logLines.length === 0
                        text: screen.t("noLogsYet", "No logs yet")
                        opacity: 0.5
                    }
                }
                Label {
                    visible: dash.hasTunnel && dash.expandedSection === "logs"
                    text: dash.logLines.length + " log entries"
                    font.pixelSize: 11
                    opacity: 0.6
                }
            }
        }
    }

    Dialog {
        id: connectingDialog
        anchors.centerIn: parent
        width: Math.min(380, screen.width - 32)
        height: Math.min(460, screen.height * 0.6)
        modal: true
        title: screen.t("connectingTakingLonger", "Connecting is taking a little longer")
        onClosed: dash.connectingDialogClosed()
        ScrollView {
            anchors.fill: parent
            Label {
                width: connectingDialog.availableWidth
                wrapMode: Text.Wrap
                text: screen.t("firstConnectionMayTakeMinutes", "")
            }
        }
        standardButtons: Dialog.Close
    }

    Dialog {
        id: routingDialog
        property bool selectedGlobal
        anchors.centerIn: parent
        modal: true
        title: screen.t("routingMode", "Routing Mode")
        standardButtons: Dialog.Close
        ColumnLayout {
            Repeater {
                model: [false, true]
                delegate: RadioDelegate {
                    required property bool modelData
                    Layout.fillWidth: true
                    checked: routingDialog.selectedGlobal === modelData
                    text: modelData ? screen.t("globalRouting", "Global Routing") : screen.t("smartRouting", "Smart Routing")
                    onClicked: { routingDialog.close(); dash.chooseRoutingMode(modelData) }
                }
            }
        }
    }

    Dialog {
        id: serverDialog
        anchors.centerIn: parent
        width: Math.min(480, screen.width - 32)
        height: screen.height * 0.7
        modal: true
        title: screen.t("selectServerLocation", "Select Server Location")
        standardButtons: Dialog.Close
        contentItem: Loader {
            active: serverDialog.visible
            sourceComponent: ServerPicker {
                dashboard: dash
                localeTag: Qt.locale().name.replace("_", "-")
                smartTitle: screen.t("smartSelection", "Smart Selection")
                smartSubtitle: screen.t("automaticallyChooseBestServer", "Automatically choose the best server")
                onCloseRequested: serverDialog.close()
                onUsageLimitRequested: usageDialog.open()
            }
        }
    }

    Dialog {
        id: usageDialog
        anchors.centerIn: parent
        width: Math.min(380, screen.width - 32)
        modal: true
        title: screen.t("monthlyUsageLimit", "Monthly Usage Limit")
        standardButtons: Dialog.Close
        Label {
            width: usageDialog.availableWidth
            wrapMode: Text.Wrap
            text: screen.t("monthlyUsageUsedUp", "")
        }
    }
}
