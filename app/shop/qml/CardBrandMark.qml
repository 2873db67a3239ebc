import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A small card-shaped mark of a card brand in its colour.
Rectangle {
    id: mark

    property string brand
    property color tint: "#9E9E9E"
    property real markHeight: 20

    readonly property string label: ({
        "visa": "VISA", "mastercard": "MC", "amex": "AMEX", "discover": "DISC", "jcb": "JCB"
    })[brand] || ""
    // UnionPay and an unknown brand show the card's outline in place of a logo.
    readonly property bool outline: label === ""

    implicitHeight: markHeight
    implicitWidth: markHeight * 1.5
    radius: markHeight * 0.18
    color: outline ? "transparent" : "white"
    border.width: outline ? 0 : Math.max(1, markHeight / 14)
    border.color: tint

    IconImage {
        objectName: "cardOutline"
        visible: mark.outline
        anchors.centerIn: parent
        width: mark.markHeight * 1.3
        height: mark.markHeight * 1.3
        sourceSize: Qt.size(width, height)
        source: "qrc:/assets/icons/payment/credit-card.svg"
        color: mark.tint
    }
    Label {
        visible: !mark.outline
        anchors.centerIn: parent
        text: mark.label
        font.pixelSize: mark.markHeight * (mark.label.length > 3 ? 0.34 : 0.42)
        font.weight: Font.Black
        font.italic: mark.brand === "visa"
        color: mark.tint
    }
}
