import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Referral

// The network tab: the ten members with the highest commission over every level, each
// numbered in the colour of its own level.
PullToRefresh {
    id: tab
    objectName: "networkTab"

    required property ReferralScreenController controller
    property var catalogue: null

    function t(name, english) { return catalogue ? catalogue[name] : english }

    refreshHandler: controller.refreshHandler

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: card.implicitHeight + 2 * Sizes.padding(16)
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        Rectangle {
            id: card
            objectName: "rankingCard"
            x: Sizes.padding(16)
            y: Sizes.padding(16)
            width: scroller.width - 2 * Sizes.padding(16)
            implicitHeight: column.implicitHeight
            radius: Sizes.scaled(16)
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.cardBorder
            clip: true

            ColumnLayout {
                id: column
                width: parent.width
                spacing: 0

                // Header strip: "#", members, commission.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight + 2 * Sizes.scaled(12)
                    color: AppTheme.alpha(AppTheme.primary, 0.08)
                    RowLayout {
                        id: header
                        anchors.fill: parent
                        anchors.leftMargin: Sizes.scaled(16)
                        anchors.rightMargin: Sizes.scaled(16)
                        Label {
                            Layout.preferredWidth: Sizes.scaled(40)
                            text: "#"
                            font.bold: true
                            color: AppTheme.onSurface
                        }
                        Label {
                            objectName: "networkMembersHeading"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            horizontalAlignment: Text.AlignHCenter
                            text: tab.t("totalMembers", "Total Members")
                            font.bold: true
                            color: AppTheme.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            horizontalAlignment: Text.AlignRight
                            text: tab.t("commission", "Commission")
                            font.bold: true
                            color: AppTheme.onSurface
                            elide: Text.ElideRight
                        }
                    }
                }

                Repeater {
                    model: tab.controller.networkRows
                    delegate: ColumnLayout {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "networkRow" + index
                        Layout.fillWidth: true
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: Sizes.scaled(16)
                            Layout.rightMargin: Sizes.scaled(16)
                            Layout.topMargin: Sizes.scaled(10)
                            Layout.bottomMargin: Sizes.scaled(10)
                            Item {
                                Layout.preferredWidth: Sizes.scaled(40)
                                implicitHeight: Sizes.scaled(28)
                                LevelBadge {
                                    diameter: Sizes.scaled(28)
                                    levelColor: row.modelData.color
                                    text: row.modelData.position
                                    labelName: "networkRowPosition" + row.index
                                }
                            }
                            // Centred in its column, under its heading.
                            Item {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 2
                                implicitHeight: members.implicitHeight
                                Row {
                                    id: members
                                    anchors.centerIn: parent
                                    spacing: Sizes.scaled(6)
                                    layoutDirection: Qt.LeftToRight
                                    ReferralIcon {
                                        objectName: "networkRowIcon" + row.index
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: Sizes.iconSize(14)
                                        source: "qrc:/assets/icons/user.svg"
                                        color: AppTheme.onSurfaceVariant
                                    }
                                    Text {
                                        objectName: "networkRowCount" + row.index
                                        text: row.modelData.count
                                        font.pixelSize: Sizes.fontSize(14)
                                        color: AppTheme.onSurface
                                    }
                                }
                            }
                            Text {
                                objectName: "networkRowCommission" + row.index
                                Layout.fillWidth: true
                                Layout.preferredWidth: 2
                                horizontalAlignment: Text.AlignRight
                                text: row.modelData.commission
                                font.bold: true
                                font.pixelSize: Sizes.fontSize(14)
                                color: AppTheme.success
                            }
                        }
                        Rectangle {
                            visible: row.index < tab.controller.networkRows.length - 1
                            Layout.fillWidth: true
                            Layout.leftMargin: Sizes.scaled(16)
                            Layout.rightMargin: Sizes.scaled(16)
                            implicitHeight: 1
                            color: AppTheme.outlineVariant
                        }
                    }
                }

                // Nobody referred yet: centred in the card. A plain item, not a nested layout,
                // which can grow no wider than its children ask and so kept them at the start.
                Item {
                    objectName: "networkEmpty"
                    visible: tab.controller.networkRows.length === 0
                    Layout.fillWidth: true
                    Layout.topMargin: Sizes.scaled(28)
                    Layout.bottomMargin: Sizes.scaled(28)
                    implicitHeight: empty.implicitHeight
                    Column {
                        id: empty
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: Sizes.scaled(8)
                        ReferralIcon {
                            objectName: "networkEmptyIcon"
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: Sizes.iconSize(36)
                            source: "qrc:/assets/icons/user-group.svg"
                            color: AppTheme.faint(AppTheme.onSurface, 0.25)
                        }
                        Label {
                            objectName: "networkEmptyText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "-"
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
