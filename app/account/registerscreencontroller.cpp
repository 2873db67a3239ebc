/*
 * Runs registration from form input to leaving the screen. A submit checks the form, fetches the
 * provider and starts a coroutine: user-name mode registers at once, while e-mail mode first
 * requests a code, opens the code step and registers from there with the e-mail address and
 * password still held from the form. Each request takes a liveness token before it suspends and
 * tests it on resuming, ahead of touching the controller again. A generation counter, raised
 * whenever the code step opens or closes, lets delayed work from an earlier opening or closing
 * recognise that it is out of date.
 */
#include "registerscreencontroller.h"

#include "applocalizations.h"
#include "formvalidators.h"
#include "haptics.h"
#include "localizationscope.h"
#include "registerinput.h"
#include "statescope.h"
#include "tapthrottle.h"
#include "zelmessenger.h"

#include <algorithm>
#include <cmath>

// A catalogue message, or its English text while no localisation scope serves the screen.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

RegisterScreenController::RegisterScreenController(QObject *parent) : QObject(parent)
{
    // resendSeconds and resendLabel are computed from the countdown on each read, so its changes
    // are passed on as their notify signal.
    connect(&m_countdown, &ResendCountdown::changed, this, &RegisterScreenController::resendChanged);
}

RegisterScreenController::~RegisterScreenController()
{
    // Covers a controller that is destroyed without dispose having been called.
    clearSecrets();
}

ApiProvider *RegisterScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void RegisterScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    // hasProvider, busy and the referral hint are all read from the provider, so a switch has to
    // notify all three.
    Q_EMIT providerChanged();
    Q_EMIT busyChanged();
    Q_EMIT referralHintChanged();
}

void RegisterScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    // Held in a QPointer: a navigator deleted elsewhere reads as null, which is why the ways out
    // test it first.
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void RegisterScreenController::setFromPurchase(bool fromPurchase)
{
    if (m_fromPurchase == fromPurchase)
        return;
    m_fromPurchase = fromPurchase;
    Q_EMIT fromPurchaseChanged();
}

bool RegisterScreenController::busy() const
{
    return m_providerWatch.busy();
}

// The setters always notify: a field whose edit the input rules refused must be told to
// show the kept text again, even when that text did not change.
void RegisterScreenController::setUsername(const QString &text)
{
    m_username = RegisterInput::userName(m_username, text);
    Q_EMIT formChanged();
}

void RegisterScreenController::setEmail(const QString &text)
{
    m_email = text;
    Q_EMIT formChanged();
}

void RegisterScreenController::setPassword(const QString &text)
{
    m_password = text;
    Q_EMIT formChanged();
}

void RegisterScreenController::setConfirmPassword(const QString &text)
{
    m_confirm = text;
    Q_EMIT formChanged();
}

void RegisterScreenController::setReferralCode(const QString &text)
{
    m_referralCode = RegisterInput::referralCode(m_referralCode, text);
    Q_EMIT formChanged();
}

const AppLocalizations *RegisterScreenController::catalogue() const
{
    return catalogueOf(this);
}

// The fallback for the four request flows when the provider leaves no error text.
QString RegisterScreenController::registrationFailedText() const
{
    return CATALOGUE_TEXT(registrationFailed, "Registration failed");
}

QString RegisterScreenController::submitLabel() const
{
    if (m_mode == SignupMode::Username)
        return CATALOGUE_TEXT(createAccount, "Create Account");
    return CATALOGUE_TEXT(sendVerificationCode, "Send Verification Code");
}

