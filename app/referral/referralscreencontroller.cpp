/*
 * Prepares the provider's referral data as texts, colours and maps for a screen of four tabs,
 * loads what each tab needs, and runs the copy, share and save actions. The display methods read
 * the provider anew on each call and cope with having none; dataChanged tells that their answers
 * may differ. start and selectTab lead to loadTab, which records finished tabs in m_loadedTabs;
 * refreshFlow empties that record and forces the shown tab. Coroutines that use the controller
 * after a wait take a liveness token first and stop once dispose has invalidated it.
 */
#include "referralscreencontroller.h"

#include "applocalizations.h"
#include "variantnumbers.h"
#include "clock.h"
#include "haptics.h"
#include "localizationscope.h"
#include "money.h"
#include "referrallinks.h"
#include "referralplatform.h"
#include "referraltabs.h"
#include "referraltiers.h"
#include "statescope.h"
#include "testharness.h"
#include "zelmessenger.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <qcoro/qcorosignal.h>

#include <cmath>
#include <vector>

using namespace std::chrono_literals;

// A catalogue message, or its English text while no localisation scope serves the screen.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

namespace {

// A grab that never renders (a window that is not shown) ends as a failed picture.
constexpr auto kGrabLimit = 10s;
// Drawn one pixel per unit, the poster beside the links (268 wide) puts about four pixels
// under each dot of its code, too few for a reader to find it; at two pixels per unit
// the saved and shared picture reads.
constexpr int kPosterPixelRatio = 2;

using json::isNumber;

using json::numberOr;

qint64 integerOr(const QVariant &value, qint64 fallback)
{
    // Integers and reals both pass through double, and a fraction is cut off toward zero: 2.9
    // gives 2. Text is no number here, so "3" gives the fallback.
    return isNumber(value) ? qint64(value.toDouble()) : fallback;
}

// A count or threshold as people write it: 50, or 12.5 when it has a fraction.
QString countText(double value)
{
    // Fifteen significant digits hide the rounding noise of a double, and the 'g' form drops
    // trailing zeros: 50.0 reads "50", and 0.1 + 0.2 reads "0.3". From 1e15 on the text switches
    // to an exponent.
    return QString::number(value, 'g', 15);
}

// A free function with a guarded pointer, because the pull-to-refresh handler may outlive the
// controller. If the controller is gone by then, the task ends without doing anything.
QCoro::Task<> refreshVia(QPointer<ReferralScreenController> controller)
{
    if (controller)
        co_await controller->refreshFlow();
}

// What a tab needs, each a load's mark and whether a copy is at hand.
struct Need
{
    // Held by reference, so a Need must be used while the provider still has the mark; the ones
    // built here last for a single call.
    const LoadMark &mark;
    bool have;
};

// A tab shows once all it needs is at hand; until then it loads, or shows the failure
// once a load of something missing failed and is not on its way again (some of a tab's
// loads run one after the other: the first failure is not held back by the next).
QString stateOfNeeds(std::initializer_list<Need> needs)
{
    bool missing = false;
    bool failed = false;
    for (const Need &need : needs) {
        // Data at hand outweighs its mark: a reload that fails does not take away what the tab
        // already shows.
        if (need.have)
            continue;
        missing = true;
        // Example: one need is missing and still loading, another is missing and its load failed.
        // The tab says "failed" at once; when the failed load starts again, loading() turns true
        // and the answer goes back to "loading".
        failed = failed || (!need.mark.loading() && need.mark.failed);
    }
    if (!missing)
        return QStringLiteral("list");
    return failed ? QStringLiteral("failed") : QStringLiteral("loading");
}

QCoro::Task<bool> grabbed(QSharedPointer<QQuickItemGrabResult> grab)
{
    // The shared pointer sits in this coroutine's frame, so the grab result stays alive while its
    // ready signal is awaited.
    co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
    co_return true;
}

} // namespace

ReferralScreenController::ReferralScreenController(QObject *parent)
    : QObject(parent), m_sideBySide(isOutsideTestHarness())
{
}

ReferralScreenController::~ReferralScreenController() = default;

