#include "checkoutflow.h"

#include "applocalizations.h"
#include "checkouttexts.h"
#include "deploymentsettings.h"
#include "endpoints.h"
#include "formatters.h"
#include "haptics.h"
#include "localizationscope.h"
#include "money.h"
#include "order.h"
#include "paymenterrors.h"
#include "paymentmethods.h"
#include "promocode.h"
#include "statescope.h"
#include "timeutil.h"
#include "zelmessenger.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcPayment, "vantorel.shop.payment")

using namespace std::chrono_literals;

namespace {

// The card processor's publishable keys begin so.
const QString kKeyPrefix = QStringLiteral("pk_");

// The order's "pk": Base64 of the key's UTF-8 text, the prefix put in front when the text
// lacks it. Both decodings are strict; a failure raises.
QString decodePublishableKey(const QString &pk)
{
    const auto decoded = QByteArray::fromBase64Encoding(pk.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("FormatException: the publishable key is not Base64");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString key = utf8.decode(*decoded);
    if (utf8.hasError())
        throw std::runtime_error("FormatException: the publishable key is not UTF-8");
    if (!key.startsWith(kKeyPrefix))
        key.prepend(kKeyPrefix);
    return key;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The fields of an accepted payment answer. None when the data is no object or a field
// the flow needs has the wrong form: an "id" that is no integer, a "promo_discount"
// integer past 0 to 100 (another type is ignored).
struct PaymentAnswer
{
    std::optional<qint64> id;
    QString status;
    std::optional<QString> redirectUrl;
    std::optional<int> promoDiscount;
};

std::optional<PaymentAnswer> readPaymentAnswer(const std::optional<Json> &data)
{
    if (!data || !data->is_object())
        return std::nullopt;
    PaymentAnswer out;
    try {
        out.id = json::asOptionalInt(*data, "id");
        const Json *discount = json::find(*data, "promo_discount");
        if (discount && discount->is_number_integer())
            out.promoDiscount = readDiscount(*data, "promo_discount");
    } catch (const FormatError &) {
        return std::nullopt;
    }
    out.status = json::textFormOr(*data, "status");
    if (const Json *redirect = json::find(*data, "redirect_url"))
        out.redirectUrl = json::textForm(*redirect);
    return out;
}

bool paymentBeingConfirmed(const ApiProvider *provider)
{
    return provider && provider->settlements().paymentOpen();
}

bool isRefusedStatus(const QString &status)
{
    return status == QLatin1String("failed") || status == QLatin1String("canceled")
        || status == QLatin1String("cancelled");
}

} // namespace

struct CheckoutFlow::MoneyOut
{
    explicit MoneyOut(CheckoutFlow *flow) : m_flow(flow)
    {
        if (flow->m_moneyOut++ == 0)
            flow->m_settled = Promise<>();
    }
    ~MoneyOut()
    {
        if (m_flow)
            m_flow->moneyBack();
    }
    MoneyOut(const MoneyOut &) = delete;
    MoneyOut &operator=(const MoneyOut &) = delete;

private:
    QPointer<CheckoutFlow> m_flow;
};

CheckoutFlow::CheckoutFlow(Inputs inputs, QObject *parent) : QObject(parent), m_in(std::move(inputs))
{
    m_balance = m_in.walletBalance ? WalletBalance::of(*m_in.walletBalance)
                                   : WalletBalance{WalletBalance::State::loading, 0};
    m_pollTimer.setInterval(kTick);
    connect(&m_pollTimer, &AppTimer::timeout, this, &CheckoutFlow::onPollTick);
}

CheckoutFlow::~CheckoutFlow()
{
    // Continuations still waiting find their tokens dead before anything else goes.
    m_shown = false;
    m_liveness.invalidate();
    m_pollTimer.stop();
    m_cardTokens.abort();
}

ApiProvider *CheckoutFlow::apiProvider() const
{
    if (m_provider)
        return m_provider;
    return apiProviderOf(this);
}

const AppLocalizations *CheckoutFlow::catalogue() const
{
    return catalogueOf(this);
}

void CheckoutFlow::log(const QString &line) const
{
    qCDebug(lcPayment).noquote() << line;
}

void CheckoutFlow::showBanner(const QString &text)
{
    ZelMessenger::showError(this, text);
}

// ---- state ----

void CheckoutFlow::start()
{
    if (m_started || !m_shown)
        return;
    m_started = true;
    // Kept from here: a flow that outlives its dialog no longer sits under the page.
    if (!m_provider)
        m_provider = apiProviderOf(this);
    // Retry waits for every payment of the account being confirmed.
    if (m_provider)
        connect(&m_provider->settlements(), &MoneySettlements::changed, this, [this]() { notify(); });
    if (m_balance.state == WalletBalance::State::loading)
        loadBalance();
    startOrder();
}

void CheckoutFlow::dialogClosed()
{
    if (!m_shown)
        return;
    m_shown = false;
    stopPolling();
    m_cardTokens.abort();
    // What was typed into the card fields leaves with the dialog.
    for (QString *field : {&m_cardNumber, &m_cardExpiry, &m_cardCvc}) {
        field->fill(QChar(u'0'));
        field->clear();
    }
    m_cardType = CardType::unknown;
    m_cardNumberValid = m_expiryValid = m_cvcValid = false;
    m_promoText.clear();
    if (m_paid || m_finished || (m_moneyOut == 0 && (!m_settlement || !m_settlement->isOpen()))) {
        m_liveness.invalidate();
        finishWith(m_paid ? QVariant(resultMap()) : QVariant());
        notify();
        return;
    }
    // No dialog tells the end of it from here on: the settlement does, on whatever
    // screen the user is, and the caller hears nothing of it.
    finishWith(QVariant());
    if (m_moneyOut == 0) {
        m_liveness.invalidate();
        notify();
        return;
    }
    // An answer is still out and decides: the flow waits for it under the settlement.
    if (!m_settlement || !m_settlement->isOpen()) {
        ApiProvider *provider = apiProvider();
        if (!provider || !m_orderId) {
            m_liveness.invalidate();
            notify();
            return;
        }
        m_settlement = provider->settlements().payment(*m_orderId, m_paymentId, teller(), m_paymentSentAt);
        connect(m_settlement, &MoneySettlement::ended, this, &CheckoutFlow::onSettled);
    }
    m_detached = true;
    setParent(m_settlement);
    notify();
    Q_EMIT detached();
}

void CheckoutFlow::finishWith(const QVariant &value)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT closeRequested(value);
}

void CheckoutFlow::moneyBack()
{
    if (--m_moneyOut > 0)
        return;
    // Waiters resume from the event loop, once the step that answered has run its course.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [settled = m_settled]() mutable { settled.complete(); }, Qt::QueuedConnection);
    if (m_detached) {
        // An answer that decided nothing on its own (the request that followed it was
        // dropped): the records decide.
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (m_detached && m_moneyOut == 0 && m_settlement && m_settlement->isOpen()
                    && !m_settlement->readingRecords())
                    m_settlement->readRecords();
            },
            Qt::QueuedConnection);
    }
}

