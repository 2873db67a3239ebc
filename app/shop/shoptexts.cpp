#include "shoptexts.h"

#include "applocalizations.h"
#include "localizationscope.h"


#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Getter = QString (AppLocalizations::*)() const;

// Where no message says exactly what a role means, the nearest one stands in.
constexpr std::array<std::pair<ShopText, Getter>, 44> kTable = {{
    {ShopText::shopTitle, &AppLocalizations::shop},
    {ShopText::refreshTooltip, &AppLocalizations::refresh},
    {ShopText::signInTitle, &AppLocalizations::pleaseLoginToContinue},
    {ShopText::signInExplanation, &AppLocalizations::pleaseLoginFirstToPurchasePackages},
    {ShopText::signInLabel, &AppLocalizations::signIn},
    {ShopText::noMembership, &AppLocalizations::pleaseActivateMembershipToContinue},
    {ShopText::renewMembership, &AppLocalizations::renewMembership},
    {ShopText::upgradeMembership, &AppLocalizations::upgradeMembership},
    {ShopText::bonusSectionTitle, &AppLocalizations::bonusLabel},
    {ShopText::shareLabel, &AppLocalizations::share},
    {ShopText::claimLabel, &AppLocalizations::claimNow},
    {ShopText::claimedLabel, &AppLocalizations::claimed},
    {ShopText::lockedLabel, &AppLocalizations::notAvailable},
    {ShopText::signUpBonusLabel, &AppLocalizations::instantOnSignup},
    {ShopText::rewardWord, &AppLocalizations::free},
    {ShopText::registerCallToAction, &AppLocalizations::createAccountNow},
    {ShopText::welcomeBonusTitle, &AppLocalizations::getStartedFree},
    {ShopText::referBonusTitle, &AppLocalizations::referBonus},
    {ShopText::shareBonusTitle, &AppLocalizations::shareBonus},
    {ShopText::shareBonusDescription, &AppLocalizations::signUpAndShareToClaimBonus},
    {ShopText::otherBonusDescription, &AppLocalizations::signUpNowToGetBonusInstantly},
    {ShopText::bonusDetailsTitle, &AppLocalizations::viewDetails},
    {ShopText::rewardLabel, &AppLocalizations::bonusLabel},
    {ShopText::durationLabel, &AppLocalizations::duration},
    {ShopText::featuresTitle, &AppLocalizations::features},
    {ShopText::noBonuses, &AppLocalizations::noBonusesAvailable},
    {ShopText::noProducts, &AppLocalizations::noProductsAvailable},
    {ShopText::purchaseLabel, &AppLocalizations::purchaseNow},
    {ShopText::packageDetailsTitle, &AppLocalizations::packageDetails},
    {ShopText::priceLabel, &AppLocalizations::price},
    {ShopText::discountLabel, &AppLocalizations::save},
    {ShopText::totalLabel, &AppLocalizations::total},
    {ShopText::quantityTitle, &AppLocalizations::quantity},
    {ShopText::closeLabel, &AppLocalizations::close},
    {ShopText::guestTitle, &AppLocalizations::usingTemporaryGuestAccount},
    {ShopText::guestDataWarning, &AppLocalizations::dataStoredOnThisDeviceOnly},
    {ShopText::guestLinkRequest, &AppLocalizations::beforeYouPayLinkAccount},
    {ShopText::cancelLabel, &AppLocalizations::cancel},
    {ShopText::createAccountLabel, &AppLocalizations::createAccount},
    {ShopText::bonusClaimed, &AppLocalizations::bonusClaimedSuccessfully},
    {ShopText::bonusClaimFailed, &AppLocalizations::failedToClaimBonus},
    {ShopText::loadFailed, &AppLocalizations::unableToConnectToServer},
    {ShopText::retryLabel, &AppLocalizations::retry},
    {ShopText::paymentBeingConfirmed, &AppLocalizations::paymentBeingConfirmed},
}};

constexpr std::array<const char *, kTable.size()> kNames = {
    "shopTitle", "refreshTooltip", "signInTitle", "signInExplanation", "signInLabel", "noMembership",
    "renewMembership", "upgradeMembership", "bonusSectionTitle", "shareLabel", "claimLabel", "claimedLabel",
    "lockedLabel", "signUpBonusLabel", "rewardWord", "registerCallToAction", "welcomeBonusTitle", "referBonusTitle",
    "shareBonusTitle", "shareBonusDescription", "otherBonusDescription", "bonusDetailsTitle", "rewardLabel",
    "durationLabel", "featuresTitle", "noBonuses", "noProducts", "purchaseLabel", "packageDetailsTitle",
    "priceLabel", "discountLabel", "totalLabel", "quantityTitle", "closeLabel", "guestTitle", "guestDataWarning",
    "guestLinkRequest", "cancelLabel", "createAccountLabel", "bonusClaimed", "bonusClaimFailed", "loadFailed",
    "retryLabel", "paymentBeingConfirmed",
};

constexpr std::array<ShopText, kTable.size()> roles()
{
    std::array<ShopText, kTable.size()> r{};
    for (size_t i = 0; i < kTable.size(); ++i)
        r[i] = kTable[i].first;
    return r;
}
constexpr auto kRoles = roles();

constexpr bool tableInEnumOrder()
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        if (size_t(kTable[i].first) != i)
            return false;
    }
    return true;
}
static_assert(tableInEnumOrder(), "one row per role, in the enum's order");
static_assert(size_t(ShopText::paymentBeingConfirmed) + 1 == kTable.size(), "every role has a row");

} // namespace

QString shopText(const AppLocalizations &catalogue, ShopText role)
{
    return (catalogue.*(kTable[size_t(role)].second))();
}

std::span<const ShopText> allShopTexts()
{
    return kRoles;
}

QVariantMap shopTextMap(const AppLocalizations &catalogue)
{
    QVariantMap map;
    for (size_t i = 0; i < kTable.size(); ++i)
        map.insert(QString::fromLatin1(kNames[i]), (catalogue.*(kTable[i].second))());
    return map;
}

const AppLocalizations &shopCatalogue(const QObject *place)
{
    if (const AppLocalizations *c = place ? catalogueOf(place) : nullptr)
        return *c;
    static const EnglishCatalogue english;
    return english;
}
