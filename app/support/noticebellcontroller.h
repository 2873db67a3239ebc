#pragma once
// The notice bell of the screens' headers and its new-notice popup. One controller per
// placed bell: it mirrors the provider's unread count for the badge, keeps the count
// fresh (after the bell's first frame, every 300 s and on resume, throttled to one
// refresh a minute across all bells) and, when the count or the number of loaded
// notices grows, opens the popup once with the newest notice the user has not been
// shown. The view opens the popup when asked and hands back its result.

#include "apiprovider.h"
#include "providerwatch.h"
#include "applifecycle.h"
#include "async.h"
#include "clock.h"
#include "subscription.h"
#include "supportrecords.h"
#include "views/dialogresult.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// Starts one unread-count refresh unless the provider is missing or signed out, or a
// refresh began less than 60 s ago (shared by every bell); true when it started one.
bool refreshUnreadNoticesThrottled(ApiProvider *provider);

// The provider's unread notices that have an id not in seen, in the provider's order.
QList<Notice> unseenUnreadNotices(const ApiProvider *provider, const QStringList &seen);

class NoticeBellController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY stateChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY stateChanged)
    // Whether the bell is on screen (its page on top); a popup opens only then.
    Q_PROPERTY(bool viewVisible READ viewVisible WRITE setViewVisible NOTIFY viewVisibleChanged)

public:
    static constexpr std::chrono::seconds kTickInterval{300};
    static constexpr std::chrono::seconds kRefreshThrottle{60};
    static constexpr int kBadgeCap = 99;
    static inline const QString kViewAll = QStringLiteral("viewAll");

    explicit NoticeBellController(QObject *parent = nullptr);
    ~NoticeBellController() override;

    void classBegin() override {}
    void componentComplete() override;

    // The provider given to the bell, else the one of the nearest state scope.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    QObject *router() const { return m_router; }
    void setRouter(QObject *router);
    // Where resume events come from; the app's lifecycle unless a test says otherwise.
    void setLifecycleSource(AppLifecycleSource *source) { m_lifecycleSource = source; }

    bool signedIn() const { return m_signedIn; }
    int count() const { return m_count; }
    bool hasBadge() const { return m_count >= 1; }
    bool viewVisible() const { return m_viewVisible; }
    void setViewVisible(bool visible);
    QString badgeText() const;

    // The bell's tap: "/notices" when signed in, else "/login".
    Q_INVOKABLE void tapped();
    // The view drew its first frame: the first refresh, then the timer and resume.
    Q_INVOKABLE void viewShown();
    // The popup the view opened for popupRequested; none when it could not open one.
    Q_INVOKABLE void popupOpened(DialogResult *result);
    // The view is gone: no timer, no resume, nothing runs on for it.
    Q_INVOKABLE void dispose();

    void checkUnreadNotices();
    // Remembers the values and, when the count or the list grew, schedules a popup check.
    void trackUnreadChange(bool signedIn, int count, int length);
    QCoro::Task<bool> maybeShowNoticePopup();

    // The popup's entry of a notice: "id", "title", "content", "dateText".
    static QVariantMap popupEntry(const Notice &notice, const QString &localeTag);

Q_SIGNALS:
    void providerChanged();
    void routerChanged();
    void stateChanged();
    void viewVisibleChanged();
    // Open the popup with these entries (exactly one) and the further-unread count, then
    // hand its result to popupOpened. It closes with kViewAll for the view-all button.
    void popupRequested(const QVariantList &notices, int further);

private:
    void watchProvider(ApiProvider *provider);
    void rebuild();
    void push(const QString &location);
    QString localeTag() const;
    bool shown() const { return !m_disposed && m_viewVisible; }

    ProviderWatch m_providerWatch{this, [this]() { rebuild(); }};
    QPointer<QObject> m_router;
    AppLifecycleSource *m_lifecycleSource = nullptr;
    Subscription m_lifecycle;
    AppTimer m_timer;
    bool m_signedIn = false;
    int m_count = 0;
    std::optional<int> m_previousCount;
    std::optional<int> m_previousLength;
    bool m_firstShown = false;
    bool m_disposed = false;
    bool m_viewVisible = true;
    QPointer<DialogResult> m_openedPopup;
    Liveness m_liveness;
};