void CheckoutFlow::setState(PaymentState state)
{
    m_status = state;
    notify();
}

void CheckoutFlow::setError(const QString &text)
{
    m_status = PaymentState::error;
    m_errorText = text;
    notify();
}

void CheckoutFlow::resetFlow()
{
    ++m_attempt;
    m_selectedMethod.reset();
    m_publishableKey.reset();
    m_paymentId.reset();
    m_redirectUrl.reset();
    m_errorText.reset();
    m_appliedPromo.reset();
    m_discount.reset();
    m_promoError.reset();
    m_allowedMethods.clear();
    m_promoText.clear();
    m_pollCount = 0;
    m_countdown = 0;
    m_pollDeadline.reset();
    m_paid = false;
    m_outcomeUnknown = false;
    m_refusedWhileClosing.reset();
    m_closeAttempts = 0;
    m_paymentSent = false;
    m_paymentSentAt.reset();
}

SharedTask<> CheckoutFlow::startOrder()
{
    SharedTask<> order(createOrder());
    m_pendingOrder = order;
    forgetWhenDone(this, order);
    return order;
}

QCoro::Task<> CheckoutFlow::forgetWhenDone(QPointer<CheckoutFlow> self, SharedTask<> order)
{
    try {
        co_await order;
    } catch (...) {
    }
    if (self && self->m_pendingOrder == order)
        self->m_pendingOrder = SharedTask<>();
}

QCoro::Task<void> CheckoutFlow::loadBalance()
{
    const Liveness::Token shown = m_liveness.token();
    QPointer<ApiProvider> provider = apiProvider();
    WalletBalance read{WalletBalance::State::failed, 0};
    try {
        if (provider && hasText(provider->authToken())) {
            auto preparing = ApiProvider::preparedClient(provider);
            ApiClient *client = co_await preparing;
            if (!shown)
                co_return;
            auto getting = WalletApi(*client).getWallet();
            const ApiResponse<WalletInfo> answer = co_await getting;
            if (answer.code == 0 && answer.data)
                read = WalletBalance::of(answer.data->availableBalance);
        }
    } catch (const std::exception &e) {
        if (shown)
            log(QStringLiteral("[Payment] wallet balance error: ") + QString::fromUtf8(e.what()));
    }
    if (!shown)
        co_return;
    m_balance = read;
    notify();
}

// ---- order ----

QCoro::Task<void> CheckoutFlow::createOrder()
{
    if (m_orderId) {
        setError(checkoutText(catalogue(), CheckoutText::orderPending));
        co_return;
    }
    m_paid = false;
    setState(PaymentState::processing);
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider) {
        setError(checkoutText(catalogue(), CheckoutText::cannotConnect));
        co_return;
    }
    if (!hasText(provider->authToken())) {
        // Without a session because the service could not be reached, nobody can sign in.
        setError(checkoutText(catalogue(), provider->isSessionOwed() ? CheckoutText::cannotConnect
                                                                     : CheckoutText::signInForOrder));
        co_return;
    }
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    const QString productId = m_in.product.value(QStringLiteral("id")).toString();
    const int quantity = m_in.quantity;
    try {
        auto preparing = ApiProvider::preparedClient(provider);
        ApiClient *client = co_await preparing;
        if (!shown || attempt != m_attempt)
            co_return;
        log(QStringLiteral("[Payment] createOrder: productId=") + productId + QStringLiteral(", quantity=")
            + QString::number(quantity));
        auto creating = OrderApi(*client).createOrder<Order>(productId, quantity, Order::fromJson);
        const ApiResponse<Order> answer = co_await creating;
        if (!shown || attempt != m_attempt)
            co_return;
        log(QStringLiteral("[Payment] createOrder response: success=") + yesNo(answer.code == 0)
            + QStringLiteral(", orderId=") + (answer.data ? answer.data->id : QStringLiteral("null")));
        if (answer.code != 0 || !answer.data) {
            setError(paymentErrorMessage(catalogue(), answer.code, answer.message));
            co_return;
        }
        // The order is held before its key is read: an unreadable key still leaves an order
        // for the retry or the close to cancel.
        m_orderId = answer.data->id;
        m_allowedMethods = answer.data->paymentMethods;
        m_publishableKey = answer.data->pk ? std::optional<QString>(decodePublishableKey(*answer.data->pk)) : std::nullopt;
        setState(PaymentState::selectMethod);
    } catch (const std::exception &e) {
        if (!shown)
            co_return;
        log(QStringLiteral("[Payment] createOrder error: ") + QString::fromUtf8(e.what()));
        if (attempt == m_attempt)
            setError(paymentExceptionMessage(catalogue(), QString::fromUtf8(e.what())));
    }
}

// ---- payment ----