QString RegisterScreenController::referralHint() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return {};
    for (const QVariant &item : provider->bonuses()) {
        const QVariantMap bonus = item.toMap();
        // The first entry with this name decides: if its days are unusable, the hint is empty and
        // later entries are not looked at.
        if (bonus.value(QStringLiteral("name")).toString() != QLatin1String("refer_bonus"))
            continue;
        const QVariant days = bonus.value(QStringLiteral("days"));
        const auto type = days.typeId();
        // The stored type is tested because QVariant would also convert text: a "7" held as a
        // string gives no hint.
        const bool isNumber = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                              || type == QMetaType::ULongLong || type == QMetaType::Double;
        if (!isNumber || !std::isfinite(days.toDouble()))
            return {};
        // The clamp comes before the cast, since converting a double outside the range of int is
        // undefined. 7.9 days becomes 7, and 1e12 becomes 1000000000.
        const int whole = int(std::trunc(std::clamp(days.toDouble(), -1e9, 1e9)));
        return catalogue() ? catalogue()->getExtraDaysFree(whole)
                           : QStringLiteral("Get extra %1 days free").arg(whole);
    }
    return {};
}

QString RegisterScreenController::resendLabel() const
{
    const int seconds = m_countdown.remainingSeconds();
    if (seconds < 1)
        return CATALOGUE_TEXT(resendCode, "Resend code");
    const QString n = QString::number(seconds);
    return catalogue() ? catalogue()->resendCodeInSeconds(n) : QStringLiteral("Resend code in %1s").arg(n);
}

QString RegisterScreenController::validateUsername(const QString &value) const
{
    // Blank input gets its own message; anything else is judged untrimmed by the shared user-name
    // rule.
    if (value.trimmed().isEmpty())
        return CATALOGUE_TEXT(pleaseEnterAUsername, "Please enter a username");
    if (!FormValidators::isUserName(value))
        return CATALOGUE_TEXT(use8To20CharactersLettersDigitsOnly,
                              "Use 8\u201320 characters: letters (A\u2013Z, a\u2013z) and digits (0\u20139) only");
    return {};
}

QString RegisterScreenController::validateEmail(const QString &value) const
{
    // As typed: an address with a blank around it is refused, not trimmed into shape.
    if (!value.isEmpty() && FormValidators::isEmail(value))
        return {};
    return CATALOGUE_TEXT(enterValidEmailShort, "Please enter a valid email");
}

QString RegisterScreenController::validatePassword(const QString &value) const
{
    if (value.size() >= kMinPasswordLength)
        return {};
    return CATALOGUE_TEXT(passwordAtLeast8Characters, "Password must be at least 8 characters");
}

QString RegisterScreenController::validateConfirm(const QString &value) const
{
    // The value is compared with the password held now, not with one passed in. An empty
    // confirmation fails even when the password is empty too.
    if (!value.isEmpty() && value == m_password)
        return {};
    return CATALOGUE_TEXT(passwordsDoNotMatch, "Passwords do not match");
}

bool RegisterScreenController::validateForm()
{
    // Only the shown fields are checked; a hidden field keeps the error it last showed.
    bool valid = true;
    if (m_mode == SignupMode::Username) {
        m_usernameError = validateUsername(m_username);
        valid = m_usernameError.isEmpty();
    } else {
        m_emailError = validateEmail(m_email);
        valid = m_emailError.isEmpty();
    }
    // Both password fields are checked even when the first field has failed, so the form shows its
    // errors together rather than one per attempt.
    m_passwordError = validatePassword(m_password);
    m_confirmError = validateConfirm(m_confirm);
    valid = valid && m_passwordError.isEmpty() && m_confirmError.isEmpty();
    // Sent before the early return, because the error texts have to reach the view when the check
    // fails, and old ones have to vanish when it passes.
    Q_EMIT formChanged();
    if (!valid)
        return false;
    // The agreement boxes have no error text of their own, only a banner. They come after the
    // fields and return one at a time, so a single attempt raises at most one banner.
    if (!m_ageConfirmed) {
        showError(CATALOGUE_TEXT(confirmAtLeast13YearsOld, "Please confirm that you are at least 13 years old to continue"));
        return false;
    }
    if (!m_termsAccepted) {
        showError(CATALOGUE_TEXT(pleaseAcceptTermsAndPrivacy, "Please accept the Terms of Use and Privacy Policy"));
        return false;
    }
    return true;
}

void RegisterScreenController::showError(const QString &text)
{
    ZelMessenger::showError(this, text);
}

