#pragma once
// The state of the payment dialog, from the order it creates as it opens to the result
// map it closes with. It creates the order, offers the order's methods with the promo
// code, pays by balance, by card through the card processor's token, or through a
// payment page shown as a QR code, checks the payment every 15 s until it ends, and
// cancels the unpaid order when the customer closes or retries. The view binds to it and
// forwards taps; every text it shows by state comes from here.
//
// One checkout at a time on the network: one status check is open at most, and an
// answer that belongs to an earlier attempt (before a retry) changes nothing. Once a
// request that moves money is out (the payment, a status check, the order's
// confirmation) only the service's own answer decides: a close or a retry waits for it,
// and no paid order is ever cancelled (an unpaid one only after one more status check).
// An answer the service did not write (none in time, a connection lost once the request
// stood, a gateway's page, a body that cannot be read) says nothing: the dialog shows
// the payment being confirmed, nothing is paid again or cancelled, and the order is
// settled from the service's records (MoneySettlement), while the dialog is open and
// after it went. Once the dialog is gone, however it went, the settlement tells how it
// ended.

#include "apiprovider.h"
#include "async.h"
#include "cardentry.h"
#include "cardtokenclient.h"
#include "clock.h"
#include "paymentmethods.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AppLocalizations;

class CheckoutFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A checkout comes with its payment dialog (openPaymentDialog)")

    // "selectMethod", "processing", "cardInput", "qrCode", "redirecting", "polling",
    // "success", "error".
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(QString stateTitle READ stateTitle NOTIFY changed)
    Q_PROPERTY(QString amountLabel READ amountLabel NOTIFY changed)
    // What the chosen method pays: the balance pays the amount less a promo below 100 %.
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY changed)
    Q_PROPERTY(bool closeEnabled READ closeEnabled NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
    // The close is waiting (for the order being made, an answer that moves money, the last
    // check, the cancel) and nothing has ended it yet: what Cancel shows in place of its label.
    Q_PROPERTY(bool closeWaiting READ closeWaiting NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
    Q_PROPERTY(QString errorViewText READ errorViewText NOTIFY changed)
    // The QR view and the wait view.
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString redirectUrl READ redirectUrlText NOTIFY changed)
    Q_PROPERTY(QString qrCaption READ qrCaption NOTIFY changed)
    Q_PROPERTY(QString cashbackNote READ cashbackNote NOTIFY changed)
    Q_PROPERTY(QString waitViewLine READ waitViewLine NOTIFY changed)
    Q_PROPERTY(QString nextCheckLine READ nextCheckLine NOTIFY changed)
    // The method list and the promo section.
    Q_PROPERTY(QVariantList methodTiles READ methodTiles NOTIFY changed)
    Q_PROPERTY(QString selectedMethod READ selectedMethodText NOTIFY changed)
    Q_PROPERTY(QString promoText READ promoText WRITE setPromoText NOTIFY changed)
    Q_PROPERTY(QString promoHint READ promoHint CONSTANT)
    Q_PROPERTY(QString promoError READ promoErrorText NOTIFY changed)
    Q_PROPERTY(bool promoBusy READ promoBusy NOTIFY changed)
    Q_PROPERTY(bool promoApplied READ promoApplied NOTIFY changed)
    Q_PROPERTY(QString promoAppliedLine READ promoAppliedLine NOTIFY changed)
    Q_PROPERTY(QString promoCashbackLine READ promoCashbackLine NOTIFY changed)
    // The card form. The fields take what is typed and keep it in their own form.
    Q_PROPERTY(QString cardNumber READ cardNumber WRITE setCardNumber NOTIFY changed)
    Q_PROPERTY(QString cardExpiry READ cardExpiry WRITE setCardExpiry NOTIFY changed)
    Q_PROPERTY(QString cardCvc READ cardCvc WRITE setCardCvc NOTIFY changed)
    Q_PROPERTY(QString cardBrand READ cardBrand NOTIFY changed)
    Q_PROPERTY(QColor cardBrandColor READ cardBrandColorValue NOTIFY changed)
    Q_PROPERTY(QVariantList acceptedBrands READ acceptedBrands CONSTANT)
    Q_PROPERTY(bool cardNumberValid READ cardNumberValid NOTIFY changed)
    Q_PROPERTY(bool expiryValid READ expiryValid NOTIFY changed)
    Q_PROPERTY(bool cvcValid READ cvcValid NOTIFY changed)
    // Why "Pay Now" stays off for a complete expiry date; empty otherwise.
    Q_PROPERTY(QString expiryError READ expiryError NOTIFY changed)
    // "number", "expiry", "cvc" or empty: the card field that has the keyboard focus.
    Q_PROPERTY(QString focusedField READ focusedField WRITE setFocusedField NOTIFY changed)
    // The static texts of the form, the promo section and the alert, by name.
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    // confirming: a payment the service has not told about is being settled from its records.
    enum class PaymentState { selectMethod, processing, cardInput, qrCode, redirecting, polling, success, error, confirming };

    static constexpr std::chrono::seconds kPollInterval{15};
    static constexpr std::chrono::seconds kTick{1};
    static constexpr int kMaxPolls = 60;
    static constexpr std::chrono::seconds kSuccessDelay{1};

    struct Inputs
    {
        QVariantMap product;
        qint64 amount = 0; // cents: price x quantity
        // Cents; none when the session has not loaded the wallet: the flow reads it.
        std::optional<qint64> walletBalance = 0;
        int quantity = 1;
    };

    explicit CheckoutFlow(Inputs inputs, QObject *parent = nullptr);
    ~CheckoutFlow() override;

    // The provider given, else the one of the nearest state scope above the flow.
    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider) { m_provider = provider; }

    // The dialog is up: creates the order (and reads the balance when it has none).
    virtual void start();
    // The dialog is gone, however it went: the card data goes, and the flow closes with
    // the paid map or null at once. An answer that moves money still out, or a payment
    // being settled, goes on under the provider's settlements, which tell how it ended.
    void dialogClosed();

    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectMethod(const QString &id);
    Q_INVOKABLE void applyPromoCode();
    Q_INVOKABLE void clearPromoCode();

    // The running steps, for the tests.
    SharedTask<> startOrder();
    QCoro::Task<void> createOrder();
    QCoro::Task<void> createPayment(std::optional<QString> token = std::nullopt);
    QCoro::Task<void> submitCard();
    QCoro::Task<void> checkStatus();
    QCoro::Task<void> closeFlow();
    QCoro::Task<void> retry();
    QCoro::Task<void> applyPromoFlow();

    PaymentState status() const { return m_status; }
    QString stateName() const;
    QString stateTitle() const;
    QString amountLabel() const;
    QString amountText() const;
    QString actionLabel() const;
    bool actionEnabled() const;
    QString closeLabel() const;
    bool closeEnabled() const { return !m_closing && m_status != PaymentState::success; }
    bool closing() const { return m_closing; }
    // A paid answer ends the wait even before the close has resumed to see it.
    bool closeWaiting() const { return m_closing && m_status != PaymentState::success; }
    QString waitText() const;
    QString errorViewText() const;
    int countdown() const { return m_countdown; }
    QString redirectUrlText() const { return m_redirectUrl.value_or(QString()); }
    QString qrCaption() const;
    QString cashbackNote() const;
    QString waitViewLine() const;
    QString nextCheckLine() const;
    QVariantList methodTiles() const;
    QString selectedMethodText() const { return m_selectedMethod.value_or(QString()); }
    QString promoText() const { return m_promoText; }
    void setPromoText(const QString &typed);
    QString promoHint() const;
    QString promoErrorText() const { return m_promoError.value_or(QString()); }
    bool promoBusy() const { return m_promoBusy; }
    bool promoApplied() const { return m_appliedPromo.has_value(); }
    QString promoAppliedLine() const;
    QString promoCashbackLine() const;
    QString cardNumber() const { return m_cardNumber; }
    void setCardNumber(const QString &typed);
    QString cardExpiry() const { return m_cardExpiry; }
    void setCardExpiry(const QString &typed);
    QString cardCvc() const { return m_cardCvc; }
    void setCardCvc(const QString &typed);
    CardType cardType() const { return m_cardType; }
    QString cardBrand() const { return cardTypeKey(m_cardType); }
    QColor cardBrandColorValue() const { return QColor::fromRgba(cardBrandColor(m_cardType)); }
    QVariantList acceptedBrands() const;
    bool cardNumberValid() const { return m_cardNumberValid; }
    bool expiryValid() const { return m_expiryValid; }
    bool cvcValid() const { return m_cvcValid; }
    QString expiryError() const;
    QString focusedField() const { return m_focusedField; }
    void setFocusedField(const QString &field);
    QVariantMap labels() const;

    const Inputs &inputs() const { return m_in; }
    const std::optional<QString> &selectedMethod() const { return m_selectedMethod; }
    const QStringList &allowedMethods() const { return m_allowedMethods; }
    const std::optional<QString> &orderId() const { return m_orderId; }
    const std::optional<QString> &publishableKey() const { return m_publishableKey; }
    const std::optional<qint64> &paymentId() const { return m_paymentId; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<QString> &appliedPromo() const { return m_appliedPromo; }
    const std::optional<int> &discount() const { return m_discount; }
    bool paid() const { return m_paid; }
    // A request that moves money is out, or what its answer leads to still runs.
    bool moneyOut() const { return m_moneyOut > 0; }
    // A payment (or the last status checks) the service did not tell about, in this
    // attempt: it is being settled from the records.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // The settlement of this checkout's order, while it runs.
    MoneySettlement *settlement() const { return m_settlement; }
    int pollCount() const { return m_pollCount; }
    bool polling() const { return m_pollTimer.isActive(); }
    bool checkOpen() const { return m_checkOpenFor.has_value(); }
    int closeAttempts() const { return m_closeAttempts; }
    // The result map of a paid checkout.
    QVariantMap resultMap() const;
    // A promo below 100 % pays back into the wallet, except what the balance paid.
    bool paysCashback() const;

Q_SIGNALS:
    void changed();
    // The dialog closes with value: the result map, or null. Once per flow.
    void closeRequested(const QVariant &value);
    // The dialog went while an answer that moves money was out: the flow lives on
    // under its settlement until that answer is in.
    void detached();
    // The service refused the method: the dialog has closed, the alert comes next.
    void methodUnavailable();
    // "expiry" or "cvc": the field the keyboard focus moves on to.
    void focusRequested(const QString &field);

protected:
    const AppLocalizations *catalogue() const;
    void notify() { Q_EMIT changed(); }
    void setError(const QString &text);
    void setState(PaymentState state);
    void resetFlow();
    void openRedirect();
    void startPolling();
    void stopPolling();
    void onPollTick();
    void onPaymentSucceeded();
    // The service did not tell: its records settle the order from here on.
    void beginSettling();
    void onSettled(MoneySettlement *settlement);
    // With the dialog gone, an answer that came decides the settlement.
    void settleDetached(MoneySettlement::Outcome outcome, const QString &refusal = {});
    // How a settlement that no dialog told is told.
    MoneySettlement::Teller teller() const;
    enum class LastCheck { notPaid, paid, unknown };
    // The one status check before an unpaid order is cancelled; afterRefusal: the
    // service refused the cancel, and the order's record is read when no payment is
    // known.
    QCoro::Task<LastCheck> checkBeforeCancel(bool afterRefusal);
    // The close's end with nothing paid.
    void closedUnpaid();
    // PUT "/confirm/order/<id>" once, its answer not examined.
    QCoro::Task<void> confirmOrder(ApiClient *client, QString orderId);
    QCoro::Task<void> loadBalance();
    // The one way the flow ends: closeRequested with value, the first time.
    void finishWith(const QVariant &value);
    void showMethodUnavailable();
    void onCardNumberChanged();
    void onExpiryChanged();
    void onCvcChanged();
    QCoro::Task<std::optional<QString>> createStripeToken();
    // (message, ok); ok with nothing to cancel or when paid.
    QCoro::Task<std::pair<QString, bool>> cancelUnpaidOrder();
    QCoro::Task<bool> tryCancelOrder(std::optional<QString> id);
    // The last cancel failed before it reached the service, for an order no payment of
    // this attempt was sent for.
    bool cancelSurelyFailed() const;
    void showBanner(const QString &text);
    void log(const QString &line) const;

    Inputs m_in;
    PaymentState m_status = PaymentState::selectMethod;
    std::optional<QString> m_selectedMethod;
    QStringList m_allowedMethods;
    std::optional<QString> m_orderId;
    std::optional<QString> m_publishableKey;
    std::optional<qint64> m_paymentId;
    std::optional<QString> m_redirectUrl;
    std::optional<QString> m_errorText;
    SharedTask<> m_pendingOrder;
    bool m_closing = false;
    int m_closeAttempts = 0;
    bool m_paid = false;
    AppTimer m_pollTimer;
    int m_pollCount = 0;
    int m_countdown = 0;
    QString m_cardNumber;
    QString m_cardExpiry;
    QString m_cardCvc;
    CardType m_cardType = CardType::unknown;
    bool m_cardNumberValid = false;
    bool m_expiryValid = false;
    bool m_cvcValid = false;
    QString m_focusedField;
    QString m_promoText;
    std::optional<QString> m_appliedPromo;
    std::optional<int> m_discount;
    std::optional<QString> m_promoError;
    bool m_promoBusy = false;
    // Monotonic microseconds of the next status check.
    std::optional<qint64> m_pollDeadline;

private:
    // Held while a request that moves money is out, with what its answer leads to.
    struct MoneyOut;
    void moneyBack();

    static QCoro::Task<> forgetWhenDone(QPointer<CheckoutFlow> self, SharedTask<> order);

    // Each retry starts a new attempt; answers of an earlier one are dropped.
    quint64 m_attempt = 0;
    // The attempt whose status check is open, if one is.
    std::optional<quint64> m_checkOpenFor;
    WalletBalance m_balance;
    int m_moneyOut = 0;
    // Completed once the money requests out have all been answered.
    Promise<> m_settled;
    bool m_outcomeUnknown = false;
    // The dialog went while money was out; the flow ends once it is in.
    bool m_detached = false;
    QPointer<MoneySettlement> m_settlement;
    // The refusal of the payment or check a close waited for.
    std::optional<QString> m_refusedWhileClosing;
    // The last status check that came back had the service's own word.
    bool m_lastCheckTold = true;
    // A payment of this attempt left, and when (UTC microseconds): a settlement's window
    // counts from it.
    bool m_paymentSent = false;
    std::optional<qint64> m_paymentSentAt;
    // The last cancel surely never reached the service.
    bool m_cancelUnsent = false;
    bool m_finished = false;
    bool m_shown = true;
    bool m_started = false;
    QPointer<ApiProvider> m_provider;
    CardTokenClient m_cardTokens;
    Liveness m_liveness;
};
