#pragma once
// The sign-in screen and its password-reset panel: the form's texts and rules, the
// sign-in with its banners and the way to "/dashboard", and the two reset steps. The
// view binds to it and forwards taps; the panel's slide is drawn by the view and timed
// here. Passwords and codes never reach a log line and are cleared when the screen is
// disposed.

#include "apiprovider.h"
#include "async.h"
#include "providerwatch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class AppLocalizations;

class LoginScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY formChanged)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)

    Q_PROPERTY(bool showResetPanel READ showResetPanel NOTIFY resetChanged)
    Q_PROPERTY(bool resetPanelOpen READ resetPanelOpen NOTIFY resetChanged)
    Q_PROPERTY(int resetStep READ resetStep NOTIFY resetChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail WRITE setResetEmail NOTIFY resetChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY resetChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY resetChanged)
    Q_PROPERTY(bool obscureNewPassword READ obscureNewPassword NOTIFY resetChanged)
    Q_PROPERTY(bool obscureConfirmPassword READ obscureConfirmPassword NOTIFY resetChanged)
    Q_PROPERTY(QString resetEmailError READ resetEmailError NOTIFY resetChanged)

public:
    static constexpr std::chrono::milliseconds kEntrance{800};
    static constexpr std::chrono::milliseconds kResetPanelSlide{600};
    static constexpr std::chrono::milliseconds kDashboardDelay{500};
    static constexpr int kMinResetPasswordLength = 8;
    static constexpr int kCodeLength = 6;
    static inline const QString kLoginThrottleKey = QStringLiteral("login_button");
    static inline const QString kResetThrottleKey = QStringLiteral("reset_password_button");

    explicit LoginScreenController(QObject *parent = nullptr);
    ~LoginScreenController() override;

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    QObject *router() const { return m_router; }
    void setRouter(QObject *router);
    // The build's support address unless a test fixes another.
    void setSupportEmail(const QString &address) { m_supportEmail = address; }
    bool hasProvider() const { return apiProvider() != nullptr; }
    bool busy() const;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool obscurePassword() const { return m_obscurePassword; }
    QString identifierError() const { return m_identifierError; }
    QString passwordError() const { return m_passwordError; }

    bool showResetPanel() const { return m_showResetPanel; }
    bool resetPanelOpen() const { return m_resetPanelOpen; }
    int resetStep() const { return m_resetStep; }
    QString resetEmail() const { return m_resetEmail; }
    void setResetEmail(const QString &text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &text);
    bool obscureNewPassword() const { return m_obscureNewPassword; }
    bool obscureConfirmPassword() const { return m_obscureConfirmPassword; }
    QString resetEmailError() const { return m_resetEmailError; }

    // No error: the empty text.
    QString validateIdentifier(const QString &value) const;
    QString validatePassword(const QString &value) const;
    QString validateResetEmail(const QString &value) const;
    // The six sign-in-unavailable texts of the active catalogue with the support address.
    ApiProvider::LoginUnavailableTexts unavailableTexts() const;

    Q_INVOKABLE void login();
    // Return in the password field: the button's tap, which the button ignores while a
    // sign-in runs.
    Q_INVOKABLE void loginFromKeyboard();
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void onBack();
    Q_INVOKABLE void createAccount();
    Q_INVOKABLE void openResetPanel();
    void closeResetPanel();
    Q_INVOKABLE void toggleNewPasswordVisibility();
    Q_INVOKABLE void toggleConfirmPasswordVisibility();
    Q_INVOKABLE void sendResetCode();
    // The action button (throttled) and the code boxes' completion (not throttled).
    Q_INVOKABLE void resetButtonTapped(const QString &code);
    Q_INVOKABLE void resetWithCode(const QString &code);
    // The view is gone: nothing runs on for it, and no secret stays in its state.
    Q_INVOKABLE void dispose();

    // The running flows, for the tests.
    QCoro::Task<void> loginFlow();
    QCoro::Task<void> sendResetCodeFlow();
    QCoro::Task<void> resetWithCodeFlow(QString code);

Q_SIGNALS:
    void providerChanged();
    void routerChanged();
    void busyChanged();
    void formChanged();
    void resetChanged();
    // The view empties its code boxes.
    void clearCodeRequested();

private:
    const AppLocalizations *catalogue() const;
    void go(const QString &location);
    void push(const QString &location);
    void showError(const QString &text);
    void showSuccess(const QString &text);
    void showInfo(const QString &text);
    void clearSecrets();
    QCoro::Task<void> finishClosingResetPanel(int generation);

    ProviderWatch m_providerWatch{this, {}, [this]() { Q_EMIT busyChanged(); }};
    QPointer<QObject> m_router;
    QString m_supportEmail;
    QString m_identifier;
    QString m_password;
    bool m_obscurePassword = true;
    QString m_identifierError;
    QString m_passwordError;
    bool m_showResetPanel = false;
    bool m_resetPanelOpen = false;
    int m_resetStep = 0;
    int m_closeGeneration = 0;
    QString m_resetEmail;
    QString m_newPassword;
    QString m_confirmPassword;
    bool m_obscureNewPassword = true;
    bool m_obscureConfirmPassword = true;
    QString m_resetEmailError;
    Liveness m_liveness;
};
