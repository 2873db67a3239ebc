#pragma once
// The shop's texts by role: each role is one catalogue message, chosen once here, so the
// screen, its sections and dialogs never pick a wording of their own.

#include <QString>
#include <QVariantMap>

#include <span>

class AppLocalizations;
class QObject;

enum class ShopText {
    shopTitle,
    refreshTooltip,
    signInTitle,
    signInExplanation,
    signInLabel,
    noMembership,
    renewMembership,
    upgradeMembership,
    bonusSectionTitle,
    shareLabel,
    claimLabel,
    claimedLabel,
    lockedLabel,
    signUpBonusLabel,
    rewardWord,
    registerCallToAction,
    welcomeBonusTitle,
    referBonusTitle,
    shareBonusTitle,
    shareBonusDescription,
    otherBonusDescription,
    bonusDetailsTitle,
    rewardLabel,
    durationLabel,
    featuresTitle,
    noBonuses,
    noProducts,
    purchaseLabel,
    packageDetailsTitle,
    priceLabel,
    discountLabel,
    totalLabel,
    quantityTitle,
    closeLabel,
    guestTitle,
    guestDataWarning,
    guestLinkRequest,
    cancelLabel,
    createAccountLabel,
    bonusClaimed,
    bonusClaimFailed,
    loadFailed,
    retryLabel,
    paymentBeingConfirmed,
};

QString shopText(const AppLocalizations &catalogue, ShopText role);
// Every role, for the tests that check each resolves.
std::span<const ShopText> allShopTexts();
// Every role under its name ("shareLabel": "Share"), for the views.
QVariantMap shopTextMap(const AppLocalizations &catalogue);
// The catalogue in scope of place, English where none is.
const AppLocalizations &shopCatalogue(const QObject *place);
