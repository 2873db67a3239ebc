#pragma once
// The profile tab, the user's hub: the account header (membership card or sign-in card
// with its login-guide pulse) and the four account entries, the theme switch and the
// language picker, the legal and support entries, the rating, website and About entries,
// and the sign-out with its confirmation. The view binds and forwards; the values it
// shows, the pulse on the app clock, the refresh sequence and the flows live here.

#include "accountscreencontroller.h"
#include "apiprovider.h"
#include "appdatastore.h"
#include "async.h"
#include "clock.h"
#include "navigator.h"
#include "providerwatch.h"
#include "views/pulltorefresh.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <utility>

class AppLocalizations;
class UrlLauncherClient;

// The membership badge's two gradient colours, left to right, for a status word
// ("Member", "Trial", "Expired", or a record's own status); compared lower-cased and
// whole.
std::pair<QColor, QColor> statusBadgeColours(const QString &status);

class ProfileScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Given by the screen, else those of the nearest state scope.
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY sourcesChanged)
    Q_PROPERTY(AppDataStore *appDataStore READ appDataStore WRITE setAppDataStore NOTIFY sourcesChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY sourcesChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY sourcesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY sourcesChanged)
    // The router entry's flag; the pulse starts and stops as it changes.
    Q_PROPERTY(bool showLoginGuide READ showLoginGuide WRITE setShowLoginGuide NOTIFY guideChanged)
    // The pulse value 0..1 (eased), and whether it runs.
    Q_PROPERTY(double guideValue READ guideValue NOTIFY guideChanged)
    Q_PROPERTY(bool guideRunning READ guideRunning NOTIFY guideChanged)
    // The theme the app root shows (AppTheme.dark), not a second reading of the store.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

    // The account header.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool guest READ guest NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString identifierLine READ identifierLine NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString userIdLine READ userIdLine NOTIFY changed)
    Q_PROPERTY(bool membershipLoading READ membershipLoading NOTIFY changed)
    // No member record known and the last refresh got no answer: the card shows the
    // failure with its retry in the badge's place, never "Expired".
    Q_PROPERTY(bool membershipFailed READ membershipFailed NOTIFY changed)
    // "Member", "Trial", "Expired" (the service said so), or empty while none is known.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QColor statusColourStart READ statusColourStart NOTIFY changed)
    Q_PROPERTY(QColor statusColourEnd READ statusColourEnd NOTIFY changed)
    Q_PROPERTY(QString registeredLine READ registeredLine NOTIFY changed)
    Q_PROPERTY(QString walletSubtitle READ walletSubtitle CONSTANT)
    Q_PROPERTY(QString entryHint READ entryHint NOTIFY changed)
    Q_PROPERTY(QString devicesSubtitle READ devicesSubtitle NOTIFY changed)
    Q_PROPERTY(QString referralSubtitle READ referralSubtitle NOTIFY changed)
    // The page's own snack bar (the copied id), empty when none shows.
    Q_PROPERTY(QString snackMessage READ snackMessage NOTIFY snackChanged)

    // Settings.
    Q_PROPERTY(QString languageName READ languageName NOTIFY changed)

    // Privacy and support, About.
    Q_PROPERTY(bool supportUnread READ supportUnread NOTIFY changed)
    Q_PROPERTY(bool aboutExpanded READ aboutExpanded NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString websiteUrl READ websiteUrl WRITE setWebsiteUrl NOTIFY changed)

    // The logout confirmation's text for the account the tap found.
    Q_PROPERTY(QString logoutConfirmText READ logoutConfirmText NOTIFY logoutDialogRequested)

