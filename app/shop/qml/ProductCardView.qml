import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation

// One product: badge line (or an empty line of its height), title, period, prices, and
// the action button at the foot. A badged card is highlighted. The card and its button
// both run the tap action.
Rectangle {
    id: card

    property string title
    property string subtitle
    property string actionLabel
    property string badge: ""
    property Component priceView: null
    readonly property bool badged: badge.length > 0
    signal tapped()

    implicitHeight: column.implicitHeight + 2 * pad
    implicitWidth: 280
    readonly property real pad: 18
    radius: 16
    color: badged ? AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.06) : AppTheme.surface
    border.width: badged ? 1.5 : 1
    border.color: badged ? AppTheme.primary : AppTheme.outlineVariant
    Behavior on color { ColorAnimation { duration: 200 } }
    Behavior on border.color { ColorAnimation { duration: 200 } }

    TapHandler { onTapped: card.tapped() }

    ColumnLayout {
        id: column
        x: card.pad
        y: card.pad
        width: card.width - 2 * card.pad
        height: card.height - 2 * card.pad
        spacing: 6

        Text {
            objectName: "productBadge"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: card.badged ? card.badge : " "
            color: AppTheme.primary
            font.bold: true
            font.pixelSize: 12
        }
        Text {
            objectName: "productTitle"
            Layout.fillWidth: true
            // Each line at the card's start, mirrored with the page, whatever the script.
            horizontalAlignment: Text.AlignLeft
            // At least two lines high, so one- and two-line titles line up.
            Layout.minimumHeight: titleMetrics.height * 2
            textFormat: Text.PlainText
            text: card.title
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: 18
            color: AppTheme.onSurface
            FontMetrics { id: titleMetrics; font.pixelSize: 18; font.bold: true }
        }
        Text {
            objectName: "productSubtitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            text: card.subtitle
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 14
        }
        Loader {
            Layout.fillWidth: true
            Layout.topMargin: 12
            sourceComponent: card.priceView
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }
        Button {
            id: action
            objectName: "productAction"
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 44
            text: card.actionLabel
            onClicked: card.tapped()
            contentItem: Text {
                text: action.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.bold: true
                color: card.badged ? AppTheme.onPrimary : AppTheme.primary
            }
            background: Rectangle {
                objectName: "productActionBackground"
                radius: 12
                color: card.badged ? AppTheme.primary : "transparent"
                border.width: card.badged ? 0 : 1.5
                border.color: AppTheme.primary
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            FocusRing { ground: card.color }
        }
    }
}
