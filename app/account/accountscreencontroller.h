#pragma once
// The account page and, in its place while open, the account deletion: who is signed in
// (name, address or user name, masked user id, registration date, referral code,
// membership) with the copy actions, and the deletion in one step (user-name accounts)
// or with an e-mailed code. The view binds and forwards; the timing of the deletion
// view's steps runs here on the app clock. The password never reaches a log line and is
// wiped when the deletion view closes and when the screen is disposed.

#include "apiprovider.h"
#include "providerwatch.h"
#include "async.h"
#include "clock.h"
#include "navigator.h"
#include "resendcountdown.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class AppLocalizations;

// A user id of five or more dash-separated parts as its first part, "-****-" and its
// fifth part; any other id unchanged.
QString maskUserId(const QString &id);

// A progress from 0 to 1 that runs either way from where it stands, at the pace of one
// whole run per duration, stepped once a frame on the app clock.
class TwoWayRun
{
public:
    TwoWayRun(std::chrono::milliseconds whole, std::function<void()> onChange);
    TwoWayRun(const TwoWayRun &) = delete;
    TwoWayRun &operator=(const TwoWayRun &) = delete;

    double progress() const { return m_progress; }
    bool running() const { return m_timer.isActive(); }
    // done runs once the end is reached; a later run replaces it unrun.
    void forward(std::function<void()> done = {});
    void reverse(std::function<void()> done = {});
    // Back to 0 at once, then forward.
    void restartForward(std::function<void()> done = {});
    void stop();

private:
    void run(int direction, std::function<void()> done);
    void tick();

    AppTimer m_timer;
    std::chrono::milliseconds m_whole;
    std::function<void()> m_onChange;
    std::function<void()> m_done;
    double m_progress = 0;
    double m_fromProgress = 0;
    int m_direction = 0;
    qint64 m_startMicros = 0;
};

class AccountScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)

    // The account view.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(bool guest READ guest NOTIFY accountChanged)
    Q_PROPERTY(bool usernameAccount READ usernameAccount NOTIFY accountChanged)
    Q_PROPERTY(QString name READ name NOTIFY accountChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY accountChanged)
    Q_PROPERTY(QString addressLabel READ addressLabel NOTIFY accountChanged)
    Q_PROPERTY(QString address READ address NOTIFY accountChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY accountChanged)
    Q_PROPERTY(QString maskedUserId READ maskedUserId NOTIFY accountChanged)
    // The registration date, "-" without one.
    Q_PROPERTY(QString registered READ registered NOTIFY accountChanged)
    Q_PROPERTY(QString referralCode READ referralCode NOTIFY accountChanged)
    Q_PROPERTY(bool membershipActive READ membershipActive NOTIFY accountChanged)
    Q_PROPERTY(QString membershipText READ membershipText NOTIFY accountChanged)
    // "known", "loading" or "failed" (no record known and the last refresh got no answer:
    // the row says so and offers the retry, never "Expired").
    Q_PROPERTY(QString membershipState READ membershipState NOTIFY accountChanged)
    Q_PROPERTY(bool showBadge READ showBadge NOTIFY accountChanged)
    // #AARRGGBB texts of the membership colour table.
    Q_PROPERTY(QString ringColor READ ringColor NOTIFY accountChanged)
    Q_PROPERTY(QString glowColor READ glowColor NOTIFY accountChanged)
    Q_PROPERTY(QString badgeColor READ badgeColor CONSTANT)

    // The deletion view.
    Q_PROPERTY(bool deletionVisible READ deletionVisible NOTIFY deletionChanged)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY deletionChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY deletionChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY deletionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY deletionChanged)
    Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY deletionChanged)
    Q_PROPERTY(QString continueLabel READ continueLabel NOTIFY deletionChanged)
    // The address the code went to.
    Q_PROPERTY(QString codeAddress READ codeAddress NOTIFY accountChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY deletionChanged)
    Q_PROPERTY(QString resendCountdownText READ resendCountdownText NOTIFY deletionChanged)
    // The step view's entrance: its opacity, and its offset as a share of its width
    // towards the end side.
    Q_PROPERTY(double deletionFade READ deletionFade NOTIFY deletionRunChanged)
    Q_PROPERTY(double deletionSlide READ deletionSlide NOTIFY deletionRunChanged)

