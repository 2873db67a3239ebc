import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shop

// The speed rating: the stored stars once loaded, and a tap on a star that sends it.
// Self-contained, for any screen to open with
//     Dialogs.showModalDialog(context, ratingDialogComponent, { apiProvider: provider })
// and the default options (a tap outside closes it). State lives in
// RatingDialogController.
Rectangle {
    id: panel
    objectName: "ratingDialog"

    property alias apiProvider: ctl.apiProvider
    readonly property alias controller: ctl
    readonly property var catalogue: LocalizationScope.catalogue
    readonly property real starSize: Sizes.scaled(40)

    function t(name, english) { return catalogue ? catalogue[name] : english }

    implicitWidth: Math.max(Sizes.scaled(360), stars.implicitWidth + 2 * Sizes.padding(24))
    implicitHeight: layout.implicitHeight + 2 * Sizes.padding(20)
    color: AppTheme.surface
    radius: Sizes.scaled(24)

    // Square bottom corners: only the top ones are rounded.
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.radius
        color: parent.color
    }

    RatingDialogController {
        id: ctl
        onCloseRequested: Dialogs.closeDialog(panel)
    }
    Component.onCompleted: Qt.callLater(ctl.firstFrame)
    Component.onDestruction: ctl.dispose()

    ColumnLayout {
        id: layout
        x: Sizes.padding(24)
        y: Sizes.padding(12)
        width: parent.width - 2 * x
        spacing: Sizes.scaled(16)

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: Sizes.scaled(40)
            implicitHeight: Sizes.scaled(4)
            radius: height / 2
            color: AppTheme.outlineVariant
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(12)
            IconImage {
                width: Sizes.iconSize(26); height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/assets/icons/speedometer.svg"
                color: AppTheme.primary
            }
            Text {
                objectName: "ratingTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: panel.t("rateTheSpeed", "Rate the speed")
                color: AppTheme.onSurface
                font.pixelSize: Sizes.fontSize(18)
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            PlainToolButton {
                objectName: "ratingClose"
                enabled: !ctl.submitting
                opacity: enabled ? 1 : 0.4
                icon.source: "qrc:/assets/icons/close.svg"
                icon.color: AppTheme.onSurface
                Accessible.name: panel.t("close", "Close")
                onClicked: Dialogs.closeDialog(panel)
            }
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: panel.starSize + Sizes.scaled(8)

            LoadingSpinner {
                objectName: "ratingSpinner"
                anchors.centerIn: parent
                visible: ctl.loading
                size: Sizes.scaled(28)
            }
            Row {
                id: stars
                objectName: "ratingStars"
                anchors.centerIn: parent
                visible: !ctl.loading
                spacing: Sizes.scaled(4)
                Repeater {
                    model: 5
                    delegate: AbstractButton {
                        id: star
                        required property int index
                        readonly property int stars: index + 1
                        readonly property bool lit: stars <= ctl.rating
                        objectName: "ratingStar" + stars
                        width: panel.starSize
                        height: panel.starSize
                        enabled: !ctl.submitting
                        Accessible.name: String(stars)
                        onClicked: ctl.submit(stars)
                        contentItem: IconImage {
                            objectName: "ratingStarIcon" + star.stars
                            sourceSize: Qt.size(width, height)
                            source: star.lit ? "qrc:/assets/icons/star.svg" : "qrc:/assets/icons/star-outline.svg"
                            // The amber, deepened where it would not reach 3:1 on the dialog
                            // (the light theme's white); the unlit stars faint at 3:1.
                            color: star.lit ? AppTheme.readable("#FFC107", AppTheme.surface, 3) : AppTheme.faint(AppTheme.onSurface, 0.4)
                            scale: star.down ? 0.9 : (star.hovered && star.enabled ? 1.08 : 1)
                            Behavior on scale { NumberAnimation { duration: 120 } }
                        }
                        background: null
                        FocusRing { controlRadius: width / 2; ground: AppTheme.surface }
                    }
                }
            }
        }
        ProgressBar {
            objectName: "ratingProgress"
            Layout.fillWidth: true
            visible: ctl.submitting
            indeterminate: true
        }
    }
}
