import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The registration form in its two modes and, in its place while open, the e-mail code
// step. Rules, texts chosen by state and the step's timing live in
// RegisterScreenController; the legal links open LegalDocumentOpener's dialogs.
Item {
    id: screen
    objectName: "registerScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias router: controller.navigator
    property alias appDataStore: legal.appDataStore
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue

    function t(name, english) { return catalogue ? catalogue[name] : english }

    RegisterScreenController {
        id: controller
        fromPurchase: screen.entry !== undefined && screen.entry !== null && screen.entry.fromPurchase === true
        onFocusCodeRequested: codeInput.focusFirst()
        onClearCodeRequested: codeInput.clear()
    }
    LegalDocumentOpener {
        id: legal
        apiProvider: controller.apiProvider
    }

    onWidthChanged: ResponsiveScale.update(width, height)
    Component.onDestruction: controller.dispose()

    // At most 480 wide and centred; the insets follow every change of the metrics.
    readonly property real formWidth: width - ResponsiveScale.centeredFormPadding.left - ResponsiveScale.centeredFormPadding.right
    readonly property bool usernameMode: controller.mode === SignupModeType.Username

    // A diagonal three-colour wash: a horizontal gradient turned by 45 degrees, large
    // enough to cover the screen at that angle.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            readonly property real diagonal: Math.sqrt(screen.width * screen.width + screen.height * screen.height)
            anchors.centerIn: parent
            width: diagonal
            height: diagonal
            rotation: 45
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppTheme.dark ? "#0B1220" : "#EEF3FF" }
                GradientStop { position: 0.5; color: AppTheme.dark ? "#12203A" : "#F6F8FF" }
                GradientStop { position: 1; color: AppTheme.dark ? "#0E1A2C" : "#E9F4F1" }
            }
        }
    }

    // First in the focus chain, where it is read; drawn over the form.
    PageBackButton {
        z: 2
        objectName: "registerBackButton"
        x: screen.LayoutMirroring.enabled ? screen.width - width - ResponsiveScale.scaled(16) : ResponsiveScale.scaled(16)
        y: ResponsiveScale.scaled(16)
        localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
        onBackPressed: controller.onBack()
    }

    // The form.
    Flickable {
        id: formPage
        objectName: "registerForm"
        anchors.fill: parent
        visible: !controller.showCodeStep
        contentHeight: form.implicitHeight + 2 * ResponsiveScale.scaled(64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        opacity: entrance.fade

        PageEntranceAnimation { id: entrance }
        Component.onCompleted: entrance.initAnimations()

        ColumnLayout {
            id: form
            width: screen.formWidth
            x: (screen.width - width) / 2
            y: ResponsiveScale.scaled(64) + entrance.slide.y * height
            spacing: ResponsiveScale.scaled(16)

            Image {
                Layout.alignment: Qt.AlignHCenter
                source: "qrc:/assets/logo.png"
                Layout.preferredWidth: ResponsiveScale.scaled(120)
                Layout.preferredHeight: ResponsiveScale.scaled(120)
                sourceSize: Qt.size(512, 512)
                fillMode: Image.PreserveAspectFit
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.t("createAccount", "Create Account")
                font.bold: true
                font.pixelSize: ResponsiveScale.fontSize(28)
                color: AppTheme.onBackground
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.catalogue ? screen.catalogue.startYourJourneyWith(screen.catalogue.appName)
                                       : "Start your journey with Vantorel"
                font.pixelSize: ResponsiveScale.fontSize(15)
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.WordWrap
            }

            // Mode switch.
            Label {
                Layout.fillWidth: true
                Layout.topMargin: ResponsiveScale.scaled(8)
                text: screen.t("howDoYouWantToSignUp", "How do you want to sign up?")
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveScale.scaled(12)
                Repeater {
                    model: [
                        { mode: SignupModeType.Username, key: "register-mode-username", label: "username",
                          english: "Username", icon: "qrc:/account/icons/user.svg" },
                        { mode: SignupModeType.Email, key: "register-mode-email", label: "email",
                          english: "Email", icon: "qrc:/account/icons/mail.svg" }
                    ]
                    delegate: AbstractButton {
                        id: tile
                        required property var modelData
                        readonly property bool selected: controller.mode === modelData.mode
                        objectName: modelData.key
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: ResponsiveScale.scaled(52)
                        checkable: false
                        Accessible.name: tileLabel.text
                        onClicked: controller.selectMode(modelData.mode)
                        background: Rectangle {
                            radius: ResponsiveScale.scaled(12)
                            color: tile.selected ? AppTheme.primary : AppTheme.surface
                            border.width: tile.selected ? 0 : 1
                            border.color: AppTheme.alpha(AppTheme.primary, 0.3)
                        }
                        FocusRing {}
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: ResponsiveScale.scaled(8)
                                IconImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: ResponsiveScale.iconSize(20)
                                    height: width
                                    sourceSize: Qt.size(width, height)
                                    source: tile.modelData.icon
                                    // White on the fill, deepened where the fill is light (the dark theme's).
                                    color: tile.selected ? AppTheme.readable("white", AppTheme.primary, 3) : AppTheme.primary
                                }
                                Label {
                                    id: tileLabel
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: screen.t(tile.modelData.label, tile.modelData.english)
                                    font.weight: Font.DemiBold
                                    color: tile.selected ? AppTheme.readable("white", AppTheme.primary) : AppTheme.onSurface
                                }
                            }
                        }
                    }
                }
            }

            // What this kind of account means for a forgotten password.
            Rectangle {
                id: notice
                objectName: screen.usernameMode ? "register-notice-username" : "register-notice-email"
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 2 * ResponsiveScale.scaled(12)
                radius: ResponsiveScale.scaled(12)
                readonly property color tint: screen.usernameMode ? AppTheme.error : AppTheme.primary
                color: AppTheme.alpha(tint, 0.08)
                border.width: 1
                border.color: AppTheme.alpha(tint, 0.3)
                RowLayout {
                    id: noticeRow
                    x: ResponsiveScale.scaled(12)
                    y: ResponsiveScale.scaled(12)
                    width: parent.width - 2 * x
                    spacing: ResponsiveScale.scaled(10)
                    IconImage {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: ResponsiveScale.iconSize(20)
                        Layout.preferredHeight: ResponsiveScale.iconSize(20)
                        sourceSize: Qt.size(width, height)
                        source: screen.usernameMode ? "qrc:/account/icons/warning.svg" : "qrc:/assets/icons/info.svg"
                        color: notice.tint
                    }
                    Label {
                        objectName: "registerNoticeText"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        font.pixelSize: ResponsiveScale.fontSize(13)
                        color: AppTheme.onSurface
                        text: screen.usernameMode
                              ? screen.t("weKeepNoReadableCopyOfCredentials", "We keep no readable copy of your username or password. If you forget either, the password cannot be reset and this account \u2014 including any membership you have paid for \u2014 cannot be recovered.")
                              : screen.t("ifYouForgetPasswordResetWithCode", "If you ever forget your password, you can reset it with a verification code sent to this email address.")
                    }
                }
            }

            FormField {
                objectName: "registerUsernameField"
                visible: screen.usernameMode
                label: screen.t("username", "Username")
                hint: screen.t("eightTo20CharactersLettersDigitsOnly", "8\u201320 characters, letters and digits only")
                iconSource: "qrc:/assets/icons/user.svg"
                text: controller.username
                error: controller.usernameError
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                onEdited: (value) => controller.username = value
            }
            FormField {
                objectName: "registerEmailField"
                visible: !screen.usernameMode
                label: screen.t("email", "Email")
                iconSource: "qrc:/assets/icons/envelope.svg"
                text: controller.email
                error: controller.emailError
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onEdited: (value) => controller.email = value
            }
            FormField {
                objectName: "registerPasswordField"
                label: screen.t("password", "Password")
                iconSource: "qrc:/assets/icons/lock.svg"
                secret: controller.obscurePassword
                showEye: true
                text: controller.password
                error: controller.passwordError
                onEdited: (value) => controller.password = value
                onEyeTapped: controller.togglePasswordVisibility()
            }
            FormField {
                objectName: "registerConfirmField"
                label: screen.t("confirmPassword", "Confirm Password")
                iconSource: "qrc:/assets/icons/lock.svg"
                secret: controller.obscureConfirm
                showEye: true
                text: controller.confirmPassword
                error: controller.confirmError
                onEdited: (value) => controller.confirmPassword = value
                onEyeTapped: controller.toggleConfirmVisibility()
            }
            FormField {
                objectName: "registerReferralField"
                label: screen.t("referralCodeOptional", "Referral Code (Optional)")
                hint: (screen.catalogue, controller.referralHint)
                iconSource: "qrc:/assets/icons/gift-card.svg"
                text: controller.referralCode
                inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                onEdited: (value) => controller.referralCode = value
                onAccepted: controller.submitFromKeyboard()
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveScale.scaled(4)
                FormCheckBox {
                    objectName: "registerAgeCheckbox"
                    checked: controller.ageConfirmed
                    onToggled: controller.setAgeChecked(checked)
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: screen.t("iConfirmAtLeast13YearsOld", "I confirm that I am at least 13 years old")
                    color: AppTheme.onSurface
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveScale.scaled(4)
                FormCheckBox {
                    objectName: "registerTermsCheckbox"
                    Layout.alignment: Qt.AlignTop
                    checked: controller.termsAccepted
                    onToggled: controller.setTermsChecked(checked)
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: ResponsiveScale.scaled(4)
                    Label {
                        text: screen.t("iAcceptThe", "I accept the")
                        color: AppTheme.onSurface
                    }
                    Label {
                        objectName: "register-terms-entry"
                        text: screen.t("termsOfUse", "Terms of Use")
                        font.underline: true
                        font.weight: Font.DemiBold
                        color: AppTheme.primary
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Link
                        TapHandler {
                            onTapped: { Haptics.selectionClick(); legal.openUserAgreement() }
                        }
                        FocusRing { controlRadius: 4; onActivated: legal.openUserAgreement() }
                    }
                    Label {
                        text: screen.t("andWord", "and")
                        color: AppTheme.onSurface
                    }
                    Label {
                        objectName: "register-privacy-entry"
                        text: screen.t("privacyPolicy", "Privacy Policy")
                        font.underline: true
                        font.weight: Font.DemiBold
                        color: AppTheme.primary
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Link
                        TapHandler {
                            onTapped: { Haptics.selectionClick(); legal.openPrivacyPolicy() }
                        }
                        FocusRing { controlRadius: 4; onActivated: legal.openPrivacyPolicy() }
                    }
                }
            }

            PrimaryButton {
                objectName: controller.hasProvider ? "register-submit" : ""
                Layout.fillWidth: true
                designHeight: 56
                text: (screen.catalogue, controller.submitLabel)
                loading: controller.submitLoading
                onClicked: controller.submit()
            }

            Flow {
                Layout.alignment: Qt.AlignHCenter
                spacing: ResponsiveScale.scaled(4)
                Label {
                    text: screen.t("alreadyHaveAnAccount", "Already have an account?")
                    color: AppTheme.onSurfaceVariant
                }
                Label {
                    objectName: "registerSignInLink"
                    text: screen.t("signIn", "Sign In")
                    font.bold: true
                    color: AppTheme.primary
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    TapHandler { onTapped: controller.signInInstead() }
                    FocusRing { controlRadius: 4; onActivated: controller.signInInstead() }
                }
            }
        }
    }

    // The code step: slides in from the end side while it fades in, and back out.
    Flickable {
        id: codeStep
        objectName: "registerCodeStep"
        width: parent.width
        height: parent.height
        visible: controller.showCodeStep
        contentHeight: codeColumn.implicitHeight + 2 * ResponsiveScale.scaled(64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        opacity: controller.codeStepOpen ? 1 : 0
        x: (controller.codeStepOpen ? 0 : width) * (screen.LayoutMirroring.enabled ? -1 : 1)
        Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Behavior on x { NumberAnimation { duration: 600; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1] } }

        ColumnLayout {
            id: codeColumn
            width: screen.formWidth
            x: (screen.width - width) / 2
            y: ResponsiveScale.scaled(64)
            spacing: ResponsiveScale.scaled(16)

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: ResponsiveScale.scaled(80)
                Layout.preferredHeight: ResponsiveScale.scaled(80)
                radius: width / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.primary }
                    GradientStop { position: 1; color: AppTheme.secondary }
                }
                IconImage {
                    anchors.centerIn: parent
                    width: ResponsiveScale.iconSize(36)
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/account/icons/mail.svg"
                    // The theme's ink on its primary: white on the dark theme's light teal was lost.
                    color: AppTheme.onPrimary
                }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.t("verifyEmail", "Verify Email")
                font.bold: true
                font.pixelSize: ResponsiveScale.fontSize(26)
                color: AppTheme.onBackground
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.t("weveSentASixDigitCodeTo", "We've sent a 6-digit code to")
                color: AppTheme.onSurfaceVariant
            }
            Label {
                objectName: "registerCodeAddress"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
                text: controller.email
                font.weight: Font.DemiBold
                color: AppTheme.primary
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.italic: true
                font.pixelSize: ResponsiveScale.fontSize(13)
                text: screen.t("emailMayTakeAFewMinutesToArrive", "Email may take a few minutes to arrive. Please also check your spam folder.")
                color: AppTheme.onSurfaceVariant
            }
            CodeInput {
                id: codeInput
                objectName: "register-code-input"
                Layout.fillWidth: true
                hasError: controller.codeError.length > 0
                onChanged: (code) => controller.codeEdited(code)
                onCompleted: controller.submitCode()
            }
            Label {
                objectName: "registerCodeError"
                Layout.fillWidth: true
                visible: controller.codeError.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: controller.codeError
                color: AppTheme.error
                font.pixelSize: Sizes.fontSizeForTextScale(14, 1.2)
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: verifyButton.implicitHeight
                PrimaryButton {
                    id: verifyButton
                    objectName: "register-verify"
                    anchors.fill: parent
                    visible: controller.hasProvider
                    designHeight: 56
                    text: screen.t("verify", "Verify")
                    loading: controller.busy
                    onClicked: controller.verifyTapped()
                }
            }
            Label {
                objectName: "register-resend"
                Layout.alignment: Qt.AlignHCenter
                readonly property bool available: controller.resendSeconds < 1
                text: (screen.catalogue, controller.resendLabel)
                font.bold: true
                color: available ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.5)
                activeFocusOnTab: available
                Accessible.role: Accessible.Link
                TapHandler {
                    enabled: parent.available
                    onTapped: controller.resendCode()
                }
                FocusRing { controlRadius: 4; onActivated: controller.resendCode() }
            }
        }
    }
}
