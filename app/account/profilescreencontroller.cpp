/*
 * Backs the profile tab: it turns the account provider and the settings store into ready-made
 * texts and flags, and carries out the tab's taps. Both sources are handed in or found in the
 * surrounding scope, and a change in either ends in the one changed() signal, upon which the view
 * reads its values again. Refresh, sign-out and the website link are coroutines: they take a
 * liveness token before they wait and look at it before touching the screen again, because
 * dispose() may have come in between. start() begins following the sources and dispose() ends it.
 */
#include "profilescreencontroller.h"

#include "apicallrunner.h"
#include "applocalizations.h"
#include "deploymentsettings.h"
#include "haptics.h"
#include "languagenames.h"
#include "localizationscope.h"
#include "statescope.h"
#include "supportrecords.h"
#include "tapthrottle.h"
#include "urllauncher/urllauncherclient.h"
#include "views/curves.h"
#include "zelmessenger.h"

#include <embedding/host/enginebinding.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QUrl>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcProfile, "vantorel.account.profile")

using namespace std::chrono_literals;

// Needs catalogue() in scope, so it works inside the members only. The english argument must be a
// string literal, since QStringLiteral builds its data at compile time; it shows when no catalogue
// is found.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

namespace {

// The picker's tag for following the system. selectLanguage() turns it into an empty optional, so
// this word itself is not handed to the store.
const QString kSystemTag = QStringLiteral("system");

// The program's launcher, on the engine binding's messenger; none outside the program.
UrlLauncherClient *programLauncher()
{
    // Function statics keep one client across calls, and boundTo remembers which messenger it was
    // built on.
    static std::unique_ptr<UrlLauncherClient> client;
    static emb::BinaryMessenger *boundTo = nullptr;
    emb::BinaryMessenger *messenger = embhost::EngineBinding::messenger();
    if (messenger == nullptr)
        return nullptr;
    // The client is made for one messenger, so when the binding hands out another one the old
    // client is replaced.
    if (!client || boundTo != messenger) {
        client = std::make_unique<UrlLauncherClient>(*messenger);
        boundTo = messenger;
    }
    return client.get();
}

} // namespace

// "Member" and a record's own "active" share one pair. Whatever matches nothing gets the last
// pair: "Expired", an unknown word, and also the empty status of a membership not known yet, so
// the badge has colours in that state too.
std::pair<QColor, QColor> statusBadgeColours(const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("member") || s == QLatin1String("active"))
        return {QColor(0x0F, 0x66, 0x5B), QColor(0x7C, 0xCD, 0xB8)};
    if (s == QLatin1String("trial"))
        return {QColor(0x2B, 0x94, 0x87), QColor(0x7C, 0xCD, 0xB8)};
    return {QColor(0x78, 0x90, 0x9C), QColor(0x54, 0x6E, 0x7A)};
}

// No source is followed yet: start() or a source's setter does that through watch(). The website
// address begins as the deployment's and can be replaced with setWebsiteUrl().
ProfileScreenController::ProfileScreenController(QObject *parent)
    : QObject(parent), m_providerWatch(this, [this]() { onSourceChanged(); }),
      m_websiteUrl(DeploymentSettings::websiteUrl()), m_guideRun(kGuideRun, [this]() {
          Q_EMIT guideChanged();
      })
{
    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &AppTimer::timeout, this, [this]() {
        m_snack.clear();
        Q_EMIT snackChanged();
    });
}

ProfileScreenController::~ProfileScreenController() = default;

ApiProvider *ProfileScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void ProfileScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.give(provider))
        return;
    // Following comes before the signals, so a handler reacting to them finds the new provider
    // already watched.
    watch();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

AppDataStore *ProfileScreenController::appDataStore() const
{
    // A store handed in wins over the scope's. The QPointer turns null when that store is
    // destroyed, and the scope is then asked again on the next call.
    return m_store ? m_store.data() : appDataStoreOf(this);
}

