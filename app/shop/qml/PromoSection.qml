import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Shop

// The promo code under the method list: the field and its Apply button, or the applied
// code with what it gives and a Remove button.
Rectangle {
    id: section
    objectName: "promoSection"

    property CheckoutFlow flow
    readonly property bool applied: flow && flow.promoApplied
    readonly property color green: "#4CAF50"
    // The applied section's green tint over the dialog, which its greens must read on.
    readonly property color appliedGround: AppTheme.blend(AppTheme.background, green, 0.06)

    implicitHeight: column.implicitHeight + 2 * Sizes.scaled(14)
    radius: Sizes.scaled(14)
    color: applied ? Qt.rgba(0.3, 0.69, 0.31, 0.06) : AppTheme.alpha(AppTheme.surfaceVariant, 0.3)
    border.color: applied ? Qt.rgba(0.3, 0.69, 0.31, 0.6) : AppTheme.alpha(AppTheme.outline, 0.12)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Sizes.scaled(14)
        spacing: Sizes.scaled(10)

        RowLayout {
            spacing: Sizes.scaled(8)
            IconImage {
                Layout.preferredWidth: Sizes.iconSize(18)
                Layout.preferredHeight: Sizes.iconSize(18)
                sourceSize: Qt.size(36, 36)
                source: "qrc:/assets/icons/payment/tag.svg"
                color: section.applied ? AppTheme.readable(section.green, section.appliedGround, 3.0)
                                       : AppTheme.alpha(AppTheme.onSurface, 0.6)
            }
            Label {
                text: section.flow ? section.flow.labels.promoTitle : ""
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
        }

        // No code applied yet.
        RowLayout {
            Layout.fillWidth: true
            visible: !section.applied
            spacing: Sizes.scaled(8)
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                TextField {
                    id: promoField
                    objectName: "promoField"
                    Layout.fillWidth: true
                    text: section.flow ? section.flow.promoText : ""
                    placeholderText: section.flow ? section.flow.promoHint : ""
                    placeholderTextColor: AppTheme.faint(AppTheme.onSurface, 0.4)
                    color: AppTheme.onSurface
                    inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhLatinOnly
                    onTextEdited: section.flow.promoText = text
                    onAccepted: if (!section.flow.promoBusy) section.flow.applyPromoCode()
                    background: Rectangle {
                        implicitHeight: Sizes.scaled(40)
                        radius: 8
                        color: AppTheme.surface
                        border.width: promoField.activeFocus ? 2 : 1
                        border.color: section.flow && section.flow.promoError.length > 0 ? AppTheme.error
                                      : (promoField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant)
                    }
                }
                Label {
                    objectName: "promoError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: section.flow ? section.flow.promoError : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Sizes.fontSize(12)
                    color: AppTheme.error
                }
            }
            Button {
                objectName: "promoApplyButton"
                Layout.alignment: Qt.AlignTop
                Layout.preferredHeight: Sizes.scaled(40)
                enabled: section.flow && !section.flow.promoBusy
                text: section.flow ? section.flow.labels.apply : ""
                onClicked: section.flow.applyPromoCode()
                contentItem: Item {
                    implicitWidth: Math.max(applyText.implicitWidth, 16) + Sizes.scaled(12)
                    implicitHeight: applyText.implicitHeight
                    Label {
                        id: applyText
                        anchors.centerIn: parent
                        visible: !(section.flow && section.flow.promoBusy)
                        text: parent.parent.text
                        color: AppTheme.onPrimary
                        font.weight: Font.DemiBold
                    }
                    LoadingSpinner {
                        anchors.centerIn: parent
                        visible: section.flow && section.flow.promoBusy
                        size: 16
                        strokeWidth: 2
                        color: AppTheme.onPrimary
                    }
                }
                background: Rectangle { radius: 8; color: AppTheme.primary; opacity: parent.enabled ? 1 : 0.5 }
                FocusRing { controlRadius: 8 }
            }
        }

        // A code applied.
        RowLayout {
            Layout.fillWidth: true
            visible: section.applied
            spacing: Sizes.scaled(8)
            Label {
                objectName: "promoAppliedLine"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: section.flow ? section.flow.promoAppliedLine : ""
                font.weight: Font.DemiBold
                // The dark green, lifted off the dark theme's tint.
                color: AppTheme.readable("#1B5E20", section.appliedGround)
            }
            TextButton {
                objectName: "promoRemoveButton"
                text: section.flow ? section.flow.labels.remove : ""
                onClicked: section.flow.clearPromoCode()
            }
        }
        Label {
            objectName: "promoCashbackLine"
            Layout.fillWidth: true
            visible: section.applied && text.length > 0
            wrapMode: Text.WordWrap
            text: section.flow ? section.flow.promoCashbackLine : ""
            color: AppTheme.alpha(AppTheme.onSurface, 0.7)
        }
    }
}