QCoro::Task<void> CheckoutFlow::createPayment(std::optional<QString> token)
{
    if (!m_shown || !hasText(m_selectedMethod) || !m_orderId)
        co_return;
    const QString method = *m_selectedMethod;
    const bool free = m_discount == 100;
    if (method == QLatin1String("card") && !token && !free) {
        setState(PaymentState::cardInput);
        co_return;
    }
    setState(PaymentState::processing);
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !hasText(provider->authToken())) {
        setError(checkoutText(catalogue(), CheckoutText::signInForPayment));
        co_return;
    }
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    const QString orderId = *m_orderId;
    const std::optional<QString> promo = m_appliedPromo;
    // The answer is this attempt's whatever happened since it went out.
    auto current = [&]() { return shown && attempt == m_attempt; };
    // What may still change the dialog: a close that runs, or the dialog's end, takes over.
    auto inView = [&]() { return m_shown && !m_closing; };
    std::optional<MoneyOut> out;
    try {
        auto preparing = ApiProvider::preparedClient(provider);
        ApiClient *client = co_await preparing;
        // Closed before it went: nothing is paid.
        if (!current() || !inView())
            co_return;
        log(QStringLiteral("[Payment] createPayment: orderId=") + orderId + QStringLiteral(", method=") + method
            + QStringLiteral(", hasToken=") + yesNo(token.has_value()) + QStringLiteral(", hasPromo=") + yesNo(hasText(promo)));
        out.emplace(this);
        m_paymentSent = true;
        m_paymentSentAt = appClock().wallMicros();
        auto paying = PaymentApi(*client).createPayment(method, orderId, promo, token);
        const ApiResponse<Json> answer = co_await paying;
        if (!current())
            co_return;
        const Json data = answer.data.value_or(Json());
        log(QStringLiteral("[Payment] createPayment response: success=") + yesNo(answer.code == 0)
            + QStringLiteral(", paymentId=") + json::textFormOr(data, "id", QStringLiteral("null"))
            + QStringLiteral(", status=") + json::textFormOr(data, "status", QStringLiteral("null")));
        const MoneyAnswer said = moneyAnswerOf(answer);
        if (said == MoneyAnswer::told && answer.code == 0) {
            const std::optional<PaymentAnswer> paid = readPaymentAnswer(answer.data);
            if (!paid) {
                // Accepted, with data nobody can read: the money may have moved.
                beginSettling();
                co_return;
            }
            m_paymentId = paid->id;
            m_redirectUrl = paid->redirectUrl;
            if (paid->promoDiscount)
                m_discount = paid->promoDiscount;
            if (paid->status == QLatin1String("succeeded") || paid->status == QLatin1String("completed"))
                onPaymentSucceeded();
            else if (m_detached)
                beginSettling(); // nobody waits on the payment page: the records say how it ended
            else if (!inView())
                co_return; // not paid: the close goes on
            else if (hasText(m_redirectUrl))
                openRedirect();
            else
                startPolling();
            co_return;
        }
        if (said == MoneyAnswer::notTold) {
            // The request went and the service has not said what it made of it: it may
            // have taken the payment, so this is no refusal to retry or cancel on.
            beginSettling();
            co_return;
        }
        const QString refusal = isPaymentMethodValidationError(answer.message)
            ? checkoutText(catalogue(), CheckoutText::methodUnavailableText)
            : paymentErrorMessage(catalogue(), answer.code, answer.message);
        if (m_detached) {
            settleDetached(MoneySettlement::Outcome::notTaken, refusal);
            co_return;
        }
        if (!inView()) {
            // A close waited for this answer: it tells the refusal as the dialog goes.
            if (m_closing)
                m_refusedWhileClosing = refusal;
            co_return;
        }
        if (isPaymentMethodValidationError(answer.message))
            showMethodUnavailable();
        else
            setError(refusal);
    } catch (const std::exception &e) {
        if (!shown)
            co_return;
        // Raised before the request could leave (no endpoint, no client).
        const QString error = QString::fromUtf8(e.what());
        log(QStringLiteral("[Payment] createPayment error: ") + error);
        if (m_detached) {
            settleDetached(MoneySettlement::Outcome::notTaken, paymentExceptionMessage(catalogue(), error));
            co_return;
        }
        if (!current() || !inView())
            co_return;
        if (isPaymentMethodValidationError(error))
            showMethodUnavailable();
        else
            setError(paymentExceptionMessage(catalogue(), error));
    }
}

void CheckoutFlow::showMethodUnavailable()
{
    // The dialog goes without a result; the order stays open on the service.
    finishWith(QVariant());
    Q_EMIT methodUnavailable();
}

// ---- card ----

QCoro::Task<void> CheckoutFlow::submitCard()
{
    setState(PaymentState::processing);
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    auto tokenizing = createStripeToken();
    const std::optional<QString> token = co_await tokenizing;
    if (!token || !shown || attempt != m_attempt || m_closing)
        co_return;
    auto paying = createPayment(token);
    co_await paying;
}

QCoro::Task<std::optional<QString>> CheckoutFlow::createStripeToken()
{
    if (!m_publishableKey) {
        setError(checkoutText(catalogue(), CheckoutText::cardUnavailable));
        co_return std::nullopt;
    }
    if (m_cardExpiry.split(QLatin1Char('/')).size() != 2) {
        setError(checkoutText(catalogue(), CheckoutText::invalidExpiry));
        co_return std::nullopt;
    }
    // Card data goes over https to the configured processor, or nowhere.
    const std::optional<QUrl> url = DeploymentSettings::cardTokenUrl();
    if (!url) {
        setError(checkoutText(catalogue(), CheckoutText::cardUnavailable));
        co_return std::nullopt;
    }
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    auto current = [&]() { return shown && attempt == m_attempt && !m_closing; };
    log(QStringLiteral("[Payment] createStripeToken: submitting card to Stripe"));
    const QString cardError = checkoutText(catalogue(), CheckoutText::cardError);
    try {
        auto posting = m_cardTokens.post(*url, *m_publishableKey, cardTokenForm(m_cardNumber, m_cardExpiry, m_cardCvc));
        const CardTokenAnswer answer = co_await posting;
        if (!current())
            co_return std::nullopt;
        log(QStringLiteral("[Payment] createStripeToken response: statusCode=") + QString::number(answer.status));
        const CardTokenOutcome outcome = readCardTokenAnswer(answer);
        switch (outcome.kind) {
        case CardTokenOutcome::Kind::token:
            co_return outcome.value;
        case CardTokenOutcome::Kind::refused: {
            const QString message = outcome.value.isEmpty() ? cardError : outcome.value;
            log(QStringLiteral("[Payment] createStripeToken error: ") + message);
            setError(message);
            co_return std::nullopt;
        }
        case CardTokenOutcome::Kind::failed:
            log(QStringLiteral("[Payment] createStripeToken error: ") + outcome.value);
            setError(cardError + QStringLiteral(": ") + outcome.value);
            co_return std::nullopt;
        }
    } catch (const std::exception &e) {
        if (!current())
            co_return std::nullopt;
        const QString error = QString::fromUtf8(e.what());
        log(QStringLiteral("[Payment] createStripeToken error: ") + error);
        setError(cardError + QStringLiteral(": ") + error);
    }
    co_return std::nullopt;
}

void CheckoutFlow::setCardNumber(const QString &typed)
{
    const QString digits = DigitsOnlyFormatter().formatEditUpdate({}, TextEditingValue::collapsedAtEnd(typed)).text;
    const QString text = CardNumberFormatter().formatEditUpdate({}, TextEditingValue::collapsedAtEnd(digits)).text;
    const bool changedText = text != m_cardNumber;
    m_cardNumber = text;
    if (changedText)
        onCardNumberChanged();
    // Also when only the field had more than it keeps: the view takes the kept text back.
    notify();
}