public:
    static constexpr std::chrono::milliseconds kDeletionRun{600};
    static constexpr std::chrono::milliseconds kCodeFocusDelay{300};
    static constexpr std::chrono::milliseconds kProfileDelay{500};
    static constexpr int kCodeLength = 6;
    static inline const QString kContinueThrottleKey = QStringLiteral("delete_account_continue");
    static inline const QString kVerifyThrottleKey = QStringLiteral("delete_account_verify");
    static inline const QString kResendThrottleKey = QStringLiteral("resend_delete_code_button");
    static inline const QString kLoginGuideLocation = QStringLiteral("/profile?showLoginGuide=true");

    explicit AccountScreenController(QObject *parent = nullptr);
    ~AccountScreenController() override;

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool hasProvider() const { return apiProvider() != nullptr; }

    bool signedIn() const;
    bool guest() const;
    bool usernameAccount() const;
    QString name() const;
    QString avatarLetter() const;
    QString addressLabel() const;
    QString address() const;
    QString userId() const;
    QString maskedUserId() const { return maskUserId(userId()); }
    QString registered() const;
    QString referralCode() const;
    bool membershipActive() const;
    QString membershipText() const;
    QString membershipState() const;
    bool showBadge() const { return membershipActive() && !guest(); }
    QString ringColor() const;
    QString glowColor() const;
    QString badgeColor() const;

    bool deletionVisible() const { return m_deletionVisible; }
    bool codeStep() const { return m_codeStep; }
    QString codeError() const { return m_codeError; }
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool busy() const;
    bool continueEnabled() const { return !busy() && !m_password.isEmpty(); }
    QString continueLabel() const;
    QString codeAddress() const;
    int resendSeconds() const { return m_countdown.remainingSeconds(); }
    QString resendCountdownText() const;
    double deletionFade() const;
    double deletionSlide() const;

    // After the first frame: follows the provider from now on.
    Q_INVOKABLE void start();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void copyUserId();
    Q_INVOKABLE void copyReferralCode();
    // The membership row's retry: a failure is told.
    Q_INVOKABLE void retryMembership();
    // The delete entry: a guest signs out locally, anybody else gets the deletion view.
    Q_INVOKABLE void openDeletion();
    // The password step's button (throttled).
    Q_INVOKABLE void continueDeletion();
    // The verify button (throttled) and the code cells' completion (not throttled).
    Q_INVOKABLE void verifyTapped(const QString &code);
    Q_INVOKABLE void verifyDeletionCode(const QString &code);
    // A change in the code cells.
    Q_INVOKABLE void codeEdited();
    Q_INVOKABLE void resendDeletionCode();
    // Cancel, and back from the password step.
    Q_INVOKABLE void closeDeletion();
    // The deletion view's back button.
    Q_INVOKABLE void stepBack();
    // The view is gone: nothing runs on for it, and no secret stays in its state.
    Q_INVOKABLE void dispose();

    // The running flows, for the tests.
    QCoro::Task<void> retryMembershipFlow();
    QCoro::Task<void> openDeletionFlow();
    QCoro::Task<void> continueDeletionFlow();
    QCoro::Task<void> verifyDeletionCodeFlow(QString code);
    QCoro::Task<void> resendDeletionCodeFlow();

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void accountChanged();
    void deletionChanged();
    void deletionRunChanged();
    // The view empties its code cells (which focuses the first).
    void clearCodeRequested();
    // The view gives the first code cell the keyboard focus.
    void focusCodeRequested();

private:
    const AppLocalizations *catalogue() const;
    QString fallbackError() const;
    void onProviderChanged();
    // Nobody signed in: the page leaves for the profile's login guide, once.
    void leaveWhenSignedOut();
    void copyValue(const QString &value, const QString &message);
    void go(const QString &location);
    void wipePassword();
    QCoro::Task<void> finishDeletion(Liveness::Token mounted);

    ProviderWatch m_providerWatch{this, [this]() { onProviderChanged(); }};
    QPointer<Navigator> m_navigator;
    bool m_leftSignedOut = false;
    bool m_deletionVisible = false;
    bool m_codeStep = false;
    QString m_codeError;
    QString m_password;
    // Counts the openings and closings of the deletion view, so a request that comes
    // back after the view closed changes no step.
    int m_deletionGeneration = 0;
    ResendCountdown m_countdown;
    TwoWayRun m_deletionRun;
    Liveness m_liveness;
};
