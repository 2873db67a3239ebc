import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Shop

// The purchase confirmation: what is bought, the quantity (1 to 12) and the totals. It
// never closes itself on confirm: the shop does, once it takes the quantity.
Rectangle {
    id: panel
    objectName: "purchaseConfirmDialog"

    property alias product: ctl.product
    property alias controller: ctl
    // Called with the quantity on every press of the purchase button.
    property var onConfirm: null
    readonly property color accent: ctl.hasAccent ? ctl.accent : AppTheme.primary
    // The product's colour as drawn on the panel, its hue kept: the marks and the large
    // figures at 3:1, the chips' small numbers at 4.5:1 (a product's own light colour read
    // 3:1 at best on the light theme's white).
    readonly property color accentMark: AppTheme.readable(accent, AppTheme.surface, 3)
    readonly property color accentText: AppTheme.readable(accent, AppTheme.surface)
    readonly property var texts: ctl.texts

    implicitWidth: 480
    implicitHeight: Math.min(layout.implicitHeight + 32,
                             (Window.window ? Window.window.height : 800) * 0.85)
    radius: 24
    color: AppTheme.surface

    PurchaseConfirmController {
        id: ctl
        onConfirmed: (quantity) => { if (panel.onConfirm) panel.onConfirm(quantity) }
        onCloseRequested: Dialogs.closeDialog(panel)
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40; implicitHeight: 4; radius: 2
            color: AppTheme.outlineVariant
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            IconImage { source: "qrc:/assets/icons/shopping-bag.svg"; sourceSize: Qt.size(28, 28); color: panel.accentMark }
            Text {
                objectName: "confirmPlanName"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: ctl.planName
                font.bold: true
                font.pixelSize: 20
                elide: Text.ElideRight
                color: AppTheme.onSurface
            }
            PlainToolButton {
                objectName: "confirmClose"
                icon.source: "qrc:/assets/icons/close.svg"
                onClicked: ctl.close()
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: middle.implicitHeight
            contentHeight: middle.implicitHeight
            clip: true
            Column {
                id: middle
                width: parent.width
                spacing: 12
                SectionCard {
                    width: parent.width
                    title: panel.texts.packageDetailsTitle || ""
                    iconSource: "qrc:/assets/icons/info.svg"
                    InfoRow { objectName: "confirmUnitPrice"; width: parent.width; label: panel.texts.priceLabel || ""; value: ctl.unitPriceText }
                    InfoRow { objectName: "confirmPeriod"; width: parent.width; label: panel.texts.durationLabel || ""; value: ctl.periodText }
                    InfoRow {
                        objectName: "confirmDiscount"
                        visible: ctl.hasDiscount
                        width: parent.width
                        label: panel.texts.discountLabel || ""
                        value: ctl.discountText
                    }
                }
                SectionCard {
                    width: parent.width
                    title: panel.texts.featuresTitle || ""
                    iconSource: "qrc:/assets/icons/check-circle.svg"
                    Repeater {
                        model: ctl.featureLines
                        delegate: Row {
                            required property string modelData
                            spacing: 12
                            IconImage { source: "qrc:/assets/icons/check.svg"; width: 18; height: 18; color: panel.accentMark }
                            Text { text: modelData; textFormat: Text.PlainText; color: AppTheme.onSurface }
                        }
                    }
                }
                SectionCard {
                    width: parent.width
                    title: panel.texts.quantityTitle || ""
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        PlainToolButton {
                            objectName: "confirmMinus"
                            enabled: ctl.canDecrease
                            icon.source: "qrc:/assets/icons/minus.svg"
                            // Disabled: faint, and still 3:1 on the card.
                            icon.color: enabled ? panel.accentMark : AppTheme.faint(AppTheme.onSurface, 0.35)
                            onClicked: ctl.decrease()
                        }
                        Text {
                            objectName: "confirmQuantity"
                            width: 80
                            horizontalAlignment: Text.AlignHCenter
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.quantity
                            font.bold: true
                            font.pixelSize: 22
                            color: panel.accentMark
                        }
                        PlainToolButton {
                            objectName: "confirmPlus"
                            enabled: ctl.canIncrease
                            icon.source: "qrc:/assets/icons/plus.svg"
                            icon.color: enabled ? panel.accentMark : AppTheme.faint(AppTheme.onSurface, 0.35)
                            onClicked: ctl.increase()
                        }
                    }
                    // The quick picks a clear gap below the steppers.
                    Item {
                        implicitHeight: picks.height + Sizes.scaled(12)
                        Row {
                            id: picks
                            y: Sizes.scaled(12)
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Repeater {
                                model: ctl.quickPicks
                                delegate: Button {
                                    required property int modelData
                                    objectName: "confirmPick" + modelData
                                    readonly property bool selected: ctl.quantity === modelData
                                    text: modelData
                                    onClicked: ctl.pick(modelData)
                                    contentItem: Text {
                                        text: parent.text
                                        horizontalAlignment: Text.AlignHCenter
                                        color: parent.selected ? "white" : panel.accentText
                                    }
                                    background: Rectangle {
                                        implicitWidth: 48; implicitHeight: 32; radius: 16
                                        // Deepened where the white number would not read on it.
                                        color: parent.selected ? AppTheme.readable(panel.accent, "white") : "transparent"
                                        border.width: parent.selected ? 0 : 1
                                        border.color: panel.accentText
                                    }
                                    FocusRing { ground: AppTheme.surface }
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Column {
                Layout.fillWidth: true
                // At the start side, mirrored with the dialog.
                Text { anchors.left: parent.left; text: panel.texts.totalLabel || ""; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
                Text {
                    objectName: "confirmTotalPrice"
                    anchors.left: parent.left
                    text: ctl.totalPriceText
                    font.bold: true
                    font.pixelSize: 20
                    color: panel.accentMark
                }
            }
            Column {
                Text { anchors.right: parent.right; text: panel.texts.durationLabel || ""; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
                Text {
                    objectName: "confirmTotalDays"
                    anchors.right: parent.right
                    text: ctl.totalDaysText
                    font.bold: true
                    color: AppTheme.onSurface
                }
            }
        }
        DialogActionButton {
            objectName: "confirmPurchase"
            Layout.fillWidth: true
            implicitHeight: 52
            primary: true
            buttonColor: panel.accent
            text: panel.texts.purchaseLabel || ""
            onClicked: ctl.confirm()
        }
    }
}
