/*
 * Turns the provider's membership, bonuses and products into state names and maps a view can draw,
 * and runs the refreshes, bonus claims and purchases behind them as coroutines. Pages and dialogs
 * are opened by method name on m_opener, and their answers come back through a DialogResult that a
 * coroutine awaits. firstFrame has to run first: until it sets m_initialised, lifecycle and route
 * changes start nothing. A coroutine that goes on using the controller after a wait takes a
 * liveness token beforehand and checks it afterwards, because dispose may have run meanwhile.
 */
#include "shopscreencontroller.h"

#include "apicallrunner.h"
#include "applifecycle.h"
#include "applocalizations.h"
#include "bonustexts.h"
#include "haptics.h"
#include "localizationscope.h"
#include "membership.h"
#include "membershiptexts.h"
#include "money.h"
#include "paymentdialogopener.h"
#include "sharebonusflag.h"
#include "producthelper.h"
#include "shoptexts.h"
#include "statescope.h"
#include "tapthrottle.h"
#include "views/dialogresult.h"
#include "zelmessenger.h"

#include <QColor>
#include <QLoggingCategory>

#include <chrono>
#include <utility>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShop, "vantorel.shop.screen")

namespace {

constexpr std::chrono::seconds kEmptyListReloadInterval{30};

// A price in cents as the shop reads it: a fraction is cut, and a number past the
// integer range is no price.
qint64 wholeCents(double value)
{
    // The bound lies just under the 64-bit limit of about 9.223e18, past which the conversion
    // would be undefined. NaN fails the comparison and gives 0 too. 1999.7 becomes 1999.
    return std::abs(value) < 9.2e18 ? qint64(value) : qint64(0);
}

// The refreshes after a payment: the purchase went through whatever they answer.
QCoro::Task<void> refreshIgnoringFailure(QCoro::Task<void> refresh)
{
    // An exception that escaped here would reach the catch in runPayment, which would skip the
    // remaining refreshes and report a paid purchase as failed.
    try {
        co_await refresh;
    } catch (const std::exception &e) {
        qCDebug(lcShop).noquote() << "[ShopScreen] Refresh after the purchase failed:" << e.what();
    } catch (...) {
    }
}

// Gives the text form that QML reads as a colour, alpha first: 0xFF009688 becomes "#ff009688".
// fromRgba keeps the alpha byte, which the plain QColor constructor for a QRgb ignores.
QString argb(quint32 color)
{
    return QColor::fromRgba(color).name(QColor::HexArgb);
}

// The last colour serves share_bonus as well as a name not known here, so a new bonus still gets
// an accent.
quint32 bonusAccent(const QString &name)
{
    if (name == "welcome_bonus"_L1)
        return 0xFF009688u;
    if (name == "refer_bonus"_L1)
        return 0xFFFF9800u;
    return 0xFF9C27B0u;
}

QString bonusIcon(const QString &name)
{
    if (name == "welcome_bonus"_L1)
        return u"spa"_s;
    if (name == "refer_bonus"_L1)
        return u"group-add"_s;
    if (name == "share_bonus"_L1)
        return u"share"_s;
    return u"florist"_s;
}

// Accepts a real string only. A number or a missing key gives nullopt, so the caller's value_or
// fallback applies, whereas toString would turn 5 into the text "5". An empty string counts as
// present.
std::optional<QString> textAt(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

// Waits for a refresh for no longer than a request's time-out; false when it ran past
// it (it goes on behind). A raised error counts as ended: the lists' flags tell.
QCoro::Task<bool> endsInTime(QCoro::Task<void> work)
{
    try {
        co_await withTimeout(std::move(work), ApiCallRunner::kLimit);
    } catch (const TimeoutError &) {
        co_return false;
    } catch (const std::exception &e) {
        qCDebug(lcShop).noquote() << "[ShopScreen] Shop refresh failed:" << e.what();
    }
    co_return true;
}

// inactive is included because a return from hidden may report it before resumed; the screen
// already counts as shown then.
bool isResumedLike(AppLifecycleState s)
{
    return s == AppLifecycleState::resumed || s == AppLifecycleState::inactive;
}

} // namespace

// The order of the checks is the rule. A record wins over loading and failed, so a known card
// stays in view during a reload or after a failed one. Without a record, loading wins over failed,
// so a retry shows as loading and not as the earlier failure.
MembershipView membershipViewFor(bool signedIn, bool loading, bool hasRecord, bool failed)
{
    if (!signedIn)
        return MembershipView::signedOut;
    if (hasRecord)
        return MembershipView::card;
    if (loading)
        return MembershipView::loading;
    return failed ? MembershipView::failed : MembershipView::empty;
}

ShopScreenController::ShopScreenController(QObject *parent) : QObject(parent)
{
    AppLifecycle &lifecycle = AppLifecycle::instance();
    // Read before the observers are registered, so that the first report is compared with the
    // state the app was really in.
    m_listenedState = lifecycle.state();
    // The state's own observer first, then the listener (show before resume), as a
    // return to the foreground reports them.
    m_lifecycleObserver = lifecycle.observe([this](AppLifecycleState s) { onLifecycleObserved(s); });
    m_lifecycleListener = lifecycle.observe([this](AppLifecycleState s) { onLifecycleListened(s); });
}

ShopScreenController::~ShopScreenController()
{
    dispose();
}

// Stops new lifecycle reports first, then makes the tokens held by running coroutines turn false.
// The destructor calls this too, so it has to tolerate a second run.
void ShopScreenController::dispose()
{
    m_lifecycleListener.reset();
    m_lifecycleObserver.reset();
    m_liveness.invalidate();
}

void ShopScreenController::onLifecycleObserved(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed)
        onResume();
}