void ProfileScreenController::setAppDataStore(AppDataStore *store)
{
    // Compares with the store handed in, not with the one in effect. Passing null goes back to the
    // scope's store.
    if (m_store == store)
        return;
    m_store = store;
    watch();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

void ProfileScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    // changed() is left out because none of the values it announces is computed from the
    // navigator.
    Q_EMIT sourcesChanged();
}

// May be called repeatedly: the store is reconnected only when the one in effect differs from the
// one watched, so start() after a setter does not make onSourceChanged() run twice for one change.
void ProfileScreenController::watch()
{
    m_providerWatch.watch(apiProvider());
    AppDataStore *store = appDataStore();
    if (m_watchedStore != store) {
        // The old store may live on after the swap, and without this it would keep triggering
        // updates here.
        disconnect(m_storeConnection);
        m_watchedStore = store;
        if (store)
            m_storeConnection = connect(store, &AppDataStore::changed, this, &ProfileScreenController::onSourceChanged);
    }
}

void ProfileScreenController::onSourceChanged()
{
    Q_EMIT changed();
}

void ProfileScreenController::start()
{
    // Sources found through the scope never pass a setter, so they are picked up and announced
    // here.
    watch();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

void ProfileScreenController::dispose()
{
    // Comes first, so that a flow waiting at a co_await finds its token dead when it resumes and
    // shows no banner for a view that is gone.
    m_liveness.invalidate();
    m_guideRun.stop();
    m_snackTimer.stop();
    m_providerWatch.stop();
    disconnect(m_storeConnection);
    // Forgetting the store makes a later watch() see a difference and connect again.
    m_watchedStore = nullptr;
}

const AppLocalizations *ProfileScreenController::catalogue() const
{
    return catalogueOf(this);
}

// The pulse

void ProfileScreenController::setShowLoginGuide(bool show)
{
    // A repeated true does not restart the pulse halfway through a leg.
    if (m_showLoginGuide == show)
        return;
    m_showLoginGuide = show;
    if (show)
        runGuide(true);
    else
        m_guideRun.stop();
    Q_EMIT guideChanged();
}

// Each leg hands the run a callback that starts the opposite leg: forward ends in runGuide(false),
// whose end calls runGuide(true). The chain has no end of its own, so setShowLoginGuide(false),
// signInTapped() or dispose() has to stop the run.
void ProfileScreenController::runGuide(bool forward)
{
    // 0 -> 1 -> 0 ..., 1200 ms each way, until stopped.
    auto next = [this, forward]() { runGuide(!forward); };
    if (forward)
        m_guideRun.forward(next);
    else
        m_guideRun.reverse(next);
}

double ProfileScreenController::guideValue() const
{
    // An ease-in-out curve, symmetric about its middle: progress 0, 0.5 and 1 give 0, 0.5 and 1,
    // with slow movement near both ends, where the pulse turns round.
    return curves::cubicBezier(0.42, 0, 0.58, 1, m_guideRun.progress());
}

// Only records the theme that is showing. It does not write to the store; toggleTheme() does that.
void ProfileScreenController::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

// The account header

bool ProfileScreenController::signedIn() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoggedIn();
}

bool ProfileScreenController::guest() const
{
    const ApiProvider *provider = apiProvider();
    // Independent of signedIn(): the login state is not asked here, so callers that need both must
    // test both.
    return provider && provider->isGuest();
}

QString ProfileScreenController::title() const
{
    const ApiProvider *provider = apiProvider();
    // A guest session gets the same title as no session, even when the provider counts it as
    // logged in.
    if (!signedIn() || !provider || provider->isGuest())
        return CATALOGUE_TEXT(guest, "Guest");
    return provider->displayName();
}

