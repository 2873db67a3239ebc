import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Referral

// The withdrawal dialog: a panel 85 % of the window high with the currency picker, the
// preview, the form the currency needs and the submit button. Checks, numbers and the
// submission live in WithdrawalDialogController.
Rectangle {
    id: dialog
    objectName: "withdrawalDialog"

    property alias wallet: ctl.wallet
    property alias amountCents: ctl.amountCents
    property alias payoutSettings: ctl.payoutSettings
    readonly property alias controller: ctl
    readonly property var catalogue: LocalizationScope.catalogue
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property real windowWidth: Window.window ? Window.window.width : 600

    function t(name, english) { return catalogue ? catalogue[name] : english }
    readonly property real menuRowHeight: Sizes.scaled(40)
    // The measured room below the picker, else half the window.
    // Set at each redraw, not bound: the menu's own layout would feed back into it.
    property real menuLimit: windowHeight / 2
    Connections {
        target: ctl
        function onRedrawn() {
            dialog.menuLimit = ctl.menuMaxHeight > 0 ? ctl.menuMaxHeight : dialog.windowHeight / 2
            // Every redraw measures the room again once it is laid out: a new window
            // height moves the picker as a new width does.
            Qt.callLater(dialog.measure)
        }
    }

    implicitWidth: Math.min(Sizes.scaled(560), windowWidth - 32)
    implicitHeight: windowHeight * 0.85
    radius: Sizes.scaled(24)
    color: AppTheme.surface
    // Only the top corners are rounded.
    Rectangle {
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        height: parent.radius
        color: parent.color
    }

    WithdrawalDialogController {
        id: ctl
        onCloseRequested: Dialogs.closeDialog(dialog)
    }
    // After the dialog host has set the inputs.
    Component.onCompleted: Qt.callLater(ctl.open)
    Component.onDestruction: ctl.dispose()
    onWindowHeightChanged: ctl.redraw()
    onWindowWidthChanged: ctl.redraw()

    // A labelled text input; the controller keeps what is typed and resets it on a
    // currency change.
    component BankField: ColumnLayout {
        id: bankField
        required property string field
        property string label
        property string hint
        property int hints: Qt.ImhNone
        readonly property string error: ctl.errors[field] || ""
        Layout.fillWidth: true
        spacing: 4
        function reset() { input.text = ctl[field] }
        Connections {
            target: ctl
            function onFieldsChanged() { bankField.reset() }
        }
        Label {
            objectName: "label-" + bankField.field
            Layout.fillWidth: true
            text: bankField.label
            // Set, not implied by the text: a mirrored dialog keeps the labels that
            // stay English at the start too.
            horizontalAlignment: Text.AlignLeft
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(13)
            font.weight: Font.Medium
        }
        TextField {
            id: input
            objectName: "field-" + bankField.field
            Layout.fillWidth: true
            placeholderText: bankField.hint
            // At the start like the labels: its implied alignment would follow the
            // English hint and stay left in a mirrored dialog.
            horizontalAlignment: TextInput.AlignLeft
            inputMethodHints: bankField.hints
            color: AppTheme.onSurface
            placeholderTextColor: AppTheme.onSurfaceVariant
            Component.onCompleted: text = ctl[bankField.field]
            onTextEdited: ctl[bankField.field] = text
            // Focused, the border takes the primary colour at twice its width.
            background: Rectangle {
                radius: 10
                color: AppTheme.background
                border.width: input.activeFocus ? 2 : 1
                border.color: bankField.error.length > 0 ? AppTheme.error : input.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
            }
        }
        Label {
            objectName: "error-" + bankField.field
            visible: bankField.error.length > 0
            text: bankField.error
            color: AppTheme.error
            font.pixelSize: Sizes.fontSize(12)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The handle bar.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Sizes.scaled(8)
            width: Sizes.scaled(40); height: 4; radius: 2
            color: AppTheme.alpha(AppTheme.onSurface, 0.2)
        }
        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Sizes.scaled(16)
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                // Labels that fill: a column of fixed-width items could not grow, and
                // the close button would sit beside the title instead of at the right end.
                Label {
                    Layout.fillWidth: true
                    text: dialog.t("withdrawFunds", "Withdraw Funds")
                    font.bold: true
                    font.pixelSize: Sizes.fontSize(18)
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "availableLine"
                    Layout.fillWidth: true
                    text: dialog.t("availableForUse", "Available") + ": " + ctl.amountText
                    color: AppTheme.alpha(AppTheme.onSurface, 0.65)
                }
            }
            PlainToolButton {
                objectName: "closeWithdrawal"
                icon.source: "qrc:/assets/icons/close.svg"
                icon.color: AppTheme.onSurface
                Accessible.name: dialog.t("close", "Close")
                onClicked: Dialogs.closeDialog(dialog)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.08) }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 2 * Sizes.scaled(16) + Qt.inputMethod.keyboardRectangle.height
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form
                x: Sizes.scaled(16)
                y: Sizes.scaled(16)
                width: body.width - 2 * Sizes.scaled(16)
                spacing: Sizes.scaled(12)

                Label {
                    text: dialog.t("targetCurrency", "Target Currency")
                    color: AppTheme.onSurface
                    font.weight: Font.Medium
                }
                // The picker box.
                AbstractButton {
                    id: pickerBox
                    objectName: "currencyPicker"
                    Layout.fillWidth: true
                    implicitHeight: Sizes.scaled(48)
                    onClicked: menu.visible ? menu.close() : menu.open()
                    onWidthChanged: Qt.callLater(dialog.measure)
                    onHeightChanged: Qt.callLater(dialog.measure)
                    Component.onCompleted: Qt.callLater(dialog.measure)
                    background: Rectangle {
                        radius: 10
                        color: AppTheme.background
                        border.color: AppTheme.outlineVariant
                    }
                    FocusRing {}
                    contentItem: RowLayout {
                        spacing: Sizes.scaled(8)
                        IconImage {
                            Layout.leftMargin: Sizes.scaled(12)
                            width: Sizes.iconSize(18); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/wallet-card.svg"
                            color: AppTheme.primary
                        }
                        Label {
                            objectName: "selectedCurrency"
                            Layout.fillWidth: true
                            text: ctl.selectedLabel
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            color: AppTheme.onSurface
                        }
                        IconImage {
                            Layout.rightMargin: Sizes.scaled(12)
                            width: Sizes.iconSize(16); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/chevron-down.svg"
                            color: AppTheme.onSurface
                        }
                    }
                    Popup {
                        id: menu
                        objectName: "currencyMenu"
                        y: pickerBox.height + Sizes.scaled(4)
                        width: pickerBox.width
                        padding: 0
                        // With the focus, Escape closes the menu alone. A press on the
                        // picker does not close it: the picker's tap does, instead of
                        // opening it again at once.
                        focus: true
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
                        background: Rectangle {
                            radius: 10
                            color: AppTheme.surface
                            border.color: AppTheme.outlineVariant
                        }
                        contentItem: ListView {
                            id: menuList
                            clip: true
                            implicitHeight: Math.min(21 * dialog.menuRowHeight, dialog.menuLimit)
                            model: ctl.currencies
                            ScrollBar.vertical: ScrollBar {}
                            // Over the modal dialog the wheel would not reach the list.
                            WheelRelay { target: menuList }
                            delegate: ItemDelegate {
                                required property var modelData
                                objectName: "currency-" + modelData.code
                                focusPolicy: Qt.StrongFocus
                                width: menuList.width
                                height: dialog.menuRowHeight
                                text: modelData.label
                                background: Rectangle { color: modelData.selected ? AppTheme.alpha(AppTheme.primary, 0.12) : "transparent" }
                                FocusRing { inside: true; controlRadius: 0; ground: AppTheme.surface }
                                onClicked: {
                                    menu.close()
                                    ctl.selectCurrency(modelData.index)
                                }
                            }
                        }
                    }
                }

                // A currency the service does not take yet.
                ColumnLayout {
                    objectName: "unsupportedNotice"
                    visible: !ctl.supported
                    Layout.fillWidth: true
                    spacing: Sizes.scaled(6)
                    Label {
                        text: ctl.selectedLabel
                        font.bold: true
                        color: AppTheme.onSurface
                    }
                    Label {
                        text: dialog.t("comingSoonSupport", "Coming soon")
                        font.weight: Font.Medium
                        color: AppTheme.primary
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: dialog.t("workingToSupportCurrency", "")
                        color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                    }
                }

                ColumnLayout {
                    objectName: "withdrawalForm"
                    visible: ctl.supported
                    Layout.fillWidth: true
                    spacing: Sizes.scaled(12)

                    // Preview.
                    Rectangle {
                        objectName: "preview"
                        Layout.fillWidth: true
                        implicitHeight: preview.implicitHeight + 2 * Sizes.scaled(14)
                        radius: 12
                        color: AppTheme.alpha(AppTheme.primary, 0.06)
                        border.color: AppTheme.alpha(AppTheme.primary, 0.2)
                        ColumnLayout {
                            id: preview
                            anchors.fill: parent
                            anchors.margins: Sizes.scaled(14)
                            spacing: Sizes.scaled(6)
                            Label { text: dialog.t("withdrawalSummary", "Withdrawal Summary"); font.bold: true; color: AppTheme.onSurface }
                            RowLayout {
                                Label { Layout.fillWidth: true; text: dialog.t("amount", "Amount"); color: AppTheme.onSurface }
                                Label { objectName: "previewAmount"; text: ctl.amountText; color: AppTheme.onSurface }
                            }
                            RowLayout {
                                Label { Layout.fillWidth: true; text: dialog.t("processingFee", "Processing Fee"); color: AppTheme.onSurface }
                                Label { objectName: "previewFee"; text: ctl.feeText; color: AppTheme.error }
                            }
                            RowLayout {
                                Label { text: dialog.t("conversionFee", "Conversion Fee"); color: AppTheme.onSurface }
                                Rectangle {
                                    implicitWidth: badge.implicitWidth + 10; implicitHeight: badge.implicitHeight + 4
                                    radius: 4
                                    color: AppTheme.alpha(AppTheme.primary, 0.15)
                                    Label { id: badge; anchors.centerIn: parent; text: ctl.selectedCode; font.pixelSize: Sizes.fontSize(11); color: AppTheme.primary }
                                }
                                Item { Layout.fillWidth: true }
                                Label { objectName: "previewRateFee"; text: ctl.rateFeeText; color: AppTheme.error }
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.1) }
                            RowLayout {
                                Label { Layout.fillWidth: true; text: dialog.t("youllReceive", "You'll Receive"); font.bold: true; color: AppTheme.onSurface }
                                Label {
                                    objectName: "previewReceive"
                                    text: ctl.receiveText
                                    font.bold: true
                                    font.pixelSize: Sizes.fontSize(17)
                                    color: AppTheme.primary
                                }
                            }
                            RowLayout {
                                IconImage {
                                    width: Sizes.iconSize(13); height: width
                                    sourceSize: Qt.size(width, height)
                                    source: "qrc:/assets/icons/info.svg"
                                    color: AppTheme.alpha(AppTheme.onSurface, 0.5)
                                }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: dialog.t("finalAmountMayVary", "")
                                    font.pixelSize: Sizes.fontSize(11)
                                    color: AppTheme.alpha(AppTheme.onSurface, 0.55)
                                }
                            }
                        }
                    }

                    // Instructions.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: info.implicitHeight + 2 * Sizes.scaled(12)
                        radius: 10
                        color: AppTheme.alpha(AppTheme.secondary, 0.08)
                        ColumnLayout {
                            id: info
                            anchors.fill: parent
                            anchors.margins: Sizes.scaled(12)
                            Label {
                                objectName: "currencyInfo"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: ctl.form.info || ""
                                horizontalAlignment: Text.AlignLeft
                                color: AppTheme.onSurface
                            }
                            Label {
                                visible: ctl.form.showHkNote === true
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: dialog.t("commonBankCodes", "")
                                font.pixelSize: Sizes.fontSize(11)
                                color: AppTheme.alpha(AppTheme.onSurface, 0.6)
                            }
                        }
                    }

                    BankField {
                        field: "name"
                        label: dialog.t("accountHolderName", "Account Holder Name")
                        hint: ctl.form.nameHint || ""
                    }
                    // One account part across, two in widths of 2 to 3, or three with
                    // the first two side by side and the third below.
                    GridLayout {
                        Layout.fillWidth: true
                        columns: ctl.form.accountParts === 1 ? 1 : 2
                        columnSpacing: Sizes.scaled(10)
                        rowSpacing: Sizes.scaled(12)
                        BankField {
                            field: "account1"
                            label: ctl.form.account1Label || ""
                            hint: ctl.form.account1Hint || ""
                            hints: ctl.form.accountInput === "email" ? Qt.ImhEmailCharactersOnly : Qt.ImhDigitsOnly
                            Layout.preferredWidth: ctl.form.accountParts === 2 ? 2 : 1
                        }
                        BankField {
                            visible: ctl.form.accountParts >= 2
                            field: "account2"
                            label: ctl.form.account2Label || ""
                            hint: ctl.form.account2Hint || ""
                            hints: Qt.ImhDigitsOnly
                            Layout.preferredWidth: ctl.form.accountParts === 2 ? 3 : 1
                        }
                        BankField {
                            visible: ctl.form.accountParts === 3
                            field: "account3"
                            label: ctl.form.account3Label || ""
                            hint: ctl.form.account3Hint || ""
                            hints: Qt.ImhDigitsOnly
                            Layout.columnSpan: 2
                        }
                    }
                    BankField {
                        visible: ctl.form.needsAddress === true
                        field: "address"
                        label: dialog.t("streetAddress", "Street Address")
                        hint: dialog.t("enterStreetAddress", "Enter street address")
                    }
                    BankField {
                        visible: ctl.form.needsCity === true
                        field: "city"
                        label: dialog.t("city", "City")
                        hint: dialog.t("enterCity", "Enter city")
                    }
                    RowLayout {
                        visible: ctl.form.hasRegion === true
                        Layout.fillWidth: true
                        spacing: Sizes.scaled(10)
                        BankField {
                            field: "region"
                            label: ctl.form.regionLabel || ""
                            hint: ctl.form.regionHint || ""
                            Layout.preferredWidth: 1
                        }
                        BankField {
                            visible: ctl.form.hasPostcode === true
                            field: "postcode"
                            label: ctl.form.postcodeLabel || ""
                            hint: ctl.form.postcodeHint || ""
                            hints: Qt.ImhDigitsOnly
                            Layout.preferredWidth: 1
                        }
                    }
                    RowLayout {
                        objectName: "readyNote"
                        visible: ctl.complete
                        Layout.fillWidth: true
                        IconImage {
                            width: Sizes.iconSize(16); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/check-circle.svg"
                            color: "#4CAF50"
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: dialog.t("withdrawEntireWalletBalance", "")
                            font.pixelSize: Sizes.fontSize(12)
                            color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                        }
                    }
                    RowLayout {
                        objectName: "withdrawalConfirming"
                        visible: ctl.confirming
                        Layout.fillWidth: true
                        spacing: Sizes.scaled(8)
                        LoadingSpinner { size: 16; color: AppTheme.primary }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: ctl.confirmingText
                            font.pixelSize: Sizes.fontSize(12)
                            color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                        }
                    }
                    Button {
                        id: submitButton
                        objectName: "submitWithdrawal"
                        Layout.fillWidth: true
                        implicitHeight: Sizes.scaled(48)
                        enabled: ctl.canSubmit
                        onClicked: ctl.submit()
                        contentItem: Item {
                            LoadingSpinner {
                                anchors.centerIn: parent
                                visible: ctl.busy
                                size: 20
                                color: AppTheme.onPrimary
                            }
                            Label {
                                anchors.centerIn: parent
                                visible: !ctl.busy
                                text: dialog.t("withdrawAction", "Withdraw")
                                color: AppTheme.onPrimary
                                font.bold: true
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: submitButton.enabled ? AppTheme.primary : AppTheme.alpha(AppTheme.primary, 0.4)
                        }
                        FocusRing {}
                    }
                }
            }
        }
    }

    // The room below the picker box for its menu, measured after a frame.
    function measure() {
        if (!Window.window || pickerBox.height <= 0)
            return
        const top = pickerBox.mapToItem(null, 0, 0).y
        ctl.measureMenuSpace(windowHeight, top, pickerBox.height, Qt.inputMethod.keyboardRectangle.height, Sizes.scaled(8))
    }
}