void RegisterScreenController::showSuccess(const QString &text)
{
    ZelMessenger::showSuccess(this, text);
}

void RegisterScreenController::showInfo(const QString &text)
{
    ZelMessenger::showInfo(this, text);
}

void RegisterScreenController::selectMode(SignupModeType::SignupMode mode)
{
    if (m_mode == mode)
        return;
    appHaptics().selectionClick();
    m_mode = mode;
    Q_EMIT formChanged();
    // submitLoading depends on the mode as well as on the provider, and it notifies through
    // busyChanged; without this the spinner could keep the state of the mode just left.
    Q_EMIT busyChanged();
}

void RegisterScreenController::togglePasswordVisibility()
{
    appHaptics().lightImpact();
    m_obscurePassword = !m_obscurePassword;
    Q_EMIT formChanged();
}

void RegisterScreenController::toggleConfirmVisibility()
{
    appHaptics().lightImpact();
    m_obscureConfirm = !m_obscureConfirm;
    Q_EMIT formChanged();
}

void RegisterScreenController::setAgeChecked(bool checked)
{
    appHaptics().selectionClick();
    m_ageConfirmed = checked;
    Q_EMIT formChanged();
}

void RegisterScreenController::setTermsChecked(bool checked)
{
    appHaptics().selectionClick();
    m_termsAccepted = checked;
    Q_EMIT formChanged();
}

void RegisterScreenController::submit()
{
    if (!TapThrottle::allow(kSubmitThrottleKey))
        return;
    // The returned tasks are dropped on purpose: a QCoro task starts running when called and
    // carries on without its handle.
    if (m_mode == SignupMode::Username)
        registerWithUsername();
    else
        continueWithEmail();
}

void RegisterScreenController::submitFromKeyboard()
{
    // This tests submitLoading, not busy, so it holds back Return in user-name mode only. The
    // throttle in submit applies in both modes.
    if (submitLoading())
        return;
    submit();
}

