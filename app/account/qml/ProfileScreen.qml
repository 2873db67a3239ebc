import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The profile tab: the account header and entries, settings, privacy and support, About,
// and the logout. State, texts chosen by state and the flows live in
// ProfileScreenController; this file binds, forwards and opens the dialogs it asks for.
Item {
    id: screen
    objectName: "profileScreen"

    property var entry: ({})
    property alias apiProvider: ctl.apiProvider
    property alias appDataStore: ctl.appDataStore
    property alias navigator: ctl.navigator
    readonly property alias controller: ctl
    // Handed in by the shell: the notice bell and the rating dialog, of other modules.
    property Component noticeBell: null
    property Component ratingDialog: null
    readonly property var catalogue: LocalizationScope.catalogue
    function t(name, english) { return catalogue ? catalogue[name] : english }
    readonly property string appName: catalogue && catalogue.appName.length > 0 ? catalogue.appName : "Vantorel"

    ProfileScreenController {
        id: ctl
        showLoginGuide: screen.entry !== undefined && screen.entry !== null && screen.entry.showLoginGuide === true
        dark: AppTheme.dark
        onLogoutDialogRequested: Dialogs.showModalDialog(screen, logoutDialog, {})
        onRatingDialogRequested: {
            if (screen.ratingDialog)
                Dialogs.showModalDialog(screen, screen.ratingDialog, {})
        }
    }
    Component.onCompleted: Qt.callLater(ctl.start)
    Component.onDestruction: ctl.dispose()
    onWidthChanged: ResponsiveScale.update(width, height)

    LegalDocumentOpener {
        id: legal
        apiProvider: ctl.apiProvider
        appDataStore: ctl.appDataStore
    }

    function openLanguagePicker() {
        return Dialogs.showAppDialog(screen, {
            title: screen.t("selectLanguage", "Select Language"),
            iconSource: "qrc:/assets/icons/translate.svg",
            accentColor: AppTheme.primary,
            content: languageList,
            contentProperties: { options: ctl.languageOptions() },
            actions: closeAction
        })
    }

    BrandedPageScaffold {
        objectName: "profileUnavailable"
        anchors.fill: parent
        visible: !ctl.hasProvider
        Text {
            anchors.centerIn: parent
            text: screen.t("serviceUnavailable", "Service unavailable")
            color: AppTheme.onSurface
            font.pixelSize: Sizes.fontSize(16)
        }
    }

    ResponsivePageFrame {
        id: frame
        objectName: "profileFrame"
        anchors.fill: parent
        visible: ctl.hasProvider
        refreshHandler: ctl.refreshHandler
        gap: 16

        BrandHeader {
            objectName: "profileHeader"
            title: screen.t("profile", "Profile")
            Loader { objectName: "noticeBell"; sourceComponent: screen.noticeBell; active: screen.noticeBell !== null }
            HeaderButton {
                objectName: "profileRefresh"
                width: 36; height: 36
                icon.source: "qrc:/assets/icons/refresh.svg"
                icon.width: 20; icon.height: 20
                ToolTip.visible: hovered
                ToolTip.text: screen.t("refresh", "Refresh")
                onClicked: ctl.refreshTapped()
            }
        }

        ProfileLayout {
            objectName: "profileLayout"
            accountPane: leftPane
            settingsSection: settingsSection
            privacySection: privacySection
            aboutSection: aboutSection
            logoutTile: ctl.signedIn ? logoutTile : null
        }
    }

    Component {
        id: leftPane
        SectionColumn {
            gap: 16
            ProfileAccountHeader {
                objectName: "profileAccountHeader"
                controller: ctl
                catalogue: screen.catalogue
            }
            // Signed out: the four entries in one row under the sign-in card.
            Column {
                objectName: "profileAccountEntries"
                visible: !ctl.signedIn
                spacing: Sizes.scaled(12)
                SectionHeader { width: parent.width; title: screen.t("accountService", "Account service") }
                Row {
                    id: entriesRow
                    width: parent.width
                    spacing: Sizes.scaled(10)
                    readonly property real tileWidth: (width - 3 * spacing) / 4
                    readonly property real tileHeight: Math.max(w.implicitHeight, o.implicitHeight, d.implicitHeight, r.implicitHeight)
                    ProfileEntryTile {
                        id: w; objectName: "profile-wallet-entry"
                        width: entriesRow.tileWidth; height: entriesRow.tileHeight
                        accent: "#0F665B"; iconSource: "qrc:/assets/icons/wallet.svg"
                        title: screen.t("wallet", "Wallet"); subtitle: ctl.entryHint
                        onClicked: ctl.openEntry("/wallet")
                    }
                    ProfileEntryTile {
                        id: o; objectName: "profile-orders-entry"
                        width: entriesRow.tileWidth; height: entriesRow.tileHeight
                        accent: "#2B9487"; iconSource: "qrc:/assets/icons/ticket.svg"
                        title: screen.t("orders", "Orders"); subtitle: ctl.entryHint
                        onClicked: ctl.openEntry("/order")
                    }
                    ProfileEntryTile {
                        id: d; objectName: "profile-devices-entry"
                        width: entriesRow.tileWidth; height: entriesRow.tileHeight
                        accent: "#7CCDB8"; iconSource: "qrc:/assets/icons/devices.svg"
                        title: screen.t("devices", "Devices"); subtitle: ctl.entryHint
                        onClicked: ctl.openEntry("/device")
                    }
                    ProfileEntryTile {
                        id: r; objectName: "profile-referral-entry"
                        width: entriesRow.tileWidth; height: entriesRow.tileHeight
                        accent: "#244E42"; iconSource: "qrc:/assets/icons/group-add.svg"
                        title: screen.t("referral", "Referral"); subtitle: ctl.entryHint
                        onClicked: ctl.openEntry("/referral")
                    }
                }
            }
        }
    }

    Component {
        id: settingsSection
        SectionColumn {
            gap: 12
            SectionHeader { title: screen.t("settings", "Settings") }
            ProfileSettings {
                controller: ctl
                catalogue: screen.catalogue
                onLanguagePickerRequested: screen.openLanguagePicker()
            }
        }
    }

    Component {
        id: privacySection
        SectionColumn {
            gap: 12
            SectionHeader { title: screen.t("privacyAndSupport", "Privacy and Support") }
            ProfileActionTile {
                objectName: "profile-terms-entry"
                iconSource: "qrc:/assets/icons/book-open.svg"
                label: screen.t("termsOfUse", "Terms of Use")
                onClicked: legal.openUserAgreement()
            }
            ProfileActionTile {
                objectName: "profile-privacy-entry"
                iconSource: "qrc:/assets/icons/shield.svg"
                label: screen.t("privacyPolicy", "Privacy Policy")
                onClicked: legal.openPrivacyPolicy()
            }
            ProfileActionTile {
                objectName: "profileSupportEntry"
                iconSource: "qrc:/assets/icons/support-agent.svg"
                label: screen.t("support", "Support")
                dot: ctl.supportUnread
                onClicked: ctl.openSupport()
            }
        }
    }

    Component {
        id: aboutSection
        SectionColumn {
            gap: 12
            SectionHeader { title: screen.t("about", "About") }
            ProfileActionTile {
                objectName: "profile-rate-speed-entry"
                visible: ctl.signedIn
                iconSource: "qrc:/assets/icons/speedometer.svg"
                label: screen.t("rateTheSpeed", "Rate the speed")
                onClicked: ctl.openRating()
            }
            ProfileActionTile {
                objectName: "profile-homepage-entry"
                iconSource: "qrc:/assets/icons/globe.svg"
                label: screen.t("homepage", "Homepage")
                onClicked: ctl.openWebsite()
            }
            MenuTile {
                objectName: "profile-about-entry"
                iconSource: "qrc:/assets/icons/shield.svg"
                title: screen.catalogue ? screen.catalogue.aboutName(screen.appName) : "About " + screen.appName
                boxedIcon: true
                iconBoxName: "profile-about-icon-box"
                expanded: ctl.aboutExpanded
                onTapped: ctl.aboutTapped()
                expandedItem: Column {
                    objectName: "profileAboutBody"
                    spacing: 0
                    Row {
                        width: parent.width
                        spacing: 12
                        Image {
                            width: Sizes.scaled(40); height: width
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/assets/logo.png"
                            sourceSize: Qt.size(1024, 1024)
                            fillMode: Image.PreserveAspectCrop
                            smooth: true
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: screen.appName
                                color: AppTheme.onSurface
                                font.pixelSize: Sizes.fontSize(15)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "profileVersionLine"
                                visible: ctl.versionLine !== ""
                                text: ctl.versionLine
                                color: AppTheme.onSurfaceVariant
                                font.pixelSize: Sizes.fontSize(13)
                            }
                        }
                    }
                    Item { width: 1; height: Sizes.scaled(16) }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: screen.catalogue ? screen.catalogue.aboutAppDescription(screen.appName) : ""
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: Sizes.fontSize(13)
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Component {
        id: logoutTile
        ProfileActionTile {
            objectName: "profileLogoutTile"
            iconSource: "qrc:/assets/icons/logout.svg"
            label: screen.t("logout", "Logout")
            // The theme's error colour: the toolkit's red read at 3:1 on the tile in either theme.
            iconColor: AppTheme.error
            labelColor: AppTheme.error
            onClicked: ctl.logoutTapped()
        }
    }

    // The logout confirmation.
    Component {
        id: logoutDialog
        Rectangle {
            id: dialogBox
            objectName: "profileLogoutDialog"
            implicitWidth: 380
            implicitHeight: dialogColumn.implicitHeight + 48
            radius: 16
            color: AppTheme.surface
            Connections {
                target: ctl
                function onLogoutDialogCloseRequested() { Dialogs.closeDialog(dialogBox) }
            }
            Column {
                id: dialogColumn
                x: 24; y: 24
                width: parent.width - 48
                spacing: 16
                Row {
                    spacing: 12
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24; height: 24
                        sourceSize: Qt.size(24, 24)
                        source: "qrc:/assets/icons/logout.svg"
                        color: AppTheme.error
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.t("logout", "Logout")
                        color: AppTheme.onSurface
                        font.pixelSize: Sizes.fontSize(20)
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    objectName: "profileLogoutText"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: ctl.logoutConfirmText
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(14)
                    wrapMode: Text.Wrap
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    // The buttons' labels scale with the dialog's title and text.
                    TextButton {
                        id: cancelButton
                        objectName: "profileLogoutCancel"
                        text: screen.t("cancel", "Cancel")
                        font.pixelSize: Sizes.fontSize(14)
                        labelColor: AppTheme.alpha(AppTheme.onSurface, 0.7)
                        onClicked: Dialogs.closeDialog(cancelButton)
                    }
                    Button {
                        objectName: "profileLogoutConfirm"
                        text: screen.t("logout", "Logout")
                        font.pixelSize: Sizes.fontSize(14)
                        palette.buttonText: AppTheme.onError
                        background: Rectangle { radius: 8; color: AppTheme.error }
                        FocusRing { ground: AppTheme.surface }
                        onClicked: ctl.confirmLogout()
                    }
                }
            }
        }
    }

    // The language picker's rows.
    Component {
        id: languageList
        Flickable {
            id: list
            objectName: "profileLanguageList"
            property var options: []
            contentHeight: rows.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}
            Connections {
                target: ctl
                function onLanguagePickerCloseRequested() { Dialogs.closeDialog(list) }
            }
            Column {
                id: rows
                x: 16; y: 24
                width: list.width - 32
                Repeater {
                    model: list.options
                    delegate: AbstractButton {
                        id: option
                        required property var modelData
                        objectName: "language-" + modelData.tag
                        width: rows.width
                        implicitHeight: optionText.implicitHeight + 32
                        enabled: ctl.hasStore
                        hoverEnabled: true
                        onClicked: ctl.selectLanguage(modelData.tag)
                        background: Rectangle {
                            radius: 8
                            color: AppTheme.alpha(AppTheme.primary, option.down ? 0.10 : (option.hovered ? 0.04 : 0))
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                        FocusRing {}
                        contentItem: Item {
                            Text {
                                id: optionText
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24 - check.width
                                horizontalAlignment: Text.AlignLeft
                                text: option.modelData.name
                                color: AppTheme.onSurface
                                font.pixelSize: Sizes.fontSize(15)
                            }
                            IconImage {
                                id: check
                                objectName: "languageSelectedMark"
                                visible: option.modelData.selected
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: Sizes.iconSize(20); height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/assets/icons/check.svg"
                                color: AppTheme.primary
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: closeAction
        DialogActionButton {
            id: closeButton
            objectName: "profileLanguageClose"
            primary: true
            text: screen.t("close", "Close")
            onClicked: Dialogs.closeDialog(closeButton)
        }
    }

    // The page's own snack bar: plain, at the bottom, for the copied id.
    Rectangle {
        objectName: "profileSnackBar"
        visible: ctl.snackMessage !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, snackText.implicitWidth + 48)
        height: snackText.implicitHeight + 28
        radius: 4
        color: AppTheme.inverseSurface
        Text {
            id: snackText
            objectName: "profileSnackText"
            anchors.centerIn: parent
            width: parent.width - 48
            textFormat: Text.PlainText
            text: ctl.snackMessage
            color: AppTheme.onInverseSurface
            font.pixelSize: Sizes.fontSize(14)
            elide: Text.ElideRight
        }
    }
}
