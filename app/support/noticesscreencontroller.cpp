/*
 * Keeps a display copy of the provider's notices and flags for the page and runs the page's
 * actions as coroutines. Provider changes reach rebuild through the watch, which compares a fresh
 * copy with the last and signals only a difference; the actions never edit the copy themselves.
 * Flows that report to the user take a liveness token before they wait and test it before touching
 * the controller again, because the page can be disposed or destroyed meanwhile.
 */
#include "noticesscreencontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "noticeformat.h"
#include "statescope.h"
#include "zelmessenger.h"

#include <QJSValue>

NoticesScreenController::NoticesScreenController(QObject *parent) : QObject(parent) {}

NoticesScreenController::~NoticesScreenController()
{
    dispose();
}

void NoticesScreenController::componentComplete()
{
    watchProvider(apiProvider());
}

ApiProvider *NoticesScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void NoticesScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.give(provider))
        return;
    // Reads the provider back through apiProvider() rather than using the argument, so every path
    // that starts watching resolves it the same way.
    watchProvider(apiProvider());
}

void NoticesScreenController::setRouter(QObject *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void NoticesScreenController::watchProvider(ApiProvider *provider)
{
    // The disposed test comes first, so a watch stopped by dispose is not started again by a late
    // setter call.
    if (m_disposed || !m_providerWatch.watch(provider))
        return;
    Q_EMIT providerChanged();
    rebuild();
}

// Without a provider the result is an empty list, a count of 0 and all flags false, so a lost
// provider also clears the page.
void NoticesScreenController::rebuild()
{
    const ApiProvider *provider = m_providerWatch.watched();
    QVariantList entries;
    if (provider) {
        const QString locale = localeTag();
        for (const Notice &notice : provider->notices()) {
            entries.append(QVariantMap{{QStringLiteral("id"), notice.id},
                                       {QStringLiteral("title"), notice.title},
                                       {QStringLiteral("content"), notice.content},
                                       {QStringLiteral("isRead"), notice.isRead},
                                       {QStringLiteral("dateText"), formatNoticeMoment(notice.createdAt, locale)}});
        }
    }
    const int unread = provider ? provider->unreadNoticeCount() : 0;
    const bool loading = provider && provider->isLoadingNotices();
    const bool failed = provider && provider->noticesLoadFailed();
    const bool admin = provider && provider->isAdmin();
    // showSpinner, showEmpty, showFailed and showMarkAll are computed from these fields, so
    // comparing the fields covers them too. A new field shown by the page has to join this test,
    // or its change alone would go unsignalled.
    if (entries == m_entries && unread == m_unreadCount && loading == m_loading && failed == m_loadFailed
        && admin == m_isAdmin)
        return;
    // All fields are set before the signal, since a getter such as showEmpty reads three of them
    // at once.
    m_entries = entries;
    m_unreadCount = unread;
    m_loading = loading;
    m_loadFailed = failed;
    m_isAdmin = admin;
    Q_EMIT stateChanged();
}

QString NoticesScreenController::localeTag() const
{
    const AppLocalizations *catalogue = catalogueOf(this);
    return catalogue ? catalogue->localeCode() : QStringLiteral("en");
}

QString NoticesScreenController::text(QString (AppLocalizations::*getter)() const, const char *english) const
{
    if (const AppLocalizations *catalogue = catalogueOf(this))
        return (catalogue->*getter)();
    return QString::fromUtf8(english);
}

RefreshHandler NoticesScreenController::refreshHandler()
{
    // The handler can outlive the page, so it holds a guarded pointer and does nothing once the
    // controller is gone.
    QPointer<NoticesScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // self is read only before the wait: a lambda coroutine's captures belong to the lambda
        // object, not to the coroutine's frame.
        auto run = self->load(true);
        co_await run;
    });
}

void NoticesScreenController::viewShown()
{
    if (m_disposed || m_firstShown)
        return;
    m_firstShown = true;
    watchProvider(apiProvider());
    // The returned task is dropped on purpose; a QCoro task runs on without its handle, and load
    // catches what the provider throws.
    load(false);
}

void NoticesScreenController::openNotice(const QString &id)
{
    appHaptics().selectionClick();
    openNoticeFlow(id);
}

void NoticesScreenController::markAllRead()
{
    appHaptics().selectionClick();
    markAllReadFlow();
}