void CheckoutFlow::onCardNumberChanged()
{
    const QString digits = digitsOf(m_cardNumber);
    m_cardType = detectCardType(digits);
    m_cardNumberValid = digits.size() >= 13 && isLuhnValid(digits);
    if (digits.size() >= 16 && m_focusedField == QLatin1String("number"))
        Q_EMIT focusRequested(QStringLiteral("expiry"));
}

void CheckoutFlow::setCardExpiry(const QString &typed)
{
    const QString digits = DigitsOnlyFormatter().formatEditUpdate({}, TextEditingValue::collapsedAtEnd(typed)).text;
    const QString text = CardExpiryFormatter().formatEditUpdate({}, TextEditingValue::collapsedAtEnd(digits)).text;
    const bool changedText = text != m_cardExpiry;
    m_cardExpiry = text;
    if (changedText)
        onExpiryChanged();
    notify();
}

void CheckoutFlow::onExpiryChanged()
{
    const DateTime::Fields now = currentTime().fields();
    m_expiryValid = isExpiryValid(m_cardExpiry, now.year, now.month);
    if (m_cardExpiry.size() == 5 && m_focusedField == QLatin1String("expiry"))
        Q_EMIT focusRequested(QStringLiteral("cvc"));
}

QString CheckoutFlow::expiryError() const
{
    // A whole date that is past, or no date: the reason "Pay Now" stays off.
    if (m_cardExpiry.size() == 5 && !m_expiryValid)
        return checkoutText(catalogue(), CheckoutText::invalidExpiry);
    return {};
}

void CheckoutFlow::setCardCvc(const QString &typed)
{
    const QString text = digitsOf(typed).left(cvcLengthFor(m_cardType));
    const bool changedText = text != m_cardCvc;
    m_cardCvc = text;
    if (changedText)
        onCvcChanged();
    notify();
}

void CheckoutFlow::onCvcChanged()
{
    // Only the CVC's own change counts: a later change of the brand leaves the flag.
    m_cvcValid = m_cardCvc.size() == cvcLengthFor(m_cardType);
}

void CheckoutFlow::setFocusedField(const QString &field)
{
    if (m_focusedField == field)
        return;
    m_focusedField = field;
    notify();
}

QVariantList CheckoutFlow::acceptedBrands() const
{
    QVariantList out;
    for (const CardBrandMark &b : acceptedCardBrands())
        out.append(QVariantMap{{QStringLiteral("id"), b.id}, {QStringLiteral("color"), QColor::fromRgba(b.color)}});
    return out;
}

// ---- polling ----

void CheckoutFlow::openRedirect()
{
    // On the desktop every payment page, whatever its scheme, is shown for the customer's
    // phone to scan; nothing is launched here.
    setState(PaymentState::qrCode);
    startPolling();
}

void CheckoutFlow::startPolling()
{
    m_pollCount = 0;
    m_pollTimer.stop();
    log(QStringLiteral("[Payment] startPolling: paymentId=")
        + (m_paymentId ? QString::number(*m_paymentId) : QStringLiteral("null")) + QStringLiteral(", interval=")
        + QString::number(kPollInterval.count()) + QStringLiteral("s"));
    m_pollDeadline = appClock().monotonicMicros() + std::chrono::microseconds(kPollInterval).count();
    m_countdown = int(kPollInterval.count());
    m_pollTimer.start();
    if (m_status != PaymentState::qrCode && m_status != PaymentState::redirecting)
        setState(PaymentState::polling);
    else
        notify();
}

void CheckoutFlow::stopPolling()
{
    m_pollTimer.stop();
    m_pollDeadline.reset();
}

void CheckoutFlow::onPollTick()
{
    if (!m_pollDeadline)
        return;
    const qint64 left = (*m_pollDeadline - appClock().monotonicMicros()) / 1000000;
    if (left > 0) {
        if (left != m_countdown) {
            m_countdown = int(left);
            notify();
        }
        return;
    }
    m_pollDeadline = appClock().monotonicMicros() + std::chrono::microseconds(kPollInterval).count();
    m_countdown = int(kPollInterval.count());
    notify();
    checkStatus();
}

