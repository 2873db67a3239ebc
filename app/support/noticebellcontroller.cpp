#include "noticebellcontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "noticeformat.h"
#include "noticeseenids.h"
#include "statescope.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNoticeBell, "NoticeBell")

namespace {

// Clears the shared popup flag however the check ends.
struct PopupShowingScope
{
    PopupShowingScope() { NoticeBellShared::instance().popupShowing = true; }
    ~PopupShowingScope() { NoticeBellShared::instance().popupShowing = false; }
    PopupShowingScope(const PopupShowingScope &) = delete;
    PopupShowingScope &operator=(const PopupShowingScope &) = delete;
};

void newestNoticeFirst(QList<Notice> &notices)
{
    // Stable: of notices with the same time the provider's first comes first.
    std::stable_sort(notices.begin(), notices.end(),
                     [](const Notice &a, const Notice &b) { return a.createdAt > b.createdAt; });
}

} // namespace

bool refreshUnreadNoticesThrottled(ApiProvider *provider)
{
    if (!provider || !provider->isLoggedIn())
        return false;
    NoticeBellShared &shared = NoticeBellShared::instance();
    const qint64 now = appClock().monotonicMicros();
    const qint64 throttle = std::chrono::microseconds(NoticeBellController::kRefreshThrottle).count();
    if (shared.lastUnreadRefreshAt && now - *shared.lastUnreadRefreshAt < throttle)
        return false;
    shared.lastUnreadRefreshAt = now;
    provider->refreshUnreadNoticeCount();
    return true;
}

QList<Notice> unseenUnreadNotices(const ApiProvider *provider, const QStringList &seen)
{
    QList<Notice> out;
    if (!provider)
        return out;
    for (const Notice &notice : provider->notices()) {
        if (notice.isUnread() && !notice.id.isEmpty() && !seen.contains(notice.id))
            out.append(notice);
    }
    return out;
}

NoticeBellController::NoticeBellController(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kTickInterval);
    connect(&m_timer, &AppTimer::timeout, this, &NoticeBellController::checkUnreadNotices);
}

NoticeBellController::~NoticeBellController()
{
    dispose();
}

void NoticeBellController::componentComplete()
{
    watchProvider(apiProvider());
}

ApiProvider *NoticeBellController::apiProvider() const
{
    return m_providerWatch.provider();
}

void NoticeBellController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.give(provider))
        return;
    watchProvider(apiProvider());
    Q_EMIT providerChanged();
}

void NoticeBellController::setRouter(QObject *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void NoticeBellController::setViewVisible(bool visible)
{
    if (m_viewVisible == visible)
        return;
    m_viewVisible = visible;
    Q_EMIT viewVisibleChanged();
}

QString NoticeBellController::badgeText() const
{
    return m_count > kBadgeCap ? QStringLiteral("99+") : QString::number(m_count);
}

void NoticeBellController::watchProvider(ApiProvider *provider)
{
    if (m_disposed || !m_providerWatch.watch(provider))
        return;
    rebuild();
}

void NoticeBellController::rebuild()
{
    const ApiProvider *provider = m_providerWatch.watched();
    const bool signedIn = provider && provider->isLoggedIn();
    const int count = provider ? provider->unreadNoticeCount() : 0;
    const int length = provider ? int(provider->notices().size()) : 0;
    if (signedIn != m_signedIn || count != m_count) {
        m_signedIn = signedIn;
        m_count = count;
        Q_EMIT stateChanged();
    }
    trackUnreadChange(signedIn, count, length);
}

void NoticeBellController::trackUnreadChange(bool signedIn, int count, int length)
{
    const std::optional<int> previousCount = m_previousCount;
    const std::optional<int> previousLength = m_previousLength;
    m_previousCount = count;
    m_previousLength = length;
    const bool grew = !previousCount || count > *previousCount || (previousLength && length > *previousLength);
    if (!signedIn || count <= 0 || !grew)
        return;
    // After the current frame, so the bell the check starts from is on screen.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (shown())
                maybeShowNoticePopup();
        },
        Qt::QueuedConnection);
}

