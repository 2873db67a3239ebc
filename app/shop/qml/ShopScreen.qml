import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation
import Vantorel.Shop

// The shop tab: header with the notice bell, the membership and bonus sections, and the
// product cards. State and decisions sit in ShopScreenController; this file binds,
// forwards, and opens the dialogs the controller asks for (it is the controller's opener).
Item {
    id: screen
    objectName: "shopScreen"

    property alias controller: ctl
    property alias apiProvider: ctl.apiProvider
    property var router: null
    property alias location: ctl.location
    // Handed in by the shell: the notice bell, and the share-bonus dialog (given the
    // bonus map as `bonus`), both of other modules.
    property Component noticeBell: null
    property Component shareBonusDialog: null

    ShopScreenController {
        id: ctl
        opener: screen
    }
    Component.onCompleted: Qt.callLater(ctl.firstFrame)
    Component.onDestruction: ctl.dispose()
    onWidthChanged: ResponsiveScale.update(width, height)

    // The opener.
    property var pendingDetail: ({})
    function openPurchaseDialog(entry) {
        return Dialogs.showModalDialog(screen, purchaseDialog, {
            product: entry,
            onConfirm: function (quantity) { ctl.confirmPurchase(entry, quantity) }
        });
    }
    // On confirm the newest dialog is the confirmation.
    function closePurchaseDialog(entry) {
        Dialogs.closeDialog(screen);
        return null;
    }
    function openGuestPrompt(texts) {
        return Dialogs.showModalDialog(screen, guestPrompt, { texts: texts });
    }
    function openShareBonusDetail(detail) {
        screen.pendingDetail = detail;
        return Dialogs.showAppDialog(screen, {
            title: detail.title,
            iconSource: "qrc:/assets/icons/share.svg",
            accentColor: detail.accent,
            content: shareDetailBody,
            actions: shareDetailAction
        });
    }
    function openShareBonusDialog(bonus) {
        if (!screen.shareBonusDialog)
            return null;
        return Dialogs.showModalDialog(screen, screen.shareBonusDialog, { bonus: bonus });
    }
    function push(location) {
        return screen.router ? screen.router.push(location) : null;
    }

    BrandedPageScaffold {
        anchors.fill: parent
        visible: !ctl.hasProvider
        LoadingSpinner { objectName: "shopProviderSpinner"; anchors.centerIn: parent; size: 24; strokeWidth: 2.5 }
    }

    ResponsivePageFrame {
        id: frame
        objectName: "shopFrame"
        anchors.fill: parent
        visible: ctl.hasProvider
        refreshHandler: ctl.refreshHandler
        gap: 16

        BrandHeader {
            objectName: "shopHeader"
            title: ctl.texts.shopTitle || ""
            Loader { objectName: "noticeBell"; sourceComponent: screen.noticeBell; active: screen.noticeBell !== null }
            HeaderButton {
                objectName: "shopRefresh"
                width: 36; height: 36
                icon.source: "qrc:/assets/icons/refresh.svg"
                icon.width: 20; icon.height: 20
                ToolTip.visible: hovered
                ToolTip.text: ctl.texts.refreshTooltip || ""
                onClicked: ctl.pullToRefresh()
            }
        }

        ShopTwoPaneFrame {
            objectName: "shopTwoPane"
            membershipSection: Component { MembershipSection { controller: ctl } }
            bonusSection: bonusFrame
            productsView: productList
        }
    }

    Component {
        id: bonusFrame
    Column {
        objectName: "shopBonusSection"
        spacing: 0
        Item {
            objectName: "bonusSectionHeader"
            width: parent.width
            implicitHeight: 32
            // Anchored, not placed, so a right-to-left page mirrors the title and the
            // chevron together; the title keeps its own width, so its text stays by its bar.
            SectionHeader {
                objectName: "bonusSectionTitle"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - bonusChevron.width - 8)
                title: ctl.texts.bonusSectionTitle || ""
            }
            IconImage {
                id: bonusChevron
                objectName: "bonusSectionChevron"
                width: 22; height: 22
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/icons/chevron-down.svg"
                sourceSize: Qt.size(22, 22)
                color: AppTheme.onSurfaceVariant
                rotation: ctl.bonusSectionExpanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
            TapHandler { onTapped: ctl.toggleBonusSection() }
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: ctl.texts.bonusSectionTitle || ""
            FocusRing { controlRadius: 8; onActivated: ctl.toggleBonusSection() }
        }
        Item {
            width: parent.width
            implicitHeight: ctl.bonusSectionExpanded ? bonusContent.implicitHeight + 12 : 0
            opacity: ctl.bonusSectionExpanded ? 1 : 0
            visible: opacity > 0
            clip: true
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Column {
                id: bonusContent
                objectName: "bonusContent"
                y: 12
                width: parent.width
                spacing: 12
                SurfaceCard {
                    visible: ctl.bonusState === "loading"
                    width: parent.width
                    margin: 24
                    LoadingSpinner { anchors.horizontalCenter: parent.horizontalCenter }
                }
                SurfaceCard {
                    objectName: "shopNoBonuses"
                    visible: ctl.bonusState === "empty"
                    width: parent.width
                    margin: 18
                    Text { textFormat: Text.PlainText; text: ctl.texts.noBonuses || ""; color: AppTheme.onSurfaceVariant }
                }
                SurfaceCard {
                    visible: ctl.bonusState === "failed"
                    width: parent.width
                    margin: 18
                    LoadFailedView {
                        objectName: "shopBonusesFailed"
                        width: parent.width
                        message: ctl.texts.loadFailed || ""
                        retryLabel: ctl.texts.retryLabel || ""
                        retryName: "shopBonusesRetry"
                        onRetry: ctl.retry()
                    }
                }
                Repeater {
                    model: ctl.bonusState === "cards" ? ctl.bonusCards : []
                    delegate: BonusCard {
                        required property var modelData
                        objectName: modelData.key
                        width: bonusContent.width
                        model: modelData
                        onTapped: modelData.signedIn ? ctl.onBonusTap(modelData.name) : ctl.onSignedOutBonusTap(modelData.name)
                    }
                }
            }
        }
    }
    }

    Component {
        id: productList
        Item {
            objectName: "shopProductList"
            implicitHeight: ctl.productState === "cards" ? grid.implicitHeight
                          : ctl.productState === "failed" ? productsFailedCard.implicitHeight : 80
            LoadingSpinner {
                objectName: "shopProductSpinner"
                visible: ctl.productState === "loading"
                anchors.centerIn: parent
                color: AppTheme.primary
            }
            SurfaceCard {
                objectName: "shopNoProducts"
                visible: ctl.productState === "empty"
                width: parent.width
                margin: 18
                Text { textFormat: Text.PlainText; text: ctl.texts.noProducts || ""; color: AppTheme.onSurfaceVariant }
            }
            SurfaceCard {
                id: productsFailedCard
                visible: ctl.productState === "failed"
                width: parent.width
                margin: 18
                LoadFailedView {
                    objectName: "shopProductsFailed"
                    width: parent.width
                    message: ctl.texts.loadFailed || ""
                    retryLabel: ctl.texts.retryLabel || ""
                    retryName: "shopProductsRetry"
                    onRetry: ctl.retry()
                }
            }
            ProductGrid {
                id: grid
                visible: ctl.productState === "cards"
                width: parent.width
                cards: cardRepeater.cards
            }
            Instantiator {
                id: cardRepeater
                property var cards: []
                onObjectAdded: (index, object) => {
                    const list = cards.slice();
                    list.splice(index, 0, object);
                    cards = list;
                }
                onObjectRemoved: (index, object) => { cards = cards.filter(c => c !== object) }
                model: ctl.productState === "cards" ? ctl.productCards : []
                delegate: ProductCardView {
                    id: productCard
                    required property var modelData
                    objectName: modelData.key
                    title: modelData.title
                    subtitle: modelData.subtitle
                    badge: modelData.badge
                    actionLabel: modelData.actionLabel
                    priceView: Component {
                        Column {
                            objectName: "productPrices"
                            spacing: 3
                            Repeater {
                                model: productCard.modelData.priceLines
                                // Across the card and aligned to its start, which a right-to-left
                                // page mirrors: a price is left-to-right text, whose own
                                // alignment kept it at the left under a right-aligned title.
                                delegate: Text {
                                    required property var modelData
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    textFormat: Text.PlainText
                                    text: modelData.text
                                    font.strikeout: modelData.struck
                                    font.weight: modelData.struck ? Font.Normal : Font.DemiBold
                                    font.pixelSize: modelData.struck ? 13 : 17
                                    color: modelData.struck ? AppTheme.onSurfaceVariant : AppTheme.onSurface
                                }
                            }
                        }
                    }
                    onTapped: ctl.onProductTap(productCard.modelData.entry)
                }
            }
        }
    }

    Component { id: purchaseDialog; PurchaseConfirmDialog {} }
    Component { id: guestPrompt; GuestSignUpPrompt {} }
    Component { id: shareDetailBody; ShareBonusDetail { detail: screen.pendingDetail } }
    Component {
        id: shareDetailAction
        DialogActionButton {
            id: shareButton
            objectName: "shareBonusDetailShare"
            primary: true
            buttonColor: screen.pendingDetail.accent || AppTheme.primary
            text: screen.pendingDetail.shareLabel || ""
            onClicked: Dialogs.closeDialog(shareButton, true)
        }
    }
}
