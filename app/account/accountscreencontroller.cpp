/*
 * Backs the account page and its deletion view. The getters read the current provider on each
 * call, and a provider change comes in through one callback that announces them again. The
 * deletion flows are coroutines that await the provider; the screen can be disposed or the
 * deletion view closed meanwhile, so they take a liveness token, and where a step depends on it
 * the deletion generation, before waiting and test them afterwards. TwoWayRun supplies the
 * progress behind the step animation and calls back at its end, which is how a step change waits
 * for the fade-out. start() begins following the provider; dispose() stops that, the run and the
 * countdown.
 */
#include "accountscreencontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "membership.h"
#include "membershiptexts.h"
#include "statescope.h"
#include "tapthrottle.h"
#include "views/curves.h"
#include "zelmessenger.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace std::chrono_literals;

// A catalogue message, or its English text while no localisation scope serves the screen.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

namespace {

// These two serve both as the values compared with the record's status and as the keys for the
// label and colour look-ups, so both uses must agree on the spelling.
const QString kActive = QStringLiteral("active");
const QString kExpired = QStringLiteral("expired");

// A status without a style, or a style without the role, gives an empty text rather than a default
// colour.
QString styleColor(const QString &status, const char *role)
{
    const auto style = membershipStatusStyle(status);
    return style ? style->value(QLatin1String(role)).toString() : QString();
}

} // namespace

// With five parts or more the index is fixed at the fifth, not the last: "a-b-c-d-e" gives
// "a-****-e", and so does "a-b-c-d-e-f". An id with one to three dashes has fewer than five parts
// and is shown whole.
QString maskUserId(const QString &id)
{
    if (!id.contains(QLatin1Char('-')))
        return id;
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() < 5)
        return id;
    return parts.at(0) + QStringLiteral("-****-") + parts.at(4);
}

// The timer is set up here but not started; its tick goes to the object itself, which is why the
// class cannot be copied.
TwoWayRun::TwoWayRun(std::chrono::milliseconds whole, std::function<void()> onChange)
    : m_whole(whole), m_onChange(std::move(onChange))
{
    m_timer.setInterval(curves::kFrame);
    QObject::connect(&m_timer, &AppTimer::timeout, &m_timer, [this]() { tick(); });
}

void TwoWayRun::forward(std::function<void()> done)
{
    run(1, std::move(done));
}

void TwoWayRun::reverse(std::function<void()> done)
{
    run(-1, std::move(done));
}

void TwoWayRun::restartForward(std::function<void()> done)
{
    m_progress = 0;
    run(1, std::move(done));
}

// Progress stays where it stands, so a later run goes on from there. The pending done callback is
// dropped without being called.
void TwoWayRun::stop()
{
    m_timer.stop();
    m_done = nullptr;
    m_direction = 0;
}

// A run is described by where and when it started, so turning round midway needs no special case.
// With a whole run of 600 ms, a reverse begun at 0.25 reaches 0 after 150 ms. A run started at its
// own end still finishes on the next tick, so done is not called from inside this method.
void TwoWayRun::run(int direction, std::function<void()> done)
{
    m_direction = direction;
    m_done = std::move(done);
    m_fromProgress = m_progress;
    m_startMicros = appClock().monotonicMicros();
    m_timer.start();
    // Reported at once, so that the jump to 0 made by restartForward() is seen before the first
    // frame of the new run.
    if (m_onChange)
        m_onChange();
}

void TwoWayRun::tick()
{
    // Measured from the run's start, so a whole run ends on its last frame exactly.
    const double whole = double(std::chrono::duration_cast<std::chrono::microseconds>(m_whole).count());
    // A duration of zero counts as fully elapsed, which avoids the division and ends the run on
    // its first tick.
    const double moved = whole > 0 ? double(appClock().monotonicMicros() - m_startMicros) / whole : 1.0;
    m_progress = std::clamp(m_fromProgress + m_direction * moved, 0.0, 1.0);
    const bool arrived = (m_direction > 0 && m_progress >= 1) || (m_direction < 0 && m_progress <= 0);
    // The timer stops before onChange is called, so running() is already false when the final
    // progress is reported.
    if (arrived) {
        m_timer.stop();
        m_direction = 0;
    }
    if (m_onChange)
        m_onChange();
    if (arrived) {
        // Taken first: done may start the next run.
        if (auto done = std::exchange(m_done, nullptr))
            done();
    }
}

