import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Referral

// The earnings tab: this month's or all earnings (the period picks, nothing is fetched)
// and the latest ten commission records with the count of all.
PullToRefresh {
    id: tab
    objectName: "earningsTab"

    required property ReferralScreenController controller
    property var catalogue: null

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
            width: scroller.width - 2 * Sizes.padding(16)
            spacing: Sizes.scaled(16)

            // Summary, white on a teal-to-green gradient, whose stops are deepened where the
            // white would not read on them.
            Rectangle {
                objectName: "earningsSummary"
                Layout.fillWidth: true
                implicitHeight: summary.implicitHeight + 2 * Sizes.padding(20)
                radius: Sizes.scaled(16)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.readable("#0F7C74", "white") }
                    GradientStop { position: 1; color: AppTheme.readable("#43A047", "white") }
                }

                ColumnLayout {
                    id: summary
                    anchors.fill: parent
                    anchors.margins: Sizes.padding(20)
                    spacing: Sizes.scaled(10)
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: tab.t("totalEarnings", "Total Earnings")
                            color: "white"
                            font.pixelSize: Sizes.fontSize(15)
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        DropDown {
                            id: periodBox
                            objectName: "periodSelector"
                            entryNamePrefix: "periodEntry-"
                            model: tab.controller.periodOptions
                            textRole: "label"
                            valueRole: "key"
                            implicitHeight: Sizes.scaled(32)
                            currentIndex: tab.controller.period === "year" ? 1 : 0
                            onActivated: tab.controller.setPeriod(currentValue)
                        }
                    }
                    Text {
                        objectName: "earningsAmount"
                        Layout.fillWidth: true
                        text: tab.controller.earningsAmount
                        color: "white"
                        font.pixelSize: Sizes.fontSize(32)
                        font.bold: true
                    }
                    // The texts span the card and align their own ink to its end: sized to
                    // their implicit width, the bold amount overran the padding when it
                    // grew after the first layout.
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Sizes.scaled(2)
                        Label {
                            objectName: "earningsLabel"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: tab.controller.earningsLabel
                            color: "white"
                            font.pixelSize: Sizes.fontSize(12)
                        }
                        Text {
                            objectName: "earningsAmountSmall"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: tab.controller.earningsAmount
                            color: "white"
                            font.pixelSize: Sizes.fontSize(15)
                            font.bold: true
                        }
                    }
                }
            }

            // History.
            Rectangle {
                objectName: "earningsHistory"
                Layout.fillWidth: true
                implicitHeight: history.implicitHeight + 2 * Sizes.padding(16)
                radius: Sizes.scaled(16)
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.cardBorder

                ColumnLayout {
                    id: history
                    anchors.fill: parent
                    anchors.margins: Sizes.padding(16)
                    spacing: Sizes.scaled(10)
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: tab.t("earningsHistory", "Earnings History")
                            font.bold: true
                            font.pixelSize: Sizes.fontSize(15)
                            color: AppTheme.onSurface
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            implicitWidth: countText.implicitWidth + Sizes.scaled(16)
                            implicitHeight: countText.implicitHeight + Sizes.scaled(6)
                            radius: height / 2
                            color: AppTheme.alpha(AppTheme.success, 0.15)
                            Text {
                                id: countText
                                objectName: "historyCount"
                                anchors.centerIn: parent
                                text: tab.controller.historyCount
                                font.bold: true
                                font.pixelSize: Sizes.fontSize(12)
                                color: AppTheme.readable(AppTheme.success, AppTheme.blend(AppTheme.surface, AppTheme.success, 0.15))
                            }
                        }
                    }

                    Repeater {
                        model: tab.controller.historyRows
                        delegate: Rectangle {
                            id: entry
                            required property var modelData
                            required property int index
                            objectName: "historyRow" + index
                            Layout.fillWidth: true
                            implicitHeight: entryRow.implicitHeight + 2 * Sizes.scaled(10)
                            radius: Sizes.scaled(12)
                            color: "transparent"
                            border.width: 1
                            border.color: AppTheme.outlineVariant

                            RowLayout {
                                id: entryRow
                                anchors.fill: parent
                                anchors.leftMargin: Sizes.scaled(12)
                                anchors.rightMargin: Sizes.scaled(12)
                                spacing: Sizes.scaled(12)
                                LevelBadge {
                                    levelColor: entry.modelData.color
                                    text: entry.modelData.label
                                    labelName: "historyRowLevel" + entry.index
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: Sizes.scaled(2)
                                    Label {
                                        Layout.fillWidth: true
                                        text: tab.t("referralReward", "Referral Reward")
                                        color: AppTheme.onSurface
                                        font.pixelSize: Sizes.fontSize(14)
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        objectName: "historyRowDate" + entry.index
                                        Layout.fillWidth: true
                                        text: entry.modelData.date
                                        color: AppTheme.onSurfaceVariant
                                        font.pixelSize: Sizes.fontSize(12)
                                    }
                                }
                                Text {
                                    objectName: "historyRowAmount" + entry.index
                                    text: entry.modelData.amount
                                    font.bold: true
                                    font.pixelSize: Sizes.fontSize(14)
                                    color: AppTheme.success
                                }
                            }
                        }
                    }

                    Label {
                        objectName: "historyEmpty"
                        visible: tab.controller.historyRows.length === 0
                        Layout.fillWidth: true
                        Layout.topMargin: Sizes.scaled(12)
                        Layout.bottomMargin: Sizes.scaled(12)
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.t("noTransactionsFound", "No transactions found")
                        color: AppTheme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