QCoro::Task<void> CheckoutFlow::checkStatus()
{
    if (!m_orderId)
        co_return;
    ++m_pollCount;
    if (m_pollCount >= kMaxPolls) {
        stopPolling();
        // Checks that got no word from the service say nothing of the payment either:
        // its records decide, not the time the checks took.
        if (!m_lastCheckTold && m_checkOpenFor != m_attempt) {
            beginSettling();
            co_return;
        }
        setError(checkoutText(catalogue(), CheckoutText::paymentTimeout));
        co_return;
    }
    // One check at a time: one falling due while the last is open counts, and sends nothing.
    if (m_checkOpenFor == m_attempt)
        co_return;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !hasText(provider->authToken()) || !m_paymentId)
        co_return;
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    const qint64 paymentId = *m_paymentId;
    const QString orderId = *m_orderId;
    const int count = m_pollCount;
    m_checkOpenFor = attempt;
    struct OpenCheck
    {
        CheckoutFlow *flow;
        Liveness::Token shown;
        quint64 attempt;
        ~OpenCheck()
        {
            if (shown && flow->m_checkOpenFor == attempt)
                flow->m_checkOpenFor.reset();
        }
    } open{this, shown, attempt};
    // The answer is this payment's, and nothing has decided the checkout since; a close
    // meanwhile waits for it.
    auto counts = [&]() { return shown && attempt == m_attempt && !m_paid && m_paymentId == paymentId; };
    // A final refusal shows only while the dialog waits for the payment.
    auto waiting = [&]() {
        return m_shown && !m_closing
            && (m_status == PaymentState::qrCode || m_status == PaymentState::redirecting
                || m_status == PaymentState::polling);
    };

    ApiClient *client = nullptr;
    ApiResponse<Json> answer;
    std::optional<MoneyOut> out;
    try {
        auto preparing = ApiProvider::preparedClient(provider);
        client = co_await preparing;
        if (!counts() || !m_shown || m_closing)
            co_return;
        log(QStringLiteral("[Payment] checkPaymentStatus: paymentId=") + QString::number(paymentId)
            + QStringLiteral(", pollCount=") + QString::number(count));
        out.emplace(this);
        auto checking = PaymentApi(*client).confirmPayment(paymentId);
        answer = co_await checking;
    } catch (const std::exception &e) {
        if (shown)
            log(QStringLiteral("[Payment] checkPaymentStatus error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!counts())
        co_return;
    // Anything but the service's own readable word leaves the checks going.
    const bool told = moneyAnswerOf(answer) == MoneyAnswer::told
        && (answer.code != 0 || (answer.data && answer.data->is_object()));
    m_lastCheckTold = told;
    if (!told || answer.code != 0) {
        if (!told)
            log(QStringLiteral("[Payment] checkPaymentStatus: not told (") + answer.message + QLatin1Char(')'));
        if (m_detached && (!m_settlement || !m_settlement->readingRecords()))
            beginSettling();
        co_return;
    }
    const QString status = json::textFormOr(*answer.data, "status");
    log(QStringLiteral("[Payment] checkPaymentStatus response: status=") + status);
    if (status == QLatin1String("succeeded")) {
        // Paid from here on: no further check, and a close cancels nothing.
        stopPolling();
        m_paid = true;
        auto confirming = confirmOrder(client, orderId);
        co_await confirming;
        if (!shown || attempt != m_attempt)
            co_return;
        onPaymentSucceeded();
    } else if (isRefusedStatus(status)) {
        stopPolling();
        if (m_detached)
            settleDetached(MoneySettlement::Outcome::notTaken, checkoutText(catalogue(), CheckoutText::paymentDeclined));
        else if (waiting())
            setError(checkoutText(catalogue(), CheckoutText::paymentDeclined));
        else if (m_closing)
            m_refusedWhileClosing = checkoutText(catalogue(), CheckoutText::paymentDeclined);
    } else if (m_detached) {
        // Still open, and nobody waits on its page any more: the records say how it ended.
        beginSettling();
    }
}

QCoro::Task<void> CheckoutFlow::confirmOrder(ApiClient *client, QString orderId)
{
    log(QStringLiteral("[Payment] confirmOrder: orderId=") + orderId);
    std::optional<MoneyOut> out;
    out.emplace(this);
    try {
        auto confirming = OrderApi(*client).confirmOrder<Order>(orderId, Order::fromJson);
        co_await confirming;
    } catch (const std::exception &) {
    }
}

void CheckoutFlow::onPaymentSucceeded()
{
    stopPolling();
    m_paid = true;
    m_outcomeUnknown = false;
    if (m_settlement && m_settlement->isOpen()) {
        if (!m_shown) {
            // No dialog to show it: the settlement tells.
            m_settlement->resolve(MoneySettlement::Outcome::taken);
            return;
        }
        m_settlement->markTold();
        m_settlement->resolve(MoneySettlement::Outcome::taken);
    }
    setState(PaymentState::success);
    if (!m_shown) {
        finishWith(resultMap());
        return;
    }
    AppTimer::singleShot(kSuccessDelay, this, [this]() {
        if (m_shown)
            finishWith(resultMap());
    });
}

void CheckoutFlow::settleDetached(MoneySettlement::Outcome outcome, const QString &refusal)
{
    if (m_settlement && m_settlement->isOpen())
        m_settlement->resolve(outcome, refusal);
}

MoneySettlement::Teller CheckoutFlow::teller() const
{
    // Told in the checkout's language while the flow is there, else the root view's.
    return [flow = QPointer<const CheckoutFlow>(this)](const MoneySettlement &settled) { settled.tell(flow); };
}

void CheckoutFlow::beginSettling()
{
    m_outcomeUnknown = true;
    stopPolling();
    ApiProvider *provider = apiProvider();
    if ((!m_settlement || !m_settlement->isOpen()) && provider && m_orderId) {
        m_settlement = provider->settlements().payment(*m_orderId, m_paymentId, teller(), m_paymentSentAt);
        connect(m_settlement, &MoneySettlement::ended, this, &CheckoutFlow::onSettled);
    } else if (m_settlement) {
        m_settlement->setPaymentId(m_paymentId);
    }
    log(QStringLiteral("[Payment] outcome not told: orderId=") + m_orderId.value_or(QString())
        + QStringLiteral(", settling from the service's records"));
    if (m_settlement)
        m_settlement->readRecords();
    if (m_shown && !m_closing)
        setState(PaymentState::confirming);
    else
        notify();
}

void CheckoutFlow::onSettled(MoneySettlement *settlement)
{
    // A dialog that closed (or is closing) tells nothing: the settlement's teller does.
    if (settlement != m_settlement || !m_shown || m_finished)
        return;
    switch (settlement->outcome()) {
    case MoneySettlement::Outcome::taken:
        // The dialog shows it: the success view, and the paid map to its caller.
        settlement->markTold();
        if (m_status != PaymentState::success)
            onPaymentSucceeded();
        return;
    case MoneySettlement::Outcome::notTaken:
    case MoneySettlement::Outcome::unconfirmed: {
        // The service's records say it was not paid, or nothing said so within the
        // window: the dialog tells it, and only now may the customer act again.
        settlement->markTold();
        m_outcomeUnknown = false;
        stopPolling();
        const QString text = !settlement->refusal().isEmpty() ? settlement->refusal()
            : settlement->outcome() == MoneySettlement::Outcome::notTaken
            ? checkoutText(catalogue(), CheckoutText::paymentDeclined)
            : checkoutText(catalogue(), CheckoutText::paymentTimeout);
        if (m_closing)
            return;
        setError(text);
        return;
    }
    case MoneySettlement::Outcome::dropped:
    case MoneySettlement::Outcome::open:
        // The account went: nothing of it is shown.
        m_outcomeUnknown = false;
        finishWith(QVariant());
        return;
    }
}

bool CheckoutFlow::paysCashback() const
{
    // The balance pays the discounted amount already: no cashback comes on top of it.
    return m_appliedPromo.has_value() && m_discount.value_or(0) < 100 && m_selectedMethod != QStringLiteral("balance");
}

QVariantMap CheckoutFlow::resultMap() const
{
    const bool cashback = paysCashback();
    return {{QStringLiteral("success"), true},
            {QStringLiteral("order_id"), m_orderId.value_or(QString())},
            {QStringLiteral("payment_id"), m_paymentId ? QVariant(qlonglong(*m_paymentId)) : QVariant()},
            {QStringLiteral("payment_method"), m_selectedMethod.value_or(QString())},
            {QStringLiteral("cashback_credited"), cashback}};
}

// ---- close and retry ----

void CheckoutFlow::close()
{
    closeFlow();
}

QCoro::Task<bool> CheckoutFlow::tryCancelOrder(std::optional<QString> id)
{
    m_cancelUnsent = false;
    if (!id || id->isEmpty())
        co_return true;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !hasText(provider->authToken())) {
        m_cancelUnsent = true;
        co_return false;
    }
    const Liveness::Token shown = m_liveness.token();
    try {
        auto preparing = ApiProvider::preparedClient(provider);
        ApiClient *client = co_await preparing;
        auto cancelling = OrderApi(*client).cancelOrder(*id);
        const ApiResponse<NoData> answer = co_await cancelling;
        if (shown)
            m_cancelUnsent = answer.unsent;
        co_return answer.code == 0;
    } catch (const std::exception &) {
        // Raised before the request could leave (no endpoint, the provider gone).
        if (shown)
            m_cancelUnsent = true;
        co_return false;
    }
}

bool CheckoutFlow::cancelSurelyFailed() const
{
    // No payment of this order ever left, and the cancel never reached the service:
    // nothing can have been paid, so this is the cancel's own failure.
    return m_cancelUnsent && !m_paymentSent;
}

QCoro::Task<std::pair<QString, bool>> CheckoutFlow::cancelUnpaidOrder()
{
    if (m_paid)
        co_return std::make_pair(QString(), true);
    const Liveness::Token shown = m_liveness.token();
    const std::optional<QString> id = m_orderId;
    auto cancelling = tryCancelOrder(id);
    const bool ok = co_await cancelling;
    if (ok && shown && m_orderId == id)
        m_orderId.reset();
    co_return std::make_pair(ok ? QString() : CheckoutFixedText::cancelFailed, ok);
}

QCoro::Task<CheckoutFlow::LastCheck> CheckoutFlow::checkBeforeCancel(bool afterRefusal)
{
    if (m_paid)
        co_return LastCheck::paid;
    if (!m_orderId || (!m_paymentId && !afterRefusal))
        co_return LastCheck::notPaid;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !hasText(provider->authToken()))
        co_return LastCheck::notPaid;
    const Liveness::Token shown = m_liveness.token();
    const QString orderId = *m_orderId;
    const std::optional<qint64> paymentId = m_paymentId;
    std::optional<MoneyOut> out;
    out.emplace(this);
    try {
        auto preparing = ApiProvider::preparedClient(provider);
        ApiClient *client = co_await preparing;
        if (!shown)
            co_return LastCheck::notPaid;
        if (paymentId) {
            log(QStringLiteral("[Payment] checkPaymentStatus before cancel: paymentId=") + QString::number(*paymentId));
            auto checking = PaymentApi(*client).confirmPayment(*paymentId);
            const ApiResponse<Json> answer = co_await checking;
            if (!shown)
                co_return LastCheck::notPaid;
            // Only the service's own word says the payment was not made: a check that
            // never reached it says nothing of a payment the service already has.
            const MoneyAnswer said = moneyAnswerOf(answer);
            if (said != MoneyAnswer::told || (answer.code == 0 && (!answer.data || !answer.data->is_object())))
                co_return LastCheck::unknown;
            if (said == MoneyAnswer::told && answer.code == 0
                && json::textFormOr(*answer.data, "status") == QLatin1String("succeeded")) {
                m_paid = true;
                auto confirming = confirmOrder(client, orderId);
                co_await confirming;
                co_return LastCheck::paid;
            }
            co_return LastCheck::notPaid;
        }
        // No payment of this attempt to ask about: the order's own record.
        RequestOptions read = RouteOptions::signedIn();
        read.retry = false;
        auto listing = client->request(QStringLiteral("/order"), QStringLiteral("GET"), read);
        const ApiResponse<Json> answer = co_await listing;
        if (!shown)
            co_return LastCheck::notPaid;
        // A list the service did not give says nothing of the order.
        if (moneyAnswerOf(answer) != MoneyAnswer::told || answer.code != 0 || !answer.data)
            co_return LastCheck::unknown;
        const Json *list = answer.data->is_object() ? json::find(*answer.data, "orders") : &*answer.data;
        if (list && list->is_array()) {
            for (const Json &order : *list) {
                if (order.is_object() && json::textFormOr(order, "id") == orderId
                    && json::textFormOr(order, "status").toLower() == QLatin1String("completed")) {
                    m_paid = true;
                    co_return LastCheck::paid;
                }
            }
        }
    } catch (const std::exception &e) {
        // Nothing asked (no endpoint, the provider gone): nothing known either.
        if (!shown)
            co_return LastCheck::notPaid;
        log(QStringLiteral("[Payment] check before cancel error: ") + QString::fromUtf8(e.what()));
        co_return LastCheck::unknown;
    }
    co_return LastCheck::notPaid;
}

