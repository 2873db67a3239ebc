import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel.Vpn

// The automatic choice and one entry per country; the logic sits in ServerPickerController.
ListView {
    id: list
    property alias dashboard: picker.dashboard
    property alias localeTag: picker.localeTag
    property string smartTitle: "Smart Selection"
    property string smartSubtitle: "Automatically choose the best server"
    property var countText: function(n) { return n === 0 ? "No servers" : (n === 1 ? "1 server available" : n + " servers available") }
    function alpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    signal closeRequested()
    signal usageLimitRequested()

    ServerPickerController {
        id: picker
        onCloseRequested: list.closeRequested()
        onUsageLimitRequested: list.usageLimitRequested()
    }
    Component.onCompleted: Qt.callLater(picker.startPings)

    clip: true
    spacing: 2
    model: picker.entries
    header: ItemDelegate {
        width: list.width
        height: 64
        onClicked: picker.selectSmart()
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Qt.rgba(0.18, 0.62, 0.36, 0.1)
                Label { anchors.centerIn: parent; text: "\u2728"; color: "#2E9E5B"; font.pixelSize: 15 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { text: list.smartTitle; font.weight: Font.DemiBold }
                Label { text: list.smartSubtitle; opacity: 0.7; font.pixelSize: 12 }
            }
            Label { visible: picker.isSmartZone; text: "\u2714"; color: "#2E9E5B" }
        }
    }
    delegate: ItemDelegate {
        required property var modelData
        width: list.width
        height: 60
        opacity: modelData.restricted ? 0.4 : 1
        onClicked: picker.selectCountry(modelData.country)
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: alpha(palette.mid, 0.3)
                Label { anchors.centerIn: parent; text: modelData.flag; font.pixelSize: 24 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { text: modelData.name; font.weight: modelData.selected ? Font.DemiBold : Font.Normal }
                Label { text: list.countText(modelData.count); opacity: 0.7; font.pixelSize: 12 }
            }
            LatencyBadge { progress: modelData.latency }
            Label {
                text: modelData.selected ? "\u25C9" : "\u25CB"
                color: modelData.selected ? palette.highlight : alpha(palette.mid, 0.3)
                font.pixelSize: 24
            }
        }
    }
}
