#pragma once
// The notices page: the provider's notices as cards, a tap marking one read, mark all
// read while anything is unread, pull to refresh, and the administrators' composer. It
// keeps no notices of its own and follows the provider's notifications. The view opens
// the composer when asked and hands back its result.

#include "apiprovider.h"
#include "providerwatch.h"
#include "async.h"
#include "views/dialogresult.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

class NoticesScreenController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    // One map per notice: "id", "title", "content", "isRead", "dateText".
    Q_PROPERTY(QVariantList notices READ notices NOTIFY stateChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY stateChanged)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY stateChanged)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY stateChanged)
    // No notices to show and the last load failed: the failure and its retry, never the
    // empty state.
    Q_PROPERTY(bool showFailed READ showFailed NOTIFY stateChanged)
    Q_PROPERTY(bool showMarkAll READ showMarkAll NOTIFY stateChanged)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    explicit NoticesScreenController(QObject *parent = nullptr);
    ~NoticesScreenController() override;

    void classBegin() override {}
    void componentComplete() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    QObject *router() const { return m_router; }
    void setRouter(QObject *router);
    bool hasProvider() const { return m_providerWatch.watched() != nullptr; }

    QVariantList notices() const { return m_entries; }
    int unreadCount() const { return m_unreadCount; }
    bool loading() const { return m_loading; }
    bool isAdmin() const { return m_isAdmin; }
    bool showSpinner() const { return m_loading && m_entries.isEmpty(); }
    bool showEmpty() const { return !m_loading && m_entries.isEmpty() && !m_loadFailed; }
    bool showFailed() const { return !m_loading && m_entries.isEmpty() && m_loadFailed; }
    bool showMarkAll() const { return m_unreadCount > 0; }
    RefreshHandler refreshHandler();

    // The first frame: a silent load.
    Q_INVOKABLE void viewShown();
    Q_INVOKABLE void openNotice(const QString &id);
    Q_INVOKABLE void markAllRead();
    // The failure state's button: a load that tells its failure.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void composeNotice();
    Q_INVOKABLE void back();
    // The composer the view opened for composeDialogRequested; none when it could not.
    Q_INVOKABLE void dialogOpened(DialogResult *result);
    Q_INVOKABLE void dispose();

    // The handlers' flows, for the tests.
    QCoro::Task<void> load(bool showError = true);
    QCoro::Task<void> openNoticeFlow(QString id);
    QCoro::Task<void> markAllReadFlow();
    QCoro::Task<void> composeFlow();

Q_SIGNALS:
    void providerChanged();
    void routerChanged();
    void stateChanged();
    // Open the compose dialog, then hand its result to dialogOpened. It closes with
    // {"title", "content"}, or with null when cancelled.
    void composeDialogRequested();

private:
    void watchProvider(ApiProvider *provider);
    void rebuild();
    QString localeTag() const;
    QString text(QString (AppLocalizations::*getter)() const, const char *english) const;
    bool shown() const { return !m_disposed; }

    ProviderWatch m_providerWatch{this, [this]() { rebuild(); }};
    QPointer<QObject> m_router;
    QVariantList m_entries;
    int m_unreadCount = 0;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_isAdmin = false;
    bool m_firstShown = false;
    bool m_disposed = false;
    QPointer<DialogResult> m_openedDialog;
    Liveness m_liveness;
};