// Reports a return in up to two steps. From hidden to inactive calls onResume once, and inactive
// to resumed calls it again; paused straight to resumed does both in one report. With
// onLifecycleObserved that makes three calls for one return, so onResume has to cope with repeats.
void ShopScreenController::onLifecycleListened(AppLifecycleState state)
{
    // The new state is stored before onResume runs, and the old one is kept for both comparisons
    // below.
    const AppLifecycleState before = std::exchange(m_listenedState, state);
    const bool wasAway = before == AppLifecycleState::hidden || before == AppLifecycleState::paused;
    if (wasAway && isResumedLike(state))
        onResume(); // show
    if (state == AppLifecycleState::resumed && before != state)
        onResume(); // resume
}

ApiProvider *ShopScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

// Emits changed besides providerChanged because the membership, bonus and product getters all read
// from the provider, so a new one outdates the whole screen.
void ShopScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    Q_EMIT providerChanged();
    Q_EMIT changed();
}

void ShopScreenController::setOpener(QObject *opener)
{
    if (m_opener == opener)
        return;
    m_opener = opener;
    Q_EMIT openerChanged();
}

void ShopScreenController::setLocation(const QString &location)
{
    if (m_location == location)
        return;
    m_location = location;
    Q_EMIT locationChanged();
    onRouteChanged();
}

const AppLocalizations &ShopScreenController::catalogue() const
{
    return shopCatalogue(this);
}

// Calls a method of the opener by name and waits for its return, not for the dialog's answer. QML
// functions take and return QVariant, hence both argument types. The result is null without an
// opener, when the call fails or when the answer is no DialogResult; callers that await it check
// for that.
DialogResult *ShopScreenController::open(const char *method, const QVariant &argument)
{
    if (!m_opener)
        return nullptr;
    QVariant answer;
    if (!QMetaObject::invokeMethod(m_opener, method, Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, argument)))
        return nullptr;
    return qobject_cast<DialogResult *>(answer.value<QObject *>());
}

RefreshHandler ShopScreenController::refreshHandler()
{
    // The handler may be kept longer than the controller lives, so it holds a QPointer and does
    // nothing once that is null.
    QPointer<ShopScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto run = self->onPullToRefresh();
        co_await run;
    });
}

// Runs its body once. The refresh and the pricing rule are started and not awaited: a QCoro task
// begins running when it is called and goes on after the returned Task is dropped, so this method
// returns while both may still be loading.
void ShopScreenController::firstFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    m_providerWatch.watch(apiProvider());
    refresh(false);
    if (QPointer<ApiProvider> provider = apiProvider()) {
        // Passes its values as parameters and captures nothing. Parameters are copied into the
        // coroutine's frame, while captures would live in this temporary lambda, which is
        // destroyed at the end of the statement, before the load has to be finished.
        [](QPointer<ApiProvider> provider, Liveness::Token alive, QPointer<ShopScreenController> self) -> QCoro::Task<> {
            co_await provider->loadPricingRule();
            // Display prices may have arrived.
            if (alive && self)
                Q_EMIT self->changed();
        }(provider, m_liveness.token(), this);
    }
    // Opens the gate in onResume and onRouteChanged. It comes after the first refresh has been
    // started, so a lifecycle report before the first frame cannot start one ahead of it.
    m_initialised = true;
    Q_EMIT changed();
}

void ShopScreenController::onResume()
{
    if (!m_initialised || !m_liveness.alive())
        return;
    // After a share only the bonuses are loaded again. This path bypasses refresh, and with it the
    // 30 second limit that could otherwise hold the reload back.
    if (ShareBonusFlag::instance().consume()) {
        reloadBonusesAfterShare();
        return;
    }
    refresh(false);
}

// Refreshes on entering the shop from elsewhere, not on moves inside it: "/wallet" to "/shop"
// refreshes, "/shop" to "/shop/plans" does not. The first location seen after firstFrame is only
// remembered, as there is nothing to compare it with and firstFrame has refreshed already.
void ShopScreenController::onRouteChanged()
{
    if (!m_initialised || !m_liveness.alive())
        return;
    const QString location = m_location;
    if (location.startsWith("/shop"_L1) && m_lastLocation && !m_lastLocation->startsWith("/shop"_L1))
        refresh(false);
    m_lastLocation = location;
}

void ShopScreenController::toggleBonusSection()
{
    appHaptics().selectionClick();
    m_bonusSectionExpanded = !m_bonusSectionExpanded;
    Q_EMIT changed();
}

QVariantMap ShopScreenController::texts() const
{
    return shopTextMap(catalogue());
}

// Membership section

