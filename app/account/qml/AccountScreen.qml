import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The account page: avatar header, the account's information with its copy actions,
// and the delete entry; while the deletion is open its view stands in the page's place.
// States, texts chosen by state and timing live in AccountScreenController.
Item {
    id: screen
    objectName: "accountScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias navigator: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    AccountScreenController { id: controller }
    PageEntranceAnimation { id: pageEntrance }

    Component.onCompleted: {
        pageEntrance.startEntrance()
        Qt.callLater(controller.start)
    }
    Component.onDestruction: controller.dispose()
    onWidthChanged: ResponsiveScale.update(width, height)

    BrandedPageScaffold {
        objectName: "accountUnavailable"
        anchors.fill: parent
        visible: !controller.hasProvider
        Text {
            anchors.centerIn: parent
            text: screen.t("serviceUnavailable", "Service unavailable")
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(16)
        }
    }

    BrandedPageScaffold {
        id: accountView
        objectName: "accountView"
        anchors.fill: parent
        visible: controller.hasProvider && controller.signedIn && !controller.deletionVisible

        Item {
            anchors.fill: parent
            opacity: pageEntrance.easedProgress

            RowLayout {
                id: topBar
                x: Sizes.padding(16)
                y: Sizes.padding(16)
                width: parent.width - 2 * x
                spacing: Sizes.scaled(12)
                PageBackButton {
                    objectName: "accountBackButton"
                    localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                    onBackPressed: controller.goBack()
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: screen.t("accountInformation", "Account Information")
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(20)
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }

            AppListView {
                objectName: "accountList"
                anchors.top: topBar.bottom
                anchors.topMargin: Sizes.scaled(8)
                anchors.bottom: parent.bottom
                width: parent.width
                padding: Sizes.padding(16)
                spacing: Sizes.scaled(20)
                physics: EdgeDampedScrollPhysics {}

                // Avatar header.
                Column {
                    width: parent ? parent.width : 0
                    spacing: Sizes.scaled(16)
                    Item {
                        id: avatar
                        objectName: "avatar"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 100
                        height: 100
                        readonly property color ring: controller.ringColor
                        readonly property color glow: controller.glowColor
                        // A soft glow 4 units down: rings that fade outwards.
                        Repeater {
                            model: 4
                            Rectangle {
                                required property int index
                                readonly property real spread: 4 * (index + 1)
                                x: -spread
                                y: -spread + 4
                                width: avatar.width + 2 * spread
                                height: width
                                radius: width / 2
                                color: "transparent"
                                border.width: 4
                                border.color: avatar.glow
                                opacity: 0.9 - 0.2 * index
                            }
                        }
                        Rectangle {
                            objectName: "avatarRing"
                            anchors.fill: parent
                            radius: width / 2
                            color: AppTheme.primaryContainer
                            border.width: 3
                            border.color: avatar.ring
                        }
                        IconImage {
                            objectName: "avatarGuestIcon"
                            visible: controller.guest
                            anchors.centerIn: parent
                            width: 48; height: 48
                            sourceSize: Qt.size(48, 48)
                            source: "qrc:/assets/icons/person.svg"
                            color: AppTheme.onPrimaryContainer
                        }
                        Text {
                            objectName: "avatarLetter"
                            visible: !controller.guest
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: controller.avatarLetter
                            color: AppTheme.onPrimaryContainer
                            font.pixelSize: 40
                            font.weight: Font.Bold
                        }
                        Rectangle {
                            objectName: "memberBadge"
                            visible: controller.showBadge
                            width: 28; height: 28
                            radius: 14
                            x: avatar.LayoutMirroring.enabled ? 0 : avatar.width - width
                            y: avatar.height - height
                            color: controller.badgeColor
                            border.width: 3
                            border.color: AppTheme.surface
                            IconImage {
                                anchors.centerIn: parent
                                width: 14; height: 14
                                sourceSize: Qt.size(14, 14)
                                source: "qrc:/assets/icons/star.svg"
                                // The gold deepened: a white star on it could not be made out.
                                color: AppTheme.readable(controller.badgeColor, controller.badgeColor, 3)
                            }
                        }
                    }
                    Text {
                        objectName: "accountName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: controller.name
                        color: AppTheme.onSurface
                        font.pixelSize: Sizes.fontSize(22)
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                }

                // The profile's account message, as on its account button.
                SectionHeader {
                    objectName: "accountCardHeader"
                    width: parent ? parent.width : 0
                    title: screen.t("accountService", "Account service")
                }

                Rectangle {
                    objectName: "accountCard"
                    width: parent ? parent.width : 0
                    implicitHeight: rows.implicitHeight + 2 * Sizes.scaled(8)
                    radius: Sizes.scaled(16)
                    color: AppTheme.surface
                    border.width: 1
                    border.color: AppTheme.cardBorder

                    ColumnLayout {
                        id: rows
                        y: Sizes.scaled(8)
                        width: parent.width
                        spacing: 0
                        InfoLine {
                            objectName: "account-row-name"
                            iconName: "person"
                            label: screen.t("nameLabel", "Name")
                            value: controller.name
                        }
                        Divider {}
                        InfoLine {
                            objectName: "account-row-address"
                            iconName: controller.usernameAccount ? "person" : "envelope"
                            label: controller.addressLabel
                            value: controller.address
                        }
                        Divider {}
                        InfoLine {
                            objectName: "account-row-uid"
                            iconName: "key"
                            label: "User ID"
                            value: controller.maskedUserId
                            copyable: true
                            onCopyTapped: controller.copyUserId()
                        }
                        Divider {}
                        InfoLine {
                            objectName: "account-row-registered"
                            iconName: "calendar"
                            label: screen.t("registered", "Registered")
                            value: controller.registered
                        }
                        Divider { visible: controller.referralCode.length > 0 }
                        InfoLine {
                            objectName: "account-row-referral"
                            visible: controller.referralCode.length > 0
                            iconName: "people"
                            label: screen.t("referral", "Referral")
                            value: controller.referralCode
                            valueColor: AppTheme.primary
                            copyable: true
                            onCopyTapped: controller.copyReferralCode()
                        }
                        Divider {}
                        InfoLine {
                            objectName: "account-row-membership"
                            iconName: "check-circle"
                            label: screen.t("membershipStatus", "Membership Status")
                            value: controller.membershipText
                            valueColor: controller.membershipActive ? AppTheme.primary : AppTheme.onSurfaceVariant
                            // Not known: the retry in the copy button's place.
                            copyable: controller.membershipState === "failed"
                            actionIcon: "refresh"
                            actionName: screen.t("retry", "Retry")
                            onCopyTapped: controller.retryMembership()
                        }
                    }
                }

                // The delete entry: the whole box is the tap target.
                AbstractButton {
                    id: deleteEntry
                    objectName: "account-delete-entry"
                    width: parent ? parent.width : 0
                    implicitHeight: Sizes.scaled(56)
                    onClicked: controller.openDeletion()
                    background: Rectangle {
                        radius: Sizes.scaled(14)
                        color: AppTheme.alpha(AppTheme.error, deleteEntry.down ? 0.16 : 0.08)
                        border.width: 1
                        border.color: AppTheme.alpha(AppTheme.error, 0.3)
                    }
                    FocusRing {}
                    contentItem: RowLayout {
                        spacing: Sizes.scaled(12)
                        Item { Layout.preferredWidth: Sizes.scaled(4) }
                        IconImage {
                            width: Sizes.iconSize(22); height: width
                            sourceSize: Qt.size(width, height)
                            source: "qrc:/assets/icons/trash.svg"
                            color: AppTheme.error
                        }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: screen.t("deleteAccount", "Delete Account")
                            color: AppTheme.error
                            font.pixelSize: Sizes.fontSize(16)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    AccountDeletionView {
        objectName: "deletionView"
        anchors.fill: parent
        visible: controller.hasProvider && controller.signedIn && controller.deletionVisible
        controller: controller
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: Sizes.scaled(16)
        Layout.rightMargin: Sizes.scaled(16)
        height: 1
        color: AppTheme.alpha(AppTheme.outline, 0.12)
    }

    component InfoLine: RowLayout {
        id: line
        property string iconName
        property string label
        property string value
        property color valueColor: AppTheme.onSurface
        property bool copyable: false
        // The row's button: the copy, or another action in its place.
        property string actionIcon: "copy"
        property string actionName: ""
        signal copyTapped()
        Layout.fillWidth: true
        Layout.leftMargin: Sizes.scaled(16)
        Layout.rightMargin: Sizes.scaled(8)
        Layout.topMargin: Sizes.scaled(12)
        Layout.bottomMargin: Sizes.scaled(12)
        spacing: Sizes.scaled(12)

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            width: Sizes.scaled(36); height: width
            radius: width / 2
            color: AppTheme.alpha(AppTheme.primary, 0.1)
            IconImage {
                anchors.centerIn: parent
                width: Sizes.iconSize(18); height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/assets/icons/" + line.iconName + ".svg"
                color: AppTheme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(2)
            Text {
                Layout.fillWidth: true
                // Set, so a mirrored layout aligns it to the right as well.
                horizontalAlignment: Text.AlignLeft
                text: line.label
                color: AppTheme.onSurfaceVariant
                font.pixelSize: Sizes.fontSize(12)
                elide: Text.ElideRight
            }
            Text {
                objectName: line.objectName + "-value"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                text: line.value
                color: line.valueColor
                font.pixelSize: Sizes.fontSize(15)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        PlainToolButton {
            objectName: line.objectName + "-copy"
            visible: line.copyable
            icon.source: "qrc:/assets/icons/" + line.actionIcon + ".svg"
            Accessible.name: line.actionName.length > 0 ? line.actionName : text
            icon.color: AppTheme.primary
            icon.width: Sizes.iconSize(18)
            icon.height: Sizes.iconSize(18)
            onClicked: line.copyTapped()
        }
    }
}
