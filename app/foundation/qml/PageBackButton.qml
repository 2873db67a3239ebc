import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// The back tile of the account screens: the same icon, size and shape everywhere.
AbstractButton {
    id: root
    objectName: "pageBackButton"

    signal backPressed()
    // The catalogue's locale code where it sits: the label is the toolkit's own word.
    property string localeCode: ""
    readonly property string label: ToolkitTexts.back(localeCode)

    implicitWidth: ResponsiveScale.iconSize(15) + 2 * ResponsiveScale.scaled(12)
    implicitHeight: implicitWidth
    Accessible.name: label
    ToolTip.text: label
    ToolTip.visible: hovered
    onClicked: root.backPressed()

    background: Rectangle {
        radius: ResponsiveScale.scaled(12)
        color: AppTheme.alpha(AppTheme.surface, 0.8)
        clip: true
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.onSurface
            opacity: root.down ? 0.12 : 0
        }
    }
    contentItem: Text {
        text: "\u2190"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: ResponsiveScale.iconSize(15)
        color: AppTheme.onSurface
        // The arrow points back in right-to-left layouts too.
        transform: Scale { origin.x: width / 2; xScale: root.LayoutMirroring.enabled ? -1 : 1 }
    }
    FocusRing {}
}