void NoticesScreenController::retry()
{
    // A load skipped because one is running counts as a failure, so retrying now would show an
    // error for a load that may still succeed.
    if (!m_loading)
        load(true);
}

void NoticesScreenController::composeNotice()
{
    appHaptics().selectionClick();
    composeFlow();
}

void NoticesScreenController::back()
{
    appHaptics().selectionClick();
    // The router is known only as a QObject, so pop is called by name and must be invokable with
    // one QVariant.
    if (m_router)
        QMetaObject::invokeMethod(m_router, "pop", Q_ARG(QVariant, QVariant()));
}

void NoticesScreenController::dialogOpened(DialogResult *result)
{
    m_openedDialog = result;
}

void NoticesScreenController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_providerWatch.stop();
    // Tokens held by waiting flows turn false here, which ends those flows without a message. The
    // destructor comes this way too.
    m_liveness.invalidate();
}

QCoro::Task<void> NoticesScreenController::load(bool showError)
{
    const Liveness::Token alive = m_liveness.token();
    QPointer<ApiProvider> provider(m_providerWatch.watched());
    bool loaded = false;
    if (provider) {
        try {
            auto run = provider->loadNotices();
            loaded = co_await run;
        } catch (...) {
            loaded = false;
        }
    }
    // A skipped load (one is running, or nobody is signed in) reads as a failure too.
    if (!loaded && showError && alive)
        ZelMessenger::showError(this, text(&AppLocalizations::unableToRefreshNotices, "Unable to refresh notices."));
}

// The id is taken by value because the flow can outlast the caller's string. An unknown id or a
// notice already read ends it without a request.
QCoro::Task<void> NoticesScreenController::openNoticeFlow(QString id)
{
    QPointer<ApiProvider> provider(m_providerWatch.watched());
    if (!provider)
        co_return;
    const auto &notices = provider->notices();
    const auto found = std::find_if(notices.cbegin(), notices.cend(), [&id](const Notice &n) { return n.id == id; });
    if (found == notices.cend() || found->isRead)
        co_return;
    // Failures stay silent: the card stays unread.
    auto mark = provider->markNoticeRead(id);
    co_await mark;
}

QCoro::Task<void> NoticesScreenController::markAllReadFlow()
{
    const Liveness::Token alive = m_liveness.token();
    QPointer<ApiProvider> provider(m_providerWatch.watched());
    if (!provider)
        co_return;
    try {
        auto mark = provider->markAllNoticesRead();
        co_await mark;
    } catch (...) {
        // Only a thrown failure is reported; success shows no message.
        if (alive)
            ZelMessenger::showError(this, text(&AppLocalizations::unableToRefreshNotices, "Unable to refresh notices."));
    }
}

QCoro::Task<void> NoticesScreenController::composeFlow()
{
    const Liveness::Token alive = m_liveness.token();
    // The view must call dialogOpened while the signal is being emitted, as the pointer is read
    // right after. Clearing it before and after keeps an earlier dialog from being taken for this
    // one.
    m_openedDialog.clear();
    Q_EMIT composeDialogRequested();
    const QPointer<DialogResult> dialog = m_openedDialog;
    m_openedDialog.clear();
    if (!dialog)
        co_return;
    QVariant result = co_await *dialog;
    // An object passed from QML can arrive wrapped in a QJSValue; unwrapped it is a map and passes
    // the type test below, while a cancelled dialog's null does not.
    if (result.canConvert<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    if (!alive || result.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap notice = result.toMap();
    // Looked up only now, as the provider may have changed while the dialog was open. With none,
    // sent stays false and the failure message appears.
    QPointer<ApiProvider> provider(m_providerWatch.watched());
    bool sent = false;
    if (provider) {
        try {
            auto publish = provider->publishNotice(notice.value(QStringLiteral("title")).toString(),
                                                   notice.value(QStringLiteral("content")).toString());
            sent = co_await publish;
        } catch (...) {
            sent = false;
        }
    }
    // Tested a second time because publishing waits too; the page may have closed since the
    // dialog's answer.
    if (!alive)
        co_return;
    if (sent)
        ZelMessenger::showSuccess(this, text(&AppLocalizations::noticeSentToAllUsers, "Notice sent to all users."));
    else
        ZelMessenger::showError(this, text(&AppLocalizations::unableToSendNotice, "Unable to send notice."));
}