// Label and value are chosen separately. For a guest who has no username account, the English
// fallbacks give "Email: You're using a temporary guest account".
QString ProfileScreenController::identifierLine() const
{
    const ApiProvider *provider = apiProvider();
    const bool userNameAccount = provider && provider->isUsernameAccount();
    const QString label = userNameAccount ? CATALOGUE_TEXT(username, "Username") : CATALOGUE_TEXT(email, "Email");
    QString identifier;
    if (!signedIn() || !provider || provider->isGuest())
        identifier = CATALOGUE_TEXT(usingTemporaryGuestAccount, "You're using a temporary guest account");
    else if (userNameAccount)
        identifier = provider->username().value_or(QString());
    else
        identifier = provider->email().value_or(QString());
    return label + QStringLiteral(": ") + identifier;
}

QString ProfileScreenController::userId() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->userId() : QString();
}

QString ProfileScreenController::userIdLine() const
{
    // Shows the masked id, whereas copyUserId() puts the full one on the clipboard.
    return CATALOGUE_TEXT(uid, "UID") + QStringLiteral(": ") + shownUserId();
}

bool ProfileScreenController::membershipLoading() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return false;
    // Not known yet and not failed: on its way.
    const bool unknown = !provider->membership() && !provider->membershipLoad().known && provider->isLoggedIn();
    // A logged-in account with no record, no answer and no failure counts as loading even before a
    // request is under way, so the card does not flash a wrong status. A failure ends that, and
    // this is never true together with membershipFailed().
    return provider->isMembershipLoading() || (unknown && !membershipFailed());
}

// A running load takes precedence: once a retry is under way this turns false and the card goes
// back to loading.
bool ProfileScreenController::membershipFailed() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoggedIn() && !provider->membership() && !provider->isMembershipLoading()
        && provider->membershipLoad().unknownAfterFailure();
}

QString ProfileScreenController::status() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->membership()) {
        // "Expired" only when the service said there is no membership.
        const bool told = provider && provider->membershipLoad().known;
        // With no record, an answered load (known true, nothing running) gives "Expired", while an
        // unanswered or failed one gives the empty text.
        return !membershipLoading() && told ? QStringLiteral("Expired") : QString();
    }
    // A record without a status counts as expired. The words are matched exactly: "trial" gives
    // "Trial", "active" gives "Member", and anything else gives "Expired".
    const QString recorded = provider->membership()->value(QStringLiteral("status"), QStringLiteral("expired")).toString();
    if (recorded == QLatin1String("trial"))
        return QStringLiteral("Trial");
    if (recorded == QLatin1String("active"))
        return QStringLiteral("Member");
    return QStringLiteral("Expired");
}

QString ProfileScreenController::registered() const
{
    const ApiProvider *provider = apiProvider();
    const QString date = provider ? provider->registrationDate().value_or(QString()) : QString();
    // No made-up date: a missing one shows as the account page shows it.
    if (date.isEmpty())
        return QStringLiteral("-");
    // Cuts an ISO-style timestamp down to its date part: four digits, a dash, two digits, a dash
    // and two digits make 10 characters.
    return date.size() > 10 ? date.left(10) : date;
}

QString ProfileScreenController::registeredLine() const
{
    return CATALOGUE_TEXT(registered, "Registered") + QStringLiteral(": ") + registered();
}

QString ProfileScreenController::entryHint() const
{
    return CATALOGUE_TEXT(viewDetails, "View Details");
}

QString ProfileScreenController::devicesSubtitle() const
{
    const ApiProvider *provider = apiProvider();
    const qsizetype count = provider ? provider->devices().size() : 0;
    // Three devices show as "3". None, or no provider, shows the general hint rather than "0".
    return count > 0 ? QString::number(count) : entryHint();
}

QString ProfileScreenController::referralSubtitle() const
{
    const ApiProvider *provider = apiProvider();
    const QString code = provider ? provider->referralCode() : QString();
    return code.isEmpty() ? entryHint() : code;
}

void ProfileScreenController::openAccount()
{
    appHaptics().lightImpact();
    push(QStringLiteral("/user"));
}

void ProfileScreenController::openEntry(const QString &location)
{
    appHaptics().lightImpact();
    push(location);
}

