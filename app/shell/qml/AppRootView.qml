import QtQuick
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell

// The root view: the localisation scope, the page stack that follows the router, and
// the session-expired prompt. State and rules live in AppRoot. Nothing here imports the
// controls, their templates or their style: the first frame waits for what this file
// and the start-up screen compile, and the rest comes from files when first shown.
AppRoot {
    id: appRoot
    objectName: "appRoot"
    width: 1200
    height: 800

    // Handed to the window once the start-up screen's pictures are in (pages without
    // pictures to wait for count as ready).
    firstScreenShowable: stack.currentItem !== null && stack.currentItem.picturesSettled !== false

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
    // Every page but the start-up screen is compiled when it is first shown (the home
    // shell right after the first frame), so the first frame waits for nothing it does
    // not draw. The state objects are constant, so initial values equal bindings.
    readonly property string pagesBase: "qrc:/Vantorel/"
    function pageFor(entry) {
        if (entry.name === "landing")
            return { page: landingPage, properties: {} }
        if (entry.name === "login")
            return { page: pagesBase + "Account/LoginScreen.qml", properties: { apiProvider: appRoot.apiProvider, router: appRoot.router } }
        if (entry.name === "user")
            return { page: pagesBase + "Account/AccountScreen.qml", properties: { apiProvider: appRoot.apiProvider, navigator: appRoot.router } }
        if (entry.name === "device")
            return { page: pagesBase + "Account/DevicesScreen.qml", properties: { apiProvider: appRoot.apiProvider, navigator: appRoot.router } }
        if (entry.name === "notices")
            return { page: pagesBase + "Support/NoticesScreen.qml", properties: { apiProvider: appRoot.apiProvider, router: appRoot.router } }
        if (entry.name === "support")
            return { page: pagesBase + "Support/SupportScreen.qml", properties: { apiProvider: appRoot.apiProvider, appDataStore: appRoot.appDataStore, router: appRoot.router } }
        if (entry.name === "order")
            return { page: pagesBase + "Shop/OrdersScreen.qml", properties: { apiProvider: appRoot.apiProvider, navigator: appRoot.router } }
        if (entry.name === "register")
            return { page: pagesBase + "Account/RegisterScreen.qml", properties: { apiProvider: appRoot.apiProvider, appDataStore: appRoot.appDataStore, router: appRoot.router } }
        if (entry.kind === "shell")
            return { page: shellPageUrl, properties: { apiProvider: appRoot.apiProvider, router: appRoot.router } }
        if (entry.name === "referral")
            return { page: pagesBase + "Referral/ReferralScreen.qml", properties: { apiProvider: appRoot.apiProvider, router: appRoot.router } }
        if (entry.name === "wallet")
            return { page: pagesBase + "Referral/WalletScreen.qml", properties: { apiProvider: appRoot.apiProvider, router: appRoot.router } }
        return { page: pagesBase + "Shell/PlaceholderPage.qml", properties: { router: appRoot.router } }
    }
    function pageProperties(page, entry) {
        const all = page.properties
        all.entry = entry
        return all
    }
    readonly property string shellPageUrl: pagesBase + "Shell/HomeShell.qml"
    // Compiled in the background once the first frame is up, so the step to the
    // dashboard does not wait for it.
    property Component shellPreload: null
    function preloadShell() {
        if (!shellPreload)
            shellPreload = Qt.createComponent(shellPageUrl, Component.Asynchronous)
    }

    // Each route plays its own motion, whichever call reached it: the page that enters
    // or leaves moves; the page below holds its place until the move is over.
    function motionFor(transition) {
        return transition === AppRouter.None ? PageStack.Immediate
             : transition === AppRouter.Slide ? PageStack.Slide : PageStack.Fade
    }

    // Banners float above every page; ZelMessenger finds the host from inside it, and
    // banners without a context through the page on top of this stack.
    navigatorView: stack
    BannerHost {
        anchors.fill: parent

        PageStack {
            id: stack
            objectName: "routerStack"
            // Back navigation from a page goes through the router, which keeps the stack.
            readonly property Navigator navigator: appRoot.router
            anchors.fill: parent
            Component.onCompleted: push(landingPage, { entry: appRoot.router.top() }, PageStack.Immediate)
            Connections {
                target: stack.Window.window
                enabled: !appRoot.shellPreload
                function onFrameSwapped() { appRoot.preloadShell() }
            }
        }
    }

    Connections {
        target: appRoot.router
        function onNavigated(operation, entry, transition) {
            const motion = appRoot.motionFor(transition)
            if (operation === "replace") {
                const page = appRoot.pageFor(entry)
                stack.replaceAll(page.page, appRoot.pageProperties(page, entry), motion)
            } else if (operation === "push") {
                const page = appRoot.pageFor(entry)
                stack.push(page.page, appRoot.pageProperties(page, entry), motion)
            } else if (operation === "pop") {
                stack.pop(motion)
            } else if (operation === "unwind") {
                stack.unwind(motion)
                stack.get(0).entry = entry
            } else if (operation === "tab") {
                stack.currentItem.entry = entry
            }
        }
    }

    // Compiled and built the first time the prompt is asked for, not before the first
    // frame.
    property var promptDialog: null
    function createPrompt() {
        const component = Qt.createComponent(pagesBase + "Shell/LoginPromptDialog.qml")
        const prompt = component.status === Component.Ready ? component.createObject(appRoot, { parent: appRoot }) : null
        if (!prompt) {
            console.warn("[AppRoot] Cannot build the session prompt:", component.errorString())
            return null
        }
        prompt.hasSavedConfig = Qt.binding(() => appRoot.hasSavedConfig)
        prompt.rightToLeft = Qt.binding(() => appRoot.rightToLeft)
        prompt.catalogue = Qt.binding(() => l10n.catalogue)
        prompt.loginAgainChosen.connect(appRoot.loginAgain)
        prompt.cancelChosen.connect(appRoot.cancelPrompt)
        prompt.closed.connect(appRoot.closePrompt)
        return prompt
    }
    Connections {
        target: appRoot
        function onPromptChanged() {
            if (appRoot.promptOpen && !appRoot.promptDialog)
                appRoot.promptDialog = appRoot.createPrompt()
            const prompt = appRoot.promptDialog
            if (!prompt) {
                // Nothing to show: the request ends here, so a later expiry asks again.
                if (appRoot.promptOpen)
                    appRoot.closePrompt()
                return
            }
            if (appRoot.promptOpen && !prompt.opened)
                prompt.open()
            else if (!appRoot.promptOpen && prompt.opened)
                prompt.close()
        }
    }

}
