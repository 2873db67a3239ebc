/*
 * Signs the user in and runs a two-step password reset, keeping the typed fields, their errors and
 * the panel's flags as state for the view. The button handlers pass a throttle, then start a
 * coroutine that validates the input, calls the provider and awaits its answer. After each await
 * the coroutine checks a liveness token taken beforehand, so a disposed screen shows no message
 * and changes no route. Reset step 0 sends the address and new password to get a code; step 1
 * sends them again with that code. Closing the panel is delayed too, and a generation counter
 * decides whether its clean-up still applies.
 */
#include "loginscreencontroller.h"

#include "applocalizations.h"
#include "clock.h"
#include "formvalidators.h"
#include "localizationscope.h"
#include "statescope.h"
#include "tapthrottle.h"
#include "zelmessenger.h"

#ifndef VANTOREL_SUPPORT_EMAIL
// Used only when the build defines no address. It must be a string literal, as the constructor
// wraps it in QStringLiteral.
#define VANTOREL_SUPPORT_EMAIL "support@vantorel.invalid"
#endif

// A catalogue message, or its English text while no localisation scope serves the screen.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

LoginScreenController::LoginScreenController(QObject *parent)
    : QObject(parent), m_supportEmail(QStringLiteral(VANTOREL_SUPPORT_EMAIL))
{
}

LoginScreenController::~LoginScreenController()
{
    // Covers a controller destroyed without dispose(); after dispose() the fields are already
    // empty and this changes nothing.
    clearSecrets();
}

ApiProvider *LoginScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void LoginScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    Q_EMIT providerChanged();
    // busy() is answered through the same watch, so another provider can change its value as well.
    Q_EMIT busyChanged();
}

void LoginScreenController::setRouter(QObject *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

bool LoginScreenController::busy() const
{
    return m_providerWatch.busy();
}

void LoginScreenController::setIdentifier(const QString &text)
{
    // An unchanged text emits nothing, so a view that writes back the value it was just told of
    // sets off no further round.
    if (m_identifier == text)
        return;
    m_identifier = text;
    Q_EMIT formChanged();
}

void LoginScreenController::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    Q_EMIT formChanged();
}

void LoginScreenController::setResetEmail(const QString &text)
{
    if (m_resetEmail == text)
        return;
    m_resetEmail = text;
    Q_EMIT resetChanged();
}

void LoginScreenController::setNewPassword(const QString &text)
{
    if (m_newPassword == text)
        return;
    m_newPassword = text;
    Q_EMIT resetChanged();
}

void LoginScreenController::setConfirmPassword(const QString &text)
{
    if (m_confirmPassword == text)
        return;
    m_confirmPassword = text;
    Q_EMIT resetChanged();
}

const AppLocalizations *LoginScreenController::catalogue() const
{
    return catalogueOf(this);
}

QString LoginScreenController::validateIdentifier(const QString &value) const
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return CATALOGUE_TEXT(pleaseEnterYourEmailOrUsername, "Please enter your email or username");
    const bool valid = FormValidators::hasAtSign(trimmed) ? FormValidators::isEmail(trimmed) : FormValidators::isUserName(trimmed);
    if (valid)
        return {};
    return CATALOGUE_TEXT(enterValidEmailOrUsername, "Enter a valid email address, or a username of 8\u201320 letters and digits");
}

QString LoginScreenController::validatePassword(const QString &value) const
{
    // Not trimmed, unlike the identifier: blanks can be part of a password, and loginFlow() sends
    // it exactly as typed.
    if (value.isEmpty())
        return CATALOGUE_TEXT(enterYourPassword, "Enter your password");
    return {};
}

