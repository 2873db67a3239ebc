import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// A form's checkbox in the theme's colours: an outlined box on whatever lies under it,
// filled with the primary colour and ticked once checked. The style's box is white with
// a grey frame in either theme. It keeps the style's size.
CheckBox {
    id: control

    indicator: Item {
        implicitWidth: 28
        implicitHeight: 28
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        // The tint of a press or a pointer, around the box.
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: AppTheme.alpha(AppTheme.primary, control.down ? 0.18 : 0.08)
            visible: control.down || control.hovered
        }
        Rectangle {
            objectName: "checkBoxBox"
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 4
            color: control.checked ? AppTheme.primary : "transparent"
            border.width: control.checked ? 0 : 2
            border.color: AppTheme.onSurfaceVariant
            opacity: control.enabled ? 1 : 0.38
            IconImage {
                anchors.centerIn: parent
                width: 18
                height: 18
                sourceSize: Qt.size(36, 36)
                source: "qrc:/assets/icons/check.svg"
                color: AppTheme.onPrimary
                visible: control.checked
            }
        }
    }

    contentItem: CheckLabel {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: AppTheme.onSurface
    }
    FocusRing { controlRadius: 8 }
}
