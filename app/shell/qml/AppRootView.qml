import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell
import Vantorel.Account
import Vantorel.Referral
import Vantorel.Support

// The root view: the localisation scope, the page stack that follows the router, and
// the session-expired prompt. State and rules live in AppRoot.
AppRoot {
    id: appRoot
    objectName: "appRoot"
    width: 1200
    height: 800

    LayoutMirroring.enabled: appRoot.rightToLeft
    LayoutMirroring.childrenInherit: true

    LocalizationScope {
        id: l10n
        locale: appRoot.localeTag
        onCatalogueChanged: appRoot.applyCatalogueTexts(catalogue)
        Component.onCompleted: appRoot.applyCatalogueTexts(catalogue)
    }

    WindowTitleSync {
        window: appRoot.Window.window
        title: l10n.catalogue && l10n.catalogue.appName.length > 0 ? l10n.catalogue.appName : "Vantorel"
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Component {
        id: landingPage
        LandingScreen {
            apiProvider: appRoot.apiProvider
            zelProvider: appRoot.zelProvider
            appDataStore: appRoot.appDataStore
            router: appRoot.router
            startupChecks: appRoot.startupChecks
        }
    }
    Component {
        id: shellPage
        HomeShell {
            router: appRoot.router
            apiProvider: appRoot.apiProvider
        }
    }
    Component {
        id: loginPage
        LoginScreen {
            apiProvider: appRoot.apiProvider
            router: appRoot.router
        }
    }
    Component {
        id: referralPage
        ReferralScreen {
            apiProvider: appRoot.apiProvider
            router: appRoot.router
        }
    }
    Component {
        id: walletPage
        WalletScreen {
            apiProvider: appRoot.apiProvider
            router: appRoot.router
        }
    }
    Component {
        id: accountPage
        AccountScreen {
            apiProvider: appRoot.apiProvider
            navigator: appRoot.router
        }
    }
    Component {
        id: devicesPage
        DevicesScreen {
            apiProvider: appRoot.apiProvider
            navigator: appRoot.router
        }
    }
    Component {
        id: noticesPage
        NoticesScreen {
            apiProvider: appRoot.apiProvider
            router: appRoot.router
        }
    }
    Component {
        id: registerPage
        RegisterScreen {
            apiProvider: appRoot.apiProvider
            appDataStore: appRoot.appDataStore
            router: appRoot.router
        }
    }
    Component {
        id: placeholderPage
        PlaceholderPage {
            router: appRoot.router
        }
    }

    function componentFor(entry) {
        if (entry.name === "landing")
            return landingPage
        if (entry.name === "login")
            return loginPage
        if (entry.name === "user")
            return accountPage
        if (entry.name === "device")
            return devicesPage
        if (entry.name === "notices")
            return noticesPage
        if (entry.name === "register")
            return registerPage
        if (entry.kind === "shell")
            return shellPage
        if (entry.name === "referral")
            return referralPage
        if (entry.name === "wallet")
            return walletPage
        return placeholderPage
    }

    // Each route plays its own transition, whichever call reached it: the page that
    // enters or leaves moves; the page below holds its place until the move is over.
    Transition {
        id: fadeIn
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
    }
    Transition {
        id: fadeOut
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300 }
    }
    Transition {
        id: slideIn
        NumberAnimation { property: "x"; from: stack.width; to: 0; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    Transition {
        id: slideOut
        NumberAnimation { property: "x"; from: 0; to: stack.width; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    Transition {
        id: hold
        PauseAnimation { duration: 300 }
    }
    Transition { id: reveal }

    function enterFor(transition) {
        return transition === AppRouter.Slide ? slideIn : fadeIn
    }
    function exitFor(transition) {
        return transition === AppRouter.Slide ? slideOut : fadeOut
    }

    // Banners float above every page; ZelMessenger finds the host from inside it, and
    // banners without a context through the page on top of this stack.
    navigatorView: stack
    BannerHost {
        anchors.fill: parent

        StackView {
            id: stack
            objectName: "routerStack"
            // Back navigation from a page goes through the router, which keeps the stack.
            readonly property Navigator navigator: appRoot.router
            anchors.fill: parent
            replaceExit: hold
            pushExit: hold
            popEnter: reveal
            Component.onCompleted: push(landingPage, { entry: appRoot.router.top() }, StackView.Immediate)
        }
    }

    Connections {
        target: appRoot.router
        function onNavigated(operation, entry, transition) {
            const mode = transition === AppRouter.None ? StackView.Immediate : StackView.Transition
            if (operation === "replace") {
                stack.replaceEnter = appRoot.enterFor(transition)
                stack.replace(null, appRoot.componentFor(entry), { entry: entry }, mode)
            } else if (operation === "push") {
                stack.pushEnter = appRoot.enterFor(transition)
                stack.push(appRoot.componentFor(entry), { entry: entry }, mode)
            } else if (operation === "pop") {
                stack.popExit = appRoot.exitFor(transition)
                stack.pop(mode)
            } else if (operation === "unwind") {
                stack.popExit = appRoot.exitFor(transition)
                stack.pop(stack.get(0), mode)
                stack.get(0).entry = entry
            } else if (operation === "tab") {
                stack.currentItem.entry = entry
            }
        }
    }

    LoginPromptDialog {
        id: prompt
        hasSavedConfig: appRoot.hasSavedConfig
        rightToLeft: appRoot.rightToLeft
        catalogue: l10n.catalogue
        onLoginAgainChosen: appRoot.loginAgain()
        onCancelChosen: appRoot.cancelPrompt()
        onClosed: appRoot.closePrompt()
    }
    Connections {
        target: appRoot
        function onPromptChanged() {
            if (appRoot.promptOpen && !prompt.opened)
                prompt.open()
            else if (!appRoot.promptOpen && prompt.opened)
                prompt.close()
        }
    }

}
