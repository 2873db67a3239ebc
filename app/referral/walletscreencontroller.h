#pragma once
// The wallet screen of "/wallet": the balance card, the filter chips, the transactions
// and their details, the refresh, and the withdrawal's start and submit. The page reads
// the provider only when it is built, so the view binds to a snapshot taken at those
// moments (start, end of a reload, a filter change, the toolkit's own rebuilds), not to
// the provider's notifications. What it knows stays through a failed load or refresh:
// only with nothing known do the balance and the list show their loading state or the
// failure with its retry, never a zero balance or "No transactions found" standing in
// for what could not be read. The snapshot goes with the account that took it.
//
// One withdrawal at a time: a press while a start runs or a withdrawal dialog is open
// does nothing, and while a withdrawal of the account is open (the provider's
// settlements: its request out, or its records being read) Withdraw is off and no
// request goes out. The
// request's outcome is handled on its own, so it is told (and the wallet reloaded) even
// when the dialog was dismissed or the screen left before the answer came. An answer the
// service did not write (none in time, a dropped connection, a gateway's page) is no
// refusal: the dialog stays open and disabled, the wallet shows the withdrawal being
// confirmed and offers none, and the provider's settlements read the wallet's
// transactions until they show it, or the window ends told as not confirmed. Only the
// service's own refusal says the withdrawal was not made.

#include "apiprovider.h"
#include "async.h"
#include "navigator.h"
#include "providerwatch.h"
#include "views/pulltorefresh.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;
class ProductNames;

// The six values of a withdrawal, trimmed, as the dialog hands them over.
struct WithdrawalValues
{
    QString name;
    QString account;
    QString address;
    QString city;
    QString post;
    QString currency;
};

class WalletScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    // The view: its openWithdrawalDialog(args) answers the dialog's DialogResult.
    Q_PROPERTY(QObject *opener READ opener WRITE setOpener NOTIFY openerChanged)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)
    Q_PROPERTY(QString filter READ filter NOTIFY snapshotChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY snapshotChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY snapshotChanged)
    Q_PROPERTY(QString heldText READ heldText NOTIFY snapshotChanged)
    Q_PROPERTY(QString availableText READ availableText NOTIFY snapshotChanged)
    Q_PROPERTY(bool showBreakdown READ showBreakdown NOTIFY snapshotChanged)
    Q_PROPERTY(QString walletId READ walletId NOTIFY snapshotChanged)
    Q_PROPERTY(QString currencyLabel READ currencyLabel NOTIFY snapshotChanged)
    // "known" (the figures), "loading" (none read, a load out or about to start),
    // "failed" (none read, the last load failed: the retry) or "none" (signed out).
    Q_PROPERTY(QString balanceState READ balanceState NOTIFY snapshotChanged)
    // "list", "empty" (known, none under the filter), "loading" or "failed".
    Q_PROPERTY(QString listState READ listState NOTIFY snapshotChanged)
    // The list area's spinner: no transactions known and a load out.
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY snapshotChanged)
    // One of this screen's reloads is out: the header's spinner.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Each shown transaction: "index", "title", "subtitle", "amountText", "color", "iconSource".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY snapshotChanged)
    // A withdrawal of the account whose outcome is not known yet (its request out, or its
    // records being read): no second one is offered.
    Q_PROPERTY(bool withdrawalConfirming READ confirming NOTIFY confirmingChanged)
    // The balance card's Withdraw: a balance known and no withdrawal open.
    Q_PROPERTY(bool withdrawEnabled READ withdrawEnabled NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmingText READ confirmingText NOTIFY snapshotChanged)