QString ShopScreenController::membershipState() const
{
    const ApiProvider *provider = apiProvider();
    // No session yet because the service could not be reached: nobody to sign in, the
    // guest account comes once it answers.
    if (provider && provider->isSessionOwed())
        return u"failed"_s;
    const MembershipView view = provider ? membershipViewFor(provider->isLoggedIn(), provider->isMembershipLoading(),
                                                             provider->membership().has_value(),
                                                             provider->membershipLoad().unknownAfterFailure())
                                         : MembershipView::signedOut;
    // Has no default, so a compiler that warns about unhandled enumerators points here when
    // MembershipView grows. card leaves the switch to reach the final return.
    switch (view) {
    case MembershipView::signedOut:
        return u"signedOut"_s;
    case MembershipView::loading:
        return u"loading"_s;
    case MembershipView::failed:
        return u"failed"_s;
    case MembershipView::empty:
        return u"empty"_s;
    case MembershipView::card:
        break;
    }
    return u"card"_s;
}

// Builds one of three forms, and the form entry tells which keys to expect. The expired form
// returns early with its title, date and renew label; trial and active share the longer set, in
// which showUpgrade is true for a trial only. Without a provider or a record the map is empty.
QVariantMap ShopScreenController::membershipCard() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->membership())
        return {};
    const QVariantMap record = *provider->membership();
    const MembershipInfo info = MembershipInfo::fromMap(record);
    const AppLocalizations &cat = catalogue();
    const bool trial = info.isActiveTrial();
    const bool expired = info.isExpired();

    QVariantMap card;
    card.insert(u"title"_s, membershipStatusTitle(cat, record));
    if (expired) {
        card.insert(u"form"_s, u"expired"_s);
        // No made-up date for an expiry that is missing or cannot be read.
        const bool readable = parseMembershipTime(info.expiredAt).has_value();
        card.insert(u"expiredText"_s, readable ? cat.expiredOn(formatMembershipDate(info.expiryTime())) : QString());
        card.insert(u"renewLabel"_s, cat.renewMembership());
        return card;
    }
    const QString statusKey = trial ? u"trial"_s : u"active"_s;
    card.insert(u"form"_s, statusKey);
    // A label sent with the record wins over the catalogue's own text for the status.
    card.insert(u"statusLabel"_s, textAt(record, u"status_label"_s).value_or(membershipStatusLabel(cat, statusKey)));
    card.insert(u"icon"_s, membershipStatusIcon(statusKey));
    card.insert(u"progress"_s, membershipRemainingFraction(info.updatedAt, info.expiredAt));
    card.insert(u"expiresText"_s, cat.expiresOn(formatMembershipDate(info.expiryTime())));
    const qint64 days = info.daysLeft();
    // The tone follows whole days: 7 gives error, 8 to 14 give warning, 15 gives primary. With 0
    // days and 3 hours left the text is still shown, in the error tone. When nothing is left, both
    // keys are present but empty.
    if (days > 0 || info.hoursLeft() > 0 || info.minutesLeft() > 0) {
        card.insert(u"remainingText"_s, membershipRemainingText(cat, info));
        card.insert(u"remainingTone"_s, days <= 7 ? u"error"_s : days <= 14 ? u"warning"_s : u"primary"_s);
    } else {
        card.insert(u"remainingText"_s, QString());
        card.insert(u"remainingTone"_s, QString());
    }
    card.insert(u"showUpgrade"_s, trial);
    card.insert(u"upgradeLabel"_s, cat.upgradeMembership());
    return card;
}

void ShopScreenController::upgradeTrial()
{
    // Checked before the haptic, so a repeated tap that is dropped is not felt either.
    if (!TapThrottle::allow(u"trial_upgrade_button"_s))
        return;
    appHaptics().lightImpact();
    if (refusedWhileConfirming())
        return;
    ApiProvider *provider = apiProvider();
    if (!provider || provider->products().isEmpty()) {
        ZelMessenger::showInfo(this, u"No upgrade packages are available yet."_s);
        return;
    }
    if (const auto record = pickHighestPriced(ProductHelper::normalizeProducts(provider->products())))
        openPurchaseDialog(decorateProduct(*record));
}

void ShopScreenController::signIn()
{
    open("push", u"/login"_s);
}

// Keeps the earlier record only when its price is strictly higher, so the later of two equals
// wins: of 500, 900 and 900 the third is returned. A record without a price counts as 0, and an
// empty list gives nullopt.
std::optional<QVariantMap> ShopScreenController::pickHighestPriced(const QVariantList &normalised)
{
    std::optional<QVariantMap> kept;
    for (const QVariant &v : normalised) {
        const QVariantMap next = v.toMap();
        if (kept && ProductHelper::numberAt(*kept, u"price"_s).value_or(0)
                        > ProductHelper::numberAt(next, u"price"_s).value_or(0))
            continue;
        kept = next;
    }
    return kept;
}

// Bonus section

QString ShopScreenController::bonusState() const
{
    const ApiProvider *provider = apiProvider();
    // Asked before the loading flags, so cards already in view are not replaced by a loading state
    // during a reload.
    if (!bonusCards().isEmpty())
        return u"cards"_s;
    if (provider && provider->isLoadingBonuses())
        return u"loading"_s;
    // A list held whose cards are all left out is known to be empty.
    if (provider && provider->bonuses().isEmpty()) {
        if (provider->isFetchingBonuses())
            return u"loading"_s;
        if (provider->bonusesLoadFailed())
            return u"failed"_s;
    }
    return u"empty"_s;
}