AccountScreenController::AccountScreenController(QObject *parent)
    : QObject(parent), m_deletionRun(kDeletionRun, [this]() { Q_EMIT deletionRunChanged(); })
{
    // resendSeconds and resendCountdownText notify through deletionChanged, so each change of the
    // countdown has to be passed on as that signal.
    connect(&m_countdown, &ResendCountdown::changed, this, &AccountScreenController::deletionChanged);
}

// Wipes once more for a controller that is destroyed without dispose() having been called.
AccountScreenController::~AccountScreenController()
{
    wipePassword();
}

ApiProvider *AccountScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

// The deletion properties are announced too, because busy, continueEnabled and continueLabel are
// read from the provider.
void AccountScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    Q_EMIT providerChanged();
    Q_EMIT accountChanged();
    Q_EMIT deletionChanged();
}

void AccountScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

// The callback of m_providerWatch. Both property groups read the provider, so both are announced
// before the check that may leave the page.
void AccountScreenController::onProviderChanged()
{
    Q_EMIT accountChanged();
    Q_EMIT deletionChanged();
    leaveWhenSignedOut();
}

void AccountScreenController::start()
{
    ApiProvider *provider = apiProvider();
    m_providerWatch.watch(provider);
    Q_EMIT accountChanged();
    // Checked here as well as on changes: a user who is already signed out when the screen opens
    // may cause no further notification.
    leaveWhenSignedOut();
}

// Without a provider nothing is known about the sign-in, so the page stays.
void AccountScreenController::leaveWhenSignedOut()
{
    const ApiProvider *provider = apiProvider();
    if (!provider || provider->isLoggedIn() || m_leftSignedOut)
        return;
    // Every later notification finds the flag set: the profile is pushed once per screen.
    m_leftSignedOut = true;
    const Liveness::Token mounted = m_liveness.token();
    // Queued, so the navigation runs after the current notification has returned and not in the
    // middle of it. The screen may be disposed in between, hence the second look at the token.
    QMetaObject::invokeMethod(
        this,
        [this, mounted]() {
            if (mounted)
                go(kLoginGuideLocation);
        },
        Qt::QueuedConnection);
}

const AppLocalizations *AccountScreenController::catalogue() const
{
    return catalogueOf(this);
}

QString AccountScreenController::fallbackError() const
{
    return CATALOGUE_TEXT(somethingWentWrong, "Something went wrong");
}

void AccountScreenController::go(const QString &location)
{
    if (m_navigator)
        m_navigator->go(location);
}

void AccountScreenController::goBack()
{
    if (m_navigator)
        m_navigator->pop();
}

bool AccountScreenController::signedIn() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoggedIn();
}

bool AccountScreenController::guest() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isGuest();
}

bool AccountScreenController::usernameAccount() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isUsernameAccount();
}

// Guest is tested first, so a guest gets the translated word even if the provider has a display
// name.
QString AccountScreenController::name() const
{
    if (guest())
        return CATALOGUE_TEXT(guest, "Guest");
    const ApiProvider *provider = apiProvider();
    return provider ? provider->displayName() : QString();
}

// Works on the shown name, so "anna" gives "A" and a guest gets the first letter of the translated
// guest word.
QString AccountScreenController::avatarLetter() const
{
    const QString shown = name();
    return shown.isEmpty() ? QStringLiteral("U") : shown.left(1).toUpper();
}

QString AccountScreenController::addressLabel() const
{
    return usernameAccount() ? CATALOGUE_TEXT(username, "Username") : CATALOGUE_TEXT(email, "Email");
}

// The order of the tests matters: a guest gets the explanatory sentence, then a user-name account
// its name, and what remains its e-mail address. A missing value reads as empty.
QString AccountScreenController::address() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return {};
    if (provider->isGuest())
        return CATALOGUE_TEXT(usingTemporaryGuestAccount, "You're using a temporary guest account");
    if (provider->isUsernameAccount())
        return provider->username().value_or(QString());
    return provider->email().value_or(QString());
}

QString AccountScreenController::userId() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->userId() : QString();
}

// A 20-character ISO-8601 timestamp keeps its first 10 characters; a text of 10 or fewer is shown
// as it is.
QString AccountScreenController::registered() const
{
    const ApiProvider *provider = apiProvider();
    const QString date = provider ? provider->registrationDate().value_or(QString()) : QString();
    if (date.isEmpty())
        return QStringLiteral("-");
    // An ISO-8601 time shows its date only.
    return date.size() > 10 ? date.left(10) : date;
}

