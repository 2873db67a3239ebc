import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Vpn

// The automatic choice and one entry per country; the logic sits in ServerPickerController.
AppListView {
    id: list
    property alias dashboard: picker.dashboard
    property alias localeTag: picker.localeTag
    // Texts from the host's catalogue.
    property string smartTitle
    property string smartSubtitle
    property var countText: function(n) { return "" }
    // Country entries shown.
    readonly property int count: picker.countries.count
    readonly property color green: "#2E9E5B"
    // The green as an icon on its 10 % disc over the sheet: deepened where it would not
    // reach 3:1 there.
    readonly property color greenInk: AppTheme.readable(green, AppTheme.blend(AppTheme.background, green, 0.1), 3)
    // The wand's strokes are thin and draw lighter than their ink: its green is held to the
    // text's 4.5:1 on the disc, so what is drawn still stands out.
    readonly property color wandInk: AppTheme.readable(green, AppTheme.blend(AppTheme.background, green, 0.1))
    signal closeRequested()
    signal usageLimitRequested()

    ServerPickerController {
        id: picker
        onCloseRequested: list.closeRequested()
        onUsageLimitRequested: list.usageLimitRequested()
    }
    // Pings start after the first frame that has servers.
    function startPingsLater() {
        if (!picker.pingsStarted && picker.countries.count > 0)
            Qt.callLater(picker.startPings)
    }
    Component.onCompleted: startPingsLater()
    Connections {
        target: picker
        function onChanged() { list.startPingsLater() }
    }

    padding: 16
    spacing: 2

    // Without an account provider the picker shows nothing, the automatic entry included.
    Item {
        objectName: "serverPickerSmart"
        visible: picker.hasAccount
        implicitHeight: visible ? 64 + Sizes.scaled(20) : 0
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: list.smartTitle
        Rectangle {
            id: smartBox
            width: parent.width
            height: 64
            radius: Sizes.scaled(12)
            FocusRing { control: smartBox.parent; controlRadius: smartBox.radius; onActivated: picker.selectSmart() }
            color: smartTap.pressed ? AppTheme.alpha(AppTheme.primary, 0.10) : (smartHover.hovered ? AppTheme.alpha(AppTheme.primary, 0.04) : "transparent")
            TapHandler { id: smartTap; onTapped: picker.selectSmart() }
            HoverHandler { id: smartHover; cursorShape: Qt.PointingHandCursor }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 12
                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: AppTheme.alpha(list.green, 0.1)
                    IconImage {
                        anchors.centerIn: parent
                        source: "qrc:/assets/icons/magic-wand.svg"
                        width: Sizes.iconSize(15); height: width
                        sourceSize: Qt.size(width, height)
                        color: list.wandInk
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text { text: list.smartTitle; font.weight: Font.DemiBold; font.pixelSize: Sizes.fontSize(15); color: AppTheme.onSurface }
                    Text { Layout.fillWidth: true; text: list.smartSubtitle; elide: Text.ElideRight; font.pixelSize: Sizes.fontSize(12); color: AppTheme.onSurfaceVariant }
                }
                IconImage {
                    visible: picker.isSmartZone
                    source: "qrc:/assets/icons/check-circle.svg"
                    width: 24; height: 24
                    sourceSize: Qt.size(24, 24)
                    color: list.greenInk
                }
            }
        }
    }

    // A row keeps its delegate while its country is listed; a ping result changes only
    // its latency.
    Repeater {
        model: picker.countries
        delegate: Rectangle {
            id: entry
            required property string country
            required property string name
            required property string flag
            required property int count
            required property bool selected
            required property bool restricted
            required property var latency
            objectName: "serverEntry-" + country
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: name
            implicitHeight: 60
            radius: Sizes.scaled(12)
            color: tap.pressed ? AppTheme.alpha(AppTheme.primary, 0.10) : (hover.hovered ? AppTheme.alpha(AppTheme.primary, 0.04) : "transparent")
            TapHandler { id: tap; onTapped: picker.selectCountry(entry.country) }
            HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
            FocusRing { controlRadius: entry.radius; onActivated: picker.selectCountry(entry.country) }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 12
                // A restricted country is drawn faint; its focus ring is not.
                opacity: entry.restricted ? 0.4 : 1
                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: AppTheme.alpha(AppTheme.primaryContainer, 0.3)
                    Text { anchors.centerIn: parent; text: entry.flag; font.pixelSize: Sizes.fontSize(24) }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: entry.name
                        elide: Text.ElideRight
                        font.pixelSize: Sizes.fontSize(15)
                        font.weight: entry.selected ? Font.DemiBold : Font.Normal
                        color: AppTheme.onSurface
                    }
                    Text { text: list.countText(entry.count); font.pixelSize: Sizes.fontSize(12); color: AppTheme.onSurfaceVariant }
                }
                LatencyBadge { objectName: "serverLatency-" + entry.country; progress: entry.latency }
                Rectangle {
                    width: 24; height: 24; radius: 12
                    color: entry.selected ? AppTheme.primary : "transparent"
                    border.width: 2
                    border.color: entry.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurfaceVariant, 0.3)
                    IconImage {
                        visible: entry.selected
                        anchors.centerIn: parent
                        source: "qrc:/assets/icons/check.svg"
                        width: 16; height: 16
                        sourceSize: Qt.size(16, 16)
                        color: AppTheme.onPrimary
                    }
                }
            }
        }
    }
}