QVariantList ShopScreenController::bonusCards() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return {};
    // Two lists put the share bonus first and keep the provider's order among the rest:
    // welcome_bonus, refer_bonus, share_bonus become share_bonus, welcome_bonus.
    QVariantList share, others;
    for (const QVariant &v : provider->bonuses()) {
        const QVariantMap bonus = v.toMap();
        const QString name = bonus.value(u"name"_s).toString();
        if (name == "refer_bonus"_L1)
            continue;
        (name == "share_bonus"_L1 ? share : others).append(bonus);
    }
    const bool signedIn = provider->isLoggedIn();
    QVariantList cards;
    for (const QVariant &v : share + others)
        cards.append(bonusCard(v.toMap(), signedIn));
    return cards;
}

QVariantMap ShopScreenController::bonusCard(const QVariantMap &bonus, bool signedIn) const
{
    const AppLocalizations &cat = catalogue();
    const QString name = bonus.value(u"name"_s).toString();
    const bool isShare = name == "share_bonus"_L1;
    const double days = ProductHelper::numberAt(bonus, u"days"_s).value_or(0);
    // Only a real boolean counts, here and for available. QVariant would also turn a number such
    // as 1 or a text such as "no" into true and show a bonus as claimed.
    const bool claimed = bonus.value(u"claimed"_s).typeId() == QMetaType::Bool && bonus.value(u"claimed"_s).toBool();
    const bool available =
        bonus.value(u"available"_s).typeId() == QMetaType::Bool && bonus.value(u"available"_s).toBool();

    QVariantMap card;
    card.insert(u"bonus"_s, bonus);
    card.insert(u"name"_s, name);
    card.insert(u"key"_s, u"shop-bonus-"_s + name);
    card.insert(u"signedIn"_s, signedIn);
    card.insert(u"accent"_s, argb(bonusAccent(name)));
    card.insert(u"title"_s, bonusTitle(cat, name));
    card.insert(u"reward"_s, u"+"_s + bonusDurationText(cat, days) + u' ' + shopText(cat, ShopText::rewardWord));

    // A signed-out visitor sees the bonus as available and tappable whatever its claimed and
    // available entries say; the card then invites to register instead of claiming.
    if (!signedIn) {
        const bool signUpChip = name == "welcome_bonus"_L1 || name == "refer_bonus"_L1;
        card.insert(u"status"_s, u"available"_s);
        card.insert(u"icon"_s, bonusIcon(name));
        card.insert(u"chipIcon"_s, signUpChip ? u"sparkle"_s : u"share"_s);
        card.insert(u"chipLabel"_s, shopText(cat, signUpChip ? ShopText::signUpBonusLabel : ShopText::shareLabel));
        card.insert(u"chipOpacity"_s, 1.0);
        card.insert(u"tintFrom"_s, 0.15);
        card.insert(u"tintTo"_s, 0.05);
        card.insert(u"borderOpacity"_s, 0.54);
        card.insert(u"contentOpacity"_s, 1.0);
        card.insert(u"glow"_s, true);
        card.insert(u"description"_s,
                    shopText(cat, isShare ? ShopText::shareBonusDescription : ShopText::otherBonusDescription));
        card.insert(u"ctaIcon"_s, isShare ? u"share"_s : u"arrow-circle"_s);
        card.insert(u"ctaLabel"_s, shopText(cat, ShopText::registerCallToAction));
        card.insert(u"trailingIcon"_s, QString());
        card.insert(u"tappable"_s, true);
        return card;
    }

    // available wins over claimed, so a bonus that is claimed but open again can be tapped. With
    // neither set it is locked. The choices of tint, opacity, icon and chip below follow the same
    // order.
    const QString status = available ? u"available"_s : claimed ? u"claimed"_s : u"locked"_s;
    const double tint = available ? 0.15 : claimed ? 0.08 : 0.06;
    card.insert(u"status"_s, status);
    card.insert(u"tintFrom"_s, tint);
    // The gradient ends at three tenths of its start: 0.15 fades to 0.045, 0.08 to 0.024 and 0.06
    // to 0.018.
    card.insert(u"tintTo"_s, tint * 0.3);
    card.insert(u"borderOpacity"_s, available ? 0.5 : claimed ? 0.3 : 0.2);
    card.insert(u"contentOpacity"_s, available ? 1.0 : claimed ? 0.7 : 0.5);
    card.insert(u"chipOpacity"_s, available ? 1.0 : claimed ? 0.7 : 0.5);
    card.insert(u"glow"_s, available);
    card.insert(u"icon"_s, claimed && !available ? u"check-circle"_s : bonusIcon(name));
    if (available) {
        card.insert(u"chipIcon"_s, isShare ? u"share"_s : u"redeem"_s);
        card.insert(u"chipLabel"_s, shopText(cat, isShare ? ShopText::shareLabel : ShopText::claimLabel));
        card.insert(u"trailingIcon"_s, isShare ? u"share"_s : u"arrow-forward"_s);
    } else if (claimed) {
        card.insert(u"chipIcon"_s, u"check-circle"_s);
        card.insert(u"chipLabel"_s, shopText(cat, ShopText::claimedLabel));
        card.insert(u"trailingIcon"_s, QString());
    } else {
        card.insert(u"chipIcon"_s, u"lock"_s);
        card.insert(u"chipLabel"_s, shopText(cat, ShopText::lockedLabel));
        card.insert(u"trailingIcon"_s, QString());
    }
    // Empty texts take the place of the signed-out description and call to action. ctaIcon is not
    // set at all in this form, so a reader of the map has to allow for its absence.
    card.insert(u"description"_s, QString());
    card.insert(u"ctaLabel"_s, QString());
    card.insert(u"tappable"_s, available);
    return card;
}