void NoticeBellController::tapped()
{
    appHaptics().selectionClick();
    push(m_signedIn ? QStringLiteral("/notices") : QStringLiteral("/login"));
}

void NoticeBellController::viewShown()
{
    if (m_disposed || m_firstShown)
        return;
    m_firstShown = true;
    watchProvider(apiProvider());
    // The first refresh of a bell is not throttled, but it holds the next ones back.
    if (ApiProvider *provider = m_providerWatch.watched(); provider && provider->isLoggedIn()) {
        provider->refreshUnreadNoticeCount();
        NoticeBellShared::instance().lastUnreadRefreshAt = appClock().monotonicMicros();
    }
    AppLifecycleSource *lifecycle = m_lifecycleSource ? m_lifecycleSource : &AppLifecycle::instance();
    m_lifecycle = lifecycle->observe([this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed)
            checkUnreadNotices();
    });
    m_timer.start();
}

void NoticeBellController::checkUnreadNotices()
{
    if (!m_disposed)
        refreshUnreadNoticesThrottled(m_providerWatch.watched());
}

void NoticeBellController::popupOpened(DialogResult *result)
{
    m_openedPopup = result;
}

void NoticeBellController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_timer.stop();
    m_lifecycle.reset();
    m_providerWatch.stop();
    m_liveness.invalidate();
}

QString NoticeBellController::localeTag() const
{
    const AppLocalizations *catalogue = catalogueOf(this);
    return catalogue ? catalogue->localeCode() : QStringLiteral("en");
}

QVariantMap NoticeBellController::popupEntry(const Notice &notice, const QString &localeTag)
{
    return {{QStringLiteral("id"), notice.id},
            {QStringLiteral("title"), notice.title},
            {QStringLiteral("content"), notice.content},
            {QStringLiteral("dateText"), formatNoticeMoment(notice.createdAt, localeTag)}};
}

void NoticeBellController::push(const QString &location)
{
    if (m_router)
        QMetaObject::invokeMethod(m_router, "push", Q_ARG(QString, location));
}

QCoro::Task<bool> NoticeBellController::maybeShowNoticePopup()
{
    const Liveness::Token alive = m_liveness.token();
    NoticeBellShared &shared = NoticeBellShared::instance();
    QPointer<ApiProvider> provider(m_providerWatch.watched());
    if (shared.popupShowing || !shown() || !provider)
        co_return false;
    const int count = provider->unreadNoticeCount();
    if (!provider->isLoggedIn() || count <= 0)
        co_return false;
    const PopupShowingScope showing;

    const QString key = NoticeSeenIds::key(provider);
    QStringList seen = NoticeSeenIds::load(key);
    QList<Notice> candidates = unseenUnreadNotices(provider, seen);
    if (candidates.isEmpty() && shared.popupLoadedCount != count) {
        auto load = provider->loadNotices();
        const bool loaded = co_await load;
        if (loaded)
            shared.popupLoadedCount = count;
        candidates = unseenUnreadNotices(provider, seen);
    }
    if (candidates.isEmpty() || !alive || !m_viewVisible)
        co_return false;

    newestNoticeFirst(candidates);
    const int further = int(candidates.size()) - 1;
    for (const Notice &notice : std::as_const(candidates)) {
        if (!seen.contains(notice.id))
            seen.append(notice.id);
    }
    m_openedPopup.clear();
    Q_EMIT popupRequested({popupEntry(candidates.first(), localeTag())}, further);
    const QPointer<DialogResult> popup = m_openedPopup;
    m_openedPopup.clear();
    if (!popup) {
        // Nothing was shown, so nothing counts as seen.
        qCWarning(lcNoticeBell) << "The new-notice popup could not be opened";
        co_return false;
    }
    NoticeSeenIds::save(key, seen);
    const QVariant closedWith = co_await *popup;
    if (alive && closedWith.toString() == kViewAll)
        push(QStringLiteral("/notices"));
    co_return true;
}
