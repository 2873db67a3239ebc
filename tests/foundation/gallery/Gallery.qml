import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

Window {
    id: window

    property bool openDialog: false
    property real pullTravel: 0

    visible: true
    title: "Vantorel views gallery"
    color: AppTheme.background

    BrandedPageScaffold {
        id: page
        anchors.fill: parent

        PageEntranceAnimation { id: entrance }

        AppListView {
            id: list
            anchors.fill: parent
            opacity: entrance.fade
            transform: Translate { y: entrance.slide.y * list.height }
            padding: ViewMetrics.pageSidePadding(width)
            spacing: 20
            physics: EdgeDampedScrollPhysics {}

            BrandHeader {
                title: "Views gallery"
                DialogActionButton {
                    width: 120
                    text: AppTheme.dark ? "Dark" : "Light"
                    onClicked: AppTheme.dark = !AppTheme.dark
                }
            }

            SectionHeader { title: "Sections and cards" }

            TwoPaneLayout {
                breakpoint: 780
                firstFlex: 5
                secondFlex: 6
                first: SectionCard {
                    title: "Order details"
                    iconSource: "qrc:/assets/icons/info.svg"
                    InfoRow { label: "Order"; value: "#100482" }
                    InfoRow { label: "Product"; value: "Membership, 12 months" }
                    InfoRow { label: "Amount"; value: "A$59.90" }
                    InfoRow {
                        label: "Status"
                        valueItem: Text {
                            text: "Paid"
                            horizontalAlignment: Text.AlignRight
                            color: AppTheme.primary
                            font.bold: true
                        }
                    }
                }
                second: SectionColumn {
                    gap: 12
                    SurfaceCard {
                        tappable: true
                        Text {
                            width: parent.width
                            text: "A tappable surface card with a soft shadow."
                            color: AppTheme.onSurface
                            wrapMode: Text.Wrap
                        }
                    }
                    MenuTile {
                        id: tile
                        title: "Service logs"
                        iconSource: "qrc:/assets/icons/shield.svg"
                        boxedIcon: true
                        expanded: true
                        onTapped: expanded = !expanded
                        trailingItem: Item {
                            implicitWidth: 20
                            implicitHeight: 20
                            IconImage {
                                anchors.fill: parent
                                sourceSize: Qt.size(20, 20)
                                source: "qrc:/assets/icons/refresh.svg"
                                color: AppTheme.primary
                            }
                        }
                        expandedItem: Text {
                            text: "[10:42:01] core started\n[10:42:02] tunnel up"
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                    MenuTile {
                        title: "About Vantorel"
                        iconSource: "qrc:/assets/icons/info.svg"
                        onTapped: expanded = !expanded
                    }
                }
            }

            SectionHeader { title: "Buttons" }
            SectionColumn {
                gap: 10
                PrimaryButton { text: "Sign in"; iconSource: "qrc:/assets/icons/check.svg" }
                PrimaryButton { text: "Sign in"; loading: true; designHeight: 56 }
                Row {
                    spacing: 10
                    readonly property real cell: (width - 2 * spacing) / 3
                    DialogActionButton { width: parent.cell; text: "Confirm"; primary: true }
                    DialogActionButton { width: parent.cell; text: "Later" }
                    DialogActionButton { width: parent.cell; text: "Delete"; destructive: true }
                }
                Row {
                    spacing: 24
                    height: 48
                    LoadingSpinner { size: 16; strokeWidth: 2; anchors.verticalCenter: parent.verticalCenter }
                    LoadingSpinner { size: 24; strokeWidth: 2.5; anchors.verticalCenter: parent.verticalCenter }
                    LoadingSpinner { size: 48; strokeWidth: 3.5 }
                }
            }

            SectionHeader { title: "Products" }
            ProductGrid {
                Product { name: "1 month"; price: "A$6.90"; note: "Monthly" }
                Product { name: "12 months"; price: "A$59.90"; note: "Best value, two months free" }
                Product { name: "3 months"; price: "A$18.90"; note: "Quarterly" }
            }

            SectionHeader { title: "Page frame" }
            Rectangle {
                implicitHeight: 240
                radius: 12
                clip: true
                color: "transparent"
                border.color: AppTheme.cardBorder
                ResponsivePageFrame {
                    anchors.fill: parent
                    anchors.margins: 1
                    gap: 12
                    SectionCard {
                        title: "Inside a ResponsivePageFrame"
                        InfoRow { label: "Side padding"; value: ViewMetrics.pageSidePadding(list.width) + " px" }
                    }
                    SurfaceCard {
                        Text { text: "Pull down to refresh"; color: AppTheme.onSurfaceVariant }
                    }
                }
            }

            SectionHeader { title: "Verification code" }
            CodeInput { id: code; height: implicitHeight }

            SectionHeader { title: "Painters and pull to refresh" }
            TwoPaneLayout {
                breakpoint: 600
                first: Item {
                    implicitHeight: 220
                    BackgroundScenePainter {
                        anchors.fill: parent
                        dark: AppTheme.dark
                    }
                    RingPainter {
                        anchors.centerIn: parent
                        width: 96
                        height: 96
                        phase: 0.15
                        Image {
                            anchors.centerIn: parent
                            width: 72
                            height: 72
                            source: "qrc:/assets/logo.png"
                            sourceSize: Qt.size(144, 144)
                        }
                    }
                }
                second: Rectangle {
                    implicitHeight: 220
                    radius: 12
                    color: AppTheme.surface
                    border.color: AppTheme.cardBorder
                    clip: true
                    PullToRefresh {
                        id: pull
                        anchors.fill: parent
                        AppListViewBuilder {
                            anchors.fill: parent
                            itemCount: 8
                            padding: 12
                            delegate: InfoRow {
                                required property int index
                                width: ListView.view.itemWidth
                                label: "Row " + (index + 1)
                                value: "Value"
                            }
                        }
                    }
                }
            }
            SectionHeader { title: "Staggered list and QR codes" }
            TwoPaneLayout {
                breakpoint: 600
                first: Column {
                    spacing: 8
                    ListEntrance { id: listEntrance }
                    Repeater {
                        model: 5
                        SurfaceCard {
                            id: staggered
                            required property int index
                            width: parent.width
                            ListEntrance.animation: listEntrance
                            ListEntrance.index: index
                            opacity: ListEntrance.value
                            transform: Translate { y: staggered.ListEntrance.offset }
                            Text { text: "Order " + (staggered.index + 1); color: AppTheme.onSurface }
                        }
                    }
                }
                second: Row {
                    spacing: 16
                    Rectangle {
                        width: 196; height: 196; radius: 12; color: "white"
                        QrCodeView {
                            anchors.centerIn: parent
                            size: 180
                            quietZone: 2
                            text: "https://pay.vantorel.example.invalid/p/8831"
                        }
                    }
                    QrCodeView {
                        size: 196
                        quietZone: 0
                        errorCorrection: QrCodeView.High
                        moduleShape: QrCodeView.Circle
                        foreground: "#00796B"
                        text: "https://www.vantorel.example.invalid/r/AB12CD34"
                    }
                }
            }
        }
    }

    component Product: SurfaceCard {
        property string name
        property string price
        property string note
        tappable: true
        Column {
            width: parent.width
            spacing: 6
            Text { text: name; color: AppTheme.onSurface; font.pixelSize: 17; font.bold: true }
            Text { text: price; color: AppTheme.primary; font.pixelSize: 22; font.bold: true }
            Text { width: parent.width; text: note; color: AppTheme.onSurfaceVariant; wrapMode: Text.Wrap }
        }
    }

    Component {
        id: dialogContent
        AppListView {
            padding: 20
            spacing: 4
            InfoRow { label: "Device"; value: "Desktop-7F2A" }
            InfoRow { label: "System"; value: "Windows 11" }
            InfoRow { label: "Bound"; value: "2026-01-04 09:12" }
        }
    }
    Component {
        id: dialogActions
        Row {
            spacing: 10
            readonly property real cell: (width - spacing) / 2
            DialogActionButton { width: parent.cell; text: "Close"; onClicked: Dialogs.closeDialog(this) }
            DialogActionButton { width: parent.cell; text: "Remove"; destructive: true; primary: true; onClicked: Dialogs.closeDialog(this, "remove") }
        }
    }

    Component.onCompleted: {
        entrance.initAnimations();
        listEntrance.start();
        code.focusFirst();
        if (pullTravel > 0) {
            pull.controller.pointerPressed(1, 0);
            pull.controller.pointerMoved(1, 11);
            pull.controller.pointerMoved(1, 11 + pullTravel);
        }
        if (openDialog) {
            Dialogs.showAppDialog(page, {
                title: "Device details",
                iconSource: "qrc:/assets/icons/info.svg",
                content: dialogContent,
                actions: dialogActions
            });
        }
    }
}