QCoro::Task<void> CheckoutFlow::closeFlow()
{
    if (m_closing || !m_shown)
        co_return;
    // Paid and nothing out: this way out gives the paid checkout's map too.
    if (m_paid && m_moneyOut == 0) {
        finishWith(resultMap());
        co_return;
    }
    // Being confirmed: the dialog goes at once, and the settlement tells how it ended.
    if (m_outcomeUnknown && m_moneyOut == 0) {
        finishWith(QVariant());
        co_return;
    }
    m_closing = true;
    stopPolling();
    notify();
    const Liveness::Token shown = m_liveness.token();
    // The order being created is the one to cancel.
    if (m_pendingOrder.isValid() && !m_pendingOrder.isDone()) {
        const SharedTask<> creating = m_pendingOrder;
        try {
            co_await creating;
        } catch (...) {
        }
        if (!shown)
            co_return;
    }
    // A payment, check or confirmation out: its answer decides before anything is
    // cancelled.
    if (m_moneyOut > 0) {
        const SharedTask<> settled = m_settled.future();
        co_await settled;
        if (!shown)
            co_return;
    }
    // The dialog went meanwhile: its end has decided.
    if (!m_shown)
        co_return;
    auto paidNow = [&]() {
        m_closing = false;
        // The success view closes the dialog with the map a moment later.
        if (m_status != PaymentState::success)
            onPaymentSucceeded();
        else
            notify();
    };
    if (m_paid) {
        paidNow();
        co_return;
    }
    if (m_outcomeUnknown) {
        // The order stays for the service's records to settle; the user is told later.
        finishWith(QVariant());
        co_return;
    }
    for (bool afterRefusal : {false, true}) {
        auto checking = checkBeforeCancel(afterRefusal);
        const LastCheck last = co_await checking;
        if (!shown || !m_shown)
            co_return;
        if (last == LastCheck::paid) {
            paidNow();
            co_return;
        }
        if (last == LastCheck::unknown) {
            beginSettling();
            finishWith(QVariant());
            co_return;
        }
        if (afterRefusal)
            break;
        auto cancelling = cancelUnpaidOrder();
        const auto [message, ok] = co_await cancelling;
        if (!shown)
            co_return;
        if (ok) {
            closedUnpaid();
            co_return;
        }
        if (cancelSurelyFailed())
            break;
    }
    ++m_closeAttempts;
    const QString message = CheckoutFixedText::cancelFailed;
    if (m_closeAttempts < 2) {
        m_closing = false;
        setError(message);
        showBanner(message);
        co_return;
    }
    // A second failure in a row: the dialog goes, and the unpaid order stays.
    closedUnpaid();
}

