import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// One message of a conversation. The user's own sit at the reading direction's end
// (the right, or the left in a mirrored layout) with the lower corner on that side
// square; support's at its start. Message texts are plain text.
Item {
    id: root

    // A map of SupportScreenController::messageItems.
    property var message: ({})
    property string youLabel: "You"
    property string supportLabel: "Support"
    readonly property bool own: message.own === true
    readonly property real maxBubbleWidth: width * 0.75

    implicitHeight: bubble.height + time.implicitHeight + ResponsiveScale.scaled(4)

    Rectangle {
        id: bubble
        objectName: "support-bubble"
        anchors.top: parent.top
        anchors.right: root.own ? parent.right : undefined
        anchors.left: root.own ? undefined : parent.left
        width: Math.min(root.maxBubbleWidth, Math.max(header.implicitWidth, body.implicitWidth) + 2 * pad)
        height: header.implicitHeight + body.height + 2 * pad + ResponsiveScale.scaled(4)
        readonly property real pad: ResponsiveScale.scaled(12)
        radius: ResponsiveScale.scaled(14)
        // Opaque, so the square corner hides the rounded border beneath it.
        color: root.own ? AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.10) : AppTheme.surface
        border.width: 1
        border.color: root.own ? AppTheme.alpha(AppTheme.primary, 0.35) : AppTheme.alpha(AppTheme.outlineVariant, 0.6)

        // The square lower corner on the speaker's side.
        Rectangle {
            objectName: "support-bubble-corner"
            anchors.bottom: parent.bottom
            anchors.right: root.own ? parent.right : undefined
            anchors.left: root.own ? undefined : parent.left
            width: parent.radius
            height: parent.radius
            color: parent.color
            border.width: 0
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: bubble.border.color
            }
            Rectangle {
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: root.own ? parent.right : undefined
                anchors.left: root.own ? undefined : parent.left
                width: 1
                color: bubble.border.color
            }
        }

        Row {
            id: header
            y: bubble.pad
            anchors.left: parent.left
            anchors.leftMargin: bubble.pad
            spacing: ResponsiveScale.scaled(4)
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                readonly property real side: ResponsiveScale.iconSize(14)
                width: side
                height: side
                sourceSize: Qt.size(side * 2, side * 2)
                source: root.own ? "qrc:/assets/icons/person.svg" : "qrc:/assets/icons/headset.svg"
                color: root.own ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
            Text {
                objectName: "support-bubble-sender"
                anchors.verticalCenter: parent.verticalCenter
                text: root.own ? root.youLabel : root.supportLabel
                textFormat: Text.PlainText
                font.pixelSize: ResponsiveScale.fontSize(12)
                font.weight: Font.DemiBold
                color: root.own ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }
        Text {
            id: body
            objectName: "support-bubble-text"
            anchors.top: header.bottom
            anchors.topMargin: ResponsiveScale.scaled(4)
            anchors.left: parent.left
            anchors.leftMargin: bubble.pad
            width: Math.min(implicitWidth, root.maxBubbleWidth - 2 * bubble.pad)
            text: root.message.txt || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: ResponsiveScale.fontSize(14)
            color: AppTheme.onSurface
        }
    }
    Text {
        id: time
        anchors.top: bubble.bottom
        anchors.topMargin: ResponsiveScale.scaled(4)
        anchors.right: root.own ? parent.right : undefined
        anchors.left: root.own ? undefined : parent.left
        text: root.message.timeText || ""
        textFormat: Text.PlainText
        font.pixelSize: ResponsiveScale.fontSize(11)
        color: AppTheme.faint(AppTheme.onSurface, 0.4)
    }
}