namespace {

std::optional<QString> optionalText(const QString &text)
{
    // An empty referral code is handed over as absent, not as an empty text.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

ApiProvider *RegisterScreenController::validatedProvider()
{
    // The form is checked first, so its errors appear even when there is no provider. A null
    // result means the user has already been told why, and callers just stop.
    if (!validateForm())
        return nullptr;
    ApiProvider *provider = apiProvider();
    if (!provider) {
        showError(CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
        return nullptr;
    }
    m_providerWatch.watch(provider);
    return provider;
}

QCoro::Task<void> RegisterScreenController::registerWithUsername()
{
    ApiProvider *provider = validatedProvider();
    if (!provider)
        co_return;
    // The token lives in the coroutine's own frame, so it can still be tested after the wait, when
    // the controller itself may be gone. The QPointer does the same for the provider, which may be
    // deleted while the request runs.
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> alive(provider);
    // The two absent arguments are the e-mail address and the mailed code; verifyAndRegister fills
    // those and leaves out the user name instead.
    auto registering = provider->registerAccount(std::nullopt, m_password, m_username.trimmed(), std::nullopt,
                                                 optionalText(m_referralCode.trimmed()));
    const bool ok = co_await registering;
    if (!mounted)
        co_return;
    if (ok) {
        auto finishing = finishRegistration(mounted);
        co_await finishing;
        co_return;
    }
    const QString error = providerErrorText(alive);
    // Matched on the provider's wording in lower case, so "Already Taken" is recognised too. Other
    // non-empty errors are shown as they came.
    if (error.toLower().contains(QLatin1String("already taken")))
        showError(CATALOGUE_TEXT(usernameAlreadyTaken, "This username is already taken. Please choose another."));
    else
        showError(error.isEmpty() ? registrationFailedText() : error);
}

QCoro::Task<void> RegisterScreenController::continueWithEmail()
{
    ApiProvider *provider = validatedProvider();
    if (!provider)
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> alive(provider);
    // The address is trimmed here although validateEmail judged it as typed. resendCodeFlow makes
    // the same request with the same fields.
    auto requesting = provider->sendRegistrationCode(m_email.trimmed(), m_password);
    const bool ok = co_await requesting;
    if (!mounted)
        co_return;
    if (!ok) {
        const QString error = providerErrorText(alive);
        showError(error.isEmpty() ? registrationFailedText() : error);
        co_return;
    }
    // The countdown is left as it is: a fresh step offers the resend link at once, and
    // one that still runs from an earlier resend shows its remaining seconds.
    ++m_stepGeneration; // a closing still under way no longer ends in its rebuild
    m_showCodeStep = true;
    m_codeStepOpen = true;
    m_codeError.clear();
    Q_EMIT codeStepChanged();
    // Passes the generation just raised, which ties the delayed focus to this opening of the step.
    focusCodeLater(mounted, m_stepGeneration);
}

QCoro::Task<void> RegisterScreenController::focusCodeLater(Liveness::Token mounted, int entry)
{
    auto pause = sleepFor(kFocusDelay);
    co_await pause;
    // Going back during the pause clears m_codeStepOpen. Going back and opening again sets it once
    // more, but by then the generation has moved on, say from 1 to 3, so the focus request of the
    // first opening is dropped and only that of the second is sent.
    if (!mounted || !m_showCodeStep || !m_codeStepOpen || entry != m_stepGeneration)
        co_return;
    Q_EMIT focusCodeRequested();
}

QCoro::Task<void> RegisterScreenController::finishRegistration(Liveness::Token mounted)
{
    showSuccess(CATALOGUE_TEXT(registrationSuccessful, "Registration successful!"));
    auto pause = sleepFor(kLeaveDelay);
    co_await pause;
    // Tested again after the pause, in which the screen may have been disposed of or the navigator
    // deleted.
    if (!mounted || !m_navigator)
        co_return;
    // canPop guards the purchase case: with nothing to return to, the user goes to the dashboard
    // instead.
    if (m_fromPurchase && m_navigator->canPop())
        m_navigator->pop(true);
    else
        m_navigator->go(QStringLiteral("/dashboard"));
}

void RegisterScreenController::onBack()
{
    // m_showCodeStep stays true until the closing slide has ended, so a second back during the
    // slide is also taken here and starts the wait anew instead of leaving the screen.
    if (m_showCodeStep) {
        returnToForm();
        return;
    }
    if (!m_navigator)
        return;
    // Returns false to the purchase where finishRegistration returns true, so the opener can tell
    // the two apart.
    if (m_fromPurchase && m_navigator->canPop())
        m_navigator->pop(false);
    else
        m_navigator->go(QStringLiteral("/profile"));
}

void RegisterScreenController::signInInstead()
{
    appHaptics().lightImpact();
    if (!m_navigator)
        return;
    // Back to whatever opened the screen; opened on its own, the sign-in screen.
    if (m_navigator->canPop())
        m_navigator->pop();
    else
        m_navigator->go(QStringLiteral("/login"));
}

void RegisterScreenController::codeEdited(const QString &code)
{
    m_code = code;
    // The first edit after a refusal clears the text under the boxes.
    m_codeError.clear();
    Q_EMIT codeStepChanged();
}

void RegisterScreenController::submitCode()
{
    // Only the length is checked here: five characters give the error below without a request, six
    // go to the provider.
    if (m_code.size() == kCodeLength) {
        verifyAndRegister();
        return;
    }
    m_codeError = CATALOGUE_TEXT(enterVerificationCode, "Enter verification code");
    Q_EMIT codeStepChanged();
}

void RegisterScreenController::verifyTapped()
{
    if (!TapThrottle::allow(kVerifyThrottleKey))
        return;
    submitCode();
}

QCoro::Task<void> RegisterScreenController::verifyAndRegister()
{
    ApiProvider *provider = apiProvider();
    // The form is not checked again, as the step opens only after continueWithEmail has passed it.
    if (!provider) {
        showError(CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
        co_return;
    }
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> alive(provider);
    // The address and password are read from the form's fields, so these must stay filled for as
    // long as the code step is open.
    auto registering = provider->registerAccount(m_email.trimmed(), m_password, std::nullopt, m_code,
                                                 optionalText(m_referralCode.trimmed()));
    const bool ok = co_await registering;
    if (!mounted)
        co_return;
    if (ok) {
        auto finishing = finishRegistration(mounted);
        co_await finishing;
        co_return;
    }
    const QString error = providerErrorText(alive);
    // Lower-cased so that the two words match in any case. An empty error matches neither and ends
    // in the general failure text.
    const QString lower = error.toLower();
    if (lower.contains(QLatin1String("verification")) || lower.contains(QLatin1String("invalid"))) {
        // The digits stay in the boxes for the user to correct.
        m_codeError = CATALOGUE_TEXT(invalidVerificationCode, "Invalid verification code");
        Q_EMIT codeStepChanged();
        showError(m_codeError);
        co_return;
    }
    showError(error.isEmpty() ? registrationFailedText() : error);
}

void RegisterScreenController::resendCode()
{
    // While the countdown runs the tap is dropped before the throttle is asked, and without haptic
    // feedback.
    if (m_countdown.running())
        return;
    if (!TapThrottle::allow(kResendThrottleKey, kResendInterval))
        return;
    appHaptics().mediumImpact();
    resendCodeFlow();
}

QCoro::Task<void> RegisterScreenController::resendCodeFlow()
{
    ApiProvider *provider = apiProvider();
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> alive(provider);
    auto requesting = provider->sendRegistrationCode(m_email.trimmed(), m_password);
    const bool ok = co_await requesting;
    if (!mounted)
        co_return;
    if (ok) {
        // The countdown starts only once the send has succeeded; after a failure the link stays
        // available, held back by nothing but the one-second throttle.
        startResendCountdown();
        showInfo(CATALOGUE_TEXT(verificationCodeSent, "Verification code sent"));
        co_return;
    }
    const QString error = providerErrorText(alive);
    showError(error.isEmpty() ? registrationFailedText() : error);
}

void RegisterScreenController::startResendCountdown()
{
    m_countdown.start();
}

void RegisterScreenController::returnToForm()
{
    // Closing has two stages. This flag lets the view slide the step out while m_showCodeStep
    // keeps it in place; finishReturningToForm then removes it.
    m_codeStepOpen = false;
    Q_EMIT codeStepChanged();
    // The raised generation cancels both a pending focus request and an earlier closing that is
    // still waiting.
    finishReturningToForm(++m_stepGeneration);
}

QCoro::Task<void> RegisterScreenController::finishReturningToForm(int generation)
{
    const Liveness::Token mounted = m_liveness.token();
    auto slide = sleepFor(kStepSlide);
    co_await slide;
    // A closing started as generation 2 stops here if the step was opened again as 3 in the
    // meantime; otherwise it would hide the new step and empty its code.
    if (!mounted || generation != m_stepGeneration)
        co_return;
    m_showCodeStep = false;
    m_codeError.clear();
    m_code.fill(QLatin1Char('\0'));
    m_code.clear();
    // The digits are dropped only now, so they do not vanish from the boxes while the step is
    // still sliding out. The view's boxes are told separately from the controller's own m_code.
    Q_EMIT clearCodeRequested();
    Q_EMIT codeStepChanged();
}

void RegisterScreenController::clearSecrets()
{
    // Covers the three secret texts only; the user name, e-mail address and referral code keep
    // their values.
    for (QString *secret : {&m_password, &m_confirm, &m_code}) {
        secret->fill(QLatin1Char('\0'));
        secret->clear();
    }
}

void RegisterScreenController::dispose()
{
    // Invalidated first, so that a flow still waiting for a reply or a pause ends at its next
    // token test, without a banner or a navigation.
    m_liveness.invalidate();
    m_countdown.stop();
    clearSecrets();
    // The signals come after the clearing, so that whatever reads the properties in response finds
    // them already empty.
    Q_EMIT clearCodeRequested();
    Q_EMIT formChanged();
    Q_EMIT codeStepChanged();
}
