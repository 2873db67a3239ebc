import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// The membership section: the sign-in card, a spinner, the no-membership card, or the
// membership card (expired with renewal, active, or a trial with its upgrade).
Column {
    id: section
    objectName: "shop-membership-section"

    property var controller: null
    readonly property string state_: controller ? controller.membershipState : "signedOut"
    readonly property var card: controller ? controller.membershipCard : ({})
    readonly property var texts: controller ? controller.texts : ({})

    spacing: 0

    SurfaceCard {
        objectName: "shop-membership-signed-out-state"
        visible: section.state_ === "signedOut"
        width: parent.width
        margin: 18
        Column {
            width: parent.width
            spacing: 14
            RowLayout {
                width: parent.width
                spacing: 14
                Rectangle {
                    implicitWidth: 48; implicitHeight: 48; radius: 12
                    color: AppTheme.alpha(AppTheme.primary, 0.12)
                    IconImage { anchors.centerIn: parent; source: "qrc:/assets/icons/membership-card.svg"; sourceSize: Qt.size(26, 26); color: AppTheme.primary }
                }
                Column {
                    Layout.fillWidth: true
                    Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: section.texts.signInTitle || ""; font.bold: true; font.pixelSize: 16; color: AppTheme.onSurface }
                    Text { width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText; text: section.texts.signInExplanation || ""; color: AppTheme.onSurfaceVariant }
                }
            }
            PrimaryButton {
                objectName: "shopSignInButton"
                followsWindow: false
                designHeight: 44
                width: parent.width
                iconSource: "qrc:/assets/icons/login.svg"
                text: section.texts.signInLabel || ""
                onClicked: section.controller.signIn()
            }
        }
    }

    SurfaceCard {
        objectName: "shop-membership-loading"
        visible: section.state_ === "loading"
        width: parent.width
        margin: 24
        LoadingSpinner { anchors.horizontalCenter: parent.horizontalCenter; size: 24 }
    }

    // No membership known and the last refresh got no answer: never "no membership".
    SurfaceCard {
        objectName: "shop-membership-failed"
        visible: section.state_ === "failed"
        width: parent.width
        margin: 18
        LoadFailedView {
            width: parent.width
            compact: true
            message: section.texts.loadFailed || ""
            retryLabel: section.texts.retryLabel || ""
            retryName: "shop-membership-retry"
            onRetry: section.controller.retry()
        }
    }

    SurfaceCard {
        objectName: "shop-membership-empty-state"
        visible: section.state_ === "empty"
        width: parent.width
        margin: 18
        Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: section.texts.noMembership || ""; color: AppTheme.onSurfaceVariant }
    }

    Column {
    objectName: "shop-membership-card"
    visible: section.state_ === "card"
    width: parent.width
    // Expired: a red-edged card with the renewal.
    Rectangle {
        objectName: "membershipExpiredForm"
        visible: section.card.form === "expired"
        width: parent.width
        implicitHeight: visible ? expiredRow.implicitHeight + 36 : 0
        radius: 16
        color: AppTheme.surface
        border.color: AppTheme.alpha(AppTheme.error, 0.2)
        RowLayout {
            id: expiredRow
            x: 18; y: 18
            width: parent.width - 36
            spacing: 14
            Rectangle {
                implicitWidth: 44; implicitHeight: 44; radius: 12
                color: AppTheme.alpha(AppTheme.error, 0.12)
                IconImage { anchors.centerIn: parent; source: "qrc:/assets/icons/error-outline.svg"; sourceSize: Qt.size(24, 24); color: AppTheme.error }
            }
            Column {
                Layout.fillWidth: true
                Text { objectName: "membershipTitle"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: section.card.title || ""; font.bold: true; color: AppTheme.onSurface }
                Text {
                    objectName: "membershipExpiredOn"
                    visible: (section.card.expiredText || "").length > 0
                    width: parent.width
                    textFormat: Text.PlainText
                    text: section.card.expiredText || ""
                    color: AppTheme.onSurfaceVariant
                }
            }
            TextButton {
                objectName: "renewMembershipButton"
                text: section.card.renewLabel || ""
                onClicked: section.controller.renew()
            }
        }
    }

    // Active or trial.
    Rectangle {
        objectName: "membershipActiveForm"
        visible: section.card.form === "active" || section.card.form === "trial"
        width: parent.width
        implicitHeight: visible ? activeColumn.implicitHeight + 36 : 0
        radius: 16
        border.width: section.card.form === "trial" ? 1.5 : 1
        border.color: AppTheme.outline
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.12) }
            GradientStop { position: 1; color: AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.04) }
        }
        Column {
            id: activeColumn
            x: 18; y: 18
            width: parent.width - 36
            spacing: 10
            RowLayout {
                width: parent.width
                Column {
                    Layout.fillWidth: true
                    Text { objectName: "membershipTitle"; width: parent.width; wrapMode: Text.Wrap; maximumLineCount: 4; elide: Text.ElideRight; textFormat: Text.PlainText; text: section.card.title || ""; font.bold: true; font.pixelSize: 16; color: AppTheme.onSurface }
                    Text { objectName: "membershipStatusLabel"; width: parent.width; textFormat: Text.PlainText; text: section.card.statusLabel || ""; color: AppTheme.onSurfaceVariant }
                }
                Rectangle {
                    implicitWidth: 44; implicitHeight: 44; radius: 12
                    color: AppTheme.alpha(AppTheme.primary, 0.12)
                    IconImage { anchors.centerIn: parent; source: section.card.icon ? "qrc:/assets/icons/" + section.card.icon + ".svg" : ""; sourceSize: Qt.size(24, 24); color: AppTheme.primary }
                }
            }
            Rectangle {
                width: parent.width; height: 3; radius: 1.5
                color: AppTheme.alpha(AppTheme.primary, 0.1)
                Rectangle { width: parent.width * (section.card.progress || 0); height: 3; radius: 1.5; color: AppTheme.primary }
            }
            Text { objectName: "membershipExpiresOn"; textFormat: Text.PlainText; text: section.card.expiresText || ""; color: AppTheme.onSurfaceVariant }
            Text {
                objectName: "membershipRemaining"
                visible: (section.card.remainingText || "").length > 0
                textFormat: Text.PlainText
                text: section.card.remainingText || ""
                font.weight: Font.Medium
                // The orange is deepened where it would not read on the card's tint (the light theme).
                color: section.card.remainingTone === "error" ? AppTheme.error
                     : section.card.remainingTone === "warning"
                       ? AppTheme.readable("#FF9800", AppTheme.blend(AppTheme.surface, AppTheme.primary, 0.12))
                       : AppTheme.primary
            }
            PrimaryButton {
                objectName: "upgradeTrialButton"
                followsWindow: false
                designHeight: 44
                visible: section.card.showUpgrade === true
                width: parent.width
                iconSource: "qrc:/assets/icons/upgrade.svg"
                text: section.card.upgradeLabel || ""
                onClicked: section.controller.upgradeTrial()
            }
        }
    }
    }
}
