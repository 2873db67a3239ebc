#pragma once
// The referral screen: which tab shows and what each tab loads (once per opening, again
// on refresh), the earnings period, and everything the four tabs show, read from
// ApiProvider on each of its notifications: the code with its tier badge and links,
// the poster's link and bonus days, the rewards per level with the next-tier card, the
// network ranking and the earnings. It also copies, shares and saves the poster through
// the platform services. The view binds to it and forwards taps.

#include "apiprovider.h"
#include "providerwatch.h"
#include "async.h"
#include "navigator.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

class AppLocalizations;
#include <QQuickItem>
class ReferralPlatform;

class ReferralScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    // The links card beside the poster; stacked under the test harness (see
    // isOutsideTestHarness), which a test may switch.
    Q_PROPERTY(bool sideBySide READ sideBySide WRITE setSideBySide NOTIFY sideBySideChanged)
    // The item the poster is drawn in; its picture is what gets shared and saved.
    Q_PROPERTY(QQuickItem *posterItem READ posterItem WRITE setPosterItem NOTIFY posterItemChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QString period READ period NOTIFY periodChanged)
    Q_PROPERTY(QVariantList periodOptions READ periodOptions NOTIFY dataChanged)
    // Pull to refresh runs refresh().
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

    // Tab area and links card.
    Q_PROPERTY(bool showLoading READ showLoading NOTIFY dataChanged)
    // What the current tab's place shows: "list" (its figures, known ones kept through a
    // failed load), "loading" (what it needs is not known yet and on its way) or
    // "failed" (not known, and the last load failed: the failure with its retry).
    Q_PROPERTY(QString tabState READ tabState NOTIFY dataChanged)
    // The badge's tier: "known", "loading" or "failed"; only a known one is named.
    Q_PROPERTY(QString tierState READ tierState NOTIFY dataChanged)
    // What a failed load of the current tab says: the service's refusal in its own words,
    // else that the server could not be reached.
    Q_PROPERTY(QString failureText READ failureText NOTIFY dataChanged)
    Q_PROPERTY(QString referralCode READ referralCode NOTIFY dataChanged)
    Q_PROPERTY(bool codeUsable READ codeUsable NOTIFY dataChanged)
    Q_PROPERTY(QVariantMap tier READ tier NOTIFY dataChanged)
    Q_PROPERTY(QString shortLink READ shortLink NOTIFY dataChanged)
    Q_PROPERTY(QString websiteLink READ websiteLink NOTIFY dataChanged)
    // Poster.
    Q_PROPERTY(QString posterLink READ posterLink NOTIFY dataChanged)
    Q_PROPERTY(bool showPoster READ showPoster NOTIFY dataChanged)
    Q_PROPERTY(int posterDays READ posterDays NOTIFY dataChanged)
    // The bonus list the poster's days come from: "known", "loading" (a spinner stands
    // where the poster would, never a default offer) or "failed" (the failure with its
    // retry). Saving and sharing wait for it.
    Q_PROPERTY(QString posterState READ posterState NOTIFY dataChanged)
    Q_PROPERTY(bool posterReady READ posterReady NOTIFY dataChanged)
    // Rewards tab.
    Q_PROPERTY(int firstCommissionPercent READ firstCommissionPercentValue NOTIFY dataChanged)
    Q_PROPERTY(bool hasFirstCommission READ hasFirstCommission NOTIFY dataChanged)
    Q_PROPERTY(bool hasRules READ hasRules NOTIFY dataChanged)
    Q_PROPERTY(QVariantList commissionLevels READ commissionLevels NOTIFY dataChanged)
    Q_PROPERTY(bool showNextTier READ showNextTier NOTIFY dataChanged)
    Q_PROPERTY(QVariantMap nextTier READ nextTier NOTIFY dataChanged)
    // Network tab.
    Q_PROPERTY(QVariantList networkRows READ networkRows NOTIFY dataChanged)
    // Earnings tab.
    Q_PROPERTY(QString earningsAmount READ earningsAmount NOTIFY dataChanged)
    Q_PROPERTY(QString earningsLabel READ earningsLabel NOTIFY dataChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY dataChanged)
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY dataChanged)