void ShopScreenController::onBonusTap(const QString &name)
{
    // The key carries the name, so taps on two different bonuses do not hold each other back.
    // onSignedOutBonusTap uses the same key.
    if (!TapThrottle::allow(u"bonus_card_"_s + name))
        return;
    appHaptics().lightImpact();
    if (name == "share_bonus"_L1) {
        const ApiProvider *provider = apiProvider();
        // Starts with the name alone, so the detail can open even when the provider no longer
        // lists the bonus; its days then read as 0. If the name is listed more than once, the last
        // entry is shown.
        QVariantMap bonus{{u"name"_s, name}};
        if (provider) {
            for (const QVariant &v : provider->bonuses()) {
                if (v.toMap().value(u"name"_s).toString() == name)
                    bonus = v.toMap();
            }
        }
        showShareBonusDetail(bonus);
        return;
    }
    claimBonus(name);
}

void ShopScreenController::onSignedOutBonusTap(const QString &name)
{
    if (!TapThrottle::allow(u"bonus_card_"_s + name))
        return;
    appHaptics().lightImpact();
    open("push", u"/register"_s);
}

// Takes the bonus by value because the coroutine still needs it after the detail has closed, when
// a reference to the caller's map would dangle. The catalogue reference, in turn, is used only
// before the wait.
QCoro::Task<void> ShopScreenController::showShareBonusDetail(QVariantMap bonus)
{
    const AppLocalizations &cat = catalogue();
    const QString name = bonus.value(u"name"_s).toString();
    const double days = ProductHelper::numberAt(bonus, u"days"_s).value_or(0);
    const QVariantMap detail{
        {u"bonus"_s, bonus},
        {u"title"_s, bonusTitle(cat, name)},
        {u"accent"_s, argb(bonusAccent(name))},
        {u"detailsTitle"_s, shopText(cat, ShopText::bonusDetailsTitle)},
        {u"rewardLabel"_s, shopText(cat, ShopText::rewardLabel)},
        {u"rewardValue"_s, shopText(cat, ShopText::rewardWord)},
        {u"durationLabel"_s, shopText(cat, ShopText::durationLabel)},
        {u"durationValue"_s, bonusDurationText(cat, days)},
        {u"featuresTitle"_s, shopText(cat, ShopText::featuresTitle)},
        {u"featureLines"_s, membershipFeatureLines(cat)},
        {u"shareLabel"_s, shopText(cat, ShopText::shareLabel)},
    };
    // A null result means that nothing was opened, so there is no answer to wait for. The QPointer
    // also turns null if the dialog object is destroyed.
    QPointer<DialogResult> result = open("openShareBonusDetail", detail);
    if (!result)
        co_return;
    const auto alive = m_liveness.token();
    QPointer<ShopScreenController> self(this);
    const QVariant choice = co_await *result;
    // The share button closes the detail with true.
    if (!alive || !self || !choice.toBool())
        co_return;
    appHaptics().mediumImpact();
    open("openShareBonusDialog", bonus);
}

// Product list

QString ShopScreenController::productState() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return u"empty"_s;
    // The products known stay in view while they load again.
    if (!provider->products().isEmpty())
        return u"cards"_s;
    // Reached only with no products held. Either flag means that an answer is still to come, so
    // failed and empty are told apart after the loading has ended.
    if (provider->isLoading() || provider->isFetchingProducts())
        return u"loading"_s;
    return provider->productsLoadFailed() ? u"failed"_s : u"empty"_s;
}

QVariantList ShopScreenController::productCards() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return {};
    QVariantList cards;
    for (const QVariant &v : ProductHelper::normalizeProducts(provider->products()))
        cards.append(productCard(decorateProduct(v.toMap())));
    return cards;
}

// Adds the shop's own fields to a normalised record. displayPrice is set on both paths: from
// ProductHelper when it knows the name, otherwise from the record's price, so 1999.7 becomes 1999
// and a missing price 0. The store SKU and the USD price are left out when there is none for the
// name.
QVariantMap ShopScreenController::decorateProduct(const QVariantMap &normalised)
{
    QVariantMap entry = normalised;
    const QString name = entry.value(u"name"_s).toString();
    if (const auto sku = ProductHelper::storeSkuFor(name))
        entry.insert(u"apple_sku"_s, *sku);
    entry.insert(u"billing"_s, u"onetime"_s);
    if (const auto display = ProductHelper::displayPriceFor(name)) {
        entry.insert(u"displayPrice"_s, *display);
    } else {
        // Cut, as display prices are.
        entry.insert(u"displayPrice"_s, wholeCents(ProductHelper::numberAt(entry, u"price"_s).value_or(0)));
    }
    if (const auto usd = ProductHelper::displayPriceUsdFor(name))
        entry.insert(u"displayPriceUsd"_s, *usd);
    // The key is present on other plans too, but holds a null QVariant; productCard tests for that
    // and leaves the badge text empty.
    entry.insert(u"badge"_s, name == "Annual"_L1 ? QVariant(u"MOST_POPULAR"_s) : QVariant());
    return entry;
}

