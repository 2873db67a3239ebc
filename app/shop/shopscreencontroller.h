#pragma once
// The shop tab ("/shop"): the membership section, the foldable bonus section and the
// product cards, each as the state the view draws; the hooks that keep the data fresh
// (first frame, return to the foreground, route change, share); and the taps that open
// the purchase confirmation, the share-bonus detail, the guest prompt and registration.
//
// Dialogs and pages open through the opener, an object the view hands in whose methods
// are called by name and answer a DialogResult (tests hand in a fake):
//     openPurchaseDialog(entry), closePurchaseDialog(entry), openGuestPrompt(texts),
//     openShareBonusDetail(detail), openShareBonusDialog(bonus), push(location)
// The opener is also the view context the payment dialog is shown over.
//
// While a payment of the account is being confirmed (the provider's settlements), no
// tap starts a purchase: the product cards, the renewal, the trial upgrade and the
// confirmation's purchase say so instead, so the same money is never offered twice.
//
// The actions behind the hooks and taps are virtual so the hooks' tests can count them.

#include "apiprovider.h"
#include "async.h"
#include "providerwatch.h"
#include "views/pulltorefresh.h"
#include "subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppLocalizations;
class DialogResult;
enum class AppLifecycleState;

// Which membership view a signed-in or signed-out user sees.
enum class MembershipView { signedOut, loading, failed, empty, card };
// A record known stays in view while it loads again; with none, a refresh that got no
// answer is the failure, never "no membership".
MembershipView membershipViewFor(bool signedIn, bool loading, bool hasRecord, bool failed = false);

class ShopScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)
    Q_PROPERTY(QObject *opener READ opener WRITE setOpener NOTIFY openerChanged)
    // The router's location as the shell sees it; a change runs the route hook.
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY changed)
    Q_PROPERTY(bool bonusSectionExpanded READ bonusSectionExpanded NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    // "signedOut", "loading", "empty" or "card".
    Q_PROPERTY(QString membershipState READ membershipState NOTIFY changed)
    Q_PROPERTY(QVariantMap membershipCard READ membershipCard NOTIFY changed)
    // "loading", "cards", "empty", or "failed": none known and the last load failed, so
    // the failure and its retry stand there, never the empty state.
    Q_PROPERTY(QString bonusState READ bonusState NOTIFY changed)
    Q_PROPERTY(QVariantList bonusCards READ bonusCards NOTIFY changed)
    // As bonusState.
    Q_PROPERTY(QString productState READ productState NOTIFY changed)
    Q_PROPERTY(QVariantList productCards READ productCards NOTIFY changed)
    // The pull and the header's refresh button: one action.
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    explicit ShopScreenController(QObject *parent = nullptr);
    ~ShopScreenController() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    bool hasProvider() const { return apiProvider() != nullptr; }
    QObject *opener() const { return m_opener; }
    void setOpener(QObject *opener);
    QString location() const { return m_location; }
    void setLocation(const QString &location);
    bool initialised() const { return m_initialised; }
    bool bonusSectionExpanded() const { return m_bonusSectionExpanded; }

    QVariantMap texts() const;
    QString membershipState() const;
    QVariantMap membershipCard() const;
    QString bonusState() const;
    QVariantList bonusCards() const;
    QString productState() const;
    QVariantList productCards() const;
    RefreshHandler refreshHandler();

    // The view drew its first frame: the first refresh and the pricing rule, once.
    Q_INVOKABLE void firstFrame();
    // The view is gone: the lifecycle registrations end, running work leaves it alone.
    Q_INVOKABLE void dispose();

    // Hooks.
    void onResume();
    void onRouteChanged();
    Q_INVOKABLE void toggleBonusSection();

    // Taps.
    Q_INVOKABLE void onProductTap(const QVariantMap &entry);
    Q_INVOKABLE void onBonusTap(const QString &name);
    Q_INVOKABLE void onSignedOutBonusTap(const QString &name);
    Q_INVOKABLE void upgradeTrial();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void pullToRefresh() { onPullToRefresh(); }
    // The failure state's button: the refresh the header's button runs.
    Q_INVOKABLE void retry() { onPullToRefresh(); }
    Q_INVOKABLE void renew() { renewMembership(); }
    // The confirmation's confirm button, on every press.
    Q_INVOKABLE void confirmPurchase(const QVariantMap &entry, int quantity) { onConfirmPurchase(entry, quantity); }

    // The entry's purchase confirmation (the card's tap, the upgrade and the renewal).
    void openPurchaseDialog(const QVariantMap &entry);
    // The share bonus's detail; its share button opens the share-bonus dialog.
    QCoro::Task<void> showShareBonusDetail(QVariantMap bonus);
    // Asks a guest to create an account before paying: true to go on to registration.
    QCoro::Task<bool> guestSignUpPrompt();

    // The shop product record of a normalised one.
    static QVariantMap decorateProduct(const QVariantMap &normalised);
    // Of equal highest prices the later one.
    static std::optional<QVariantMap> pickHighestPriced(const QVariantList &normalised);
    // The user's "id", else "uuid", else "email", as text; "authenticated" without one.
    static QString accountIdentity(const std::optional<QVariantMap> &user);
    // What a purchase entry costs once, in cents: "displayPrice", else "price", else 0.
    static qint64 purchasePrice(const QVariantMap &entry);
    static bool shouldReloadMembership(const QString &identity, bool force, bool signedIn,
                                       const std::optional<QString> &lastIdentity);

    // The actions behind the hooks and taps.
    virtual QCoro::Task<void> refresh(bool force = false);
    virtual QCoro::Task<void> onPullToRefresh();
    virtual QCoro::Task<void> reloadBonusesAfterShare();
    virtual QCoro::Task<void> claimBonus(QString name);
    virtual QCoro::Task<void> renewMembership();
    virtual QCoro::Task<void> onConfirmPurchase(QVariantMap entry, int quantity);

    // Shows the payment dialog for a purchase entry over context and answers its result
    // (the paid checkout's map, or null). The balance is none while this session has not
    // loaded the wallet: the dialog reads it. The app's is openPaymentDialog.
    using PaymentOpener = std::function<DialogResult *(QObject *context, const QVariantMap &entry, qint64 price,
                                                       std::optional<qint64> walletBalance)>;
    void setPaymentOpener(PaymentOpener opener) { m_paymentOpener = std::move(opener); }
    // The confirmed purchase: throttle, sign-in and guest checks, then the payment. True
    // when it was paid.
    QCoro::Task<bool> purchase(QObject *context, QVariantMap entry, int quantity);
    // The payment of an entry that carries its "quantity"; onSuccess runs once it was paid
    // and the account's data is fresh.
    QCoro::Task<bool> runPayment(QObject *context, std::function<void()> onSuccess, PaymentOpener opener,
                                 QVariantMap entry);
    void afterPurchaseRefresh();

Q_SIGNALS:
    void providerChanged();
    void openerChanged();
    void locationChanged();
    void changed();

protected:
    const AppLocalizations &catalogue() const;
    // Calls the opener's method by name; null without an opener or a result.
    DialogResult *open(const char *method, const QVariant &argument);
    bool alive() const { return m_liveness.alive(); }

private:
    // A payment of the account is still being confirmed: nothing offers the money again
    // until it ends, and the user is told why.
    bool refusedWhileConfirming();
    void onLifecycleObserved(AppLifecycleState state);
    void onLifecycleListened(AppLifecycleState state);
    QVariantMap bonusCard(const QVariantMap &bonus, bool signedIn) const;
    QVariantMap productCard(const QVariantMap &entry) const;

    // The screen's state, in its documented order.
    bool m_initialised = false;
    bool m_bonusSectionExpanded = false;
    std::optional<QString> m_lastIdentity;
    std::optional<QString> m_lastLocation;
    std::optional<qint64> m_lastRefreshAt;
    Subscription m_lifecycleListener;

    Subscription m_lifecycleObserver;
    AppLifecycleState m_listenedState;
    bool m_firstFrameSeen = false;
    QString m_location;
    ProviderWatch m_providerWatch{this, [this]() { Q_EMIT changed(); }};
    QPointer<QObject> m_opener;
    PaymentOpener m_paymentOpener;
    Liveness m_liveness;
};
