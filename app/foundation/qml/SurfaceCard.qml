import QtQuick
import Vantorel.Foundation

// A bordered card with a soft shadow. With `tappable` the whole card gives press
// feedback and emits tapped(), and Tab stops on it; without it the card does not react.
Item {
    id: root
    activeFocusOnTab: tappable

    default property alias content: body.data
    property bool tappable: false
    property real margin: 0
    property real leftMargin: margin
    property real topMargin: margin
    property real rightMargin: margin
    property real bottomMargin: margin

    signal tapped()
    function activate() {
        Haptics.lightImpact()
        root.tapped()
    }

    readonly property real pad: Sizes.padding(16)
    readonly property real cornerRadius: Sizes.scaled(12)

    implicitHeight: body.childrenRect.height + 2 * pad + topMargin + bottomMargin

    Item {
        id: frame
        anchors.fill: parent
        anchors.leftMargin: root.leftMargin
        anchors.topMargin: root.topMargin
        anchors.rightMargin: root.rightMargin
        anchors.bottomMargin: root.bottomMargin

        // Soft shadow: two offset layers below the card.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: root.cornerRadius
            color: AppTheme.alpha(AppTheme.shadow, AppTheme.dark ? 0.22 : 0.05)
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: root.cornerRadius
            color: AppTheme.alpha(AppTheme.shadow, AppTheme.dark ? 0.18 : 0.05)
        }
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.cardBorder
        }
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: AppTheme.alpha(AppTheme.primary, tap.pressed ? 0.10 : (hover.hovered ? 0.04 : 0))
            visible: root.tappable
        }
        Item {
            id: body
            anchors.fill: parent
            anchors.margins: root.pad
        }
        TapHandler {
            id: tap
            enabled: root.tappable
            onTapped: root.activate()
        }
        HoverHandler {
            id: hover
            enabled: root.tappable
            cursorShape: Qt.PointingHandCursor
        }
        FocusRing {
            control: root
            controlRadius: root.cornerRadius
            onActivated: root.activate()
        }
    }
}