QVariantMap ShopScreenController::productCard(const QVariantMap &entry) const
{
    const AppLocalizations &cat = catalogue();
    // Holds one to four lines in the order they are drawn, with an original price struck through
    // ahead of the price that replaces it. The display price comes last and is the one line added
    // without a condition.
    QVariantList lines;
    auto line = [&](const QString &text, bool struck) {
        lines.append(QVariantMap{{u"text"_s, text}, {u"struck"_s, struck}});
    };
    if (const auto usdOriginal = ProductHelper::usdOriginalPriceText(entry))
        line(*usdOriginal, true);
    if (const auto usd = ProductHelper::numberAt(entry, u"displayPriceUsd"_s))
        line(formatUsdCents(*usd), false);
    if (ProductHelper::hasDiscount(entry))
        line(ProductHelper::originalPriceText(entry), true);
    line(ProductHelper::displayPriceText(entry), false);

    const QVariant badge = entry.value(u"badge"_s);
    const QString badgeText = badge.isNull() ? QString() : ProductHelper::badgeLabel(cat, badge.toString());
    // The whole entry travels with the card, so that a tap can hand it to onProductTap without a
    // search by id.
    return {
        {u"entry"_s, entry},
        {u"key"_s, u"shop-product-"_s + entry.value(u"id"_s).toString()},
        {u"title"_s, ProductHelper::getProductName(cat, entry.value(u"name"_s).toString())},
        {u"subtitle"_s, ProductHelper::periodLabel(cat, ProductHelper::numberAt(entry, u"period"_s).value_or(30))},
        {u"badge"_s, badgeText},
        {u"priceLines"_s, lines},
        {u"actionLabel"_s, shopText(cat, ShopText::purchaseLabel)},
    };
}

void ShopScreenController::onProductTap(const QVariantMap &entry)
{
    if (!TapThrottle::allow(u"product_card_"_s + entry.value(u"id"_s).toString()))
        return;
    appHaptics().lightImpact();
    if (refusedWhileConfirming())
        return;
    openPurchaseDialog(entry);
}

void ShopScreenController::openPurchaseDialog(const QVariantMap &entry)
{
    open("openPurchaseDialog", entry);
}