void ProfileScreenController::signInTapped()
{
    appHaptics().lightImpact();
    // Stops the pulse but leaves m_showLoginGuide as it is. Setting the flag to true again
    // therefore changes nothing; it has to go to false first for the pulse to restart.
    if (m_guideRun.running()) {
        m_guideRun.stop();
        Q_EMIT guideChanged();
    }
    push(QStringLiteral("/login"));
}

void ProfileScreenController::copyUserId()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(userId());
    appHaptics().selectionClick();
    showSnack(CATALOGUE_TEXT(uidCopiedToClipboard, "UID copied to clipboard"));
}

void ProfileScreenController::showSnack(const QString &message)
{
    // A message that is still showing is replaced, not queued, and the timer is started anew for
    // the new one.
    m_snack = message;
    m_snackTimer.start(kSnackDuration);
    Q_EMIT snackChanged();
}

void ProfileScreenController::push(const QString &location)
{
    // Without a navigator the request is dropped, here and in go(), so callers need no check of
    // their own.
    if (m_navigator)
        m_navigator->push(location);
}

void ProfileScreenController::go(const QString &location)
{
    if (m_navigator)
        m_navigator->go(location);
}

// Settings

QString ProfileScreenController::languageName() const
{
    const AppDataStore *store = appDataStore();
    const QString name = store ? languageNativeName(store->localeTag()) : QString();
    // Covers a missing store as well as a tag for which languageNativeName() has no name.
    return name.isEmpty() ? CATALOGUE_TEXT(systemDefault, "System Default") : name;
}

QVariantList ProfileScreenController::languageOptions() const
{
    const AppDataStore *store = appDataStore();
    // The store's tag is never "system": with a store the first row is never marked.
    const QString current = store ? store->localeTag() : kSystemTag;
    QVariantList rows;
    rows.append(QVariantMap{{QStringLiteral("name"), CATALOGUE_TEXT(systemDefault, "System Default")},
                            {QStringLiteral("tag"), kSystemTag},
                            {QStringLiteral("selected"), current == kSystemTag}});
    // When the store's tag is not among these languages, no row at all is marked as selected.
    for (const LanguageName &language : appLanguageNames()) {
        rows.append(QVariantMap{{QStringLiteral("name"), language.nativeName},
                                {QStringLiteral("tag"), language.tag},
                                {QStringLiteral("selected"), current == language.tag}});
    }
    return rows;
}

void ProfileScreenController::selectLanguage(const QString &tag)
{
    AppDataStore *store = appDataStore();
    if (!store)
        return;
    appHaptics().selectionClick();
    // The empty optional withdraws the user's choice instead of storing "system" as a language.
    const WriteResult written = tag == kSystemTag ? store->setAppLanguage(std::nullopt) : store->setAppLanguage(tag);
    if (!written)
        qCDebug(lcProfile) << "Language choice not stored";
    // Sent even after a failed write, so the picker does not stay open over a storage problem.
    Q_EMIT languagePickerCloseRequested();
}

void ProfileScreenController::toggleTheme()
{
    AppDataStore *store = appDataStore();
    if (!store)
        return;
    appHaptics().selectionClick();
    // m_dark is not touched here; the new value comes back through setDark() once the app root
    // shows it.
    if (!store->toggleTheme())
        qCDebug(lcProfile) << "Theme choice not stored";
}

void ProfileScreenController::themeLabelTapped(bool darkLabel)
{
    // Only the label of the other mode acts.
    if (darkLabel == m_dark)
        return;
    // While the light theme shows (m_dark false), the dark label passes true and gets here, and
    // the light label has already returned.
    toggleTheme();
}

// Privacy and support

