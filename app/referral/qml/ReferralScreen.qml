import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Referral

// The referral screen of "/referral": header, four tabs and the tab area. What each tab
// shows and loads, copying, sharing and saving live in ReferralScreenController.
BrandedPageScaffold {
    id: screen
    objectName: "referralScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias router: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    ReferralScreenController {
        id: controller
        posterItem: overview.posterItem
    }

    Component.onCompleted: {
        entrance.start()
        // After the first frame, like a tab shown for the first time.
        Qt.callLater(controller.start)
    }
    Component.onDestruction: controller.dispose()

    // The page entrance: a fade over the first 60 % and a slide of 30 px over the whole.
    property real fade: 0
    property real slide: 30
    ParallelAnimation {
        id: entrance
        NumberAnimation { target: screen; property: "fade"; from: 0; to: 1; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: screen; property: "slide"; from: 30; to: 0; duration: 500; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] }
    }

    // Without a provider there is nothing to show.
    Column {
        objectName: "noProviderNotice"
        visible: !controller.hasProvider
        anchors.centerIn: parent
        spacing: Sizes.scaled(16)
        ReferralIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: Sizes.iconSize(48)
            source: "qrc:/assets/icons/alert-circle.svg"
            color: AppTheme.faint(AppTheme.onSurface, 0.3)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.t("serviceUnavailable", "Service unavailable")
            color: AppTheme.alpha(AppTheme.onSurface, 0.5)
        }
    }

    ColumnLayout {
        visible: controller.hasProvider
        anchors.fill: parent
        spacing: 0

        // Header.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 2 * Sizes.scaled(10)
            color: AppTheme.background
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.bottom
                height: 1
                color: AppTheme.alpha(AppTheme.onSurface, 0.06)
            }
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: Sizes.scaled(12)
                anchors.rightMargin: Sizes.scaled(12)
                spacing: Sizes.scaled(12)
                PageBackButton {
                    localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                    onBackPressed: controller.back()
                }
                Label {
                    objectName: "referralTitle"
                    Layout.fillWidth: true
                    text: screen.t("referral", "Referral")
                    font.bold: true
                    font.letterSpacing: -0.5
                    font.pixelSize: Sizes.fontSize(20)
                    color: AppTheme.onBackground
                    elide: Text.ElideRight
                }
                HeaderButton {
                    objectName: "refreshButton"
                    icon.source: "qrc:/assets/icons/refresh.svg"
                    icon.color: AppTheme.onBackground
                    ToolTip.visible: hovered
                    ToolTip.text: screen.t("refresh", "Refresh")
                    Accessible.name: screen.t("refresh", "Refresh")
                    onClicked: controller.refresh()
                }
            }
        }

        // Tab bar.
        TabBar {
            id: tabs
            objectName: "referralTabs"
            Layout.fillWidth: true
            Layout.leftMargin: Sizes.scaled(12)
            Layout.rightMargin: Sizes.scaled(12)
            Layout.topMargin: Sizes.scaled(8)
            currentIndex: controller.currentTab
            background: Item {}
            // The same four tabs whatever the language: a switch renames them in place
            // (tabs made anew would leave the bar scrolled off in the other direction).
            readonly property var titles: [screen.t("overview", "Overview"), screen.t("rewards", "Rewards"),
                                           screen.t("network", "Network"), screen.t("earnings", "Earnings")]
            Repeater {
                model: 4
                delegate: TabButton {
                    id: tabButton
                    required property int index
                    objectName: "tab" + index
                    width: implicitWidth
                    text: tabs.titles[index]
                    onClicked: controller.selectTab(index)
                    contentItem: Text {
                        text: tabButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Sizes.fontSize(14)
                        font.weight: tabButton.index === controller.currentTab ? Font.DemiBold : Font.Medium
                        // The selected tab's text in the primary colour's own ink: white on the
                        // light theme's deep teal, dark on the dark theme's light one.
                        color: tabButton.index === controller.currentTab ? AppTheme.onPrimary : AppTheme.alpha(AppTheme.onSurface, 0.6)
                    }
                    background: Rectangle {
                        radius: 8
                        color: tabButton.index === controller.currentTab ? AppTheme.primary : "transparent"
                    }
                    FocusRing {}
                }
            }
        }

        // Tab area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingSpinner {
                objectName: "referralLoading"
                visible: controller.showLoading || controller.tabState === "loading"
                anchors.centerIn: parent
                size: 24
                strokeWidth: 2.5
            }

            // What the tab shows could not be loaded and none is known: never its zeros.
            LoadFailedView {
                objectName: "referralLoadFailed"
                visible: !controller.showLoading && controller.tabState === "failed"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Sizes.scaled(24), Sizes.scaled(420))
                message: screen.t("unableToConnectToServer", "Unable to connect to server")
                retryLabel: screen.t("retry", "Retry")
                retryName: "referralRetry"
                onRetry: controller.refresh()
            }

            StackLayout {
                visible: !controller.showLoading && controller.tabState === "list"
                anchors.fill: parent
                currentIndex: controller.currentTab
                opacity: screen.fade

                ReferralOverviewTab {
                    id: overview
                    controller: controller
                    catalogue: screen.catalogue
                    slide: screen.slide
                }
                ReferralRewardsTab {
                    controller: controller
                    catalogue: screen.catalogue
                    slide: screen.slide
                }
                ReferralNetworkTab {
                    controller: controller
                    catalogue: screen.catalogue
                }
                ReferralEarningsTab {
                    controller: controller
                    catalogue: screen.catalogue
                }
            }
        }
    }
}
