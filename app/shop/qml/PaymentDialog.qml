import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shop

// The payment dialog: the summary, the body of the checkout's state and the action bar.
// Everything it shows and every rule behind its buttons come from its CheckoutFlow.
Rectangle {
    id: dialog
    objectName: "paymentDialog"

    property CheckoutFlow flow
    readonly property string stateName: flow ? flow.stateName : ""
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property real windowWidth: Window.window ? Window.window.width : 600
    readonly property var catalogue: LocalizationScope.catalogue

    // A popup sits in the window's overlay, outside the mirrored page: it follows the
    // catalogue's language itself.
    LayoutMirroring.enabled: catalogue ? Qt.locale(catalogue.localeCode).textDirection === Qt.RightToLeft : false
    LayoutMirroring.childrenInherit: true

    implicitWidth: Math.min(Sizes.scaled(560), windowWidth - 32)
    implicitHeight: Math.min(layout.implicitHeight, windowHeight * 0.8)
    radius: Sizes.scaled(20)
    color: AppTheme.background
    clip: true

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 0

        // Summary.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Sizes.scaled(12)
            width: 40
            height: 4
            radius: 2
            color: AppTheme.alpha(AppTheme.primary, 0.3)
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Sizes.scaled(20)
            spacing: Sizes.scaled(6)
            Label {
                objectName: "paymentTitle"
                Layout.fillWidth: true
                text: dialog.flow ? dialog.flow.stateTitle : ""
                font.pixelSize: Sizes.fontSize(22)
                font.weight: Font.DemiBold
                color: AppTheme.onBackground
                wrapMode: Text.WordWrap
            }
            RowLayout {
                spacing: Sizes.scaled(6)
                Label {
                    text: dialog.flow ? dialog.flow.amountLabel : ""
                    font.pixelSize: Sizes.fontSize(15)
                    color: AppTheme.onSurfaceVariant
                }
                Label {
                    objectName: "paymentAmount"
                    text: dialog.flow ? dialog.flow.amountText : ""
                    font.pixelSize: Sizes.fontSize(16)
                    font.weight: Font.Bold
                    color: AppTheme.primary
                }
            }
        }

        // Body: one view per state.
        Loader {
            id: body
            objectName: "paymentBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: {
                switch (dialog.stateName) {
                case "selectMethod": return methodView
                case "cardInput": return cardView
                case "qrCode": return qrView
                case "redirecting":
                case "polling":
                case "confirming": return waitView
                case "success": return successView
                case "error": return errorView
                default: return processingView
                }
            }
        }

        // Action bar.
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: AppTheme.alpha(AppTheme.outline, 0.1)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Sizes.scaled(16)
            spacing: Sizes.scaled(12)
            Button {
                id: closeButton
                objectName: "paymentCloseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Sizes.scaled(48)
                enabled: dialog.flow && dialog.flow.closeEnabled
                text: dialog.flow ? dialog.flow.closeLabel : ""
                onClicked: dialog.flow.close()
                contentItem: Item {
                    implicitHeight: closeText.implicitHeight
                    Label {
                        id: closeText
                        anchors.fill: parent
                        visible: !(dialog.flow && dialog.flow.closeWaiting)
                        text: closeButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        // Disabled it is faint, but still reads.
                        color: closeButton.enabled ? AppTheme.onSurface : AppTheme.faint(AppTheme.onSurface, 0.4)
                    }
                    LoadingSpinner {
                        objectName: "paymentClosingSpinner"
                        anchors.centerIn: parent
                        visible: dialog.flow && dialog.flow.closeWaiting
                        size: 18
                        strokeWidth: 2
                    }
                }
                background: Rectangle {
                    radius: Sizes.scaled(12)
                    color: "transparent"
                    border.width: 1
                    border.color: AppTheme.outlineVariant
                }
                FocusRing { controlRadius: Sizes.scaled(12) }
            }
            PrimaryButton {
                id: primaryButton
                objectName: "paymentPrimaryButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                designHeight: 48
                enabled: dialog.flow && dialog.flow.actionEnabled
                text: dialog.flow ? dialog.flow.actionLabel : ""
                font.weight: Font.Bold
                onClicked: dialog.flow.primaryAction()
                // Disabled, the fill fades towards the dialog, only as far as its label
                // still reads on it: a button faded as a whole took its label with it.
                background: Rectangle {
                    radius: Sizes.scaled(12)
                    color: !primaryButton.enabled
                           ? AppTheme.readableFill(AppTheme.blend(AppTheme.background, AppTheme.primary, 0.5),
                                                   AppTheme.onPrimary, 3.0)
                           : primaryButton.down ? Qt.darker(AppTheme.primary, 1.12)
                           : primaryButton.hovered ? Qt.lighter(AppTheme.primary, 1.06) : AppTheme.primary
                }
            }
        }
    }

    Component {
        id: methodView
        Flickable {
            objectName: "paymentMethodView"
            implicitHeight: methods.implicitHeight + 2 * Sizes.scaled(20)
            contentHeight: implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: methods
                x: Sizes.scaled(20)
                y: Sizes.scaled(4)
                width: parent.width - 2 * Sizes.scaled(20)
                spacing: Sizes.scaled(12)
                Repeater {
                    model: dialog.flow ? dialog.flow.methodTiles : []
                    delegate: PaymentMethodTile {
                        required property var modelData
                        Layout.fillWidth: true
                        method: modelData
                        selected: dialog.flow.selectedMethod === modelData.id
                        onTapped: dialog.flow.selectMethod(modelData.id)
                    }
                }
                PromoSection {
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(8)
                    flow: dialog.flow
                }
            }
        }
    }

    Component {
        id: processingView
        Item {
            objectName: "paymentProcessingView"
            implicitHeight: processingColumn.implicitHeight + 2 * Sizes.scaled(24)
            Column {
                id: processingColumn
                anchors.centerIn: parent
                spacing: Sizes.scaled(16)
                LoadingSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 36
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: dialog.flow ? dialog.flow.waitText : ""
                    color: AppTheme.alpha(AppTheme.onBackground, 0.7)
                }
            }
        }
    }

    Component {
        id: cardView
        Flickable {
            objectName: "paymentCardView"
            implicitHeight: cardForm.implicitHeight + 2 * Sizes.scaled(24)
            contentHeight: implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            PaymentCardForm {
                id: cardForm
                x: Sizes.scaled(24)
                y: Sizes.scaled(8)
                width: parent.width - 2 * Sizes.scaled(24)
                flow: dialog.flow
            }
        }
    }

    Component {
        id: qrView
        Flickable {
            objectName: "paymentQrView"
            implicitHeight: qrColumn.implicitHeight + 2 * Sizes.scaled(16)
            contentHeight: implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: qrColumn
                x: Sizes.scaled(16)
                y: Sizes.scaled(8)
                width: parent.width - 2 * Sizes.scaled(16)
                spacing: Sizes.scaled(16)
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: Sizes.scaled(180) + 24
                    implicitHeight: implicitWidth
                    radius: Sizes.scaled(12)
                    color: "white"
                    QrCodeView {
                        objectName: "paymentQrCode"
                        anchors.fill: parent
                        anchors.margins: 12
                        text: dialog.flow ? dialog.flow.redirectUrl : ""
                        foreground: "black"
                        background: "white"
                    }
                }
                Label {
                    objectName: "paymentQrCaption"
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(4)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: dialog.flow ? dialog.flow.qrCaption : ""
                    color: AppTheme.alpha(AppTheme.onBackground, 0.7)
                }
                Rectangle {
                    objectName: "paymentCashbackNote"
                    Layout.fillWidth: true
                    visible: dialog.flow && dialog.flow.cashbackNote.length > 0
                    implicitHeight: noteRow.implicitHeight + 2 * Sizes.scaled(12)
                    radius: Sizes.scaled(10)
                    color: Qt.rgba(0.3, 0.69, 0.31, 0.08)
                    border.color: "#4CAF50"
                    RowLayout {
                        id: noteRow
                        // The note's green tint over the dialog: the dark greens lift off
                        // it on the dark theme.
                        readonly property color ground: AppTheme.blend(AppTheme.background, "#4CAF50", 0.08)
                        anchors.fill: parent
                        anchors.margins: Sizes.scaled(12)
                        spacing: Sizes.scaled(10)
                        IconImage {
                            Layout.preferredWidth: Sizes.iconSize(22)
                            Layout.preferredHeight: Sizes.iconSize(22)
                            sourceSize: Qt.size(44, 44)
                            source: "qrc:/assets/icons/payment/gift.svg"
                            color: AppTheme.readable("#2E7D32", noteRow.ground, 3.0)
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: dialog.flow ? dialog.flow.cashbackNote : ""
                            font.weight: Font.DemiBold
                            color: AppTheme.readable("#1B5E20", noteRow.ground)
                        }
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: Sizes.scaled(8)
                    LoadingSpinner { size: 16; strokeWidth: 2 }
                    Label {
                        text: dialog.flow ? dialog.flow.labels.waiting : ""
                        color: AppTheme.alpha(AppTheme.onBackground, 0.5)
                    }
                }
            }
        }
    }

    Component {
        id: waitView
        Item {
            objectName: "paymentWaitView"
            implicitHeight: waitColumn.implicitHeight + 2 * Sizes.scaled(24)
            ColumnLayout {
                id: waitColumn
                anchors.centerIn: parent
                width: parent.width - 2 * Sizes.scaled(24)
                spacing: 0
                LoadingSpinner {
                    Layout.alignment: Qt.AlignHCenter
                    size: 36
                }
                Label {
                    objectName: "paymentWaitLine"
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(16)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: dialog.flow ? dialog.flow.waitViewLine : ""
                    color: AppTheme.alpha(AppTheme.onBackground, 0.7)
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(8)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: dialog.flow ? dialog.flow.labels.mayTakeAMoment : ""
                    color: AppTheme.alpha(AppTheme.onBackground, 0.5)
                }
                Label {
                    objectName: "paymentNextCheck"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(16)
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.flow ? dialog.flow.nextCheckLine : ""
                    color: AppTheme.alpha(AppTheme.onBackground, 0.5)
                }
            }
        }
    }

    Component {
        id: successView
        PaymentOutcomeView {
            objectName: "paymentSuccessView"
            iconSource: "qrc:/assets/icons/payment/check-circle.svg"
            tint: "#4CAF50"
            text: dialog.flow ? dialog.flow.stateTitle : ""
            bold: true
        }
    }

    Component {
        id: errorView
        PaymentOutcomeView {
            objectName: "paymentErrorView"
            iconSource: "qrc:/assets/icons/payment/warning.svg"
            tint: AppTheme.error
            text: dialog.flow ? dialog.flow.errorViewText : ""
        }
    }
}