QString AccountScreenController::referralCode() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->referralCode() : QString();
}

// A record without a status falls back to expired and therefore counts as not active.
bool AccountScreenController::membershipActive() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->membership())
        return false;
    // Exactly "active": a trial is not a membership here.
    return provider->membership()->value(QStringLiteral("status"), kExpired).toString() == kActive;
}

// The state is looked at first, so that a membership not yet known is not presented as expired.
QString AccountScreenController::membershipText() const
{
    const QString state = membershipState();
    if (state == QLatin1String("loading"))
        return QStringLiteral("...");
    if (state == QLatin1String("failed"))
        return CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server");
    return membershipStatusLabel(this, membershipActive() ? kActive : kExpired);
}

// A record at hand wins over a failed refresh. A known load without a record also counts as known
// and shows as expired. A retry in progress turns "failed" back into "loading".
QString AccountScreenController::membershipState() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || provider->membership() || provider->membershipLoad().known)
        return QStringLiteral("known");
    return provider->membershipLoad().unknownAfterFailure() && !provider->isMembershipLoading()
        ? QStringLiteral("failed")
        : QStringLiteral("loading");
}

void AccountScreenController::retryMembership()
{
    retryMembershipFlow();
}

QCoro::Task<void> AccountScreenController::retryMembershipFlow()
{
    // Held weakly, because the provider can be destroyed while the refresh is awaited.
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    appHaptics().selectionClick();
    const Liveness::Token mounted = m_liveness.token();
    auto refreshing = provider->refreshMembership();
    co_await refreshing;
    // The token is tested first, before this object or the provider is touched. A failed refresh
    // is told even when an older record is still on show.
    if (mounted && provider && provider->membershipLoad().failed)
        ZelMessenger::showError(this, CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server"));
}

// Any status other than active takes the expired colours, in step with membershipText().
QString AccountScreenController::ringColor() const
{
    return styleColor(membershipActive() ? kActive : kExpired, "border_color");
}

QString AccountScreenController::glowColor() const
{
    return styleColor(membershipActive() ? kActive : kExpired, "shadow_color");
}

// Always the active style whatever the membership, which is what lets the property be declared
// constant.
QString AccountScreenController::badgeColor() const
{
    return styleColor(kActive, "primary");
}

// Returning on equal text keeps a two-way binding from echoing. The signal also updates
// continueEnabled, which depends on the password being non-empty.
void AccountScreenController::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    Q_EMIT deletionChanged();
}

bool AccountScreenController::busy() const
{
    const ApiProvider *provider = apiProvider();
    return provider && provider->isLoading();
}

// A user-name account is deleted straight from the password step, so its button names the
// deletion; the others go on to the code step.
QString AccountScreenController::continueLabel() const
{
    return usernameAccount() ? CATALOGUE_TEXT(deleteMyAccount, "Delete My Account")
                             : CATALOGUE_TEXT(continueButton, "Continue");
}

QString AccountScreenController::codeAddress() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->email().value_or(QString()) : QString();
}

QString AccountScreenController::resendCountdownText() const
{
    const QString seconds = QString::number(resendSeconds());
    return catalogue() ? catalogue()->resendCodeInSeconds(seconds) : QStringLiteral("Resend code in %1s").arg(seconds);
}

double AccountScreenController::deletionFade() const
{
    return curves::easeOut(m_deletionRun.progress());
}

// The offset runs against the progress: a full width at progress 0, none at 1. Reversing the run
// therefore slides the view back out along the same curve.
double AccountScreenController::deletionSlide() const
{
    return 1.0 - curves::easeOutCubic(m_deletionRun.progress());
}

void AccountScreenController::copyValue(const QString &value, const QString &message)
{
    appHaptics().selectionClick();
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    ZelMessenger::showSuccess(this, message);
}

// Copies the full id, not the masked form offered to the view.
void AccountScreenController::copyUserId()
{
    copyValue(userId(), CATALOGUE_TEXT(uidCopiedToClipboard, "UID copied to clipboard"));
}

void AccountScreenController::copyReferralCode()
{
    copyValue(referralCode(), CATALOGUE_TEXT(codeCopied, "Code copied!"));
}

void AccountScreenController::openDeletion()
{
    openDeletionFlow();
}

