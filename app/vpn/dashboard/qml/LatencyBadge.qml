import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// The latency pill: a spinner while a run goes on, then the best latency.
Rectangle {
    id: badge
    // A latencyProgress, or undefined for none.
    property var progress
    readonly property int state_: progress === undefined || progress === null ? 0 : progress.badgeState
    readonly property color accent: state_ === 0 ? AppTheme.outline : (state_ === 3 ? "#2E9E5B" : "#D64545")
    // The accent as the pill's ink: its small text at 4.5:1 on the pill's tint over the card,
    // deepened or lifted where the accent alone would not (the red on the dark card).
    readonly property color ink: AppTheme.readable(accent, AppTheme.blend(AppTheme.surface, accent, 0.14))

    implicitWidth: row.implicitWidth + 12
    implicitHeight: 22
    radius: height / 2
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.14)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        LoadingSpinner {
            visible: badge.state_ === 0
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            strokeWidth: 2
            color: badge.ink
        }
        IconImage {
            objectName: "latencyIcon"
            visible: badge.state_ !== 0
            anchors.verticalCenter: parent.verticalCenter
            width: 12; height: 12
            sourceSize: Qt.size(width, height)
            // Crossed-out signal, one bar, full signal.
            source: badge.state_ === 1 ? "qrc:/assets/icons/signal-off.svg"
                  : (badge.state_ === 2 ? "qrc:/assets/icons/signal-low.svg" : "qrc:/assets/icons/signal-full.svg")
            color: badge.ink
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.state_ >= 2
            text: visible ? badge.progress.latencyText : ""
            color: badge.ink
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