public:
    static constexpr std::chrono::milliseconds kGuideRun{1200};
    static constexpr std::chrono::milliseconds kSnackDuration{4000};
    static constexpr std::chrono::milliseconds kLogoutBannerDelay{100};
    static constexpr std::chrono::milliseconds kUnlockBannerDuration{3000};
    static inline const QString kLogoutThrottleKey = QStringLiteral("logout_button");
    static inline const QString kLogoutConfirmThrottleKey = QStringLiteral("logout_confirm_button");
    static inline const QString kLoginGuideLocation = QStringLiteral("/profile?showLoginGuide=true");
    static inline const QString kWalletAmountMask = QStringLiteral("$*** AUD");
    static inline const QString kNoWebsiteText = QStringLiteral("Local demo only — no Ombrask website is configured.");

    explicit ProfileScreenController(QObject *parent = nullptr);
    ~ProfileScreenController() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    AppDataStore *appDataStore() const;
    void setAppDataStore(AppDataStore *store);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool hasProvider() const { return apiProvider() != nullptr; }
    bool hasStore() const { return appDataStore() != nullptr; }
    // The launcher the website entry asks; the program's unless a test hands its own
    // (not owned). Without either the call fails.
    void setUrlLauncher(UrlLauncherClient *launcher) { m_launcher = launcher; }

    bool showLoginGuide() const { return m_showLoginGuide; }
    void setShowLoginGuide(bool show);
    double guideValue() const;
    bool guideRunning() const { return m_guideRun.running(); }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    RefreshHandler refreshHandler();

    bool signedIn() const;
    bool guest() const;
    QString title() const;
    QString identifierLine() const;
    QString userId() const;
    QString shownUserId() const { return maskUserId(userId()); }
    QString userIdLine() const;
    bool membershipLoading() const;
    bool membershipFailed() const;
    QString status() const;
    QColor statusColourStart() const { return statusBadgeColours(status()).first; }
    QColor statusColourEnd() const { return statusBadgeColours(status()).second; }
    // The registration date's first ten characters; "-" without one.
    QString registered() const;
    QString registeredLine() const;
    QString walletSubtitle() const { return kWalletAmountMask; }
    QString entryHint() const;
    QString devicesSubtitle() const;
    QString referralSubtitle() const;
    QString snackMessage() const { return m_snack; }

    QString languageName() const;
    // The picker's rows, read once as it opens: {"name", "tag", "selected"}, the
    // follow-the-system row first.
    Q_INVOKABLE QVariantList languageOptions() const;

    bool supportUnread() const;
    bool aboutExpanded() const { return m_aboutExpanded; }
    QString versionLine() const;
    QString websiteUrl() const { return m_websiteUrl; }
    void setWebsiteUrl(const QString &url);
    QString logoutConfirmText() const;

    // After the first frame: follows the provider and the store from now on.
    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();

    // The header's taps.
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openEntry(const QString &location);
    Q_INVOKABLE void signInTapped();
    Q_INVOKABLE void copyUserId();
    // Settings.
    Q_INVOKABLE void toggleTheme();
    Q_INVOKABLE void themeLabelTapped(bool darkLabel);
    Q_INVOKABLE void selectLanguage(const QString &tag);
    // Support, rating, website, About.
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openRating();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void aboutTapped();
    // The logout tile and its confirmation's logout button.
    Q_INVOKABLE void logoutTapped();
    Q_INVOKABLE void confirmLogout();
    // The header's refresh button, and the membership's retry.
    Q_INVOKABLE void refreshTapped();

    // The running flows, for the tests.
    QCoro::Task<> refresh();
    QCoro::Task<> logoutFlow();
    QCoro::Task<> openWebsiteFlow();

Q_SIGNALS:
    void sourcesChanged();
    void changed();
    void guideChanged();
    void snackChanged();
    void logoutDialogRequested();
    void logoutDialogCloseRequested();
    void languagePickerCloseRequested();
    void ratingDialogRequested();

private:
    const AppLocalizations *catalogue() const;
    void watch();
    void onSourceChanged();
    void runGuide(bool forward);
    void push(const QString &location);
    void go(const QString &location);
    void showSnack(const QString &message);
    // Tells the first call that got nothing.
    QCoro::Task<> refreshProfileData(QPointer<ApiProvider> provider);
    QCoro::Task<> refreshTicketCache(QPointer<ApiProvider> provider);
    UrlLauncherClient *launcher() const;

    ProviderWatch m_providerWatch;
    QPointer<AppDataStore> m_store;
    QPointer<Navigator> m_navigator;
    QPointer<AppDataStore> m_watchedStore;
    QMetaObject::Connection m_storeConnection;
    UrlLauncherClient *m_launcher = nullptr;
    bool m_showLoginGuide = false;
    bool m_dark = false;
    bool m_aboutExpanded = false;
    QString m_websiteUrl;
    QString m_snack;
    AppTimer m_snackTimer;
    TwoWayRun m_guideRun;
    // Taken at the logout tile's tap: the dialog acts on this account.
    QPointer<ApiProvider> m_logoutProvider;
    bool m_logoutGuest = false;
    Liveness m_liveness;
};
