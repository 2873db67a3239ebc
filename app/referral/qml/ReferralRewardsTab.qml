import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Referral

// The rewards tab: the first-purchase commission, one card per level the tier opens
// with its rate, members, new members and commission, and the next-tier card.
PullToRefresh {
    id: tab
    objectName: "rewardsTab"

    required property ReferralScreenController controller
    property var catalogue: null
    property real slide: 0

    function t(name, english) { return catalogue ? catalogue[name] : english }

    refreshHandler: controller.refreshHandler

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * Sizes.padding(16)
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        ColumnLayout {
            id: body
            x: Sizes.padding(16)
            y: Sizes.padding(16)
            // The entrance slides the drawing, not the layout: moving a layout makes it
            // arrange again, also over cards a model change is taking away.
            transform: Translate { y: tab.slide }
            width: scroller.width - 2 * Sizes.padding(16)
            spacing: Sizes.scaled(12)

            // The commission on an invitee's first purchase.
            Rectangle {
                objectName: "firstPurchaseCard"
                visible: tab.controller.hasFirstCommission
                Layout.fillWidth: true
                implicitHeight: firstRow.implicitHeight + 2 * Sizes.padding(16)
                radius: Sizes.scaled(16)
                // Opaque: the page's ornaments showed through the tint.
                color: AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.08)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.primary, 0.35)

                RowLayout {
                    id: firstRow
                    anchors.fill: parent
                    anchors.margins: Sizes.padding(16)
                    spacing: Sizes.scaled(12)
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: Sizes.scaled(44)
                        height: width
                        radius: Sizes.scaled(12)
                        color: AppTheme.alpha(AppTheme.primary, 0.15)
                        ReferralIcon {
                            anchors.centerIn: parent
                            size: Sizes.iconSize(24)
                            source: "qrc:/assets/icons/celebration.svg"
                            color: AppTheme.primary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Sizes.scaled(6)
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: tab.t("firstPaymentBonus", "First-Payment Bonus")
                                font.bold: true
                                font.pixelSize: Sizes.fontSize(15)
                                color: AppTheme.onSurface
                                wrapMode: Text.Wrap
                            }
                            Rectangle {
                                implicitWidth: percentText.implicitWidth + Sizes.scaled(16)
                                implicitHeight: percentText.implicitHeight + Sizes.scaled(6)
                                radius: height / 2
                                color: AppTheme.primary
                                Text {
                                    id: percentText
                                    objectName: "firstPurchasePercent"
                                    anchors.centerIn: parent
                                    text: tab.controller.firstCommissionPercent + "%"
                                    font.bold: true
                                    font.pixelSize: Sizes.fontSize(13)
                                    color: AppTheme.onPrimary
                                }
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: tab.catalogue ? tab.catalogue.earnUpToPercentOnFirstOrder(tab.controller.firstCommissionPercent)
                                                : "Earn up to " + tab.controller.firstCommissionPercent + "% on every new invitee's first paid order"
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: Sizes.fontSize(12)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Label {
                objectName: "noTierRulesText"
                visible: !tab.controller.hasRules
                Layout.fillWidth: true
                Layout.topMargin: Sizes.scaled(32)
                horizontalAlignment: Text.AlignHCenter
                text: tab.t("comingSoonSupport", "Coming soon")
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            Repeater {
                model: tab.controller.hasRules ? tab.controller.commissionLevels : []
                delegate: Rectangle {
                    id: levelCard
                    required property var modelData
                    required property int index
                    objectName: "commissionLevel" + index
                    readonly property color tint: modelData.color
                    // The level's fixed colour made to read on its tints in either theme.
                    readonly property color ink: AppTheme.readable(tint, AppTheme.blend(AppTheme.surface, tint, 0.15))
                    Layout.fillWidth: true
                    implicitHeight: levelColumn.implicitHeight + 2 * Sizes.padding(16)
                    radius: Sizes.scaled(16)
                    color: AppTheme.surface
                    border.width: index === 0 ? 2 : 1
                    border.color: index === 0 ? AppTheme.alpha(tint, 0.3) : AppTheme.cardBorder

                    ColumnLayout {
                        id: levelColumn
                        anchors.fill: parent
                        anchors.margins: Sizes.padding(16)
                        spacing: Sizes.scaled(14)
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Sizes.scaled(10)
                            Rectangle {
                                width: Sizes.scaled(38)
                                height: width
                                radius: width / 2
                                color: AppTheme.alpha(levelCard.tint, 0.15)
                                ReferralIcon {
                                    objectName: "commissionLevelIcon" + levelCard.index
                                    anchors.centerIn: parent
                                    size: Sizes.iconSize(20)
                                    source: levelCard.modelData.iconSource
                                    color: levelCard.ink
                                }
                            }
                            Label {
                                objectName: "commissionLevelName" + levelCard.index
                                Layout.fillWidth: true
                                text: levelCard.modelData.name
                                font.bold: true
                                font.pixelSize: Sizes.fontSize(15)
                                color: AppTheme.onSurface
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                implicitWidth: rateText.implicitWidth + Sizes.scaled(16)
                                implicitHeight: rateText.implicitHeight + Sizes.scaled(6)
                                radius: height / 2
                                color: AppTheme.alpha(levelCard.tint, 0.12)
                                Text {
                                    id: rateText
                                    objectName: "commissionLevelRate" + levelCard.index
                                    anchors.centerIn: parent
                                    text: levelCard.modelData.rate
                                    font.bold: true
                                    font.pixelSize: Sizes.fontSize(13)
                                    color: levelCard.ink
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Figure {
                                objectName: "commissionLevelMembers" + levelCard.index
                                iconSource: "qrc:/assets/icons/users.svg"
                                value: levelCard.modelData.members
                                label: tab.t("members", "Members")
                            }
                            Figure {
                                objectName: "commissionLevelNew" + levelCard.index
                                iconSource: "qrc:/assets/icons/user-plus.svg"
                                value: levelCard.modelData.newThisMonth
                                valueColor: AppTheme.success
                                label: tab.t("newThisMonth", "New This Month")
                            }
                            Figure {
                                objectName: "commissionLevelCommission" + levelCard.index
                                iconSource: "qrc:/assets/icons/dollar.svg"
                                value: levelCard.modelData.commission
                                label: tab.t("commission", "Commission")
                            }
                        }
                    }
                }
            }

            NextTierCard {
                visible: tab.controller.showNextTier
                Layout.fillWidth: true
                tier: tab.controller.nextTier
                catalogue: tab.catalogue
            }
        }
    }

    // A column, not a nested layout: a label that wraps changes its height at once, and
    // the three figures start on one line whatever their labels take.
    component Figure: Column {
        id: figure
        property url iconSource
        property string value
        property string label
        property color valueColor: AppTheme.onSurface

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: Sizes.scaled(4)
        ReferralIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: Sizes.iconSize(18)
            source: figure.iconSource
            color: AppTheme.onSurfaceVariant
        }
        Text {
            objectName: figure.objectName + "Value"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: figure.value
            font.bold: true
            font.pixelSize: Sizes.fontSize(15)
            color: figure.valueColor
            elide: Text.ElideRight
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: figure.label
            color: AppTheme.onSurfaceVariant
            font.pixelSize: Sizes.fontSizeForTextScale(11, 1.2)
            wrapMode: Text.Wrap
        }
    }
}