void CheckoutFlow::closedUnpaid()
{
    finishWith(QVariant());
    // The payment this close waited for was refused: said once, on the screen beneath.
    if (const std::optional<QString> refusal = std::exchange(m_refusedWhileClosing, std::nullopt))
        ZelMessenger::showError(nullptr, *refusal);
}

QCoro::Task<void> CheckoutFlow::retry()
{
    // Not while a payment is being made or confirmed: its answer decides first.
    if (m_closing || !m_shown || m_outcomeUnknown || m_status == PaymentState::processing
        || m_status == PaymentState::confirming || paymentBeingConfirmed(apiProvider()))
        co_return;
    stopPolling();
    m_status = PaymentState::processing;
    m_errorText.reset();
    notify();
    const Liveness::Token shown = m_liveness.token();
    // A check still out (the wait ran out meanwhile) decides before the order goes.
    if (m_moneyOut > 0) {
        const SharedTask<> settled = m_settled.future();
        co_await settled;
        if (!shown || !m_shown || m_closing || m_paid || m_outcomeUnknown)
            co_return;
    }
    for (bool afterRefusal : {false, true}) {
        auto checking = checkBeforeCancel(afterRefusal);
        const LastCheck last = co_await checking;
        if (!shown || !m_shown || m_closing)
            co_return;
        if (last == LastCheck::paid) {
            onPaymentSucceeded();
            co_return;
        }
        if (last == LastCheck::unknown) {
            beginSettling();
            co_return;
        }
        if (afterRefusal)
            break;
        const std::optional<QString> unpaid = m_orderId;
        auto cancelling = tryCancelOrder(unpaid);
        const bool ok = co_await cancelling;
        if (!shown)
            co_return;
        if (ok) {
            if (m_orderId == unpaid)
                m_orderId.reset();
            resetFlow();
            startOrder();
            co_return;
        }
        if (cancelSurelyFailed())
            break;
    }
    setError(CheckoutFixedText::cancelFailed);
    showBanner(CheckoutFixedText::cancelFailed);
}

// ---- taps ----

void CheckoutFlow::primaryAction()
{
    // The button's condition again, here: a second click of a double click finds the
    // state moved on and does nothing.
    if (!m_shown || !actionEnabled())
        return;
    switch (m_status) {
    case PaymentState::selectMethod:
        appHaptics().selectionClick();
        createPayment();
        break;
    case PaymentState::cardInput:
        appHaptics().selectionClick();
        submitCard();
        break;
    case PaymentState::error:
        retry();
        break;
    default:
        break;
    }
}

void CheckoutFlow::selectMethod(const QString &id)
{
    if (!m_shown || m_status != PaymentState::selectMethod)
        return;
    for (const MethodTile &tile : ::methodTiles(m_allowedMethods, m_balance, m_in.amount, m_discount, nullptr)) {
        if (tile.id != id || !tile.enabled)
            continue;
        appHaptics().lightImpact();
        m_selectedMethod = id;
        notify();
        return;
    }
}

// ---- promo ----

void CheckoutFlow::setPromoText(const QString &typed)
{
    m_promoText = promoFieldText(typed);
    // An emptied field has nothing wrong with it.
    if (m_promoText.isEmpty())
        m_promoError.reset();
    notify();
}

QString CheckoutFlow::promoHint() const
{
    return DeploymentSettings::fixedPromoCode().value_or(QString());
}

void CheckoutFlow::applyPromoCode()
{
    applyPromoFlow();
}

QCoro::Task<void> CheckoutFlow::applyPromoFlow()
{
    if (!m_shown)
        co_return;
    const QString code = m_promoText.trimmed().toUpper();
    if (!isWellFormedPromoCode(code, DeploymentSettings::fixedPromoCode())) {
        m_promoError = checkoutText(catalogue(), CheckoutText::promoFormat);
        notify();
        co_return;
    }
    if (m_promoBusy)
        co_return;
    appHaptics().lightImpact();
    m_promoBusy = true;
    m_promoError.reset();
    notify();
    const Liveness::Token shown = m_liveness.token();
    const quint64 attempt = m_attempt;
    auto current = [&]() { return shown && attempt == m_attempt && !m_closing; };
    QPointer<ApiProvider> provider = apiProvider();
    try {
        if (!provider)
            throw std::runtime_error("Service unavailable");
        // The client as the order left it: its token and room id are set.
        auto checking = PromoApi(provider->apiService().client()).check(code);
        const ApiResponse<Json> answer = co_await checking;
        if (current()) {
            if (answer.code != 0 || !answer.data) {
                m_appliedPromo.reset();
                m_discount.reset();
                m_promoError = promoErrorMessage(catalogue(), answer.code, answer.message);
            } else {
                std::optional<int> discount;
                bool readable = true;
                try {
                    discount = readDiscount(*answer.data, "discount");
                } catch (const FormatError &) {
                    readable = false;
                }
                if (readable) {
                    m_discount = discount;
                    m_appliedPromo = code;
                    m_promoError.reset();
                } else {
                    m_appliedPromo.reset();
                    m_discount.reset();
                    m_promoError = promoErrorMessage(catalogue(), 500, ApiTexts::invalidFormat);
                }
            }
        }
    } catch (const std::exception &e) {
        if (current()) {
            m_appliedPromo.reset();
            m_discount.reset();
            m_promoError = paymentExceptionMessage(catalogue(), QString::fromUtf8(e.what()));
        }
    }
    if (!shown)
        co_return;
    m_promoBusy = false;
    notify();
}

void CheckoutFlow::clearPromoCode()
{
    if (!m_shown)
        return;
    appHaptics().selectionClick();
    m_appliedPromo.reset();
    m_discount.reset();
    m_promoError.reset();
    m_promoText.clear();
    notify();
}

