import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation

// What the next tier asks: enough members or enough commission, either one, with the
// affiliate's progress towards each. A met requirement turns green.
Rectangle {
    id: card
    objectName: "nextTierCard"

    property var tier: ({})
    property var catalogue: null
    readonly property color tint: tier.color || "#FF9E9E9E"
    // The tier's fixed colour made to read on the card in either theme (gold on white did not).
    readonly property color ink: AppTheme.readable(tint, AppTheme.surface)
    readonly property color green: AppTheme.success

    function t(name, english) { return catalogue ? catalogue[name] : english }

    implicitHeight: column.implicitHeight + 2 * Sizes.padding(16)
    radius: Sizes.scaled(16)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.alpha(tint, 0.3)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Sizes.padding(16)
        spacing: Sizes.scaled(12)

        RowLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(12)
            Rectangle {
                width: Sizes.scaled(44)
                height: width
                radius: width / 2
                color: AppTheme.alpha(card.tint, 0.15)
                ReferralIcon {
                    objectName: "nextTierIcon"
                    anchors.centerIn: parent
                    size: Sizes.iconSize(24)
                    source: card.tier.iconSource || ""
                    color: AppTheme.readable(card.tint, AppTheme.blend(AppTheme.surface, card.tint, 0.15), 3)
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(2)
                Text {
                    objectName: "nextTierName"
                    Layout.fillWidth: true
                    text: card.tier.name || ""
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: Sizes.fontSize(17)
                    color: card.ink
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: card.t("upgradeTierToUnlockReferralLevels", "Upgrade your tier to unlock more referral levels")
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(12)
                    wrapMode: Text.Wrap
                }
            }
        }

        Requirement {
            objectName: "memberRequirement"
            met: card.tier.memberMet === true
            label: card.t("totalMembers", "Total Members")
            value: card.tier.membersText || ""
            progress: card.tier.memberProgress || 0
            valueColor: met ? green : card.ink
            barColor: met ? card.green : AppTheme.alpha(card.tint, 0.7)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(10)
            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
            Label { text: "OR"; font.bold: true; font.pixelSize: Sizes.fontSize(12); color: AppTheme.onSurfaceVariant }
            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
        }

        Requirement {
            objectName: "commissionRequirement"
            met: card.tier.commissionMet === true
            label: card.t("commission", "Commission")
            value: card.tier.commissionText || ""
            progress: card.tier.commissionProgress || 0
            valueColor: met ? green : AppTheme.readable("#388E3C", AppTheme.blend(AppTheme.surface, AppTheme.onSurface, 0.04))
            barColor: card.green
        }
    }

    component Requirement: Rectangle {
        id: box
        property bool met: false
        property string label
        property string value
        property real progress: 0
        property color valueColor
        property color barColor
        // On the green tint of a met requirement, its texts in a green that reads there.
        readonly property color green: AppTheme.readable(AppTheme.success, AppTheme.blend(AppTheme.surface, AppTheme.success, 0.1))

        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 2 * Sizes.scaled(12)
        radius: Sizes.scaled(12)
        color: met ? AppTheme.alpha(AppTheme.success, 0.10) : AppTheme.alpha(AppTheme.onSurface, 0.04)
        border.width: met ? 1 : 0
        border.color: AppTheme.success

        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: Sizes.scaled(12)
            spacing: Sizes.scaled(8)
            // Anchored, not a row layout: a layout nested in this one is laid out again
            // only when its own size changes, so the check appearing with the data once
            // stood over the label.
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(check.height, requirementLabel.implicitHeight, requirementValue.implicitHeight)
                ReferralIcon {
                    id: check
                    objectName: box.objectName + "Check"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: box.met
                    size: Sizes.iconSize(16)
                    source: "qrc:/assets/icons/check-circle.svg"
                    color: box.green
                }
                Label {
                    id: requirementLabel
                    objectName: box.objectName + "Label"
                    anchors.left: box.met ? check.right : parent.left
                    anchors.leftMargin: box.met ? Sizes.scaled(6) : 0
                    anchors.right: requirementValue.left
                    anchors.rightMargin: Sizes.scaled(6)
                    anchors.verticalCenter: parent.verticalCenter
                    text: box.label
                    color: box.met ? box.green : AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(13)
                    elide: Text.ElideRight
                }
                Text {
                    id: requirementValue
                    objectName: box.objectName + "Value"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: box.value
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: Sizes.fontSize(13)
                    color: box.valueColor
                }
            }
            Rectangle {
                Layout.fillWidth: true
                height: Sizes.scaled(6)
                radius: height / 2
                color: AppTheme.alpha(AppTheme.onSurface, 0.08)
                Rectangle {
                    objectName: box.objectName + "Bar"
                    width: parent.width * Math.max(0, Math.min(1, box.progress))
                    height: parent.height
                    radius: parent.radius
                    color: box.barColor
                }
            }
        }
    }
}