QString LoginScreenController::validateResetEmail(const QString &value) const
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return CATALOGUE_TEXT(pleaseEnterYourEmail, "Please enter your email");
    // Tested before the address pattern, which would also refuse "anna2024" but only with the
    // general message. Here the user learns why a user name cannot be used.
    if (!FormValidators::hasAtSign(trimmed) && FormValidators::isUserName(trimmed))
        return CATALOGUE_TEXT(usernameAccountCannotResetPassword,
                              "An account registered with a username has no email address, so its password cannot be "
                              "reset. Enter the email address you registered with.");
    if (FormValidators::isEmail(trimmed))
        return {};
    return CATALOGUE_TEXT(pleaseEnterValidEmail, "Please enter a valid email");
}

ApiProvider::LoginUnavailableTexts LoginScreenController::unavailableTexts() const
{
    const QString &to = m_supportEmail;
    // The texts are matched to the struct's fields by position, so their order must follow its
    // declaration. The support address is appended to each, which is why the English texts end in
    // a colon and a blank.
    return {
        CATALOGUE_TEXT(serverCurrentlyUnreachable,
                       "Server is currently unreachable. Please try again later. For assistance, contact: ") + to,
        CATALOGUE_TEXT(noNetworkConnectionContactSupport,
                       "No network connection. Please check your Wi-Fi or mobile data. For assistance, contact: ") + to,
        CATALOGUE_TEXT(networkRestrictedCloudflareCdn,
                       "Network restricted. Cloudflare CDN is blocked in your region. For assistance, contact: ") + to,
        CATALOGUE_TEXT(networkRestrictedUrlShortener,
                       "Network restricted. URL shortener service is blocked in your region. For assistance, contact: ") + to,
        CATALOGUE_TEXT(networkRestrictedContentDelivery,
                       "Network restricted. Content delivery services are blocked in your region. For assistance, contact: ") + to,
        CATALOGUE_TEXT(connectionFailedUnknownError,
                       "Connection failed due to an unknown error. Please try again. For assistance, contact: ") + to,
    };
}

void LoginScreenController::go(const QString &location)
{
    // The router is a plain QObject called by method name, so it needs an invokable go() taking
    // one QString. A mismatch shows only at run time, and without a router the call does nothing.
    if (m_router)
        QMetaObject::invokeMethod(m_router, "go", Q_ARG(QString, location));
}

void LoginScreenController::push(const QString &location)
{
    if (m_router)
        QMetaObject::invokeMethod(m_router, "push", Q_ARG(QString, location));
}

void LoginScreenController::showError(const QString &text)
{
    ZelMessenger::showError(this, text);
}

void LoginScreenController::showSuccess(const QString &text)
{
    ZelMessenger::showSuccess(this, text);
}

void LoginScreenController::showInfo(const QString &text)
{
    ZelMessenger::showInfo(this, text);
}

void LoginScreenController::login()
{
    if (!TapThrottle::allow(kLoginThrottleKey))
        return;
    loginFlow();
}

void LoginScreenController::loginFromKeyboard()
{
    // The Enter key can repeat a sign-in that is still running; it is dropped here before the
    // throttle is asked.
    if (busy())
        return;
    login();
}