QString CheckoutFlow::promoAppliedLine() const
{
    if (!m_appliedPromo)
        return {};
    return checkoutPromoApplied(catalogue(), *m_appliedPromo, int(m_discount.value_or(0)));
}

QString CheckoutFlow::promoCashbackLine() const
{
    if (!m_appliedPromo || !m_discount || *m_discount < 1 || *m_discount > 99
        || m_selectedMethod == QStringLiteral("balance"))
        return {};
    return checkoutPromoCashbackLine(catalogue(), int(*m_discount));
}

// ---- texts ----

QString CheckoutFlow::stateName() const
{
    switch (m_status) {
    case PaymentState::selectMethod: return QStringLiteral("selectMethod");
    case PaymentState::processing: return QStringLiteral("processing");
    case PaymentState::cardInput: return QStringLiteral("cardInput");
    case PaymentState::qrCode: return QStringLiteral("qrCode");
    case PaymentState::redirecting: return QStringLiteral("redirecting");
    case PaymentState::polling: return QStringLiteral("polling");
    case PaymentState::success: return QStringLiteral("success");
    case PaymentState::error: return QStringLiteral("error");
    case PaymentState::confirming: return QStringLiteral("confirming");
    }
    return {};
}

QString CheckoutFlow::stateTitle() const
{
    static const CheckoutText titles[] = {CheckoutText::selectMethodTitle, CheckoutText::processingTitle,
                                          CheckoutText::cardInputTitle,    CheckoutText::qrCodeTitle,
                                          CheckoutText::redirectingTitle,  CheckoutText::pollingTitle,
                                          CheckoutText::successTitle,      CheckoutText::errorTitle,
                                          CheckoutText::pollingTitle};
    return checkoutText(catalogue(), titles[int(m_status)]);
}

QString CheckoutFlow::amountLabel() const
{
    return checkoutText(catalogue(), CheckoutText::amountLabel) + QLatin1Char(':');
}

QString CheckoutFlow::amountText() const
{
    // Card and QR pay the full amount and get the discount back as cashback.
    if (m_selectedMethod == QStringLiteral("balance") && m_appliedPromo && m_discount && *m_discount >= 1
        && *m_discount <= 99)
        return formatAudCents(double(balancePayCents(m_in.amount, *m_discount)));
    return formatAudCents(double(m_in.amount));
}

QString CheckoutFlow::actionLabel() const
{
    const AppLocalizations *c = catalogue();
    switch (m_status) {
    case PaymentState::selectMethod: return checkoutText(c, CheckoutText::proceedLabel);
    case PaymentState::cardInput: return checkoutText(c, CheckoutText::payLabel);
    case PaymentState::qrCode:
    case PaymentState::redirecting:
    case PaymentState::polling: return checkoutCountdownLabel(c, m_countdown);
    case PaymentState::error: return checkoutText(c, CheckoutText::retryLabel);
    case PaymentState::processing:
    case PaymentState::success:
    case PaymentState::confirming: break;
    }
    return checkoutText(c, CheckoutText::waitText);
}

bool CheckoutFlow::actionEnabled() const
{
    switch (m_status) {
    case PaymentState::selectMethod: return hasText(m_selectedMethod);
    case PaymentState::cardInput: return m_cardNumberValid && m_expiryValid && m_cvcValid;
    // After an unreadable acceptance, or while any payment of the account is being
    // confirmed, a retry could pay twice.
    case PaymentState::error: return !m_closing && !m_outcomeUnknown && !paymentBeingConfirmed(apiProvider());
    default: return false;
    }
}

QString CheckoutFlow::closeLabel() const
{
    return checkoutText(catalogue(), m_status == PaymentState::error ? CheckoutText::errorCloseLabel : CheckoutText::cancelLabel);
}

QString CheckoutFlow::waitText() const
{
    return checkoutText(catalogue(), CheckoutText::waitText);
}

QString CheckoutFlow::errorViewText() const
{
    return hasText(m_errorText) ? *m_errorText : checkoutText(catalogue(), CheckoutText::genericPayment);
}

QString CheckoutFlow::qrCaption() const
{
    return checkoutText(catalogue(), m_selectedMethod == QStringLiteral("wechat_pay") ? CheckoutText::scanToPayWeChat
                                                                                     : CheckoutText::scanToPay);
}

QString CheckoutFlow::cashbackNote() const
{
    if (!m_appliedPromo || !m_discount || *m_discount < 1 || *m_discount > 99)
        return {};
    return checkoutCashbackNote(catalogue(), formatAudCents(double(cashbackCents(m_in.amount, *m_discount))));
}

QString CheckoutFlow::waitViewLine() const
{
    if (m_status == PaymentState::redirecting)
        return checkoutText(catalogue(), CheckoutText::redirectingText);
    if (m_status == PaymentState::polling || m_status == PaymentState::confirming)
        return checkoutText(catalogue(), CheckoutText::confirmingText);
    return {};
}

QString CheckoutFlow::nextCheckLine() const
{
    // The records are read on a pause of their own, not on the countdown.
    if (m_status == PaymentState::confirming)
        return {};
    return checkoutNextCheckText(catalogue(), m_countdown);
}

QVariantList CheckoutFlow::methodTiles() const
{
    QVariantList out;
    for (const MethodTile &tile : ::methodTiles(m_allowedMethods, m_balance, m_in.amount, m_discount, catalogue()))
        out.append(tile.toMap());
    return out;
}

QVariantMap CheckoutFlow::labels() const
{
    const AppLocalizations *c = catalogue();
    return {{QStringLiteral("cardInformation"), checkoutText(c, CheckoutText::cardInformation)},
            {QStringLiteral("securePayments"), checkoutText(c, CheckoutText::securePayments)},
            {QStringLiteral("numberHint"), CheckoutFixedText::numberHint},
            {QStringLiteral("expiryHint"), CheckoutFixedText::expiryHint},
            {QStringLiteral("cvcHint"), CheckoutFixedText::cvcHint},
            {QStringLiteral("promoTitle"), checkoutText(c, CheckoutText::promoTitle)},
            {QStringLiteral("apply"), checkoutText(c, CheckoutText::applyLabel)},
            {QStringLiteral("remove"), checkoutText(c, CheckoutText::removeLabel)},
            {QStringLiteral("waiting"), checkoutText(c, CheckoutText::waitingText)},
            {QStringLiteral("mayTakeAMoment"), checkoutText(c, CheckoutText::mayTakeAMoment)}};
}
