import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// A small card-shaped mark of a card brand in its colour.
Rectangle {
    id: mark

    property string brand
    property color tint: "#9E9E9E"
    property real markHeight: 20

    readonly property string label: ({
        "visa": "VISA", "mastercard": "MC", "amex": "AMEX", "discover": "DISC", "jcb": "JCB", "unionpay": "UP"
    })[brand] || ""

    implicitHeight: markHeight
    implicitWidth: markHeight * 1.5
    radius: markHeight * 0.18
    color: "white"
    border.width: Math.max(1, markHeight / 14)
    border.color: tint

    Label {
        anchors.centerIn: parent
        text: mark.label
        font.pixelSize: mark.markHeight * (mark.label.length > 3 ? 0.34 : 0.42)
        font.weight: Font.Black
        font.italic: mark.brand === "visa"
        color: mark.tint
    }
}