ApiProvider *ReferralScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void ReferralScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    Q_EMIT providerChanged();
    Q_EMIT dataChanged();
}

void ReferralScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void ReferralScreenController::setSideBySide(bool on)
{
    if (m_sideBySide == on)
        return;
    m_sideBySide = on;
    Q_EMIT sideBySideChanged();
}

QQuickItem *ReferralScreenController::posterItem() const
{
    return m_posterItem;
}

void ReferralScreenController::setPosterItem(QQuickItem *item)
{
    if (m_posterItem == item)
        return;
    m_posterItem = item;
    Q_EMIT posterItemChanged();
}

const AppLocalizations *ReferralScreenController::catalogue() const
{
    return catalogueOf(this);
}

ReferralPlatform &ReferralScreenController::platform() const
{
    return m_platform ? *m_platform : ReferralPlatform::app();
}

void ReferralScreenController::showError(const QString &text)
{
    ZelMessenger::showError(this, text);
}

void ReferralScreenController::showSuccess(const QString &text)
{
    ZelMessenger::showSuccess(this, text);
}

QVariantList ReferralScreenController::periodOptions() const
{
    // setPeriod takes these keys and the earnings methods compare against "month", so a renamed
    // key has to change there too.
    QVariantList out;
    for (const char *key : {"month", "year"})
        out << QVariantMap{{QStringLiteral("key"), QLatin1String(key)},
                           {QStringLiteral("label"), periodLabel(catalogue(), QLatin1String(key))}};
    return out;
}

// ---- what the tabs show ----

bool ReferralScreenController::showLoading() const
{
    const ApiProvider *p = apiProvider();
    // True just while there is nothing to show: with a code or referrals present, a reload keeps
    // the content on screen.
    return p && p->isLoading() && p->referralCode().isEmpty() && p->referrals().isEmpty();
}

QString ReferralScreenController::tabStateAt(int index) const
{
    const ApiProvider *p = apiProvider();
    // Signed out nothing loads; the tabs show what is left.
    if (!p || !p->isLoggedIn())
        return QStringLiteral("list");
    const QString code = p->referralCode();
    // The mark alone decides here. The tier number has a start value, so the number cannot tell
    // whether it was ever read; the needs below can also go by data that is not empty.
    const Need tier{p->affiliateLoad(), p->affiliateLoad().known};
    // Both halves count. A user without a downline has an empty list but a known mark, which shows
    // the tab; a list already filled shows it even while the mark is not known.
    const Need downline{p->downlineLoad(), p->downlineLoad().known || !p->downlineData().isEmpty()};
    const Need stats{p->commissionStatsLoad(), p->commissionStatsLoad().known || !p->commissionStats().isEmpty()};
    switch (index) {
    case Overview:
        // The code may be the user's own while the tier is not known: the badge says so.
        return stateOfNeeds({{p->affiliateLoad(), tier.have || (!code.isEmpty() && code != QLatin1String("..."))}});
    case Rewards:
        // The tier decides which levels show, the downline and statistics fill them.
        return stateOfNeeds({{p->referralRulesLoad(), p->referralRulesLoad().known || !p->rewards().isEmpty()},
                             tier, downline, stats});
    case Network:
        return stateOfNeeds({downline});
    case Earnings:
        return stateOfNeeds({stats, {p->commissionHistoryLoad(),
                                     p->commissionHistoryLoad().known || !p->commissionHistory().isEmpty()}});
    default:
        return QStringLiteral("list");
    }
}

