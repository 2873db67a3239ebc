import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.Referral

// The links card of the overview tab: the code with its copy button beside the tier
// badge, then the short link (when a domain gives one) and the website link, each with
// copy and share.
Rectangle {
    id: card
    objectName: "linksCard"

    required property ReferralScreenController controller
    property var catalogue: null

    function t(name, english) { return catalogue ? catalogue[name] : english }
    readonly property string localeCode: catalogue ? catalogue.localeCode : ""

    implicitHeight: column.implicitHeight + 2 * Sizes.padding(20)
    radius: Sizes.scaled(16)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.cardBorder

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Sizes.padding(20)
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: Sizes.scaled(16)

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Sizes.scaled(8)
                Label {
                    Layout.fillWidth: true
                    text: card.t("referralCodeLabel", "Referral Code:")
                    color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                    font.pixelSize: Sizes.fontSize(13)
                    elide: Text.ElideRight
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: codeRow.implicitHeight + 2 * Sizes.scaled(10)
                    radius: Sizes.scaled(10)
                    color: AppTheme.alpha(AppTheme.primary, 0.08)
                    border.width: 1
                    border.color: AppTheme.alpha(AppTheme.primary, 0.25)

                    RowLayout {
                        id: codeRow
                        anchors.fill: parent
                        anchors.leftMargin: Sizes.scaled(14)
                        anchors.rightMargin: Sizes.scaled(6)
                        spacing: Sizes.scaled(8)
                        Text {
                            objectName: "referralCodeText"
                            Layout.fillWidth: true
                            text: card.controller.referralCode
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.bold: true
                            font.letterSpacing: 3
                            font.pixelSize: Sizes.fontSize(20)
                            color: AppTheme.onSurface
                            maximumLineCount: 2
                            wrapMode: Text.WrapAnywhere
                            elide: Text.ElideRight
                        }
                        PlainToolButton {
                            objectName: "copyCodeButton"
                            icon.source: "qrc:/assets/icons/copy.svg"
                            icon.color: AppTheme.primary
                            icon.width: Sizes.iconSize(18)
                            icon.height: Sizes.iconSize(18)
                            // Named by what it does, before anything was copied.
                            Accessible.name: ToolkitTexts.copyName(card.localeCode, card.t("referralCodeLabel", "Referral Code:"))
                            onClicked: card.controller.copyCode()
                        }
                    }
                }
            }

            // The tier badge.
            Column {
                objectName: "tierBadge"
                Layout.alignment: Qt.AlignTop
                spacing: Sizes.scaled(6)
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Sizes.scaled(80)
                    height: width
                    radius: width / 2
                    // The tiers' fixed gradients, deepened where their light ends would lose
                    // the white icon and name (Silver's, Gold's).
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppTheme.readable(card.controller.tier.gradientStart || "#FF8B6914", "white") }
                        GradientStop { position: 1; color: AppTheme.readable(card.controller.tier.gradientEnd || "#FFCD7F32", "white") }
                    }
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width - Sizes.scaled(8)
                        spacing: Sizes.scaled(2)
                        ReferralIcon {
                            Layout.alignment: Qt.AlignHCenter
                            visible: card.controller.tierState === "known"
                            size: Sizes.iconSize(32)
                            source: card.controller.tier.iconSource || ""
                            color: "white"
                        }
                        // The tier is on its way: no tier stands in for it.
                        LoadingSpinner {
                            objectName: "tierBadgeLoading"
                            Layout.alignment: Qt.AlignHCenter
                            visible: card.controller.tierState === "loading"
                            size: Sizes.iconSize(24)
                            color: "white"
                        }
                        Text {
                            objectName: "tierBadgeName"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: card.controller.tier.name || ""
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: Sizes.fontSize(12)
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            color: "white"
                        }
                    }
                }
            }
        }

        // The tier could not be read: the badge names none, and this says why.
        LoadFailedView {
            objectName: "tierLoadFailed"
            visible: card.controller.tierState === "failed"
            Layout.fillWidth: true
            Layout.topMargin: Sizes.scaled(12)
            compact: true
            message: card.controller.failureText
            retryLabel: card.t("retry", "Retry")
            retryName: "tierRetry"
            onRetry: card.controller.refresh()
        }
        Item {
            visible: shortSection.visible
            Layout.preferredHeight: Sizes.scaled(20)
        }
        LinkSection {
            id: shortSection
            controller: card.controller
            localeCode: card.localeCode
            shareLabel: card.t("share", "Share")
            objectName: "shortLinkSection"
            visible: card.controller.codeUsable && card.controller.shortLink.length > 0
            link: card.controller.shortLink
            title: card.t("blockingResistantReferralShortLink", "Your Blocking-Resistant Referral Short Link")
            description: card.t("sameReferralLinkSpareDomain", "Same referral link on a spare domain.")
        }
        Item {
            visible: websiteSection.visible
            Layout.preferredHeight: Sizes.scaled(20)
        }
        LinkSection {
            id: websiteSection
            controller: card.controller
            localeCode: card.localeCode
            shareLabel: card.t("share", "Share")
            objectName: "websiteLinkSection"
            visible: card.controller.codeUsable
            link: card.controller.websiteLink
            title: card.t("yourReferralLink", "Your Referral Link")
            description: card.t("permanentOfficialWebsiteLink", "Permanent official website link.")
        }
    }

    // Ids of the card do not reach into an inline component: what it needs comes in.
    component LinkSection: ColumnLayout {
        id: section
        property string link
        property string title
        property string description
        property ReferralScreenController controller
        property string localeCode
        property string shareLabel

        Layout.fillWidth: true
        spacing: 0

        // English in most locales: an explicit start alignment mirrors with the page,
        // where the text's own direction would keep it left.
        Label {
            objectName: section.objectName + "Title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: section.title
            color: AppTheme.alpha(AppTheme.onSurface, 0.7)
            font.pixelSize: Sizes.fontSize(14)
            font.bold: true
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: Sizes.scaled(4) }
        Label {
            objectName: section.objectName + "Description"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: section.description
            color: AppTheme.alpha(AppTheme.onSurface, 0.55)
            font.pixelSize: Sizes.fontSize(12)
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: Sizes.scaled(12) }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: linkRow.implicitHeight + 2 * Sizes.scaled(10)
            radius: Sizes.scaled(10)
            color: AppTheme.alpha(AppTheme.onSurface, 0.04)
            border.width: 1
            border.color: AppTheme.outlineVariant

            RowLayout {
                id: linkRow
                anchors.fill: parent
                anchors.leftMargin: Sizes.scaled(12)
                anchors.rightMargin: Sizes.scaled(4)
                spacing: Sizes.scaled(8)
                ReferralIcon {
                    size: Sizes.iconSize(16)
                    source: "qrc:/assets/icons/link.svg"
                    color: AppTheme.primary
                }
                Text {
                    objectName: section.objectName + "Text"
                    Layout.fillWidth: true
                    text: section.link
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.weight: Font.DemiBold
                    font.pixelSize: Sizes.fontSize(12)
                    color: AppTheme.onSurface
                    // A link reads left to right in every language.
                    LayoutMirroring.enabled: false
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                PlainToolButton {
                    objectName: section.objectName + "Copy"
                    icon.source: "qrc:/assets/icons/copy.svg"
                    icon.color: AppTheme.primary
                    icon.width: Sizes.iconSize(18)
                    icon.height: Sizes.iconSize(18)
                    Accessible.name: ToolkitTexts.copyName(section.localeCode, section.title)
                    onClicked: section.controller.copyLink(section.link)
                }
                PlainToolButton {
                    id: shareButton
                    objectName: section.objectName + "Share"
                    icon.source: "qrc:/assets/icons/share.svg"
                    icon.color: AppTheme.primary
                    icon.width: Sizes.iconSize(18)
                    icon.height: Sizes.iconSize(18)
                    Accessible.name: section.shareLabel
                    onClicked: section.controller.shareLink(section.link, shareButton)
                }
            }
        }
    }
}
