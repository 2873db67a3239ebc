import QtQuick
import Vantorel.Foundation

// Label (flex 2, muted) and value (flex 3, right-aligned) aligned at the top. A
// `valueItem` replaces the value text.
Item {
    id: root

    property string label
    property string value
    property Item valueItem: null
    // Values are data (service texts, names, amounts): shown as they are, never read as
    // markup. A row that means rich text says so.
    property int valueFormat: Text.PlainText

    readonly property real gap: Sizes.scaled(16)
    readonly property real labelWidth: Math.max(0, (width - gap) * 2 / 5)
    readonly property real valueWidth: Math.max(0, width - gap - labelWidth)

    implicitHeight: Math.max(labelText.implicitHeight,
                             valueItem ? valueItem.implicitHeight : valueText.implicitHeight)
                    + Sizes.scaled(8)

    // Anchored and aligned to the start, not placed: a mirrored layout puts the label at
    // the right and the value at the left.
    Text {
        id: labelText
        objectName: "infoRowLabel"
        anchors.left: parent.left
        width: root.labelWidth
        horizontalAlignment: Text.AlignLeft
        text: root.label
        color: AppTheme.onSurfaceVariant
        font.pixelSize: Sizes.fontSize(14)
        wrapMode: Text.Wrap
    }
    Text {
        id: valueText
        objectName: "infoRowValue"
        visible: !root.valueItem
        anchors.right: parent.right
        width: root.valueWidth
        text: root.value
        textFormat: root.valueFormat
        color: AppTheme.onSurface
        font.pixelSize: Sizes.fontSize(14)
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
    }

    onValueItemChanged: {
        if (!valueItem)
            return;
        valueItem.parent = root;
        valueItem.x = Qt.binding(() => root.LayoutMirroring.enabled ? 0 : root.labelWidth + root.gap);
        valueItem.y = 0;
        valueItem.width = Qt.binding(() => root.valueWidth);
    }
}
