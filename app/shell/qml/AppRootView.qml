import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell
import Vantorel.Account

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
        if (entry.kind === "shell")
            return shellPage
        return placeholderPage
    }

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
    // A covered page keeps its place: only the moving page is animated.
    Transition { id: stay }

    // Banners float above every page; ZelMessenger finds the host from inside it.
    BannerHost {
        anchors.fill: parent
        primaryColor: AppTheme.primary
        primaryTextColor: AppTheme.onPrimary

        StackView {
            id: stack
            objectName: "routerStack"
            anchors.fill: parent
            replaceEnter: fadeIn
            replaceExit: fadeOut
            pushEnter: slideIn
            pushExit: stay
            popEnter: stay
            popExit: slideOut
            Component.onCompleted: push(landingPage, { entry: appRoot.router.top() }, StackView.Immediate)
        }
    }

    Connections {
        target: appRoot.router
        function onNavigated(operation, entry) {
            const animated = entry.transition !== AppRouter.None
            const mode = animated ? StackView.Transition : StackView.Immediate
            if (operation === "replace") {
                stack.replace(null, appRoot.componentFor(entry), { entry: entry }, mode)
            } else if (operation === "push") {
                stack.push(appRoot.componentFor(entry), { entry: entry }, mode)
            } else if (operation === "pop") {
                stack.pop(StackView.Transition)
            } else if (operation === "unwind") {
                stack.pop(stack.get(0), StackView.Transition)
                stack.get(0).entry = entry
            } else if (operation === "tab") {
                stack.currentItem.entry = entry
            }
        }
    }

    LoginPromptDialog {
        id: prompt
        hasSavedConfig: appRoot.hasSavedConfig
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
