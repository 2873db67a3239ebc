#pragma once
// The registration screen: the form in its two modes (user name, or e-mail address with
// a mailed code), its rules and banners, the code step with its resend countdown, and
// the way out (back to a purchase with its result, or to a fixed route). The view binds
// to it and forwards taps; the code step's slide is drawn by the view and timed here.
// Passwords and codes never reach a log line and are cleared when the screen is
// disposed.

#include "apiprovider.h"
#include "async.h"
#include "providerwatch.h"
#include "navigator.h"
#include "resendcountdown.h"
#include "signupmode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class AppLocalizations;

class RegisterScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool fromPurchase READ fromPurchase WRITE setFromPurchase NOTIFY fromPurchaseChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The submit button's spinner: only in user-name mode.
    Q_PROPERTY(bool submitLoading READ submitLoading NOTIFY busyChanged)

    Q_PROPERTY(SignupModeType::SignupMode mode READ mode NOTIFY formChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY formChanged)
    Q_PROPERTY(QString referralCode READ referralCode WRITE setReferralCode NOTIFY formChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY formChanged)
    Q_PROPERTY(bool obscureConfirm READ obscureConfirm NOTIFY formChanged)
    Q_PROPERTY(bool ageConfirmed READ ageConfirmed NOTIFY formChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY formChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY formChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY formChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY formChanged)
    Q_PROPERTY(QString referralHint READ referralHint NOTIFY referralHintChanged)

    Q_PROPERTY(bool showCodeStep READ showCodeStep NOTIFY codeStepChanged)
    // The step is on its way in (true) or out (false); the view slides it by this.
    Q_PROPERTY(bool codeStepOpen READ codeStepOpen NOTIFY codeStepChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY codeStepChanged)
    Q_PROPERTY(QString enteredCode READ enteredCode NOTIFY codeStepChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY resendChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendChanged)

public:
    static constexpr std::chrono::milliseconds kStepSlide{600};
    static constexpr std::chrono::milliseconds kFocusDelay{300};
    static constexpr std::chrono::milliseconds kLeaveDelay{500};
    static constexpr std::chrono::milliseconds kResendInterval{1000};
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kCodeLength = 6;
    static inline const QString kSubmitThrottleKey = QStringLiteral("register_continue_button");
    static inline const QString kVerifyThrottleKey = QStringLiteral("verify_code_button");
    static inline const QString kResendThrottleKey = QStringLiteral("resend_code_button");

    explicit RegisterScreenController(QObject *parent = nullptr);
    ~RegisterScreenController() override;

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool fromPurchase() const { return m_fromPurchase; }
    void setFromPurchase(bool fromPurchase);
    bool hasProvider() const { return apiProvider() != nullptr; }
    bool busy() const;
    bool submitLoading() const { return m_mode == SignupMode::Username && busy(); }

    SignupMode mode() const { return m_mode; }
    QString username() const { return m_username; }
    void setUsername(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString confirmPassword() const { return m_confirm; }
    void setConfirmPassword(const QString &text);
    QString referralCode() const { return m_referralCode; }
    void setReferralCode(const QString &text);
    bool obscurePassword() const { return m_obscurePassword; }
    bool obscureConfirm() const { return m_obscureConfirm; }
    bool ageConfirmed() const { return m_ageConfirmed; }
    bool termsAccepted() const { return m_termsAccepted; }
    QString usernameError() const { return m_usernameError; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmError() const { return m_confirmError; }
    QString submitLabel() const;
    // "Get extra N days free" from the loaded referral bonus; empty without one.
    QString referralHint() const;

    bool showCodeStep() const { return m_showCodeStep; }
    bool codeStepOpen() const { return m_codeStepOpen; }
    QString codeError() const { return m_codeError; }
    QString enteredCode() const { return m_code; }
    int resendSeconds() const { return m_countdown.remainingSeconds(); }
    QString resendLabel() const;

    // Field validators; no error: the empty text.
    QString validateUsername(const QString &value) const;
    QString validateEmail(const QString &value) const;
    QString validatePassword(const QString &value) const;
    QString validateConfirm(const QString &value) const;
    // The shown fields' errors, then the two agreement boxes (each with its banner).
    bool validateForm();

    Q_INVOKABLE void selectMode(SignupModeType::SignupMode mode);
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void toggleConfirmVisibility();
    Q_INVOKABLE void setAgeChecked(bool checked);
    Q_INVOKABLE void setTermsChecked(bool checked);
    Q_INVOKABLE void submit();
    // Return in the form's last field: the button's tap, which the button ignores while
    // it shows its spinner.
    Q_INVOKABLE void submitFromKeyboard();
    Q_INVOKABLE void onBack();
    Q_INVOKABLE void signInInstead();

    // The code step. The boxes' completion runs submitCode directly; the verify button
    // goes through its throttle first.
    Q_INVOKABLE void codeEdited(const QString &code);
    Q_INVOKABLE void submitCode();
    Q_INVOKABLE void verifyTapped();
    Q_INVOKABLE void resendCode();
    void returnToForm();
    // The view is gone: nothing runs on for it, and no secret stays in its state.
    Q_INVOKABLE void dispose();

    // The running flows, for the tests.
    QCoro::Task<void> registerWithUsername();
    QCoro::Task<void> continueWithEmail();
    QCoro::Task<void> verifyAndRegister();
    QCoro::Task<void> resendCodeFlow();

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void fromPurchaseChanged();
    void busyChanged();
    void formChanged();
    void referralHintChanged();
    void codeStepChanged();
    void resendChanged();
    // The view gives the first code box the keyboard focus.
    void focusCodeRequested();
    // The view empties its code boxes.
    void clearCodeRequested();

private:
    const AppLocalizations *catalogue() const;
    QString registrationFailedText() const;
    void showError(const QString &text);
    void showSuccess(const QString &text);
    void showInfo(const QString &text);
    // The banner, the pause, then back to the purchase with true or on to "/dashboard".
    QCoro::Task<void> finishRegistration(Liveness::Token mounted);
    QCoro::Task<void> focusCodeLater(Liveness::Token mounted, int entry);
    QCoro::Task<void> finishReturningToForm(int generation);
    // The form passed and a provider is there (else its banner was shown).
    ApiProvider *validatedProvider();
    void startResendCountdown();
    void clearSecrets();

    // The bonuses of the referral hint may arrive with any change of the provider.
    ProviderWatch m_providerWatch{this, [this]() { Q_EMIT referralHintChanged(); }, [this]() { Q_EMIT busyChanged(); }};
    QPointer<Navigator> m_navigator;
    bool m_fromPurchase = false;

    SignupMode m_mode = SignupMode::Username;
    QString m_username;
    QString m_email;
    QString m_password;
    QString m_confirm;
    QString m_referralCode;
    bool m_obscurePassword = true;
    bool m_obscureConfirm = true;
    bool m_ageConfirmed = true;
    bool m_termsAccepted = true;
    QString m_usernameError;
    QString m_emailError;
    QString m_passwordError;
    QString m_confirmError;

    bool m_showCodeStep = false;
    bool m_codeStepOpen = false;
    int m_stepGeneration = 0;
    QString m_codeError;
    QString m_code;
    ResendCountdown m_countdown;

    Liveness m_liveness;
};