QCoro::Task<void> AccountScreenController::openDeletionFlow()
{
    appHaptics().mediumImpact();
    if (guest()) {
        // A guest has nothing to delete: the entry signs out on this machine only.
        QPointer<ApiProvider> provider(apiProvider());
        if (!provider)
            co_return;
        const Liveness::Token mounted = m_liveness.token();
        auto signingOut = provider->logout(true);
        co_await signingOut;
        if (mounted)
            go(QStringLiteral("/profile"));
        co_return;
    }
    // A new number makes requests begun during an earlier opening stale.
    ++m_deletionGeneration;
    m_deletionVisible = true;
    Q_EMIT deletionChanged();
    // Goes on from the present progress. Reopened 150 ms after a close that began at 1, the 600 ms
    // run resumes from 0.75.
    m_deletionRun.forward();
}

void AccountScreenController::continueDeletion()
{
    // The throttle is asked first, so a tap that continueEnabled() then turns away has still been
    // seen by it.
    if (!TapThrottle::allow(kContinueThrottleKey) || !continueEnabled())
        return;
    continueDeletionFlow();
}

// Checks the password with the provider in one of two ways: a user-name account is deleted at
// once, any other account is sent a code and moves to the code step. The password is kept for that
// step, since both verifying and resending need it again.
QCoro::Task<void> AccountScreenController::continueDeletionFlow()
{
    // Not trimmed: a password of blanks is a password.
    if (m_password.isEmpty()) {
        ZelMessenger::showError(this, CATALOGUE_TEXT(enterYourPassword, "Enter your password"));
        co_return;
    }
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    // Taken before the request, so a close and even a reopening during the wait can be told apart
    // from an undisturbed one.
    const int generation = m_deletionGeneration;
    if (provider->isUsernameAccount()) {
        auto deleting = provider->deleteUsernameAccount(m_password);
        const bool deleted = co_await deleting;
        if (!mounted)
            co_return;
        // The generation is not consulted here: once the account is gone, the success message and
        // the way to the profile apply even if the view was closed meanwhile.
        if (deleted) {
            auto finishing = finishDeletion(mounted);
            co_await finishing;
            co_return;
        }
        const QString error = providerErrorText(provider);
        ZelMessenger::showError(this, error.isEmpty() ? fallbackError() : error);
        co_return;
    }
    auto requesting = provider->sendDeleteAccountCode(m_password);
    const QVariantMap answer = co_await requesting;
    if (!mounted)
        co_return;
    // An answer without a "success" entry reads as false and is treated as a failure.
    if (!answer.value(QStringLiteral("success")).toBool()) {
        const QString message = answer.value(QStringLiteral("message")).toString();
        ZelMessenger::showError(this, message.isEmpty() ? fallbackError() : message);
        co_return;
    }
    // The view was closed while the code went out: it stays closed.
    if (generation != m_deletionGeneration)
        co_return;
    m_codeStep = true;
    m_codeError.clear();
    Q_EMIT deletionChanged();
    // The password step has normally left the run at 1, so it must restart from 0 for the code
    // step to make its own entrance.
    m_deletionRun.restartForward();
    // The focus comes 300 ms into the 600 ms entrance. After the pause the step is tested besides
    // the generation, because stepBack() leaves the code step without changing the generation.
    auto pause = sleepFor(kCodeFocusDelay);
    co_await pause;
    if (mounted && generation == m_deletionGeneration && m_codeStep)
        Q_EMIT focusCodeRequested();
}

// The common end of both kinds of deletion. The password goes before the pause, as nothing needs
// it any more, and the message has 500 ms on this page before the profile opens.
QCoro::Task<void> AccountScreenController::finishDeletion(Liveness::Token mounted)
{
    ZelMessenger::showSuccess(this, CATALOGUE_TEXT(accountDeletedSuccessfully, "Account deleted successfully"));
    wipePassword();
    auto pause = sleepFor(kProfileDelay);
    co_await pause;
    if (mounted)
        go(QStringLiteral("/profile"));
}

void AccountScreenController::verifyTapped(const QString &code)
{
    // A verification already under way makes the provider busy, so the button is ignored until it
    // ends.
    if (!TapThrottle::allow(kVerifyThrottleKey) || busy())
        return;
    verifyDeletionCodeFlow(code);
}

void AccountScreenController::verifyDeletionCode(const QString &code)
{
    verifyDeletionCodeFlow(code);
}