public:
    static constexpr qint64 kDefaultMinimumWithdrawal = 50000;

    explicit WalletScreenController(QObject *parent = nullptr);
    ~WalletScreenController() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    QObject *opener() const { return m_opener; }
    void setOpener(QObject *opener);
    RefreshHandler refreshHandler();

    QString filter() const { return m_filter; }
    bool hasProvider() const { return m_hasProvider; }
    qint64 walletBalance() const { return m_balance; }
    qint64 heldBalance() const { return m_held; }
    qint64 availableBalance() const { return m_available; }
    QString balanceText() const;
    QString heldText() const;
    QString availableText() const;
    bool showBreakdown() const { return m_balanceState == QLatin1String("known") && m_held > 0; }
    QString walletId() const { return m_walletId; }
    QString currencyLabel() const;
    QString balanceState() const { return m_balanceState; }
    QString listState() const;
    bool showSpinner() const { return listState() == QLatin1String("loading"); }
    bool refreshing() const { return m_reloads > 0; }
    QVariantList rows() const;
    bool dialogOpen() const { return m_dialogOpen; }
    bool confirming() const { return withdrawalPending(); }
    bool withdrawEnabled() const { return m_balanceState == QLatin1String("known") && !withdrawalPending(); }
    QString confirmingText() const;

    // The balance's pixel size: fullSize while its text, fullWidth wide at that size,
    // fits availableWidth; else scaled down to fit (whole pixels, at least 1).
    Q_INVOKABLE int balanceFontSize(double fullSize, double fullWidth, double availableWidth) const;

    // "min_withdraw_config" cut toward zero, 50000 cents without a number there.
    static qint64 minimumWithdrawal(const QVariantMap &payoutSettings);
    // Whether a withdrawal of the signed-in account has an outcome not known yet (from
    // any screen, an earlier sign-in or run): its request is out, or the wallet's records
    // are being read.
    bool withdrawalPending() const;
    // The records are being read.
    bool withdrawalConfirming() const;
    // Completes when no withdrawal's outcome is open any more.
    QCoro::Task<void> withdrawalSettled() const;

    // The view's lifecycle and taps.
    Q_INVOKABLE void start();
    // The toolkit's own rebuilds (size, theme, language): a fresh snapshot.
    Q_INVOKABLE void rebuild();
    Q_INVOKABLE void setFilter(const QString &filter);
    // The header's refresh, told in a banner when it fails.
    Q_INVOKABLE void refresh();
    // The failure states' retry, told like a refresh.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();
    Q_INVOKABLE void withdraw();
    // The details dialog's texts of a shown row: "accent", "id", "type", "status",
    // "time", "amount", "description".
    Q_INVOKABLE QVariantMap details(int index) const;
    Q_INVOKABLE void dispose();

    // The running work, for the tests. asked: the user's refresh, whose failure is told.
    QCoro::Task<void> reload(bool asked = false);
    QCoro::Task<void> startWithdrawal(qint64 available);
    // The dialog's submit: completes when the request and its feedback are done.
    QCoro::Task<void> submitWithdrawal(WithdrawalValues values, QPointer<QObject> dialog);

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void openerChanged();
    void snapshotChanged();
    void confirmingChanged();
    void refreshingChanged();

private:
    const AppLocalizations *catalogue() const;
    void takeSnapshot();
    QVariantList shownTransactions() const;
    // After a withdrawal that may have gone: the screen's reload, or the provider's own
    // when the screen went.
    static void reloadAfterWithdrawal(QPointer<WalletScreenController> screen, QPointer<ApiProvider> provider);

    // Only the lookup: the page reads the provider when it is built, it does not follow it.
    ProviderWatch m_providerWatch{this, {}};
    QPointer<Navigator> m_navigator;
    QPointer<QObject> m_opener;
    QString m_filter = QStringLiteral("all");
    // The snapshot.
    bool m_hasProvider = false;
    qint64 m_balance = 0;
    qint64 m_held = 0;
    qint64 m_available = 0;
    QString m_walletId;
    QVariantList m_transactions;
    QVariantList m_products;
    QString m_balanceState = QStringLiteral("loading");
    LoadState m_transactionsState = LoadState::loading;
    int m_reloads = 0;
    bool m_starting = false;
    bool m_dialogOpen = false;
    // A submit reads the transactions it did not know before it sends.
    bool m_submitting = false;
    bool m_disposed = false;
    Liveness m_liveness;
};
