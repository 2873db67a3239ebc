import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Referral

// The share-bonus dialog's content, shown with Dialogs.showModalDialog: pick the system
// share sheet or a messenger, then share. The controller closes it before the share goes
// out; the claim's banners come on the root view.
Rectangle {
    id: dialog
    objectName: "shareBonusDialog"

    property alias bonus: controller.bonus
    property alias apiProvider: controller.apiProvider
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    ShareBonusDialogController {
        id: controller
        originItem: dialog
        onCloseRequested: Dialogs.closeDialog(dialog)
    }
    Component.onDestruction: controller.dispose()

    implicitWidth: Sizes.scaled(400)
    implicitHeight: column.implicitHeight + 2 * Sizes.padding(20)
    radius: Sizes.scaled(20)
    color: AppTheme.surface

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Sizes.padding(20)
        spacing: Sizes.scaled(12)

        // Drag handle.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: Sizes.scaled(40)
            implicitHeight: 4
            radius: 2
            color: AppTheme.alpha(AppTheme.onSurface, 0.2)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(10)
            ReferralIcon {
                size: Sizes.iconSize(22)
                source: "qrc:/assets/icons/share.svg"
                color: AppTheme.primary
            }
            Label {
                objectName: "shareBonusTitle"
                Layout.fillWidth: true
                text: dialog.t("shareVia", "Share via")
                font.bold: true
                font.pixelSize: Sizes.fontSize(18)
                color: AppTheme.onSurface
                elide: Text.ElideRight
            }
        }

        Repeater {
            model: controller.targets
            delegate: AbstractButton {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: controller.selectedIndex === index
                objectName: "shareTarget" + index
                Layout.fillWidth: true
                implicitHeight: rowContent.implicitHeight + 2 * Sizes.scaled(12)
                onClicked: controller.selectTarget(index)
                background: Rectangle {
                    radius: Sizes.scaled(14)
                    color: row.selected ? AppTheme.alpha(row.modelData.color, 0.08) : "transparent"
                    border.width: row.selected ? 2 : 1
                    border.color: row.selected ? row.modelData.color : AppTheme.outlineVariant
                    Behavior on border.width { NumberAnimation { duration: 200 } }
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                FocusRing { ground: AppTheme.surface }
                contentItem: RowLayout {
                    id: rowContent
                    spacing: Sizes.scaled(12)
                    Rectangle {
                        Layout.leftMargin: Sizes.scaled(12)
                        width: Sizes.scaled(40)
                        height: width
                        radius: width / 2
                        color: AppTheme.alpha(row.modelData.color, 0.15)
                        ReferralIcon {
                            anchors.centerIn: parent
                            size: Sizes.iconSize(20)
                            source: row.modelData.iconSource
                            color: row.modelData.color
                        }
                    }
                    Label {
                        objectName: "shareTargetName" + row.index
                        Layout.fillWidth: true
                        // The messengers' names stay English: set at the start, it mirrors
                        // with the dialog, where the text's own direction would keep it left.
                        horizontalAlignment: Text.AlignLeft
                        text: row.modelData.name
                        font.pixelSize: Sizes.fontSize(15)
                        font.weight: row.selected ? Font.DemiBold : Font.Normal
                        color: AppTheme.onSurface
                        elide: Text.ElideRight
                    }
                    ReferralIcon {
                        Layout.rightMargin: Sizes.scaled(12)
                        visible: row.selected
                        size: Sizes.iconSize(20)
                        source: "qrc:/assets/icons/check-circle.svg"
                        color: row.modelData.color
                    }
                }
            }
        }

        PrimaryButton {
            objectName: "shareBonusButton"
            Layout.fillWidth: true
            Layout.topMargin: Sizes.scaled(4)
            text: dialog.t("share", "Share")
            enabled: controller.canShare
            loading: controller.busy
            onClicked: controller.share()
        }
    }
}
