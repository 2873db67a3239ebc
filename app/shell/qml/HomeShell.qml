import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell
import Vantorel.Account
import Vantorel.Referral
import Vantorel.Shop
import Vantorel.Support
import Vantorel.Vpn

// The frame around the three tabs: a top bar from 960 px of width, a bottom bar below.
// Switching tabs changes only the page inside; the frame stays in place.
Item {
    id: shell
    objectName: "homeShell"

    property var entry: ({})
    property AppRouter router
    property var apiProvider: null

    readonly property var catalogue: LocalizationScope.catalogue
    readonly property var labels: [
        catalogue ? catalogue.dashboard : "Dashboard",
        catalogue ? catalogue.shop : "Shop",
        catalogue ? catalogue.profile : "Profile"
    ]
    readonly property var icons: ["qrc:/assets/icons/power.svg", "qrc:/assets/icons/bag.svg", "qrc:/assets/icons/person.svg"]

    HomeShellModel {
        id: model
        router: shell.router
        width: shell.width
    }

    onWidthChanged: ResponsiveScale.update(width, height)

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    // Wide layout: brand block (three parts) and the three items (one part each).
    Rectangle {
        id: topBar
        objectName: "shellTopBar"
        visible: model.wide
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: visible ? 76 : 0
        color: AppTheme.surface

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 12

            // The brand: anchored, not a layout inside the bar's. A nested layout is laid out
            // again only when its own size changes, which the logo's height holds still, so
            // the name and tagline kept the place and width of the texts they first had (the
            // name low, the tagline cut) when the fonts or the catalogue came after it.
            Item {
                objectName: "brand"
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                implicitHeight: Math.max(logo.height, brandTexts.implicitHeight)
                Image {
                    id: logo
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 46
                    height: 46
                    source: "qrc:/assets/logo.png"
                    sourceSize: Qt.size(92, 92)
                    fillMode: Image.PreserveAspectFit
                }
                Column {
                    id: brandTexts
                    anchors.left: logo.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        objectName: "brand-name"
                        // Full width, so the name follows the reading direction like the tagline.
                        width: parent.width
                        elide: Text.ElideRight
                        text: shell.catalogue ? shell.catalogue.appName : "Vantorel"
                        font.bold: true
                        font.pixelSize: 18
                        color: AppTheme.onSurface
                    }
                    Label {
                        objectName: "brand-tagline"
                        width: parent.width
                        text: shell.catalogue ? shell.catalogue.freedomQuietlyGuarded : "Freedom, quietly guarded."
                        elide: Text.ElideRight
                        color: AppTheme.onSurfaceVariant
                        HoverHandler { id: taglineHover }
                        ToolTip.visible: taglineHover.hovered
                        ToolTip.text: text
                    }
                }
            }

            Repeater {
                model: 3
                delegate: Button {
                    required property int index
                    objectName: "shellTopItem" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    readonly property bool current: model.currentIndex === index
                    Accessible.selected: current
                    text: shell.labels[index]
                    font.pixelSize: 15
                    icon.source: shell.icons[index]
                    icon.width: 18
                    icon.height: 18
                    icon.color: current ? AppTheme.onPrimary : AppTheme.onSurface
                    contentItem: IconLabel {
                        spacing: 8
                        icon: parent.icon
                        text: parent.text
                        font: parent.font
                        color: parent.current ? AppTheme.onPrimary : AppTheme.onSurface
                    }
                    background: Rectangle {
                        radius: 20
                        color: parent.current ? AppTheme.primary : "transparent"
                    }
                    FocusRing { ground: AppTheme.surface }
                    onClicked: model.select(index)
                }
            }
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: AppTheme.primary
        }
    }

    Loader {
        id: tabPage
        objectName: "shellTabPage"
        anchors {
            left: parent.left; right: parent.right
            top: topBar.bottom
            bottom: bottomBar.visible ? bottomBar.top : parent.bottom
        }
        sourceComponent: model.currentIndex === 0 ? dashboardPage : model.currentIndex === 1 ? shopPage : profilePage
    }

    Component {
        id: dashboardPage
        DashboardScreen {
            id: dashboardScreen
            objectName: "page-dashboard"
            noticeBell: noticeBellComponent
            backend: AppDashboardBackend {
                context: dashboardScreen
                onGoRequested: (location) => { if (shell.router) shell.router.go(location) }
                onPushRequested: (location) => { if (shell.router) shell.router.push(location) }
            }
        }
    }

    // The notice bell that the tabs' headers show (the notices live in another module).
    Component {
        id: noticeBellComponent
        NoticeBell {
            router: shell.router
        }
    }

    Component {
        id: shopPage
        ShopScreen {
            objectName: "page-shop"
            router: shell.router
            location: shell.router ? shell.router.location : ""
            noticeBell: noticeBellComponent
            shareBonusDialog: shareBonusDialogComponent
        }
    }

    // The share-bonus dialog the shop's share-bonus detail opens (it lives in the referral module).
    Component {
        id: shareBonusDialogComponent
        ShareBonusDialog {
            apiProvider: shell.apiProvider
        }
    }

    // The profile tab; its entry's login-guide flag follows a tab navigation in place.
    Component {
        id: profilePage
        ProfileScreen {
            objectName: "page-profile"
            entry: shell.entry
            apiProvider: shell.apiProvider
            navigator: shell.router
            noticeBell: noticeBellComponent
            ratingDialog: ratingDialogComponent
        }
    }

    // The speed rating the profile's About section opens (it lives in the shop module).
    Component {
        id: ratingDialogComponent
        RatingDialog {
            apiProvider: shell.apiProvider
        }
    }

    // Narrow layout: the bottom navigation bar.
    Rectangle {
        id: bottomBar
        objectName: "shellBottomBar"
        visible: !model.wide
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 68
        color: AppTheme.surface

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: AppTheme.outlineVariant
        }

        Row {
            anchors.fill: parent
            Repeater {
                model: 3
                delegate: ItemDelegate {
                    required property int index
                    objectName: "shellBottomItem" + index
                    focusPolicy: Qt.StrongFocus // a delegate takes none of its own; Tab reaches each
                    width: bottomBar.width / 3
                    height: bottomBar.height
                    readonly property bool current: model.currentIndex === index
                    Accessible.selected: current
                    contentItem: Column {
                        spacing: 2
                        IconImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: shell.icons[index]
                            width: 22; height: 22
                            sourceSize: Qt.size(22, 22)
                            color: current ? AppTheme.primary : AppTheme.onSurfaceVariant
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: shell.labels[index]
                            font.pixelSize: 12
                            font.bold: current
                            color: current ? AppTheme.primary : AppTheme.onSurfaceVariant
                        }
                    }
                    background: Rectangle {
                        color: current ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    }
                    // The items fill the bar edge to edge: the ring keeps inside each.
                    FocusRing {
                        inside: true
                        controlRadius: 12
                        ground: AppTheme.blend(AppTheme.surface, AppTheme.primary, parent.current ? 0.08 : 0)
                    }
                    onClicked: model.select(index)
                }
            }
        }
    }
}
