import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// The app's main full-width button. While `loading` it shows only a spinner, dims to
// half opacity and takes no taps. A tap asks for its impulse before the caller's
// onClicked runs: this handler is connected first.
AbstractButton {
    id: root

    property bool loading: false
    property url iconSource
    // Design height; callers pass 52 or 56.
    property real designHeight: 52
    // Grows with the window, as the forms' buttons do. A screen whose other buttons keep
    // their design size (the shop's) turns it off, so on a large window this one does not
    // stand twice their height.
    property bool followsWindow: true

    implicitHeight: followsWindow ? Sizes.scaled(designHeight) : designHeight
    implicitWidth: contentRow.implicitWidth + Sizes.scaled(32)
    enabled: !loading
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    onClicked: Haptics.mediumImpact()

    background: Rectangle {
        radius: root.followsWindow ? Sizes.scaled(12) : 12
        color: root.down ? Qt.darker(AppTheme.primary, 1.12)
             : (root.hovered ? Qt.lighter(AppTheme.primary, 1.06) : AppTheme.primary)
        opacity: root.loading ? 0.5 : 1
    }
    FocusRing {}

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        LoadingSpinner {
            anchors.centerIn: parent
            visible: root.loading
            size: Sizes.scaled(20)
            strokeWidth: 2
            color: AppTheme.onPrimary
        }
        Row {
            id: contentRow
            anchors.centerIn: parent
            visible: !root.loading
            spacing: icon.visible ? Sizes.scaled(8) : 0

            IconImage {
                id: icon
                visible: root.iconSource.toString() !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? (root.followsWindow ? Sizes.iconSize(20) : 20) : 0
                height: width
                sourceSize: Qt.size(width, height)
                source: root.iconSource
                color: AppTheme.onPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                color: AppTheme.onPrimary
                // Kept to its design size, the label takes the window's font as the screen's
                // other buttons do.
                font.pixelSize: root.followsWindow ? Sizes.fontSize(16) : root.font.pixelSize
                font.weight: Font.DemiBold
            }
        }
    }
}