public:
    enum Tab { Overview = 0, Rewards = 1, Network = 2, Earnings = 3 };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 4;
    static constexpr int kListLimit = 10;
    static inline const QString kAlbum = QStringLiteral("Vantorel");

    explicit ReferralScreenController(QObject *parent = nullptr);
    ~ReferralScreenController() override;

    // The provider given to the screen, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool hasProvider() const { return apiProvider() != nullptr; }
    bool sideBySide() const { return m_sideBySide; }
    void setSideBySide(bool on);
    QQuickItem *posterItem() const;
    void setPosterItem(QQuickItem *item);
    // The platform services; the program's unless a test hands its own (not owned).
    void setPlatform(ReferralPlatform *platform) { m_platform = platform; }

    int currentTab() const { return m_currentTab; }
    QString period() const { return m_period; }
    QVariantList periodOptions() const;
    QSet<int> loadedTabs() const { return m_loadedTabs; }
    RefreshHandler refreshHandler();

    bool showLoading() const;
    QString tabState() const { return tabStateAt(m_currentTab); }
    // A tab's state, whether shown or not.
    QString tabStateAt(int index) const;
    QString tierState() const;
    QString failureText() const;
    QString referralCode() const;
    bool codeUsable() const;
    // The current tier's badge: "name" (localised), "iconSource", "color", "gradientStart",
    // "gradientEnd".
    QVariantMap tier() const;
    // Empty unless a short domain gives a link for a usable code.
    QString shortLink() const;
    QString websiteLink() const;
    QString posterLink() const;
    bool showPoster() const;
    int posterDays() const;
    QString posterState() const;
    bool posterReady() const { return posterState() == QLatin1String("known"); }
    int firstCommissionPercentValue() const;
    bool hasFirstCommission() const;
    bool hasRules() const;
    // Each level's "name", "rate" ("10%"), "members", "newThisMonth" ("+2"),
    // "commission" (money), "color", "iconSource", "level".
    QVariantList commissionLevels() const;
    bool showNextTier() const;
    // "name", "iconSource", "color", "membersText", "commissionText", "memberMet",
    // "commissionMet", "memberProgress", "commissionProgress".
    QVariantMap nextTier() const;
    // Each row's "position", "count", "commission" (money), "color".
    QVariantList networkRows() const;
    QString earningsAmount() const;
    QString earningsLabel() const;
    int historyCount() const;
    // Each row's "label" (D1 ...), "color", "date", "amount" ("+" and money).
    QVariantList historyRows() const;

    // The view's lifecycle and taps.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectTab(int index);
    // The header's button, the pull and the failure's retry: a failure is told.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setPeriod(const QString &key);
    Q_INVOKABLE void back();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void copyLink(const QString &link);
    Q_INVOKABLE void shareLink(const QString &link, QQuickItem *origin);
    Q_INVOKABLE void sharePoster(QQuickItem *origin);
    Q_INVOKABLE void savePoster();
    Q_INVOKABLE void dispose();

    // The running work, for the tests.
    QCoro::Task<void> loadTab(int index, bool force = false);
    QCoro::Task<void> refreshFlow();
    QCoro::Task<void> shareLinkText(QString code, QString link, QRectF origin);
    QCoro::Task<void> sharePosterFlow(QString link, QString code, QRectF origin);
    QCoro::Task<void> savePosterToGallery(QString code);
    // The poster as PNG bytes at two pixels per unit; empty after an error banner.
    QCoro::Task<QByteArray> renderPoster();

    // Where a share sheet opens from: the item's rectangle on the screen, or a 1 by 1
    // rectangle at the origin when it has no size.
    static QRectF screenRect(const QQuickItem *item);

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void sideBySideChanged();
    void posterItemChanged();
    void currentTabChanged();
    void periodChanged();
    void dataChanged();

private:
    const AppLocalizations *catalogue() const;
    ReferralPlatform &platform() const;
    // The overview's loads: the code and its links, and the bonuses the poster's days
    // come from (the shop's data, loaded here too so the poster is not left waiting).
    void addOverviewLoads(ApiProvider *provider, std::vector<SharedTask<>> &loads);
    QCoro::Task<void> loadPosterDays(ApiProvider *provider);
    // The marks of the loads of what the tab shows.
    QList<const LoadMark *> tabMarks(int index) const;
    void showError(const QString &text);
    void showSuccess(const QString &text);

    ProviderWatch m_providerWatch{this, [this]() { Q_EMIT dataChanged(); }};
    QPointer<Navigator> m_navigator;
    QPointer<QQuickItem> m_posterItem;
    ReferralPlatform *m_platform = nullptr;
    bool m_sideBySide;
    int m_currentTab = Overview;
    QString m_period = QStringLiteral("month");
    QSet<int> m_loadedTabs;
    Liveness m_liveness;
};