QCoro::Task<bool> ShopScreenController::guestSignUpPrompt()
{
    const AppLocalizations &cat = catalogue();
    const QVariantMap prompt{
        {u"title"_s, shopText(cat, ShopText::guestTitle)},
        {u"body"_s, shopText(cat, ShopText::guestDataWarning) + u"\n\n"_s + shopText(cat, ShopText::guestLinkRequest)},
        {u"cancelLabel"_s, shopText(cat, ShopText::cancelLabel)},
        {u"confirmLabel"_s, shopText(cat, ShopText::createAccountLabel)},
    };
    QPointer<DialogResult> result = open("openGuestPrompt", prompt);
    if (!result)
        co_return false;
    const QVariant answer = co_await *result;
    // A prompt dismissed without a choice does not answer with a boolean true and so counts as a
    // refusal. No member is used after the wait, so the token check is left to purchase.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// The refresh's helpers.

QString ShopScreenController::accountIdentity(const std::optional<QVariantMap> &user)
{
    // An account that cannot be named still gets a fixed text, so a signed-in user has a non-empty
    // identity to compare.
    const QString account = ApiProvider::accountOf(user);
    return account.isEmpty() ? u"authenticated"_s : account;
}

// force overrides the comparison but not the sign-in check. Unforced, the membership is loaded
// when none was loaded yet or for another account: last "a" and now "a" gives false, last "a" and
// now "b" gives true.
bool ShopScreenController::shouldReloadMembership(const QString &identity, bool force, bool signedIn,
                                                  const std::optional<QString> &lastIdentity)
{
    if (!signedIn)
        return false;
    if (force)
        return true;
    return !lastIdentity || *lastIdentity != identity;
}

// The actions.

QCoro::Task<void> ShopScreenController::refresh(bool force)
{
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return;
    const auto alive = m_liveness.token();
    const bool signedIn = provider->isLoggedIn();
    // Forgetting the identity on sign-out makes the next sign-in load the membership again, even
    // for the same account.
    if (!signedIn)
        m_lastIdentity.reset();
    const QString identity = accountIdentity(provider->user());
    const bool identityChanged = shouldReloadMembership(identity, force, signedIn, m_lastIdentity);
    // A reference into the provider, so it is read only here, before the first wait; the loads
    // below may replace the list. What is needed later is kept in the booleans.
    const QVariantList &products = provider->products();
    const bool productsEmpty = products.isEmpty();
    const bool bonusesEmpty = provider->bonuses().isEmpty();
    const bool missingTwoYear = !productsEmpty && !ApiProvider::hasTwoYearPlan(products);
    // Nothing to do when both lists are filled, the membership belongs to this account and the
    // two-year plan is there. This keeps the repeated calls of one return to the foreground cheap.
    if (!force && !productsEmpty && !bonusesEmpty && !identityChanged && !missingTwoYear)
        co_return;

    // Only an empty list asks for it: at most every 30 s, as an empty answer stays empty.
    const qint64 now = appClock().monotonicMicros();
    // After a refresh at 0 s, one at 10 s is dropped and one at 31 s goes through. A new account,
    // a list without the two-year plan or a forced call does not wait.
    if (!force && !identityChanged && !missingTwoYear && m_lastRefreshAt
        && now - *m_lastRefreshAt < qint64(std::chrono::microseconds(kEmptyListReloadInterval).count()))
        co_return;
    // Set before the first wait, so a second call that arrives while this one is loading already
    // meets the limit.
    m_lastRefreshAt = now;

    co_await provider->loadShopData();
    if (!alive || !provider)
        co_return;
    // Decided from the list held at the start: a list without that plan is fetched again
    // explicitly after loadShopData. An error here is only logged, so the membership step below
    // still runs.
    if (missingTwoYear) {
        try {
            co_await provider->refreshShopData(false);
        } catch (const std::exception &e) {
            qCDebug(lcShop).noquote() << "[ShopScreen] Shop refresh failed:" << e.what();
        }
        if (!alive || !provider)
            co_return;
    }
    if (identityChanged) {
        co_await provider->refreshMembership();
        if (!alive)
            co_return;
        // Stored only after the membership load has returned. If that throws or the screen is
        // disposed first, the old value stays and the next refresh tries again.
        m_lastIdentity = identity;
    }
    Q_EMIT changed();
}

QCoro::Task<void> ShopScreenController::onPullToRefresh()
{
    QPointer<ApiProvider> provider = apiProvider();
    const auto alive = m_liveness.token();
    // The user asked: a list or the membership that could not be loaded is told, also
    // when the last one known stays in view, and at once: each step is waited for no
    // longer than a request's time-out (the list fetches retry on their own behind it,
    // and what comes later still lands).
    bool told = false;
    // Called after both steps, but told keeps it to one message for a pull. It checks alive
    // itself, because it runs right after a wait and before the method's own check.
    const auto tellIf = [&](bool failed) {
        if (!failed || told || !alive)
            return;
        told = true;
        ZelMessenger::showError(this, shopText(catalogue(), ShopText::loadFailed));
    };
    if (provider) {
        // The provider is tested again after the wait, since it may have been destroyed meanwhile.
        // If it has gone, only a time-out counts as a failure.
        const bool inTime = co_await endsInTime(provider->refreshShopData(true));
        tellIf(!inTime || (provider && (provider->productsLoadFailed() || provider->bonusesLoadFailed())));
    }
    if (!alive)
        co_return;
    // The forced refresh skips the 30 second limit and also loads the membership of a signed-in
    // user, so the check below reads the list flags once more and adds the membership's.
    const bool inTime = co_await endsInTime(refresh(true));
    tellIf(!inTime
           || (provider
               && (provider->productsLoadFailed() || provider->bonusesLoadFailed()
                   || (provider->isLoggedIn() && provider->membershipLoad().failed))));
}

QCoro::Task<void> ShopScreenController::reloadBonusesAfterShare()
{
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return;
    const auto alive = m_liveness.token();
    co_await provider->loadBonuses(true);
    if (alive)
        Q_EMIT changed();
}

QCoro::Task<void> ShopScreenController::claimBonus(QString name)
{
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return;
    const auto alive = m_liveness.token();
    bool claimed = false;
    try {
        // A raised std::exception leaves claimed false, so it ends in the same error message as a
        // refusal by the service.
        claimed = co_await provider->claimBonus(name);
    } catch (const std::exception &e) {
        qCDebug(lcShop).noquote() << "[ShopScreen] Bonus claim failed:" << e.what();
    }
    if (!alive)
        co_return;
    if (claimed) {
        appHaptics().mediumImpact();
        ZelMessenger::showSuccess(this, shopText(catalogue(), ShopText::bonusClaimed));
    } else {
        ZelMessenger::showError(this, shopText(catalogue(), ShopText::bonusClaimFailed));
    }
}

// Contains no co_await, so it runs to its end before the caller continues; a plain provider
// pointer and no token are enough. It offers the highest-priced product, not the plan that ran
// out, and with no products it ends silently, where upgradeTrial shows a notice.
QCoro::Task<void> ShopScreenController::renewMembership()
{
    if (!TapThrottle::allow(u"renew_membership_button"_s))
        co_return;
    appHaptics().lightImpact();
    if (refusedWhileConfirming())
        co_return;
    ApiProvider *provider = apiProvider();
    if (!provider || provider->products().isEmpty())
        co_return;
    if (const auto record = pickHighestPriced(ProductHelper::normalizeProducts(provider->products())))
        openPurchaseDialog(decorateProduct(*record));
}

// The purchase.

bool ShopScreenController::refusedWhileConfirming()
{
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->settlements().paymentOpen())
        return false;
    ZelMessenger::showWarning(this, shopText(catalogue(), ShopText::paymentBeingConfirmed));
    return true;
}

QCoro::Task<void> ShopScreenController::onConfirmPurchase(QVariantMap entry, int quantity)
{
    // The confirmation is closed before the purchase starts, so a sign-up prompt or payment dialog
    // does not open on top of it.
    open("closePurchaseDialog", entry);
    QCoro::Task<bool> purchasing = purchase(m_opener, entry, quantity);
    co_await purchasing;
}

// Gives the price of one unit in whole cents: the quantity is not multiplied in here but travels
// inside the entry. A displayPrice of 0 is used as it is; price is read only when displayPrice is
// missing.
qint64 ShopScreenController::purchasePrice(const QVariantMap &entry)
{
    const auto price = ProductHelper::numberAt(entry, u"displayPrice"_s);
    return wholeCents(price ? *price : ProductHelper::numberAt(entry, u"price"_s).value_or(0));
}

