import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Referral

// The overview tab: the links card beside the poster card (stacked under the test
// harness). The poster shows the preferred link's QR code; a long press saves it.
PullToRefresh {
    id: tab
    objectName: "overviewTab"

    required property ReferralScreenController controller
    property var catalogue: null
    property real slide: 0
    // The card that is rendered for sharing and saving.
    readonly property Item posterItem: poster.poster

    function t(name, english) { return catalogue ? catalogue[name] : english }

    refreshHandler: controller.refreshHandler

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: layout.height + 2 * Sizes.padding(16)
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        GridLayout {
            id: layout
            objectName: "overviewLayout"
            x: Sizes.padding(16)
            y: Sizes.padding(16) + tab.slide
            width: scroller.width - 2 * Sizes.padding(16)
            columns: tab.controller.sideBySide ? 2 : 1
            columnSpacing: Sizes.scaled(16)
            rowSpacing: Sizes.scaled(16)

            ReferralLinksCard {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                controller: tab.controller
                catalogue: tab.catalogue
            }

            // The poster card; nothing in its place while the bonus gives no days.
            Rectangle {
                id: posterCard
                objectName: "posterCard"
                visible: tab.controller.showPoster
                Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
                Layout.fillWidth: !tab.controller.sideBySide
                Layout.maximumWidth: Sizes.scaled(360)
                Layout.preferredWidth: Sizes.scaled(360)
                implicitHeight: posterColumn.implicitHeight + 2 * Sizes.padding(16)
                radius: Sizes.scaled(16)
                clip: true
                // The tint laid on the card's surface: see-through, the page's own gradient
                // came through it, strongest at the start corner, under the muted title.
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.tint(AppTheme.surface, AppTheme.alpha("#26A69A", 0.10)) }
                    GradientStop { position: 1; color: Qt.tint(AppTheme.surface, AppTheme.alpha("#43A047", 0.08)) }
                }
                Rectangle {
                    width: parent.width * 0.9
                    height: width
                    radius: width / 2
                    x: parent.width * 0.45
                    y: -height * 0.35
                    color: AppTheme.alpha("#26A69A", 0.07)
                }

                ColumnLayout {
                    id: posterColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: Sizes.padding(16)
                    spacing: Sizes.scaled(12)

                    Label {
                        Layout.fillWidth: true
                        text: tab.t("yourReferralPoster", "Your Referral Poster")
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: Sizes.fontSize(14)
                        elide: Text.ElideRight
                    }
                    ReferralPosterCard {
                        id: poster
                        Layout.alignment: Qt.AlignHCenter
                        availableWidth: posterColumn.width
                        link: tab.controller.posterLink
                        code: tab.controller.referralCode
                        bonusDays: tab.controller.posterDays
                        catalogue: tab.catalogue
                        onLongPressed: tab.controller.savePoster()
                    }
                    AbstractButton {
                        id: shareButton
                        objectName: "sharePosterButton"
                        Layout.fillWidth: true
                        // Until the poster's bonus days are in, it would share a default. Faded
                        // while it waits, as far as still reads.
                        enabled: tab.controller.posterReady
                        opacity: enabled ? 1 : 0.7
                        implicitHeight: shareRow.implicitHeight + 2 * Sizes.scaled(12)
                        onClicked: tab.controller.sharePoster(shareButton)
                        background: Rectangle {
                            radius: Sizes.scaled(12)
                            color: AppTheme.alpha(AppTheme.primary, shareButton.down ? 0.22 : 0.12)
                        }
                        FocusRing { ground: AppTheme.surface }
                        contentItem: Item {
                            implicitHeight: shareRow.implicitHeight
                            Row {
                                id: shareRow
                                anchors.centerIn: parent
                                spacing: Sizes.scaled(8)
                                ReferralIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: Sizes.iconSize(18)
                                    source: "qrc:/assets/icons/share.svg"
                                    color: AppTheme.primary
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tab.t("share", "Share")
                                    color: AppTheme.primary
                                    font.bold: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
