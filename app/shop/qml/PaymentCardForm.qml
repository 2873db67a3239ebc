import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Shapes
import Vantorel.Foundation
import Vantorel.Shop

// The card form: number, expiry and CVC in one box, the brand of the number, and the
// secure-payment note. The fields pass what is typed to the flow and show what it keeps;
// nothing typed here is kept by the view.
ColumnLayout {
    id: form

    property CheckoutFlow flow
    readonly property color boxBorder: AppTheme.dark ? "#3D3D3D" : "#E0E0E0"
    readonly property color boxColor: AppTheme.dark ? AppTheme.surface : "white"
    // Card digits read left to right whatever the language.
    readonly property int cardHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    spacing: Sizes.scaled(12)

    Connections {
        target: form.flow
        function onFocusRequested(field) {
            if (field === "expiry")
                expiryInput.forceActiveFocus()
            else if (field === "cvc")
                cvcInput.forceActiveFocus()
        }
    }

    Label {
        text: form.flow ? form.flow.labels.cardInformation : ""
        font.weight: Font.DemiBold
        color: AppTheme.onBackground
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: cells.implicitHeight + 2
        radius: 10
        color: form.boxColor
        border.width: 1
        border.color: form.boxBorder
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            id: cells
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            CardCell {
                Layout.fillWidth: true
                focused: numberInput.activeFocus
                topLeft: true
                topRight: true
                CardInput {
                    id: numberInput
                    objectName: "cardNumberInput"
                    Layout.fillWidth: true
                    text: form.flow ? form.flow.cardNumber : ""
                    placeholderText: form.flow ? form.flow.labels.numberHint : ""
                    inputMethodHints: form.cardHints
                    onTextEdited: form.flow.cardNumber = text
                    onActiveFocusChanged: form.reportFocus("number", activeFocus)
                }
                Item {
                    objectName: "cardBrandIndicator"
                    Layout.preferredWidth: brandRow.implicitWidth
                    Layout.preferredHeight: 28
                    readonly property bool known: form.flow && form.flow.cardBrand !== "unknown"
                    CardBrandMark {
                        objectName: "cardBrandMark"
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        visible: parent.known
                        brand: form.flow ? form.flow.cardBrand : ""
                        tint: form.flow ? form.flow.cardBrandColor : "#9E9E9E"
                        markHeight: 28
                    }
                    Row {
                        id: brandRow
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !parent.known
                        spacing: 4
                        opacity: numberInput.text.length === 0 ? 0.6 : 0.3
                        Repeater {
                            model: form.flow ? form.flow.acceptedBrands : []
                            delegate: CardBrandMark {
                                required property var modelData
                                brand: modelData.id
                                tint: modelData.color
                                markHeight: 24
                            }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: form.boxBorder }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                CardCell {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    focused: expiryInput.activeFocus
                    bottomLeft: true
                    CardInput {
                        id: expiryInput
                        objectName: "cardExpiryInput"
                        Layout.fillWidth: true
                        text: form.flow ? form.flow.cardExpiry : ""
                        placeholderText: form.flow ? form.flow.labels.expiryHint : ""
                        inputMethodHints: form.cardHints
                        onTextEdited: form.flow.cardExpiry = text
                        onActiveFocusChanged: form.reportFocus("expiry", activeFocus)
                    }
                    IconImage {
                        objectName: "cardExpiryValid"
                        visible: form.flow && form.flow.expiryValid
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        sourceSize: Qt.size(40, 40)
                        source: "qrc:/assets/icons/check.svg"
                        // The fixed green, deepened on the white box.
                        color: AppTheme.readable("#22C55E", form.boxColor, 3.0)
                    }
                }
                Rectangle { Layout.fillHeight: true; width: 1; color: form.boxBorder }
                CardCell {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    focused: cvcInput.activeFocus
                    bottomRight: true
                    CardInput {
                        id: cvcInput
                        objectName: "cardCvcInput"
                        Layout.fillWidth: true
                        text: form.flow ? form.flow.cardCvc : ""
                        placeholderText: form.flow ? form.flow.labels.cvcHint : ""
                        echoMode: TextInput.Password
                        passwordCharacter: "\u2022"
                        inputMethodHints: form.cardHints
                        onTextEdited: form.flow.cardCvc = text
                        onActiveFocusChanged: form.reportFocus("cvc", activeFocus)
                    }
                    IconImage {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        sourceSize: Qt.size(40, 40)
                        source: "qrc:/assets/icons/payment/credit-card.svg"
                        color: AppTheme.faint(AppTheme.onSurface, 0.25)
                    }
                }
            }
        }
    }

    Label {
        objectName: "cardExpiryError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: form.flow ? form.flow.expiryError : ""
        wrapMode: Text.WordWrap
        font.pixelSize: Sizes.fontSize(12)
        color: AppTheme.error
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: Sizes.scaled(6)
        readonly property color grey: AppTheme.dark ? "#9CA3AF" : "#6B7280"
        IconImage {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            sourceSize: Qt.size(28, 28)
            source: "qrc:/assets/icons/payment/lock.svg"
            color: parent.grey
        }
        Label {
            text: form.flow ? form.flow.labels.securePayments : ""
            font.pixelSize: Sizes.fontSize(12)
            color: parent.grey
        }
    }

    function reportFocus(field, focused) {
        if (!form.flow)
            return
        if (focused)
            form.flow.focusedField = field
        else if (form.flow.focusedField === field)
            form.flow.focusedField = ""
    }

    component CardInput: TextField {
        background: null
        leftPadding: 0
        rightPadding: 0
        font.pixelSize: Sizes.fontSize(16)
        color: AppTheme.onSurface
        placeholderTextColor: AppTheme.readable("#9E9E9E", form.boxColor, 3.0)
    }

    // A cell's border while its field has the focus: rounded only where it meets the
    // box's rounded corners, square along the dividers.
    component CardCell: Item {
        id: cell
        property bool focused: false
        property bool topLeft: false
        property bool topRight: false
        property bool bottomLeft: false
        property bool bottomRight: false
        default property alias content: cellRow.data
        // The box's radius inside its 1 px border, at the middle of the 2 px line.
        readonly property real corner: 8
        readonly property real tl: topLeft ? corner : 0
        readonly property real tr: topRight ? corner : 0
        readonly property real bl: bottomLeft ? corner : 0
        readonly property real br: bottomRight ? corner : 0
        implicitHeight: 52
        Shape {
            objectName: "cardCellFocus"
            anchors.fill: parent
            visible: cell.focused
            ShapePath {
                strokeWidth: 2
                strokeColor: AppTheme.primary
                fillColor: "transparent"
                startX: 1 + cell.tl; startY: 1
                PathLine { x: cell.width - 1 - cell.tr; y: 1 }
                PathArc { x: cell.width - 1; y: 1 + cell.tr; radiusX: cell.tr; radiusY: cell.tr }
                PathLine { x: cell.width - 1; y: cell.height - 1 - cell.br }
                PathArc { x: cell.width - 1 - cell.br; y: cell.height - 1; radiusX: cell.br; radiusY: cell.br }
                PathLine { x: 1 + cell.bl; y: cell.height - 1 }
                PathArc { x: 1; y: cell.height - 1 - cell.bl; radiusX: cell.bl; radiusY: cell.bl }
                PathLine { x: 1; y: 1 + cell.tl }
                PathArc { x: 1 + cell.tl; y: 1; radiusX: cell.tl; radiusY: cell.tl }
            }
        }
        RowLayout {
            id: cellRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
        }
    }
}
