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
    readonly property color green: "#4CAF50"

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
                    color: card.tint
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
                    color: card.tint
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
            valueColor: met ? card.green : card.tint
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
            valueColor: met ? card.green : "#388E3C"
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
        readonly property color green: "#4CAF50"

        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 2 * Sizes.scaled(12)
        radius: Sizes.scaled(12)
        color: met ? Qt.rgba(76 / 255, 175 / 255, 80 / 255, 0.10) : AppTheme.alpha(AppTheme.onSurface, 0.04)
        border.width: met ? 1 : 0
        border.color: green

        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: Sizes.scaled(12)
            spacing: Sizes.scaled(8)
            RowLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(6)
                ReferralIcon {
                    objectName: box.objectName + "Check"
                    visible: box.met
                    size: Sizes.iconSize(16)
                    source: "qrc:/assets/icons/check-circle.svg"
                    color: box.green
                }
                Label {
                    Layout.fillWidth: true
                    text: box.label
                    color: box.met ? box.green : AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(13)
                    elide: Text.ElideRight
                }
                Text {
                    objectName: box.objectName + "Value"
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