bool ProfileScreenController::supportUnread() const
{
    const AppDataStore *store = appDataStore();
    if (!store)
        return false;
    const std::optional<QVariantList> cached = store->supportTickets();
    if (cached) {
        // A cached item that is no ticket map hides the dot rather than guessing.
        for (const QVariant &item : *cached) {
            if (item.typeId() != QMetaType::QVariantMap)
                return false;
        }
    }
    // When nothing is cached the check above is skipped and the empty optional is passed on, which
    // leaves that case to hasUnseenTicketReply().
    return hasUnseenTicketReply(cached, store->ticketLastSeen());
}

void ProfileScreenController::openSupport()
{
    const ApiProvider *provider = apiProvider();
    if (!provider) {
        ZelMessenger::showError(this, CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
        return;
    }
    // Only the login state counts, so a guest session that is logged in gets through as well.
    if (provider->isLoggedIn()) {
        push(QStringLiteral("/support"));
        return;
    }
    ZelMessenger::showWarning(this, CATALOGUE_TEXT(pleaseLoginToContinue, "Please login to continue"));
    // Leads to the profile with the flag that starts the pulse on the sign-in card.
    go(kLoginGuideLocation);
}

// Rating, website, About

void ProfileScreenController::openRating()
{
    Q_EMIT ratingDialogRequested();
}

void ProfileScreenController::setWebsiteUrl(const QString &url)
{
    if (m_websiteUrl == url)
        return;
    m_websiteUrl = url;
    Q_EMIT changed();
}

UrlLauncherClient *ProfileScreenController::launcher() const
{
    return m_launcher ? m_launcher : programLauncher();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. confirmLogout() and refreshTapped() rely on the same.
void ProfileScreenController::openWebsite()
{
    openWebsiteFlow();
}

QCoro::Task<> ProfileScreenController::openWebsiteFlow()
{
    appHaptics().lightImpact();
    // The .invalid domain is reserved and never resolves, so a placeholder address gets a note
    // instead of a browser page that cannot load.
    if (m_websiteUrl.contains(QLatin1String(".example.invalid"))) {
        ZelMessenger::showInfo(this, kNoWebsiteText);
        co_return;
    }
    const QUrl url(m_websiteUrl);
    const Liveness::Token mounted = m_liveness.token();
    UrlLauncherClient *client = launcher();
    // Starting from Failed makes a missing launcher end in the same message as an unanswered call.
    UrlLauncherClient::LaunchOutcome outcome = UrlLauncherClient::LaunchOutcome::Failed;
    if (client) {
        auto launching = client->launchOutcome(url.toString());
        outcome = co_await launching;
    }
    // A refused link shows nothing; a call nobody answered is the service missing.
    if (outcome == UrlLauncherClient::LaunchOutcome::Failed && mounted)
        ZelMessenger::showError(this, CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
}

QString ProfileScreenController::versionLine() const
{
    const AppDataStore *store = appDataStore();
    const QString version = store ? store->appVersion() : QString();
    // Without a version the whole line is empty, rather than a label with nothing after it.
    if (version.isEmpty())
        return {};
    return CATALOGUE_TEXT(version, "Version") + QLatin1Char(' ') + version;
}

void ProfileScreenController::aboutTapped()
{
    appHaptics().lightImpact();
    AppDataStore *store = appDataStore();
    if (store) {
        // Counts at once, so the check below already sees this tap.
        if (!store->registerServiceLogTap())
            qCDebug(lcProfile) << "Service-log switch not stored";
        // Tested for exactly five, so the sixth tap does not repeat the banner, and only if that
        // tap left the logs switched on.
        if (store->serviceLogTapCount() == 5 && store->showServiceLogs()) {
            // The banner can still be on screen after this controller is destroyed, so its button
            // goes through a guarded pointer.
            QPointer<ProfileScreenController> self(this);
            BannerAction action{CATALOGUE_TEXT(goToDashboard, "Go to Dashboard"), [self]() {
                                    appHaptics().lightImpact();
                                    if (self)
                                        self->go(QStringLiteral("/dashboard"));
                                }};
            ZelMessenger::showInfo(this, CATALOGUE_TEXT(developerModeActivated, "Developer mode activated"),
                                   kUnlockBannerDuration, action);
        }
    }
    // Runs for the counted taps too: five taps on a collapsed section leave it expanded.
    m_aboutExpanded = !m_aboutExpanded;
    Q_EMIT changed();
}

// Sign-out

QString ProfileScreenController::logoutConfirmText() const
{
    // Goes by the account type noted at the tap, not by guest(), so the warning fits the account
    // that confirming will sign out.
    return m_logoutGuest ? CATALOGUE_TEXT(dataStoredOnThisDeviceOnly,
                                          "Your data is stored on this device only. If you uninstall the app, clear app "
                                          "data, or switch devices, all your information including membership, wallet "
                                          "balance, and order history will be permanently lost.")
                         : CATALOGUE_TEXT(areYouSureYouWantToLogout, "Are you sure you want to logout?");
}

void ProfileScreenController::logoutTapped()
{
    appHaptics().mediumImpact();
    if (!TapThrottle::allow(kLogoutThrottleKey))
        return;
    ApiProvider *provider = apiProvider();
    if (!provider)
        return;
    // Both are set before the signal, which is also the notifier of logoutConfirmText: the dialog
    // reads the text in response to it.
    m_logoutProvider = provider;
    m_logoutGuest = provider->isGuest();
    Q_EMIT logoutDialogRequested();
}

void ProfileScreenController::confirmLogout()
{
    logoutFlow();
}

QCoro::Task<> ProfileScreenController::logoutFlow()
{
    // Has its own key, so the tap on the tile a moment earlier does not block the confirmation. A
    // second press within the second is ignored.
    if (!TapThrottle::allow(kLogoutConfirmThrottleKey, 1s))
        co_return;
    // Comes before the provider check, so the dialog closes even if the account object has gone
    // meanwhile.
    Q_EMIT logoutDialogCloseRequested();
    QPointer<ApiProvider> provider = m_logoutProvider;
    if (!provider)
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    auto signingOut = provider->logout(m_logoutGuest);
    const QVariantMap result = co_await signingOut;
    // A missing code also reads as 0, so its presence is tested too: an empty result map counts as
    // a failure.
    const bool success = result.value(QStringLiteral("code")).toInt() == 0 && result.contains(QStringLiteral("code"));
    // Updates the header right away, ahead of the pause before the banner.
    if (mounted)
        Q_EMIT changed();
    auto pause = sleepFor(kLogoutBannerDelay);
    co_await pause;
    // Checked again because the screen may have been disposed during the pause as well.
    if (!mounted)
        co_return;
    if (success) {
        ZelMessenger::showSuccess(this, CATALOGUE_TEXT(loggedOutSuccessfully, "Logged out successfully"));
        go(QStringLiteral("/profile"));
        co_return;
    }
    const QString message = result.value(QStringLiteral("message")).toString();
    ZelMessenger::showError(this, message.isEmpty() ? QStringLiteral("Logout failed") : message);
}

// Refresh

RefreshHandler ProfileScreenController::refreshHandler()
{
    // The handler can be kept by the view longer than this object lives, hence the guarded
    // pointer. A coroutine lambda's captures stay in the closure, not in the coroutine frame, so
    // self is read only before the co_await.
    QPointer<ProfileScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto run = self->refresh();
        co_await run;
    });
}

void ProfileScreenController::refreshTapped()
{
    refresh();
}

QCoro::Task<> ProfileScreenController::refresh()
{
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    auto data = refreshProfileData(provider);
    co_await data;
    // The provider may be destroyed during the first step; refreshTicketCache() tests for that
    // itself.
    auto tickets = refreshTicketCache(provider);
    co_await tickets;
    if (mounted)
        Q_EMIT changed();
}

namespace {

// The configuration, waited for no longer than any other request of the refresh: its
// fetch retries on its own behind it. None when it could not be read in that time.
QCoro::Task<bool> configRead(QPointer<ApiProvider> provider)
{
    try {
        const std::optional<QString> config = co_await withTimeout(provider->refreshVpnConfig(), ApiCallRunner::kLimit);
        // An empty text still counts as read; only a missing value is a failure.
        co_return config.has_value();
    } catch (...) {
        // An error or a time-out becomes a plain false, so the caller reports it like any other
        // failed call and the refresh goes on to the tickets.
        co_return false;
    }
}

} // namespace

QCoro::Task<> ProfileScreenController::refreshProfileData(QPointer<ApiProvider> provider)
{
    // Only tellIf looks at this token. After dispose() the remaining loads still run, but no
    // banner is shown.
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ProfileScreenController> self(this);
    // Allows one banner per refresh: if devices and referral statistics both fail, the message
    // comes after the devices and the second failure stays silent.
    bool told = false;
    // The first call that got nothing is told at once, within its own time-out; the
    // later ones still run. A session that ended is no failure.
    const auto tellIf = [&](bool failed) {
        if (!failed || told || !self || !mounted || !provider || !provider->isLoggedIn())
            return;
        told = true;
        ZelMessenger::showError(this, CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server"));
    };
    // One call after the other: each starts once the one before has completed.
    auto auth = provider->checkAuthStatus(false);
    // A check that kept the session without confirming it could not reach the service.
    tellIf(!co_await auth);
    // The provider can be destroyed during any wait, so it is tested anew after each one before
    // its load state is read.
    if (!provider)
        co_return;
    // Asked only after the check above, which may have ended the session. The account loads are
    // then skipped, while the configuration is still read.
    if (provider->isLoggedIn()) {
        auto membership = provider->refreshMembership();
        co_await membership;
        if (!provider)
            co_return;
        tellIf(provider->membershipLoad().failed);
        auto devices = provider->loadDevices();
        co_await devices;
        if (!provider)
            co_return;
        tellIf(provider->devicesLoad().failed);
        auto affiliate = provider->loadAffiliateInfo();
        co_await affiliate;
        if (!provider)
            co_return;
        tellIf(provider->affiliateLoad().failed);
        auto stats = provider->loadReferralStats();
        co_await stats;
        if (!provider)
            co_return;
        tellIf(provider->referralStatsLoad().failed);
    }
    auto config = configRead(provider);
    // For a signed-out user a failure here stays silent, since tellIf needs a logged-in session.
    tellIf(!co_await config);
}

QCoro::Task<> ProfileScreenController::refreshTicketCache(QPointer<ApiProvider> provider)
{
    if (!provider || !provider->isLoggedIn())
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    try {
        auto loading = provider->loadSupportTickets();
        const std::optional<QVariantList> tickets = co_await loading;
        // Only a successful load answers a list: a failure keeps the cache.
        if (!tickets) {
            qCDebug(lcProfile).noquote() << "Support ticket cache refresh skipped:"
                                         << providerErrorText(provider);
            co_return;
        }
        // Must come before appDataStore(), which reads this object's members.
        if (!mounted)
            co_return;
        // The list is checked in full before anything is written: with three tickets of which the
        // second is no map, the old cache stays untouched. An empty list from a successful load is
        // written and so empties the cache.
        QVariantList maps;
        for (const QVariant &item : *tickets) {
            if (item.typeId() != QMetaType::QVariantMap) {
                qCDebug(lcProfile) << "Support ticket cache refresh skipped: a ticket is not a map";
                co_return;
            }
            maps.append(item);
        }
        if (AppDataStore *store = appDataStore()) {
            if (!store->setCachedSupportTickets(maps))
                qCDebug(lcProfile) << "Support ticket cache refresh skipped: the cache was not written";
        }
    } catch (const std::exception &e) {
        // Ticket failures are only logged, since the cache is a side task of the refresh and the
        // previous one remains usable.
        qCDebug(lcProfile).noquote() << "Support ticket cache refresh skipped:" << e.what();
    }
}