QCoro::Task<void> LoginScreenController::loginFlow()
{
    // The form validates on demand only: each field shows its own error.
    m_identifierError = validateIdentifier(m_identifier);
    // Both fields are validated before the return below, so that two wrong fields show their
    // errors together.
    m_passwordError = validatePassword(m_password);
    Q_EMIT formChanged();
    if (!m_identifierError.isEmpty() || !m_passwordError.isEmpty())
        co_return;
    ApiProvider *provider = apiProvider();
    if (!provider) {
        showError(CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
        co_return;
    }
    m_providerWatch.watch(provider);
    const QString failureText = CATALOGUE_TEXT(loginFailed, "Login failed");
    const QString discoveringText = CATALOGUE_TEXT(connectingToServerPleaseWait, "Connecting to server, please wait...");
    const Liveness::Token mounted = m_liveness.token();
    // The provider may be destroyed during the wait. After it only this guarded pointer is used,
    // not the raw one.
    QPointer<ApiProvider> alive(provider);
    auto signingIn = provider->login(m_identifier.trimmed(), m_password, failureText, discoveringText, unavailableTexts());
    const bool ok = co_await signingIn;
    if (!mounted)
        co_return;
    if (!ok) {
        // The provider's own error text comes first; the general "Login failed" stands in when it
        // is empty.
        const QString error = providerErrorText(alive);
        showError(error.isEmpty() ? failureText : error);
        co_return;
    }
    showSuccess(CATALOGUE_TEXT(welcomeBack, "Welcome back!"));
    // Leaves the welcome message on screen for a moment before the route changes. The screen can
    // be disposed during this pause too, hence the second check.
    auto pause = sleepFor(kDashboardDelay);
    co_await pause;
    if (!mounted)
        co_return;
    go(QStringLiteral("/dashboard"));
}

void LoginScreenController::togglePasswordVisibility()
{
    m_obscurePassword = !m_obscurePassword;
    Q_EMIT formChanged();
}

void LoginScreenController::onBack()
{
    // Back undoes one level at a time: from the code step to the address step with the typed
    // values kept, from there to the closed panel, and from the plain form to the profile.
    if (!m_showResetPanel) {
        go(QStringLiteral("/profile"));
        return;
    }
    if (m_resetStep == 1) {
        m_resetStep = 0;
        Q_EMIT resetChanged();
        return;
    }
    closeResetPanel();
}

void LoginScreenController::createAccount()
{
    // Over the sign-in screen, so that leaving the registration comes back here.
    push(QStringLiteral("/register"));
}

void LoginScreenController::openResetPanel()
{
    const QString trimmed = m_identifier.trimmed();
    const bool looksLikeUserName = !trimmed.isEmpty() && !FormValidators::hasAtSign(trimmed) && FormValidators::isUserName(trimmed);
    if (looksLikeUserName)
        showInfo(CATALOGUE_TEXT(usernameAccountCannotResetPassword,
                                "An account registered with a username has no email address, so its password cannot be "
                                "reset. Enter the email address you registered with."));
    ++m_closeGeneration; // a closing still under way no longer ends in its rebuild
    m_showResetPanel = true;
    m_resetPanelOpen = true;
    m_resetEmail = looksLikeUserName ? QString() : trimmed;
    m_resetEmailError.clear();
    Q_EMIT resetChanged();
}

void LoginScreenController::closeResetPanel()
{
    // Two flags split the closing: this one turns false at once, while m_showResetPanel stays true
    // until the slide has ended, so the panel's content is still there while it moves.
    m_resetPanelOpen = false;
    Q_EMIT resetChanged();
    finishClosingResetPanel(++m_closeGeneration);
}

QCoro::Task<void> LoginScreenController::finishClosingResetPanel(int generation)
{
    const Liveness::Token mounted = m_liveness.token();
    auto slide = sleepFor(kResetPanelSlide);
    co_await slide;
    // Only the latest closing may clean up. If closing makes the generation 5 and reopening makes
    // it 6 during the slide, the waiting flow still holds 5 and stops, leaving the reopened
    // panel's fields alone.
    if (!mounted || generation != m_closeGeneration)
        co_return;
    m_showResetPanel = false;
    m_resetStep = 0;
    m_resetEmail.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_resetEmailError.clear();
    m_obscureNewPassword = true;
    m_obscureConfirmPassword = true;
    // The typed code is held by the view, not here, so the view is asked to empty it.
    Q_EMIT clearCodeRequested();
    Q_EMIT resetChanged();
}

void LoginScreenController::toggleNewPasswordVisibility()
{
    m_obscureNewPassword = !m_obscureNewPassword;
    Q_EMIT resetChanged();
}

void LoginScreenController::toggleConfirmPasswordVisibility()
{
    m_obscureConfirmPassword = !m_obscureConfirmPassword;
    Q_EMIT resetChanged();
}

void LoginScreenController::sendResetCode()
{
    // The key is shared with resetButtonTapped(), so a tap on either path counts against the
    // other.
    if (!TapThrottle::allow(kResetThrottleKey))
        return;
    sendResetCodeFlow();
}

QCoro::Task<void> LoginScreenController::sendResetCodeFlow()
{
    m_resetEmailError = validateResetEmail(m_resetEmail);
    Q_EMIT resetChanged();
    if (!m_resetEmailError.isEmpty())
        co_return;
    // Compared before the length, as typed.
    if (m_newPassword != m_confirmPassword) {
        showError(CATALOGUE_TEXT(passwordsDoNotMatch, "Passwords do not match"));
        co_return;
    }
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two characters.
    if (m_newPassword.size() < kMinResetPasswordLength) {
        showError(CATALOGUE_TEXT(passwordMustBeAtLeast8Chars, "Password must be at least 8 characters"));
        co_return;
    }
    ApiProvider *provider = apiProvider();
    if (!provider) {
        showError(CATALOGUE_TEXT(serviceUnavailable, "Service unavailable"));
        co_return;
    }
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    auto requesting = provider->sendPasswordResetCode(m_resetEmail.trimmed(), m_newPassword);
    const QVariantMap answer = co_await requesting;
    if (!mounted)
        co_return;
    // A missing "success" key reads as false, so an empty answer takes the failure path and ends
    // in the general message.
    if (answer.value(QStringLiteral("success")).toBool()) {
        showSuccess(CATALOGUE_TEXT(verificationCodeSent, "Verification code sent"));
        // The address and new password stay in their fields, because resetWithCodeFlow() reads
        // both again in this step.
        m_resetStep = 1;
        Q_EMIT resetChanged();
        co_return;
    }
    const QString message = answer.value(QStringLiteral("message")).toString();
    showError(message.isEmpty() ? CATALOGUE_TEXT(somethingWentWrong, "Something went wrong") : message);
}

void LoginScreenController::resetButtonTapped(const QString &code)
{
    if (!TapThrottle::allow(kResetThrottleKey))
        return;
    // One button serves both steps; the code handed in is ignored in step 0.
    if (m_resetStep == 0)
        sendResetCodeFlow();
    else
        resetWithCodeFlow(code);
}

void LoginScreenController::resetWithCode(const QString &code)
{
    resetWithCodeFlow(code);
}

// The code is taken by value so that the coroutine keeps its own copy: a reference could outlive
// the caller's string across the wait.
QCoro::Task<void> LoginScreenController::resetWithCodeFlow(QString code)
{
    // Only the length is checked here; whether the code is right is for the provider's answer to
    // tell.
    if (code.size() != kCodeLength) {
        showError(CATALOGUE_TEXT(enterVerificationCode, "Enter verification code"));
        co_return;
    }
    ApiProvider *provider = apiProvider();
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> alive(provider);
    auto resetting = provider->resetPassword(m_resetEmail.trimmed(), code, m_newPassword);
    const bool ok = co_await resetting;
    if (!mounted)
        co_return;
    if (ok) {
        showSuccess(CATALOGUE_TEXT(passwordResetSuccessfully, "Password reset successfully"));
        go(QStringLiteral("/dashboard"));
        co_return;
    }
    const QString error = providerErrorText(alive);
    showError(error.isEmpty() ? CATALOGUE_TEXT(somethingWentWrong, "Something went wrong") : error);
}

void LoginScreenController::clearSecrets()
{
    // Overwrites the characters before clear() lets go of the buffer, since clear() alone does not
    // wipe them. Empty fields stay empty, so a repeated call is harmless.
    m_password.fill(QLatin1Char('\0'));
    m_password.clear();
    m_newPassword.fill(QLatin1Char('\0'));
    m_newPassword.clear();
    m_confirmPassword.fill(QLatin1Char('\0'));
    m_confirmPassword.clear();
}

void LoginScreenController::dispose()
{
    // Comes first, so that a flow still waiting finds its token invalid when it resumes. The
    // signals follow the clearing, so a view that reads the fields again gets empty ones.
    m_liveness.invalidate();
    clearSecrets();
    Q_EMIT clearCodeRequested();
    Q_EMIT formChanged();
    Q_EMIT resetChanged();
}