// Runs the checks in order: throttle, provider, sign-in, open payment, then registration for a
// guest. Each of them can end the purchase with false before a payment dialog is opened. entry is
// taken by value because it is changed and has to outlive the waits.
QCoro::Task<bool> ShopScreenController::purchase(QObject *context, QVariantMap entry, int quantity)
{
    if (!TapThrottle::allow(u"purchase_membership_"_s + entry.value(u"id"_s).toString(), std::chrono::seconds(1)))
        co_return false;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider)
        co_return false;
    if (!provider->isLoggedIn()) {
        // Signing in would not help while the session itself is still owed by the service, so this
        // case gets the load failure text instead of the sign-in explanation.
        if (provider->isSessionOwed())
            ZelMessenger::showError(this, shopText(catalogue(), ShopText::loadFailed));
        else
            ZelMessenger::showInfo(this, shopText(catalogue(), ShopText::signInExplanation));
        co_return false;
    }
    if (refusedWhileConfirming())
        co_return false;
    const auto alive = m_liveness.token();
    // The opener may be destroyed while the guest registers; the payment dialog is then given a
    // null context instead of a dangling pointer.
    QPointer<QObject> view(context);
    if (provider->isGuest()) {
        const bool upgrade = co_await guestSignUpPrompt();
        if (!upgrade || !alive)
            co_return false;
        // Whatever the page closes with, only an account that is now a registered one pays.
        if (QPointer<DialogResult> page = open("push", u"/register?from=purchase"_s))
            co_await *page;
        if (!alive || !provider || !provider->isLoggedIn() || provider->isGuest())
            co_return false;
        // The registration took a while: a payment may be being confirmed by now.
        if (refusedWhileConfirming())
            co_return false;
    }
    entry.insert(u"quantity"_s, quantity);
    QPointer<ShopScreenController> self(this);
    // Called only after the payment and its refreshes, so it holds a QPointer and does nothing if
    // the controller has gone by then.
    std::function<void()> onSuccess = [self]() {
        if (self)
            self->afterPurchaseRefresh();
    };
    // An opener set on the controller replaces the default payment dialog.
    PaymentOpener opener = m_paymentOpener;
    if (!opener)
        opener = &openPaymentDialog;
    // Named first: this compiler can destroy the temporaries of a co_await's operands twice.
    QCoro::Task<bool> payment = runPayment(view, std::move(onSuccess), std::move(opener), std::move(entry));
    const bool paid = co_await payment;
    co_return paid;
}

QCoro::Task<bool> ShopScreenController::runPayment(QObject *context, std::function<void()> onSuccess,
                                                   PaymentOpener opener, QVariantMap entry)
{
    // Taken outside the try block, so that the code after the catch handlers can still test it
    // before it shows a message.
    const auto alive = m_liveness.token();
    try {
        const qint64 price = purchasePrice(entry);
        QPointer<ApiProvider> provider = apiProvider();
        // A wallet not yet loaded in this session would read 0 and refuse the balance of
        // an account that has one; the dialog opens at once and reads it itself.
        std::optional<qint64> balance;
        // Three cases: without a provider the balance is 0, with a known wallet it is the
        // available amount, and with no wallet id it stays unset.
        if (!provider)
            balance = 0;
        else if (!provider->walletId().isEmpty())
            balance = provider->availableBalance();
        QPointer<DialogResult> dialog = opener ? opener(context, entry, price, balance) : nullptr;
        QVariant result;
        if (dialog)
            result = co_await *dialog;
        if (!alive)
            co_return false;
        const QVariantMap paid = result.toMap();
        const QVariant success = paid.value(u"success"_s);
        // A dialog that was dismissed or could not be opened leaves an empty map, so success is
        // missing and the purchase ends without a message. The error text further down is for
        // exceptions only.
        if (success.typeId() != QMetaType::Bool || !success.toBool())
            co_return false;

        // The purchase went through whatever these answer.
        if (provider) {
            // The refreshes run one after another, and the provider is tested before each because
            // it may disappear during the wait before. Each task is named before it is awaited,
            // for the reason given in purchase.
            QCoro::Task<void> membership = refreshIgnoringFailure(provider->refreshMembership());
            co_await membership;
        }
        if (provider) {
            QCoro::Task<void> orders = refreshIgnoringFailure(provider->loadOrders());
            co_await orders;
        }
        if (provider) {
            QCoro::Task<void> wallet = refreshIgnoringFailure(provider->loadWallet());
            co_await wallet;
        }
        if (!alive)
            co_return false;

        if (onSuccess)
            onSuccess();
        ZelMessenger::showSuccess(this, u"Purchase successful"_s);
        // As with success, only a real boolean true counts; the wallet page then opens over the
        // shop.
        const QVariant cashback = paid.value(u"cashback_credited"_s);
        if (cashback.typeId() == QMetaType::Bool && cashback.toBool())
            open("push", u"/wallet"_s);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcShop).noquote() << "[ShopScreen] Purchase failed:" << e.what();
    } catch (...) {
        qCWarning(lcShop).noquote() << "[ShopScreen] Purchase failed";
    }
    if (alive)
        ZelMessenger::showError(this, u"Purchase failed"_s);
    co_return false;
}

// Starts a membership load and drops the task, so nobody waits for it. runPayment has already
// awaited one by then, and the success message does not depend on this one.
void ShopScreenController::afterPurchaseRefresh()
{
    if (ApiProvider *provider = apiProvider())
        provider->refreshMembership();
}
