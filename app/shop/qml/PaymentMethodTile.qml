import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// One payment method of the list: its mark, title and line, the card brands it takes,
// and the round selection mark. A disabled tile shows why and takes no taps.
AbstractButton {
    id: tile
    objectName: "paymentMethod-" + (method.id || "")

    property var method: ({})
    property bool selected: false
    signal tapped()

    readonly property color methodColor: method.color || AppTheme.primary
    readonly property bool available: method.enabled === true
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1, 1]
    // What the method's mark is drawn on: its square's tint over the tile over the dialog.
    // The fixed method colours are deepened or lifted off it where they would not read.
    readonly property color tileGround: selected ? AppTheme.blend(AppTheme.background, AppTheme.primary, 0.08)
                                                 : AppTheme.blend(AppTheme.background, AppTheme.surfaceVariant, 0.3)
    readonly property color markGround: selected ? AppTheme.blend(tileGround, AppTheme.primary, 0.15)
                                                 : AppTheme.blend(tileGround, methodColor, 0.08)

    enabled: available
    implicitHeight: row.implicitHeight + 2 * Sizes.scaled(14)
    onClicked: tile.tapped()
    Accessible.name: method.title || ""
    Accessible.checked: selected

    background: Rectangle {
        radius: Sizes.scaled(14)
        color: tile.selected ? AppTheme.alpha(AppTheme.primary, 0.08) : AppTheme.alpha(AppTheme.surfaceVariant, 0.3)
        border.width: tile.selected ? 2 : 1
        border.color: tile.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.outline, 0.12)
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: tile.easeOutCubic } }
    }
    FocusRing { objectName: "focusRing"; controlRadius: Sizes.scaled(14) }

    contentItem: RowLayout {
        id: row
        spacing: Sizes.scaled(14)
        Rectangle {
            Layout.preferredWidth: Sizes.scaled(48)
            Layout.preferredHeight: Sizes.scaled(48)
            radius: Sizes.scaled(12)
            color: tile.selected ? AppTheme.alpha(AppTheme.primary, 0.15) : AppTheme.alpha(tile.methodColor, 0.08)
            IconImage {
                anchors.centerIn: parent
                width: Sizes.iconSize(26)
                height: width
                sourceSize: Qt.size(width * 2, height * 2)
                source: "qrc:/assets/icons/payment/" + (tile.method.icon || "credit-card") + ".svg"
                // A hair above 3:1: the tints are laid over each other as drawn, a shade off.
                color: tile.available ? AppTheme.readable(tile.methodColor, tile.markGround, 3.2) : AppTheme.faint(AppTheme.onSurface, 0.3)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(2)
            Label {
                Layout.fillWidth: true
                text: tile.method.title || ""
                // To the start side whatever the script of the name (mirrored with the dialog).
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.weight: Font.DemiBold
                color: tile.available ? AppTheme.onSurface : AppTheme.faint(AppTheme.onSurface, 0.5)
            }
            Label {
                objectName: tile.objectName + "-subtitle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.method.subtitle || ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                font.pixelSize: Sizes.fontSize(13)
                // A balance still on its way is no fault.
                color: tile.available || tile.method.waiting === true ? AppTheme.alpha(AppTheme.onSurface, 0.6)
                                                                      : AppTheme.error
            }
            Row {
                Layout.topMargin: Sizes.scaled(4)
                visible: (tile.method.brands || []).length > 0
                spacing: 6
                Repeater {
                    model: tile.method.brands || []
                    delegate: CardBrandMark {
                        required property string modelData
                        brand: modelData
                        tint: ({ "visa": "#1A1F71", "mastercard": "#EB001B", "amex": "#006FCF" })[modelData] || "#9E9E9E"
                        markHeight: 20
                    }
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 12
            color: tile.selected ? AppTheme.primary : "transparent"
            border.width: tile.selected ? 0 : 2
            // The outline colour made as faint as still reads at 3:1 on the tile: at 20 %
            // the empty circle hardly showed on the dark theme.
            border.color: AppTheme.faint(AppTheme.outline, 0.2)
            Behavior on color { ColorAnimation { duration: 200 } }
            IconImage {
                anchors.centerIn: parent
                visible: tile.selected
                width: 16
                height: 16
                sourceSize: Qt.size(32, 32)
                source: "qrc:/assets/icons/check.svg"
                color: AppTheme.onPrimary
            }
        }
    }
}
