import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// The account deletion, the second face of the account page: the password step and,
// for an e-mail account, the code step. The steps come in from the end side as the
// controller's run says.
Rectangle {
    id: view

    property AccountScreenController controller
    readonly property var catalogue: LocalizationScope.catalogue
    function t(name, english) { return catalogue ? catalogue[name] : english }

    color: AppTheme.dark ? "black" : "white"

    // An opaque red-tinted diagonal over the whole page.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: view.width; y2: view.height
                GradientStop { position: 0; color: AppTheme.dark ? Qt.rgba(30 / 255, 15 / 255, 15 / 255, 1) : Qt.rgba(1, 245 / 255, 245 / 255, 1) }
                GradientStop { position: 0.5; color: AppTheme.dark ? Qt.rgba(46 / 255, 26 / 255, 26 / 255, 1) : Qt.rgba(1, 235 / 255, 238 / 255, 1) }
                GradientStop { position: 1; color: AppTheme.dark ? Qt.rgba(62 / 255, 46 / 255, 46 / 255, 1) : Qt.rgba(1, 205 / 255, 210 / 255, 1) }
            }
            PathLine { x: view.width; y: 0 }
            PathLine { x: view.width; y: view.height }
            PathLine { x: 0; y: view.height }
            PathLine { x: 0; y: 0 }
        }
    }

    readonly property real formWidth: Math.min(width - 2 * Sizes.scaled(24), Sizes.scaled(480))

    // First in the focus chain, where it is read; drawn over the steps.
    PageBackButton {
        z: 2
        objectName: "deletionBackButton"
        x: view.LayoutMirroring.enabled ? view.width - width - 16 : 16
        y: 16
        localeCode: view.catalogue ? view.catalogue.localeCode : ""
        onBackPressed: view.controller.stepBack()
    }

    Flickable {
        id: steps
        objectName: "deletionSteps"
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 2 * Sizes.scaled(72))
        clip: true
        opacity: view.controller ? view.controller.deletionFade : 1
        transform: Translate {
            x: (view.controller ? view.controller.deletionSlide : 0) * steps.width * (view.LayoutMirroring.enabled ? -1 : 1)
        }

        ColumnLayout {
            id: column
            width: view.formWidth
            x: (view.width - width) / 2
            y: Math.max(Sizes.scaled(72), (steps.height - implicitHeight) / 2)
            spacing: Sizes.scaled(16)

            // ---- Password step ----
            ColumnLayout {
                objectName: "passwordStep"
                visible: !view.controller.codeStep
                Layout.fillWidth: true
                spacing: Sizes.scaled(16)

                Disc {
                    tint: AppTheme.error
                    iconName: "trash"
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.t("deleteAccount", "Delete Account")
                    color: AppTheme.error
                    font.pixelSize: Sizes.fontSize(26)
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.t("permanentlyDeleteAccountAndData", "This action will permanently delete your account and all associated data.")
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(14)
                    wrapMode: Text.Wrap
                }
                Notice {
                    objectName: "deletionWarning"
                    tint: AppTheme.error
                    iconName: "warning"
                    heading: view.t("warning", "Warning")
                    body: view.t("cannotBeUndoneAllDataDeleted", "This action cannot be undone. All your data, including membership status, wallet balance, order history, and devices will be permanently deleted.")
                }
                Notice {
                    objectName: "delete-username-notice"
                    visible: view.controller.usernameAccount
                    tint: AppTheme.primary
                    iconName: "info"
                    body: view.t("usernameAccountNoEmailDeletionNotice", "This account was registered with a username and has no email address, so no verification code will be sent. Entering your password deletes the account immediately.")
                }
                Text {
                    text: view.t("password", "Password")
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(14)
                    font.weight: Font.DemiBold
                }
                FormField {
                    objectName: "deletionPasswordField"
                    label: view.t("enterPasswordToConfirm", "Enter your password to confirm")
                    iconSource: "qrc:/assets/icons/lock.svg"
                    secret: true
                    text: view.controller.password
                    onEdited: (value) => view.controller.password = value
                }
                StepButton {
                    objectName: "deletionContinueButton"
                    text: view.controller.continueLabel
                    busy: view.controller.busy
                    faded: view.controller.password.length === 0
                    enabled: view.controller.continueEnabled
                    onClicked: view.controller.continueDeletion()
                }
                TextButton {
                    objectName: "deletionCancelButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: view.t("cancel", "Cancel")
                    labelColor: AppTheme.onSurfaceVariant
                    onClicked: view.controller.closeDeletion()
                }
            }

            // ---- Code step ----
            ColumnLayout {
                objectName: "codeStep"
                visible: view.controller.codeStep
                Layout.fillWidth: true
                spacing: Sizes.scaled(16)

                Disc {
                    tint: AppTheme.primary
                    iconName: "envelope"
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.t("verifyEmail", "Verify Email")
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(26)
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.t("weveSentASixDigitCodeTo", "We've sent a 6-digit code to")
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(14)
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "codeAddress"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: view.controller.codeAddress
                    color: AppTheme.primary
                    font.pixelSize: Sizes.fontSize(15)
                    font.weight: Font.DemiBold
                    wrapMode: Text.WrapAnywhere
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.t("emailMayTakeAFewMinutesToArrive", "Email may take a few minutes to arrive. Please also check your spam folder.")
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: Sizes.fontSize(13)
                    font.italic: true
                    wrapMode: Text.Wrap
                }
                Loader {
                    id: codeLoader
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    active: view.controller.codeStep
                    sourceComponent: CodeInput {
                        objectName: "deletionCodeInput"
                        accentColor: AppTheme.primary
                        hasError: view.controller.codeError.length > 0
                        onChanged: view.controller.codeEdited()
                        onCompleted: (code) => view.controller.verifyDeletionCode(code)
                    }
                }
                Text {
                    objectName: "codeError"
                    visible: view.controller.codeError.length > 0
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.controller.codeError
                    color: AppTheme.error
                    font.pixelSize: ResponsiveScale.fontSizeForTextScale(14, 1.2)
                    wrapMode: Text.Wrap
                }
                StepButton {
                    objectName: "deletionVerifyButton"
                    text: view.t("deleteMyAccount", "Delete My Account")
                    busy: view.controller.busy
                    enabled: !view.controller.busy
                    onClicked: view.controller.verifyTapped(codeLoader.item ? codeLoader.item.code : "")
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(resendLink.implicitHeight, countdown.implicitHeight)
                    TextButton {
                        id: resendLink
                        objectName: "resendCodeLink"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: view.controller.resendSeconds < 1
                        text: view.t("resendCode", "Resend code")
                        font.weight: Font.Bold
                        onClicked: view.controller.resendDeletionCode()
                    }
                    Text {
                        id: countdown
                        objectName: "resendCountdown"
                        anchors.centerIn: parent
                        visible: view.controller.resendSeconds >= 1
                        text: view.controller.resendCountdownText
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: Sizes.fontSize(14)
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    Connections {
        target: view.controller
        function onClearCodeRequested() { if (codeLoader.item) codeLoader.item.clear() }
        function onFocusCodeRequested() { if (codeLoader.item) codeLoader.item.focusFirst() }
    }

    component Disc: Rectangle {
        property color tint
        property string iconName
        Layout.alignment: Qt.AlignHCenter
        width: Sizes.scaled(80); height: width
        radius: width / 2
        color: AppTheme.alpha(tint, 0.12)
        IconImage {
            anchors.centerIn: parent
            width: Sizes.iconSize(38); height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/" + parent.iconName + ".svg"
            color: parent.tint
        }
    }

    component Notice: Rectangle {
        id: notice
        property color tint
        property string iconName
        property string heading
        property string body
        Layout.fillWidth: true
        implicitHeight: noticeColumn.implicitHeight + 2 * Sizes.scaled(16)
        radius: Sizes.scaled(14)
        color: AppTheme.alpha(tint, 0.08)
        border.width: 1
        border.color: AppTheme.alpha(tint, 0.3)
        ColumnLayout {
            id: noticeColumn
            x: Sizes.scaled(16)
            y: Sizes.scaled(16)
            width: parent.width - 2 * x
            spacing: Sizes.scaled(8)
            RowLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(10)
                IconImage {
                    Layout.alignment: Qt.AlignTop
                    width: Sizes.iconSize(20); height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/" + notice.iconName + ".svg"
                    color: notice.tint
                }
                Text {
                    visible: notice.heading.length > 0
                    Layout.fillWidth: true
                    text: notice.heading
                    color: notice.tint
                    font.pixelSize: Sizes.fontSize(15)
                    font.weight: Font.Bold
                }
                Text {
                    visible: notice.heading.length === 0
                    Layout.fillWidth: true
                    text: notice.body
                    color: AppTheme.onSurface
                    font.pixelSize: Sizes.fontSize(13)
                    wrapMode: Text.Wrap
                }
            }
            Text {
                visible: notice.heading.length > 0
                Layout.fillWidth: true
                text: notice.body
                color: AppTheme.onSurface
                font.pixelSize: Sizes.fontSize(13)
                wrapMode: Text.Wrap
            }
        }
    }

    // The label takes the error colour's own ink on its fill (white in the light theme,
    // deep red on the dark theme's light pink), and the error colour itself on the faded
    // fill, where white hardly showed.
    component StepButton: AbstractButton {
        id: button
        property bool busy: false
        property bool faded: false
        readonly property color ink: faded ? AppTheme.error : AppTheme.onError
        Layout.fillWidth: true
        implicitHeight: Sizes.scaled(56)
        background: Rectangle {
            radius: Sizes.scaled(12)
            color: AppTheme.alpha(AppTheme.error, button.faded ? 0.3 : (button.down ? 0.85 : 1))
        }
        // What lies round it is the page's red-tinted wash.
        FocusRing { ground: AppTheme.dark ? "#2E1A1A" : "#FFEBEE" }
        contentItem: Item {
            LoadingSpinner {
                anchors.centerIn: parent
                visible: button.busy
                size: 24
                color: button.ink
            }
            Text {
                anchors.centerIn: parent
                visible: !button.busy
                text: button.text
                color: button.ink
                font.pixelSize: Sizes.fontSize(16)
                font.weight: Font.Bold
            }
        }
    }
}
