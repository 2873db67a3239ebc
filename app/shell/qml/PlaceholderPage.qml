import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation
import Vantorel.Shell
import Vantorel.Shop

// Stands in for a screen whose work has not landed: the route's title, and on the
// profile tab a way to the sign-in and to support and, signed in, to the account, its
// devices, the referral and wallet screens, the orders and the speed rating.
Rectangle {
    id: page
    objectName: "page-" + (entry.name || "")

    property var entry: ({})
    property AppRouter router
    property var apiProvider: null
    readonly property bool signedIn: apiProvider !== null && apiProvider.isLoggedIn
    readonly property bool signedInProfile: entry.name === "profile" && apiProvider !== null && apiProvider.isLoggedIn

    color: AppTheme.background

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            objectName: "placeholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.entry.title || ""
            font.pixelSize: 28
            font.bold: true
            color: AppTheme.onBackground
        }

        Button {
            objectName: "placeholderLoginLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.entry.name === "profile"
            text: "Login"
            onClicked: page.router.go("/login")
        }

        Button {
            objectName: "placeholderSupportLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.entry.name === "profile"
            text: "Support"
            onClicked: page.router.push("/support")
        }

        Button {
            objectName: "placeholderAccountLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.signedInProfile
            text: "Account"
            onClicked: page.router.push("/user")
        }

        Button {
            objectName: "placeholderDevicesLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.signedInProfile
            text: "Devices"
            onClicked: page.router.push("/device")
        }

        Button {
            objectName: "placeholderReferralLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.entry.name === "profile" && page.signedIn
            text: "Referral"
            onClicked: page.router.push("/referral")
        }

        Button {
            objectName: "placeholderOrdersLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.signedInProfile
            text: "Orders"
            onClicked: page.router.push("/order")
        }

        Button {
            objectName: "placeholderRatingLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.signedInProfile
            text: "Rate the speed"
            onClicked: Dialogs.showModalDialog(page, ratingDialog, { apiProvider: page.apiProvider })
        }

        Button {
            objectName: "placeholderWalletLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.signedInProfile
            text: "Wallet"
            onClicked: page.router.push("/wallet")
        }

        Button {
            objectName: "placeholderBack"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.router !== null && page.router.canPop
            text: "Back"
            onClicked: Dialogs.navigateBack(page)
        }
    }

    Component {
        id: ratingDialog
        RatingDialog {}
    }
}