// The code is taken by value because the coroutine reads it after the caller's string may be gone.
// Only its length is tested here: "12345" sets the error text without a request, and six
// characters of any kind are sent.
QCoro::Task<void> AccountScreenController::verifyDeletionCodeFlow(QString code)
{
    if (code.size() != kCodeLength) {
        m_codeError = CATALOGUE_TEXT(enterVerificationCode, "Enter verification code");
        Q_EMIT deletionChanged();
        co_return;
    }
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    // This request needs the password of the first step together with the code.
    auto deleting = provider->deleteAccount(m_password, code);
    const bool deleted = co_await deleting;
    if (!mounted)
        co_return;
    if (deleted) {
        auto finishing = finishDeletion(mounted);
        co_await finishing;
        co_return;
    }
    const QString error = providerErrorText(provider);
    const QString lower = error.toLower();
    // The failure arrives as text, so its words decide whether the code cells are marked. "The
    // code has expired" matches on "code" and sets the inline error; "Connection lost" matches
    // nothing and is only shown as a message.
    if (lower.contains(QLatin1String("verification")) || lower.contains(QLatin1String("invalid"))
        || lower.contains(QLatin1String("code"))) {
        m_codeError = CATALOGUE_TEXT(invalidVerificationCode, "Invalid verification code");
        Q_EMIT deletionChanged();
    }
    ZelMessenger::showError(this, error.isEmpty() ? fallbackError() : error);
}

void AccountScreenController::codeEdited()
{
    // Without an error there is nothing to clear, so ordinary typing sends no deletionChanged.
    if (m_codeError.isEmpty())
        return;
    m_codeError.clear();
    Q_EMIT deletionChanged();
}

void AccountScreenController::resendDeletionCode()
{
    // The link stands only while no countdown runs.
    if (m_countdown.running() || !TapThrottle::allow(kResendThrottleKey, 1s))
        return;
    resendDeletionCodeFlow();
}

QCoro::Task<void> AccountScreenController::resendDeletionCodeFlow()
{
    appHaptics().lightImpact();
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    auto requesting = provider->sendDeleteAccountCode(m_password);
    const QVariantMap answer = co_await requesting;
    if (!mounted)
        co_return;
    // The countdown starts only on success, so after a failure the link stays usable and the user
    // can try again.
    if (answer.value(QStringLiteral("success")).toBool()) {
        m_countdown.start();
        ZelMessenger::showInfo(this, CATALOGUE_TEXT(verificationCodeSent, "Verification code sent"));
        co_return;
    }
    const QString message = answer.value(QStringLiteral("message")).toString();
    ZelMessenger::showError(this, message.isEmpty() ? fallbackError() : message);
}

// The new generation comes first, so a code request still on its way cannot open the code step.
// The signals come last, when the bindings can read the closed view and the empty password.
void AccountScreenController::closeDeletion()
{
    ++m_deletionGeneration;
    m_deletionVisible = false;
    wipePassword();
    Q_EMIT clearCodeRequested();
    Q_EMIT deletionChanged();
    // Only brings the run back to 0 for the next opening: the account view is back already.
    m_deletionRun.reverse();
}

// From the code step the view fades out, changes to the password step while at 0, and fades in
// again; at full progress that takes 600 ms each way. The password is kept, so the user need not
// type it again. Another press during the fade-out replaces the callback, and the step changes
// once.
void AccountScreenController::stepBack()
{
    if (!m_codeStep) {
        closeDeletion();
        return;
    }
    const int generation = m_deletionGeneration;
    m_deletionRun.reverse([this, generation]() {
        if (generation != m_deletionGeneration)
            return;
        m_codeStep = false;
        m_codeError.clear();
        Q_EMIT clearCodeRequested();
        Q_EMIT deletionChanged();
        m_deletionRun.forward();
    });
}

// Sends no signal itself; closeDeletion() and dispose() emit deletionChanged afterwards so that
// the view reads the empty value.
void AccountScreenController::wipePassword()
{
    m_password.fill(QLatin1Char('\0'));
    m_password.clear();
}

// The token is invalidated first, so a flow that resumes later finds it dead. Stopping the run
// also drops a step change that stepBack() left waiting for the fade-out.
void AccountScreenController::dispose()
{
    m_liveness.invalidate();
    ++m_deletionGeneration;
    m_deletionRun.stop();
    m_countdown.stop();
    wipePassword();
    m_providerWatch.watch(nullptr);
    Q_EMIT clearCodeRequested();
    Q_EMIT deletionChanged();
}