QString ReferralScreenController::failureText() const
{
    // Goes by the marks of the shown tab, so a failed load that belongs to another tab does not
    // supply the text.
    return loadFailureText(tabMarks(m_currentTab), CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server"));
}

QString ReferralScreenController::tierState() const
{
    const ApiProvider *p = apiProvider();
    // Without a provider no load can run, so the answer is "known" rather than a loading state
    // that would not end.
    if (!p || p->affiliateLoad().known)
        return QStringLiteral("known");
    return p->affiliateLoad().unknownAfterFailure() ? QStringLiteral("failed") : QStringLiteral("loading");
}

QString ReferralScreenController::referralCode() const
{
    const ApiProvider *p = apiProvider();
    return p ? p->referralCode() : QString();
}

bool ReferralScreenController::codeUsable() const
{
    return isUsableReferralCode(referralCode());
}

QVariantMap ReferralScreenController::tier() const
{
    const ApiProvider *p = apiProvider();
    // The first tier is only the field's start value: an unread tier is never named.
    if (const QString state = tierState(); state != QLatin1String("known")) {
        const QString grey = argbText(kReferralGrey);
        // A failed read shows a dash and a load still on its way an empty name, both in grey with
        // no icon.
        return {{QStringLiteral("name"), state == QLatin1String("failed") ? QStringLiteral("\u2014") : QString()},
                {QStringLiteral("iconSource"), QString()},
                {QStringLiteral("color"), grey},
                {QStringLiteral("gradientStart"), grey},
                {QStringLiteral("gradientEnd"), argbText(0xFFBDBDBD)}};
    }
    // The provider can be absent here, because tierState answers "known" without one; the row is
    // then the one for tier 1.
    const ReferralTier &row = currentTierRow(p ? p->affiliateTier() : 1);
    return {{QStringLiteral("name"), tierDisplayName(catalogue(), QLatin1String(row.name))},
            {QStringLiteral("iconSource"), tierIcon(QLatin1String(row.icon))},
            {QStringLiteral("color"), argbText(row.color)},
            {QStringLiteral("gradientStart"), argbText(row.gradientStart)},
            {QStringLiteral("gradientEnd"), argbText(row.gradientEnd)}};
}

QString ReferralScreenController::shortLink() const
{
    const ApiProvider *p = apiProvider();
    if (!p || !codeUsable())
        return {};
    const auto domain = firstShortDomainOf(*p);
    return domain ? buildShortReferralLink(referralCode(), *domain) : QString();
}

QString ReferralScreenController::websiteLink() const
{
    // Built even for an unusable code: the link is then the website's own address without the
    // referral part, so this is not a test for having a code.
    return buildWebsiteReferralLink(referralCode());
}

QString ReferralScreenController::posterLink() const
{
    const ApiProvider *p = apiProvider();
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    return ::posterLink(referralCode(), p ? p->referralShortDomains() : QStringList());
}

QString ReferralScreenController::posterState() const
{
    const ApiProvider *p = apiProvider();
    if (!p || !p->bonuses().isEmpty() || p->bonusesLoad().known)
        return QStringLiteral("known");
    const LoadMark &mark = p->bonusesLoad();
    // A new attempt after a failure counts as loading again, so the failure disappears while the
    // retry runs.
    return !mark.loading() && mark.failed ? QStringLiteral("failed") : QStringLiteral("loading");
}

bool ReferralScreenController::showPoster() const
{
    // Until the list is known the card holds its place (loading, or the failure).
    const ApiProvider *p = apiProvider();
    // Hiding the card takes a known list whose days are not above zero; an unknown list keeps it
    // in place.
    return posterState() != QLatin1String("known") || referBonusDays(p ? p->bonuses() : QVariantList()) > 0;
}

int ReferralScreenController::posterDays() const
{
    const ApiProvider *p = apiProvider();
    const double days = referBonusDays(p ? p->bonuses() : QVariantList());
    // Cut and clamped before the conversion, since a double outside the range of int has no
    // defined result: 7.9 gives 7, -3 gives 0, and a value that is infinite or not a number gives
    // 0. The upper bound 1e9 fits a 32-bit int.
    return std::isfinite(days) ? int(std::clamp(std::trunc(days), 0.0, 1e9)) : 0;
}

int ReferralScreenController::firstCommissionPercentValue() const
{
    const ApiProvider *p = apiProvider();
    return p ? p->firstCommissionPercent().value_or(0) : 0;
}

bool ReferralScreenController::hasFirstCommission() const
{
    const ApiProvider *p = apiProvider();
    // Tells a percentage that is really 0 from one not there at all; firstCommissionPercentValue
    // returns 0 for both.
    return p && p->firstCommissionPercent().has_value();
}

bool ReferralScreenController::hasRules() const
{
    const ApiProvider *p = apiProvider();
    return p && !p->rewards().isEmpty();
}

QVariantList ReferralScreenController::commissionLevels() const
{
    const ApiProvider *p = apiProvider();
    if (!p)
        return {};
    QVariantList out;
    const QVariantList levels = ::commissionLevels(catalogue(), p->rewards(), p->affiliateTier(),
                                                   p->downlineCountByLevel(), p->downlineMembers(), p->commissionStats());
    for (const QVariant &entry : levels) {
        const QVariantMap level = entry.toMap();
        const qint64 number = level.value(QStringLiteral("level")).toLongLong();
        // Signs and units are added here so the view needs no formatting of its own: a rate of 12
        // becomes "12%", three new members "+3" and none "+0". The level stays a number, because
        // colour and icon are chosen by it.
        out << QVariantMap{{QStringLiteral("name"), level.value(QStringLiteral("name"))},
                           {QStringLiteral("level"), number},
                           {QStringLiteral("rate"), QString::number(level.value(QStringLiteral("commissionRate")).toLongLong())
                                                        + QLatin1Char('%')},
                           {QStringLiteral("members"), QString::number(level.value(QStringLiteral("members")).toLongLong())},
                           {QStringLiteral("newThisMonth"),
                            QLatin1Char('+') + QString::number(level.value(QStringLiteral("newThisMonth")).toLongLong())},
                           {QStringLiteral("commission"),
                            formatAudCents(level.value(QStringLiteral("commissionCents")).toDouble())},
                           {QStringLiteral("color"), argbText(referralLevelColor(number))},
                           {QStringLiteral("iconSource"), referralLevelIcon(number)}};
    }
    return out;
}

bool ReferralScreenController::showNextTier() const
{
    const ApiProvider *p = apiProvider();
    return p && showsNextTierCard(p->affiliateTier(), p->rewards());
}

QVariantMap ReferralScreenController::nextTier() const
{
    const ApiProvider *p = apiProvider();
    if (!p)
        return {};
    const int tierNumber = p->affiliateTier();
    // The card draws on two sources: the name and the progress come from the provider's rule,
    // while icon and colour come from the display row for the same tier number. There may be no
    // rule, so whatever reads it must cope with an empty one.
    const auto rule = nextRuleRow(p->rewards(), tierNumber);
    const ReferralTier &display = nextTierRow(tierNumber);
    const NextTierProgress progress = nextTierProgress(rule, p->downlineCountByLevel(), p->commissionStats());
    const QVariant name = rule ? rule->value(QStringLiteral("name")) : QVariant();
    // A name that is missing or not a text goes to tierDisplayName as an empty string.
    return {{QStringLiteral("name"), tierDisplayName(catalogue(), name.typeId() == QMetaType::QString ? name.toString() : QString())},
            {QStringLiteral("iconSource"), tierIcon(QLatin1String(display.icon))},
            {QStringLiteral("color"), argbText(display.color)},
            {QStringLiteral("membersText"), countText(progress.members) + QStringLiteral(" / ") + countText(progress.memberThreshold)},
            {QStringLiteral("commissionText"),
             formatAudCents(progress.earned) + QStringLiteral(" / ") + formatAudCents(progress.commissionThreshold)},
            {QStringLiteral("memberMet"), progress.memberMet},
            {QStringLiteral("commissionMet"), progress.commissionMet},
            {QStringLiteral("memberProgress"), progress.memberProgress},
            {QStringLiteral("commissionProgress"), progress.commissionProgress}};
}

QVariantList ReferralScreenController::networkRows() const
{
    const ApiProvider *p = apiProvider();
    if (!p)
        return {};
    QVariantList out;
    int position = 0;
    // The order is networkRanking's and is kept. Positions start at 1, since the counter is raised
    // before it is stored. A count or commission that is no number shows as 0 and the row stays.
    for (const QVariant &entry : networkRanking(p->downlineData(), kListLimit)) {
        const QVariantMap member = entry.toMap();
        out << QVariantMap{{QStringLiteral("position"), ++position},
                           {QStringLiteral("count"), integerOr(member.value(QStringLiteral("count")), 0)},
                           {QStringLiteral("commission"), formatAudCents(numberOr(member.value(QStringLiteral("commission")), 0))},
                           {QStringLiteral("color"),
                            argbText(referralLevelColor(member.value(QStringLiteral("distance")).toLongLong()))}};
    }
    return out;
}

QString ReferralScreenController::earningsAmount() const
{
    const ApiProvider *p = apiProvider();
    const QVariantMap stats = p ? p->commissionStats() : QVariantMap();
    // Whatever is not "month" shows the total. earningsLabel makes the same choice, and the two
    // have to change together or the amount would stand under the wrong label.
    const char *key = m_period == QLatin1String("month") ? "this_month" : "total_earned";
    return formatAudCents(numberOr(stats.value(QLatin1String(key)), 0));
}

QString ReferralScreenController::earningsLabel() const
{
    return m_period == QLatin1String("month") ? CATALOGUE_TEXT(thisMonth, "This Month")
                                              : CATALOGUE_TEXT(totalEarnings, "Total Earnings");
}

int ReferralScreenController::historyCount() const
{
    const ApiProvider *p = apiProvider();
    return p ? int(p->commissionHistory().size()) : 0;
}

QVariantList ReferralScreenController::historyRows() const
{
    const ApiProvider *p = apiProvider();
    if (!p)
        return {};
    QVariantList out;
    const QVariantList &history = p->commissionHistory();
    // The rows stop at kListLimit while historyCount gives the full size, so the count can be
    // larger than the number of rows.
    for (qsizetype i = 0; i < history.size() && i < kListLimit; ++i) {
        const QVariantMap entry = history[i].toMap();
        // An entry without a distance counts as level 1, for its label as well as its colour.
        const qint64 distance = integerOr(entry.value(QStringLiteral("distance")), 1);
        // Stays empty when the time is missing, is not a text or cannot be parsed. The catch lies
        // inside the loop, so one bad entry does not cost the rest of the list.
        QString date;
        const QVariant created = entry.value(QStringLiteral("created_at"));
        if (created.typeId() == QMetaType::QString) {
            try {
                date = formatCommissionDate(catalogue(), parseDateTime(created.toString()).fields());
            } catch (const FormatError &) {
                // A time that does not read shows no date; the amount still counts.
            }
        }
        out << QVariantMap{{QStringLiteral("label"), downlineLevelLabel(catalogue(), distance)},
                           {QStringLiteral("color"), argbText(referralLevelColor(distance))},
                           {QStringLiteral("date"), date},
                           {QStringLiteral("amount"),
                            QLatin1Char('+') + formatAudCents(numberOr(entry.value(QStringLiteral("amount")), 0))}};
    }
    return out;
}

// ---- loading ----

void ReferralScreenController::start()
{
    // A QCoro task starts when called and runs on after its Task object is dropped, so nothing has
    // to hold the load.
    loadTab(Overview);
}

void ReferralScreenController::selectTab(int index)
{
    if (index < 0 || index >= kTabCount || index == m_currentTab)
        return;
    appHaptics().selectionClick();
    m_currentTab = index;
    Q_EMIT currentTabChanged();
    // What the place shows is the new tab's from now on, not once its first load ends:
    // its figures are not known yet, and the last tab's state must not stand for them.
    Q_EMIT dataChanged();
    loadTab(index);
}

// Requests the loads a tab needs, then waits for them in turn; they are all requested before the
// first wait. A tab recorded in m_loadedTabs is skipped unless force is set. Since a failed load
// is recorded too, coming back to the tab does not try again; a refresh does.
QCoro::Task<void> ReferralScreenController::loadTab(int index, bool force)
{
    ApiProvider *provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        co_return;
    if (!force && m_loadedTabs.contains(index))
        co_return;
    // Taken before the first wait. It is a local of the coroutine, so it can still be asked after
    // the controller is gone.
    const Liveness::Token mounted = m_liveness.token();
    m_providerWatch.watch(provider);
    // No in-flight guard: showing a tab again while its first load runs loads it again.
    std::vector<SharedTask<>> loads;
    switch (index) {
    case Overview:
        addOverviewLoads(provider, loads);
        break;
    case Rewards:
        // Rewards also needs the tier and the downline, which belong to Overview and Network.
        // Those tabs are recorded as loaded right here, not after the wait, so switching to them
        // meanwhile does not request the same data again. After a refresh the record is empty, so
        // a forced Rewards load brings these along as well.
        if (!m_loadedTabs.contains(Overview)) {
            addOverviewLoads(provider, loads);
            m_loadedTabs.insert(Overview);
        }
        loads.emplace_back(provider->loadReferralRules());
        if (!m_loadedTabs.contains(Network)) {
            loads.emplace_back(provider->loadDownline());
            m_loadedTabs.insert(Network);
        }
        break;
    case Network:
        loads.emplace_back(provider->loadDownline());
        break;
    case Earnings:
        loads.emplace_back(provider->loadCommissions(force));
        break;
    default:
        co_return;
    }
    for (const SharedTask<> &load : loads)
        co_await load;
    // Also after a failed load: the error is the provider's to show.
    if (mounted)
        m_loadedTabs.insert(index);
}

void ReferralScreenController::addOverviewLoads(ApiProvider *provider, std::vector<SharedTask<>> &loads)
{
    loads.emplace_back(provider->loadAffiliateInfo());
    loads.emplace_back(provider->loadReferralShortDomains());
    loads.emplace_back(loadPosterDays(provider));
}

// Wraps the bonus fetch in a task without a value, the form the list of loads holds; the result
// itself is dropped here.
QCoro::Task<void> ReferralScreenController::loadPosterDays(ApiProvider *provider)
{
    // Its mark is the provider's: the poster shows its days once the list is known.
    auto fetching = provider->fetchShopBonuses();
    co_await fetching;
}

void ReferralScreenController::refresh()
{
    refreshFlow();
}

QCoro::Task<void> ReferralScreenController::refreshFlow()
{
    const Liveness::Token mounted = m_liveness.token();
    // Cleared for all tabs, not just the shown one: the others load anew when next selected, and
    // Rewards requests its borrowed loads again.
    m_loadedTabs.clear();
    const int tab = m_currentTab;
    // Asked for, a failure is told, the figures known staying: as soon as the first of
    // the tab's loads has failed (some run one after the other), not after the last.
    QList<int> endsBefore;
    // The number of ended loads per mark before this refresh. A mark at 2 that already carries a
    // failure stays silent until it reaches 3, so an old failure is not reported as the result of
    // this refresh.
    for (const LoadMark *mark : tabMarks(tab))
        endsBefore << mark->ends;
    // Shared because connect stores its own copy of the lambda. Both copies must see the same
    // flag, or one failure could be told twice.
    auto told = std::make_shared<bool>(false);
    const auto tellIfFailed = [this, tab, endsBefore, told]() {
        // Asked for again on each run instead of keeping the pointers: after a sign-out the list
        // is empty and the loop ends at once. Marks are matched to the earlier counts by position.
        const QList<const LoadMark *> marks = tabMarks(tab);
        for (qsizetype i = 0; i < marks.size() && i < endsBefore.size() && !*told; ++i) {
            if (marks[i]->ends > endsBefore[i] && marks[i]->failed) {
                *told = true;
                showError(loadFailureText({marks[i]}, CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server")));
            }
        }
    };
    QMetaObject::Connection watching;
    if (ApiProvider *provider = apiProvider())
        watching = connect(provider, &ApiProvider::changed, this, tellIfFailed);
    // force is needed although the record was just cleared: it is also what loadCommissions
    // receives on the Earnings tab.
    auto loading = loadTab(tab, true);
    co_await loading;
    // This overload is static and does not touch the controller, so it may run before the liveness
    // check. Without a provider the connection is empty and nothing happens.
    disconnect(watching);
    if (!mounted)
        co_return;
    Q_EMIT dataChanged();
    // Catches a failure that no changed signal announced while the watch was connected; if one was
    // told already, the flag keeps this quiet.
    tellIfFailed();
}

// The marks behind a tab, for the failure text and for refreshFlow. The order for an index must
// stay fixed, because refreshFlow compares by position. The pointers lead into the provider, so
// they are for immediate use and not for keeping.
QList<const LoadMark *> ReferralScreenController::tabMarks(int index) const
{
    const ApiProvider *p = apiProvider();
    if (!p || !p->isLoggedIn())
        return {};
    switch (index) {
    case Overview:
        // The poster's bonus list is the overview's too.
        return {&p->affiliateLoad(), &p->bonusesLoad()};
    case Rewards:
        return {&p->affiliateLoad(), &p->referralRulesLoad(), &p->downlineLoad(), &p->commissionStatsLoad()};
    case Network:
        return {&p->downlineLoad()};
    case Earnings:
        return {&p->commissionStatsLoad(), &p->commissionHistoryLoad()};
    default:
        return {};
    }
}

RefreshHandler ReferralScreenController::refreshHandler()
{
    // The handler captures a guarded pointer instead of this, since whoever holds it may call it
    // after the controller was destroyed.
    QPointer<ReferralScreenController> self(this);
    return RefreshHandler([self]() { return refreshVia(self); });
}

void ReferralScreenController::setPeriod(const QString &key)
{
    if (key == m_period)
        return;
    appHaptics().selectionClick();
    m_period = key;
    Q_EMIT periodChanged();
    // No load follows: both amounts come from the same commission statistics, so the new period
    // just needs its texts read again.
    Q_EMIT dataChanged();
}

void ReferralScreenController::back()
{
    appHaptics().lightImpact();
    if (m_navigator)
        m_navigator->pop();
}

// ---- copy, share, save ----

void ReferralScreenController::copyCode()
{
    platform().setClipboardText(referralCode());
    appHaptics().lightImpact();
    showSuccess(CATALOGUE_TEXT(codeCopied, "Code copied!"));
}

void ReferralScreenController::copyLink(const QString &link)
{
    platform().setClipboardText(link);
    appHaptics().lightImpact();
    showSuccess(CATALOGUE_TEXT(linkCopied, "Link copied!"));
}

void ReferralScreenController::shareLink(const QString &link, QQuickItem *origin)
{
    appHaptics().lightImpact();
    shareLinkText(referralCode(), link, screenRect(origin));
}

void ReferralScreenController::sharePoster(QQuickItem *origin)
{
    if (!posterReady())
        return;
    appHaptics().lightImpact();
    // Link, code and position are taken now and passed by value, so a change of the provider's
    // data during rendering does not alter what is shared.
    sharePosterFlow(posterLink(), referralCode(), screenRect(origin));
}

void ReferralScreenController::savePoster()
{
    if (!posterReady())
        return;
    appHaptics().mediumImpact();
    savePosterToGallery(referralCode());
}

QRectF ReferralScreenController::screenRect(const QQuickItem *item)
{
    // Without an item, or with one that has no area, the answer is a rectangle of one by one, so
    // the share call does not get an empty origin.
    if (!item || item->width() <= 0 || item->height() <= 0)
        return QRectF(0, 0, 1, 1);
    return QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height()));
}

QCoro::Task<void> ReferralScreenController::shareLinkText(QString code, QString link, QRectF origin)
{
    const Liveness::Token mounted = m_liveness.token();
    // The texts are read before the wait, so they are in the language in use when the user tapped.
    const QString text = CATALOGUE_TEXT(referralCodeLabel, "Referral Code:") + QLatin1Char(' ') + code + QLatin1Char('\n') + link;
    const QString copied = CATALOGUE_TEXT(copiedToClipboard, "Copied to clipboard");
    ReferralPlatform *services = &platform();
    const ShareResult result = co_await services->share(text, {}, origin);
    // The share may end long after the screen has closed; its outcome is then dropped without a
    // message.
    if (!mounted)
        co_return;
    if (result.status == ShareResult::Status::Error)
        showError(QStringLiteral("Failed to share: ") + result.error);
    else if (result.status == ShareResult::Status::Unavailable)
        // The desktop puts the text on the clipboard instead of showing a sheet.
        showSuccess(copied);
}

// Gives the poster as PNG bytes. An empty result means the error has already been shown, or that
// the controller is gone, so callers stop on it without a message of their own.
QCoro::Task<QByteArray> ReferralScreenController::renderPoster()
{
    const Liveness::Token mounted = m_liveness.token();
    QQuickItem *item = m_posterItem;
    QSharedPointer<QQuickItemGrabResult> grab;
    // An item without a window or without an area cannot be drawn. The size is rounded up before
    // it is doubled: a width of 268 gives 536 pixels, and 268.4 gives 269 and then 538. If
    // grabToImage refuses, grab stays null and ends in the same error as a failed check.
    if (item && item->window() && item->isVisible() && item->width() > 0 && item->height() > 0)
        grab = item->grabToImage(QSize(int(std::ceil(item->width())) * kPosterPixelRatio,
                                       int(std::ceil(item->height())) * kPosterPixelRatio));
    if (!grab) {
        showError(CATALOGUE_TEXT(unableToCaptureQrCode, "Unable to capture QR code"));
        co_return {};
    }
    const QString failed = CATALOGUE_TEXT(failedToGenerateImage, "Failed to generate image");
    bool ready = false;
    try {
        // ready arrives from the rendering, which may not happen at all; the limit turns that into
        // a failed picture instead of an endless wait.
        ready = co_await withTimeout(grabbed(grab), kGrabLimit);
    } catch (const TimeoutError &) {
        ready = false;
    }
    // Has to come before the messages below, which use the controller.
    if (!mounted)
        co_return {};
    QByteArray png;
    if (ready) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed save can leave some bytes behind. They are cleared so that an empty array is
        // the one sign of failure.
        if (grab->image().isNull() || !grab->image().save(&buffer, "PNG"))
            png.clear();
    }
    if (png.isEmpty())
        showError(failed);
    co_return png;
}

