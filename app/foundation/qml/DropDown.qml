import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A drop-down in the theme's colours, closed and open. The style's box is a light grey
// square with a dark arrow in either theme, its list is framed in light grey and draws the
// highlighted entry (the chosen one, as the list opens) white on white. The box keeps the
// style's size.
ComboBox {
    id: control

    // Names each entry of the open list: this and the entry's value ("periodEntry-year").
    property string entryNamePrefix: ""

    readonly property real indicatorInset: Sizes.scaled(8)
    leftPadding: mirrored ? indicatorInset + indicator.width : 0
    rightPadding: mirrored ? 0 : indicatorInset + indicator.width

    contentItem: Text {
        leftPadding: control.mirrored ? 4 : 12
        rightPadding: control.mirrored ? 12 : 4
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: AppTheme.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: IconImage {
        x: control.mirrored ? control.indicatorInset : control.width - width - control.indicatorInset
        y: (control.height - height) / 2
        width: Sizes.iconSize(20)
        height: width
        sourceSize: Qt.size(width, height)
        source: "qrc:/assets/icons/chevron-down.svg"
        color: AppTheme.onSurfaceVariant
        opacity: control.enabled ? 1 : 0.4
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 40
        radius: Sizes.scaled(8)
        color: control.down ? Qt.tint(AppTheme.surface, AppTheme.alpha(AppTheme.primary, 0.12)) : AppTheme.surface
        border.color: AppTheme.outlineVariant
    }
    FocusRing {}

    delegate: ItemDelegate {
        id: entry
        required property int index
        objectName: control.entryNamePrefix.length > 0 ? control.entryNamePrefix + control.valueAt(index) : ""
        width: control.width
        text: control.textAt(index)
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        contentItem: Text {
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: AppTheme.onSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.down || entry.highlighted ? AppTheme.alpha(AppTheme.primary, 0.12) : "transparent"
        }
    }

    popup.contentItem: ListView {
        clip: true
        implicitHeight: contentHeight
        model: control.delegateModel
        currentIndex: control.highlightedIndex
        highlightMoveDuration: 0
        ScrollIndicator.vertical: ScrollIndicator {}
        // The frame over the entries, which would hide a frame of the background.
        Rectangle {
            z: 10
            anchors.fill: parent
            color: "transparent"
            border.color: AppTheme.outlineVariant
        }
    }
    popup.background: Rectangle { color: AppTheme.surface }
}
