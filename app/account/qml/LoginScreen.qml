import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The sign-in form and, in its place while open, the password-reset panel. Rules,
// texts chosen by state and the panel's timing live in LoginScreenController.
Item {
    id: screen
    objectName: "loginScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias router: controller.router
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    LoginScreenController { id: controller }

    onWidthChanged: ResponsiveScale.update(width, height)
    Component.onDestruction: controller.dispose()

    // At most 480 wide and centred; the insets follow every change of the metrics.
    readonly property real formWidth: width - ResponsiveScale.centeredFormPadding.left - ResponsiveScale.centeredFormPadding.right

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: AppTheme.dark ? "#0B1220" : "#EEF3FF" }
            GradientStop { position: 0.5; color: AppTheme.dark ? "#111A2E" : "#F7F9FF" }
            GradientStop { position: 1; color: AppTheme.dark ? "#0B1220" : "#E8F0FF" }
        }
    }

    // First in the focus chain, where it is read; drawn over the form.
    PageBackButton {
        z: 2
        objectName: "loginBackButton"
        x: screen.LayoutMirroring.enabled ? screen.width - width - 16 : 16
        y: 16
        localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
        onBackPressed: controller.onBack()
    }

    // The sign-in form.
    Flickable {
        id: signInForm
        objectName: "signInForm"
        anchors.fill: parent
        visible: !controller.showResetPanel
        contentHeight: form.implicitHeight + 2 * ResponsiveScale.scaled(64)
        clip: true
        opacity: 0
        property real slide: 0.2
        Component.onCompleted: entrance.start()
        ParallelAnimation {
            id: entrance
            NumberAnimation { target: signInForm; property: "opacity"; from: 0; to: 1; duration: 480; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            NumberAnimation { target: signInForm; property: "slide"; from: 0.2; to: 0; duration: 800; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        ColumnLayout {
            id: form
            width: screen.formWidth
            x: (screen.width - width) / 2
            y: ResponsiveScale.scaled(64) + signInForm.slide * height
            spacing: ResponsiveScale.scaled(16)

            Image {
                Layout.alignment: Qt.AlignHCenter
                source: "qrc:/assets/logo.png"
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                sourceSize: Qt.size(512, 512)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.t("welcomeBack", "Welcome back!")
                font.bold: true
                font.pixelSize: ResponsiveScale.fontSize(28)
                color: AppTheme.onBackground
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.t("pleaseLoginToContinue", "Please login to continue")
                font.pixelSize: ResponsiveScale.fontSize(15)
                color: AppTheme.onSurfaceVariant
            }
            FormField {
                objectName: "identifierField"
                label: screen.t("emailOrUsername", "Email or username")
                iconSource: "qrc:/assets/icons/user.svg"
                text: controller.identifier
                error: controller.identifierError
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onEdited: (value) => controller.identifier = value
            }
            FormField {
                objectName: "passwordField"
                label: screen.t("password", "Password")
                iconSource: "qrc:/assets/icons/lock.svg"
                secret: controller.obscurePassword
                showEye: true
                text: controller.password
                error: controller.passwordError
                onEdited: (value) => controller.password = value
                onEyeTapped: controller.togglePasswordVisibility()
                onAccepted: controller.loginFromKeyboard()
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: signInButton.implicitHeight
                PrimaryButton {
                    id: signInButton
                    objectName: "signInButton"
                    anchors.fill: parent
                    visible: controller.hasProvider
                    designHeight: 56
                    text: screen.t("signIn", "Sign In")
                    loading: controller.busy
                    onClicked: controller.login()
                }
            }
            TextButton {
                objectName: "forgotPasswordButton"
                Layout.alignment: Qt.AlignHCenter
                text: screen.t("forgotPassword", "Forgot Password?")
                onClicked: controller.openResetPanel()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveScale.scaled(12)
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
                Label { text: "OR"; color: AppTheme.onSurfaceVariant; font.pixelSize: ResponsiveScale.fontSize(12) }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: screen.t("dontHaveAnAccount", "Don't have an account?")
                color: AppTheme.onSurfaceVariant
            }
            OutlinedButton {
                objectName: "createAccountButton"
                Layout.fillWidth: true
                Layout.preferredHeight: ResponsiveScale.scaled(48)
                text: screen.t("createAccount", "Create Account")
                onClicked: controller.createAccount()
            }
        }
    }

    // The reset panel: slides in from the right while it fades in.
    Flickable {
        id: resetPanel
        objectName: "resetPanel"
        width: parent.width
        height: parent.height
        visible: controller.showResetPanel
        contentHeight: resetColumn.implicitHeight + 2 * ResponsiveScale.scaled(64)
        clip: true
        opacity: controller.resetPanelOpen ? 1 : 0
        x: (controller.resetPanelOpen ? 0 : width) * (screen.LayoutMirroring.enabled ? -1 : 1)
        Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Behavior on x { NumberAnimation { duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }

        ColumnLayout {
            id: resetColumn
            width: screen.formWidth
            x: (screen.width - width) / 2
            y: ResponsiveScale.scaled(64)
            spacing: ResponsiveScale.scaled(16)

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: ResponsiveScale.scaled(80)
                height: width
                radius: width / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: AppTheme.primary }
                    GradientStop { position: 1; color: AppTheme.secondary }
                }
                IconImage {
                    objectName: "resetStepIcon"
                    anchors.centerIn: parent
                    width: ResponsiveScale.iconSize(36)
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: controller.resetStep === 0 ? "qrc:/assets/icons/lock.svg" : "qrc:/assets/icons/envelope.svg"
                    // The theme's ink on its primary: white on the dark theme's light teal was lost.
                    color: AppTheme.onPrimary
                }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: controller.resetStep === 0 ? screen.t("resetPassword", "Reset Password") : screen.t("verifyEmail", "Verify Email")
                font.bold: true
                font.pixelSize: ResponsiveScale.fontSize(26)
                color: AppTheme.onBackground
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: controller.resetStep === 0
                      ? screen.t("enterEmailForResetLink", "Enter your email address and we'll send you a link to reset your password")
                      : screen.t("enterVerificationCode", "Enter verification code")
                color: AppTheme.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                visible: controller.resetStep === 1
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.italic: true
                text: screen.t("emailMayTakeAFewMinutesToArrive", "Email may take a few minutes to arrive. Please also check your spam folder.")
                color: AppTheme.onSurfaceVariant
            }
            Row {
                objectName: "stepIndicator"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Repeater {
                    model: 2
                    Rectangle {
                        required property int index
                        objectName: "stepPill" + index
                        height: 8
                        radius: 4
                        width: index === controller.resetStep ? 24 : 8
                        color: index <= controller.resetStep ? AppTheme.primary : AppTheme.alpha(AppTheme.primary, 0.3)
                    }
                }
            }
            FormField {
                objectName: "resetEmailField"
                visible: controller.resetStep === 0
                label: screen.t("email", "Email")
                iconSource: "qrc:/assets/icons/envelope.svg"
                text: controller.resetEmail
                error: controller.resetEmailError
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onEdited: (value) => controller.resetEmail = value
            }
            FormField {
                objectName: "newPasswordField"
                visible: controller.resetStep === 0
                label: screen.t("newPassword", "New Password")
                iconSource: "qrc:/assets/icons/lock.svg"
                secret: controller.obscureNewPassword
                showEye: true
                text: controller.newPassword
                onEdited: (value) => controller.newPassword = value
                onEyeTapped: controller.toggleNewPasswordVisibility()
            }
            FormField {
                objectName: "confirmPasswordField"
                visible: controller.resetStep === 0
                label: screen.t("confirmPassword", "Confirm Password")
                iconSource: "qrc:/assets/icons/lock.svg"
                secret: controller.obscureConfirmPassword
                showEye: true
                text: controller.confirmPassword
                onEdited: (value) => controller.confirmPassword = value
                onEyeTapped: controller.toggleConfirmPasswordVisibility()
            }
            Loader {
                id: codeLoader
                Layout.alignment: Qt.AlignHCenter
                active: controller.resetStep === 1
                sourceComponent: CodeInput {
                    objectName: "resetCodeInput"
                    onCompleted: (code) => controller.resetWithCode(code)
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: resetButton.implicitHeight
                PrimaryButton {
                    id: resetButton
                    objectName: "resetActionButton"
                    anchors.fill: parent
                    visible: controller.hasProvider
                    designHeight: 56
                    text: controller.resetStep === 0 ? screen.t("sendVerificationCode", "Send Verification Code")
                                                     : screen.t("resetPassword", "Reset Password")
                    loading: controller.busy
                    onClicked: controller.resetButtonTapped(codeLoader.item ? codeLoader.item.code : "")
                }
            }
        }
    }
    Connections {
        target: controller
        function onClearCodeRequested() { if (codeLoader.item) codeLoader.item.clear() }
    }
}