QCoro::Task<void> ReferralScreenController::sharePosterFlow(QString link, QString code, QRectF origin)
{
    const Liveness::Token mounted = m_liveness.token();
    const QString copied = CATALOGUE_TEXT(copiedToClipboard, "Copied to clipboard");
    const QByteArray png = co_await renderPoster();
    if (!mounted || png.isEmpty())
        co_return;
    ReferralPlatform *services = &platform();
    QList<ShareFile> files;
    files.append(ShareFile{png, QStringLiteral("image/png"), QStringLiteral("vantorel_referral_") + code + QStringLiteral(".png")});
    // The link goes along as the text of the share, next to the picture file.
    const ShareResult result = co_await services->share(link, files, origin);
    if (!mounted)
        co_return;
    if (result.status == ShareResult::Status::Error)
        showError(QStringLiteral("Failed to share: ") + result.error);
    else if (result.status == ShareResult::Status::Unavailable)
        showSuccess(copied);
}

QCoro::Task<void> ReferralScreenController::savePosterToGallery(QString code)
{
    const Liveness::Token mounted = m_liveness.token();
    ReferralPlatform *services = &platform();
    const QString denied = CATALOGUE_TEXT(permissionDeniedToSaveImages, "Permission denied to save images");
    // Access is settled before the poster is drawn, so a refusal costs no rendering. The request
    // is made just when access is not there yet, which spares users who already granted it another
    // prompt.
    bool access = co_await services->hasGalleryAccess();
    if (!access)
        access = co_await services->requestGalleryAccess();
    if (!mounted)
        co_return;
    if (!access) {
        showError(denied);
        co_return;
    }
    const QByteArray png = co_await renderPoster();
    if (!mounted || png.isEmpty())
        co_return;
    // The time stamp keeps two saves of one code apart.
    const QString name =
        QStringLiteral("vantorel_referral_") + code + QLatin1Char('_') + QString::number(appClock().wallMillis());
    const GallerySaveResult saved = co_await services->saveImage(png, name, kAlbum);
    if (!mounted)
        co_return;
    // The path decides: when it is present the picture was saved, otherwise error holds the
    // reason.
    if (saved.path)
        showSuccess(QStringLiteral("QR code saved to gallery"));
    else
        showError(QStringLiteral("Failed to save: ") + saved.error);
}

void ReferralScreenController::dispose()
{
    // Waiting coroutines are not cancelled by this. They run on to their next token check and
    // leave there, without messages or signals.
    m_liveness.invalidate();
    m_providerWatch.watch(nullptr);
}
