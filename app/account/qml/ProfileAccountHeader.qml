import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation
import Vantorel.Account

// The top of the profile's left pane: signed in (guests too) the membership card with
// the four entries beside it from 760 on, below it under that; signed out the sign-in
// card, which pulses while the page was opened with the login guide.
Item {
    id: root

    property ProfileScreenController controller
    property var catalogue: null
    function t(name, english) { return catalogue ? catalogue[name] : english }

    readonly property bool tilesBeside: ViewMetrics.profileTilesBesideCard(width)
    implicitHeight: controller && controller.signedIn ? signedInView.implicitHeight : signInFrame.implicitHeight

    // Signed in.
    Item {
        id: signedInView
        objectName: "profileSignedInHeader"
        visible: root.controller && root.controller.signedIn
        width: parent.width
        readonly property real cardWidth: root.tilesBeside ? (width - 18) * 6 / 10 : width
        implicitHeight: root.tilesBeside ? Math.max(card.implicitHeight, tiles.implicitHeight)
                                         : card.implicitHeight + 14 + tiles.implicitHeight

        Rectangle {
            id: card
            objectName: "profile-membership-card"
            width: signedInView.cardWidth
            implicitHeight: cardColumn.implicitHeight + 36
            radius: 26
            color: AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.055)
            border.width: 1
            border.color: AppTheme.outlineVariant

            Column {
                id: cardColumn
                x: 18; y: 18
                width: parent.width - 36
                spacing: 14

                // The name and the account button, side by side when there is room.
                Item {
                    id: nameRow
                    objectName: "profileNameRow"
                    readonly property bool inline: ViewMetrics.profileNameRowInline(width, ResponsiveScale.textScale)
                    width: parent.width
                    implicitHeight: inline ? Math.max(nameText.implicitHeight, accountButton.implicitHeight)
                                           : nameText.implicitHeight + 12 + accountButton.implicitHeight
                    Text {
                        id: nameText
                        objectName: "profileName"
                        width: nameRow.inline ? nameRow.width - accountButton.width - 12 : nameRow.width
                        anchors.left: parent.left
                        anchors.verticalCenter: nameRow.inline ? parent.verticalCenter : undefined
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        text: root.controller ? root.controller.title : ""
                        color: AppTheme.onSurface
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    AbstractButton {
                        id: accountButton
                        objectName: "profileAccountButton"
                        readonly property bool atEnd: nameRow.inline !== nameRow.LayoutMirroring.enabled
                        x: atEnd ? nameRow.width - width : 0
                        y: nameRow.inline ? (nameRow.height - height) / 2 : nameText.implicitHeight + 12
                        implicitWidth: buttonRow.implicitWidth + 16
                        implicitHeight: buttonRow.implicitHeight + 12
                        hoverEnabled: true
                        onClicked: root.controller.openAccount()
                        background: Rectangle {
                            radius: 8
                            color: AppTheme.alpha(AppTheme.primary, accountButton.down ? 0.12 : (accountButton.hovered ? 0.06 : 0))
                        }
                        FocusRing {}
                        contentItem: Item {
                            Row {
                                id: buttonRow
                                anchors.centerIn: parent
                                spacing: 6
                                IconImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18; height: 18
                                    sourceSize: Qt.size(18, 18)
                                    source: "qrc:/assets/icons/manage-accounts.svg"
                                    color: AppTheme.primary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.t("accountService", "Account service")
                                    color: AppTheme.primary
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "profileIdentifier"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    text: root.controller ? root.controller.identifierLine : ""
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                AbstractButton {
                    id: uidLine
                    objectName: "profileUserIdLine"
                    width: parent.width
                    implicitHeight: uidRow.implicitHeight + 12
                    onClicked: root.controller.copyUserId()
                    FocusRing { controlRadius: 8 }
                    contentItem: Item {
                        Row {
                            id: uidRow
                            y: 6
                            width: parent.width
                            spacing: 8
                            Text {
                                objectName: "profileUserId"
                                width: uidRow.width - copyIcon.width - uidRow.spacing
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                                text: root.controller ? root.controller.userIdLine : ""
                                color: AppTheme.onSurfaceVariant
                                font.pixelSize: 11
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            IconImage {
                                id: copyIcon
                                anchors.verticalCenter: parent.verticalCenter
                                width: 15; height: 15
                                sourceSize: Qt.size(15, 15)
                                source: "qrc:/assets/icons/copy.svg"
                                color: AppTheme.primary
                            }
                        }
                    }
                    background: null
                }
                Item {
                    width: parent.width
                    readonly property bool showBadge: root.controller !== null && !root.controller.membershipLoading
                                                      && root.controller.status !== ""
                    readonly property bool failed: root.controller !== null && root.controller.membershipFailed
                    implicitHeight: root.controller && root.controller.membershipLoading ? 4
                                    : (showBadge ? badge.height : (failed ? membershipFailure.implicitHeight : 0))
                    visible: implicitHeight > 0
                    // No membership known: the failure and its retry, never "Expired".
                    LoadFailedView {
                        id: membershipFailure
                        objectName: "profileMembershipFailed"
                        visible: parent.failed
                        width: parent.width
                        compact: true
                        message: root.t("unableToConnectToServer", "Unable to connect to server")
                        retryLabel: root.t("retry", "Retry")
                        retryName: "profileMembershipRetry"
                        onRetry: root.controller.refreshTapped()
                    }
                    ProgressBar {
                        objectName: "profileMembershipProgress"
                        visible: root.controller && root.controller.membershipLoading
                        width: parent.width
                        height: 4
                        indeterminate: true
                    }
                    Rectangle {
                        id: badge
                        objectName: "profileStatusBadge"
                        visible: parent.showBadge
                        anchors.left: parent.left
                        width: badgeText.implicitWidth + 24
                        height: badgeText.implicitHeight + 12
                        radius: 24
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            // Deepened where the status colours' light ends would lose the white text.
                            GradientStop { position: 0; color: AppTheme.readable(root.controller ? root.controller.statusColourStart : "grey", "white") }
                            GradientStop { position: 1; color: AppTheme.readable(root.controller ? root.controller.statusColourEnd : "grey", "white") }
                        }
                        Text {
                            id: badgeText
                            objectName: "profileStatusText"
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: root.controller ? root.controller.status.toUpperCase() : ""
                            color: "white"
                            font.pixelSize: 10
                            font.weight: Font.Bold
                        }
                    }
                }
                Text {
                    objectName: "profileRegistered"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    text: root.controller ? root.controller.registeredLine : ""
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 11
                }
            }
        }

        // The four entries: two rows of two, each pair as high as its taller tile.
        Column {
            id: tiles
            objectName: "profileEntryTiles"
            x: root.tilesBeside ? (root.LayoutMirroring.enabled ? 0 : signedInView.width - width) : 0
            y: root.tilesBeside ? 0 : card.implicitHeight + 14
            width: root.tilesBeside ? signedInView.width - signedInView.cardWidth - 18 : signedInView.width
            spacing: 10
            readonly property real tileWidth: (width - 10) / 2
            readonly property real firstRowHeight: Math.max(walletTile.implicitHeight, ordersTile.implicitHeight)
            readonly property real secondRowHeight: Math.max(devicesTile.implicitHeight, referralTile.implicitHeight)
            Row {
                spacing: 10
                ProfileEntryTile {
                    id: walletTile
                    objectName: "profile-wallet-entry"
                    width: tiles.tileWidth; height: tiles.firstRowHeight
                    iconSource: "qrc:/assets/icons/wallet.svg"
                    title: root.t("wallet", "Wallet")
                    subtitle: root.controller ? root.controller.walletSubtitle : ""
                    onClicked: root.controller.openEntry("/wallet")
                }
                ProfileEntryTile {
                    id: ordersTile
                    objectName: "profile-orders-entry"
                    width: tiles.tileWidth; height: tiles.firstRowHeight
                    iconSource: "qrc:/assets/icons/receipt.svg"
                    title: root.t("orders", "Orders")
                    subtitle: root.controller ? root.controller.entryHint : ""
                    onClicked: root.controller.openEntry("/order")
                }
            }
            Row {
                spacing: 10
                ProfileEntryTile {
                    id: devicesTile
                    objectName: "profile-devices-entry"
                    width: tiles.tileWidth; height: tiles.secondRowHeight
                    iconSource: "qrc:/assets/icons/devices.svg"
                    title: root.t("devices", "Devices")
                    subtitle: root.controller ? root.controller.devicesSubtitle : ""
                    onClicked: root.controller.openEntry("/device")
                }
                ProfileEntryTile {
                    id: referralTile
                    objectName: "profile-referral-entry"
                    width: tiles.tileWidth; height: tiles.secondRowHeight
                    iconSource: "qrc:/assets/icons/group-add.svg"
                    title: root.t("referral", "Referral")
                    subtitle: root.controller ? root.controller.referralSubtitle : ""
                    onClicked: root.controller.openEntry("/referral")
                }
            }
        }
    }

    // Signed out: the sign-in card, with the guide's glow and border while it pulses.
    Item {
        id: signInFrame
        objectName: "profileSignInFrame"
        visible: root.controller && !root.controller.signedIn
        width: parent.width
        implicitHeight: signInCard.implicitHeight
        readonly property bool guide: root.controller && root.controller.showLoginGuide
        readonly property real pulse: root.controller ? root.controller.guideValue : 0

        // The glow: rings in the primary colour fading outwards, at 0.3 of the pulse.
        Repeater {
            model: signInFrame.guide ? 4 : 0
            Rectangle {
                required property int index
                readonly property real spread: 5 * (index + 1)
                x: -spread; y: -spread
                width: signInFrame.width + 2 * spread
                height: signInFrame.height + 2 * spread
                radius: 16 + spread
                color: "transparent"
                border.width: 5
                border.color: AppTheme.alpha(AppTheme.primary, 0.3 * signInFrame.pulse * (1 - index / 4) / 2)
            }
        }

        AbstractButton {
            id: signInCard
            objectName: "profileSignInCard"
            width: parent.width
            implicitHeight: signInRow.implicitHeight + 2 * Sizes.padding(16)
            hoverEnabled: true
            onClicked: root.controller.signInTapped()
            background: Rectangle {
                radius: 12
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.1)
            }
            FocusRing {}
            contentItem: Item {
                Row {
                    id: signInRow
                    x: Sizes.padding(16)
                    width: parent.width - 2 * x
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Sizes.scaled(12)
                    Item {
                        width: signInFrame.guide ? Sizes.scaled(56) : Sizes.scaled(48)
                        height: width
                        anchors.verticalCenter: parent.verticalCenter
                        RingPainter {
                            objectName: "profileGuideRing"
                            visible: signInFrame.guide
                            anchors.fill: parent
                            phase: signInFrame.pulse
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: Sizes.scaled(48); height: width
                            radius: width / 2
                            color: AppTheme.primaryContainer
                            IconImage {
                                anchors.centerIn: parent
                                width: Sizes.iconSize(24); height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/assets/icons/person.svg"
                                color: AppTheme.onPrimaryContainer
                            }
                        }
                    }
                    Column {
                        width: signInRow.width - (signInFrame.guide ? Sizes.scaled(56) : Sizes.scaled(48))
                               - Sizes.iconSize(16) - 2 * signInRow.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Sizes.scaled(2)
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: root.t("guest", "Guest")
                            color: AppTheme.onSurface
                            font.pixelSize: Sizes.fontSize(16)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: root.t("authenticationRequiredForFullAccess", "Authentication required for full access")
                            color: AppTheme.alpha(AppTheme.onSurface, 0.6)
                            font.pixelSize: Sizes.fontSize(13)
                            elide: Text.ElideRight
                        }
                    }
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Sizes.iconSize(16); height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/assets/icons/chevron-right.svg"
                        color: AppTheme.faint(AppTheme.onSurface, 0.4)
                        mirror: root.LayoutMirroring.enabled
                    }
                }
            }
        }

        // The guide's border over the card, not taking taps.
        Rectangle {
            objectName: "profileGuideBorder"
            visible: signInFrame.guide
            anchors.fill: signInCard
            radius: 16
            color: "transparent"
            border.width: 2
            border.color: AppTheme.alpha(AppTheme.primary, 0.5 * signInFrame.pulse)
        }
    }
}
