#include "moneysettlement.h"

#include "apiclient.h"
#include "apiprovider.h"
#include "endpoints.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSettlement, "vantorel.api.settlement")

namespace {

// The order's status in an answer of GET "/order", lower case; empty when the order is
// not in it.
QString orderStatusIn(const Json &data, const QString &orderId)
{
    const Json *list = nullptr;
    if (data.is_object()) {
        if (const Json *orders = json::find(data, "orders"); orders && orders->is_array())
            list = orders;
    } else if (data.is_array()) {
        list = &data;
    }
    if (!list)
        return {};
    for (const Json &order : *list) {
        if (order.is_object() && json::textFormOr(order, "id") == orderId)
            return json::textFormOr(order, "status", QStringLiteral("pending")).toLower();
    }
    return {};
}

bool isRefusedStatus(const QString &status)
{
    return status == QLatin1String("failed") || status == QLatin1String("canceled")
        || status == QLatin1String("cancelled");
}

// Reads sent once each: the settlement's own pauses come between them.
RequestOptions quietRead(std::optional<Json> body = std::nullopt)
{
    RequestOptions o = RouteOptions::signedIn(std::move(body));
    o.retry = false;
    return o;
}

} // namespace

MoneySettlement::MoneySettlement(ApiProvider &provider, Kind kind, QString account, Teller teller, QObject *parent)
    : QObject(parent), m_provider(&provider), m_kind(kind), m_account(std::move(account)), m_teller(std::move(teller))
{
}

MoneySettlement::~MoneySettlement()
{
    m_liveness.invalidate();
    if (m_outcome == Outcome::open) {
        // Gone with the provider: whoever waits hears it ended untold.
        m_outcome = Outcome::dropped;
        m_done.complete(Outcome::dropped);
    }
}

bool MoneySettlement::accountHolds() const
{
    return m_provider && m_provider->isLoggedIn() && ApiProvider::accountOf(m_provider->user()) == m_account;
}

void MoneySettlement::readRecords()
{
    if (m_reading || m_outcome != Outcome::open)
        return;
    m_reading = true;
    qCInfo(lcSettlement).noquote() << "[Settlement]" << (m_kind == Kind::payment ? "payment" : "withdrawal")
                                   << "not told: reading the service's records";
    Q_EMIT readingRecordsChanged();
    readLoop();
}

void MoneySettlement::resolve(Outcome outcome, const QString &refusal)
{
    if (m_outcome != Outcome::open)
        return;
    m_refusal = refusal;
    finish(outcome);
}

void MoneySettlement::finish(Outcome outcome)
{
    if (m_outcome != Outcome::open)
        return;
    m_outcome = outcome;
    m_liveness.invalidate();
    qCInfo(lcSettlement).noquote() << "[Settlement] ended:"
                                   << (outcome == Outcome::taken      ? "taken"
                                       : outcome == Outcome::notTaken ? "not taken"
                                                                      : "dropped")
                                   << "after" << m_reads << "reads";
    QPointer<MoneySettlement> self(this);
    Q_EMIT ended(this);
    if (!self)
        return;
    if (outcome != Outcome::dropped && !m_told && m_teller)
        m_teller(*this);
    m_teller = nullptr;
    m_done.complete(outcome);
    if (self)
        deleteLater();
}

QCoro::Task<void> MoneySettlement::readLoop()
{
    const Liveness::Token alive = m_liveness.token();
    std::size_t step = 0;
    while (true) {
        const auto pause = kPauses[std::min(step, std::size(kPauses) - 1)];
        ++step;
        co_await sleepFor(pause);
        if (!alive)
            co_return;
        if (!accountHolds()) {
            finish(Outcome::dropped);
            co_return;
        }
        auto reading = readOnce();
        const Outcome read = co_await reading;
        if (!alive)
            co_return;
        ++m_reads;
        if (read != Outcome::open) {
            finish(read);
            co_return;
        }
    }
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readOnce()
{
    try {
        if (m_kind == Kind::payment && m_paymentId) {
            auto reading = readPayment();
            co_return co_await reading;
        }
        if (m_kind == Kind::payment) {
            auto reading = readOrder();
            co_return co_await reading;
        }
        auto reading = readWallet();
        co_return co_await reading;
    } catch (const std::exception &e) {
        qCInfo(lcSettlement).noquote() << "[Settlement] records not read:" << e.what();
    }
    co_return Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readPayment()
{
    const Liveness::Token alive = m_liveness.token();
    auto preparing = ApiProvider::preparedClient(m_provider);
    ApiClient *client = co_await preparing;
    if (!alive)
        co_return Outcome::open;
    auto checking = PaymentApi(*client).confirmPayment(*m_paymentId);
    const ApiResponse<Json> answer = co_await checking;
    if (!alive || moneyAnswerOf(answer) != MoneyAnswer::told || answer.code != 0 || !answer.data
        || !answer.data->is_object())
        co_return Outcome::open;
    const QString status = json::textFormOr(*answer.data, "status").toLower();
    m_recordStatus = status;
    qCInfo(lcSettlement).noquote() << "[Settlement] payment status:" << (status.isEmpty() ? QStringLiteral("none") : status);
    if (status == QLatin1String("succeeded") || status == QLatin1String("completed")) {
        // Paid: the order is confirmed, once, as the checkout does; its answer changes
        // nothing of the money.
        auto confirming = client->request(QStringLiteral("/confirm/order/") + ApiPath::segment(m_orderId),
                                          QStringLiteral("PUT"), RouteOptions::signedInOnce(std::nullopt));
        co_await confirming;
        co_return Outcome::taken;
    }
    if (isRefusedStatus(status))
        co_return Outcome::notTaken;
    co_return ++m_readsWithoutTrace >= kReadsWithoutTrace ? Outcome::notTaken : Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readOrder()
{
    const Liveness::Token alive = m_liveness.token();
    auto preparing = ApiProvider::preparedClient(m_provider);
    ApiClient *client = co_await preparing;
    if (!alive)
        co_return Outcome::open;
    auto listing = client->request(QStringLiteral("/order"), QStringLiteral("GET"), quietRead());
    const ApiResponse<Json> answer = co_await listing;
    if (!alive || moneyAnswerOf(answer) != MoneyAnswer::told || answer.code != 0 || !answer.data)
        co_return Outcome::open;
    const QString status = orderStatusIn(*answer.data, m_orderId);
    m_recordStatus = status;
    qCInfo(lcSettlement).noquote() << "[Settlement] order status:" << (status.isEmpty() ? QStringLiteral("none") : status);
    if (status == QLatin1String("completed"))
        co_return Outcome::taken;
    if (isRefusedStatus(status))
        co_return Outcome::notTaken;
    // Still open on the service, or not there: a payment the service took shows soon.
    co_return ++m_readsWithoutTrace >= kReadsWithoutTrace ? Outcome::notTaken : Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readWallet()
{
    const Liveness::Token alive = m_liveness.token();
    auto preparing = ApiProvider::preparedClient(m_provider);
    ApiClient *client = co_await preparing;
    if (!alive)
        co_return Outcome::open;
    auto reading = client->request(QStringLiteral("/wallet"), QStringLiteral("GET"), quietRead());
    const ApiResponse<Json> wallet = co_await reading;
    if (!alive || moneyAnswerOf(wallet) != MoneyAnswer::told || wallet.code != 0 || !wallet.data
        || !wallet.data->is_object())
        co_return Outcome::open;
    const Json *available = json::find(*wallet.data, "available_balance");
    if (!available || !available->is_number())
        co_return Outcome::open;
    const bool balanceHolds = available->get<double>() >= double(m_amount);
    auto listing = client->request(QStringLiteral("/wallet"), QStringLiteral("POST"), quietRead());
    const ApiResponse<Json> transactions = co_await listing;
    if (!alive || moneyAnswerOf(transactions) != MoneyAnswer::told || transactions.code != 0 || !transactions.data
        || !transactions.data->is_object())
        co_return Outcome::open;
    bool newWithdrawal = false;
    if (const Json *list = json::find(*transactions.data, "transactions"); list && list->is_array()) {
        for (const Json &t : *list) {
            if (t.is_object() && json::textFormOr(t, "reason").toLower() == QLatin1String("withdrawal")
                && !m_knownTransactions.contains(json::textFormOr(t, "id")))
                newWithdrawal = true;
        }
    }
    qCInfo(lcSettlement).noquote() << "[Settlement] wallet: new withdrawal" << (newWithdrawal ? "yes" : "no")
                                   << "balance" << (balanceHolds ? "holds" : "lower");
    // Both records agree before either outcome is told; while they differ (a list a
    // moment behind the balance) they are read again.
    if (newWithdrawal && !balanceHolds)
        co_return Outcome::taken;
    if (!newWithdrawal && balanceHolds)
        co_return ++m_readsWithoutTrace >= kReadsWithoutTrace ? Outcome::notTaken : Outcome::open;
    co_return Outcome::open;
}

MoneySettlements::MoneySettlements(ApiProvider &provider, QObject *parent) : QObject(parent), m_provider(provider) {}

MoneySettlements::~MoneySettlements() = default;

MoneySettlement *MoneySettlements::open(MoneySettlement::Kind kind, const QString &orderId) const
{
    for (const QPointer<MoneySettlement> &s : m_open) {
        if (s && s->isOpen() && s->kind() == kind && (kind != MoneySettlement::Kind::payment || s->orderId() == orderId))
            return s;
    }
    return nullptr;
}

MoneySettlement *MoneySettlements::add(MoneySettlement *settlement)
{
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const QPointer<MoneySettlement> &s) { return !s; }),
                 m_open.end());
    m_open.emplace_back(settlement);
    connect(settlement, &MoneySettlement::readingRecordsChanged, this, &MoneySettlements::changed);
    connect(settlement, &MoneySettlement::ended, this, [this]() { Q_EMIT changed(); }, Qt::QueuedConnection);
    connect(settlement, &QObject::destroyed, this, [this]() { Q_EMIT changed(); });
    Q_EMIT changed();
    return settlement;
}

MoneySettlement *MoneySettlements::payment(const QString &orderId, std::optional<qint64> paymentId,
                                           MoneySettlement::Teller teller)
{
    if (MoneySettlement *running = open(MoneySettlement::Kind::payment, orderId)) {
        running->setPaymentId(paymentId);
        return running;
    }
    auto *s = new MoneySettlement(m_provider, MoneySettlement::Kind::payment, ApiProvider::accountOf(m_provider.user()),
                                  std::move(teller), this);
    s->m_orderId = orderId;
    s->m_paymentId = paymentId;
    return add(s);
}

MoneySettlement *MoneySettlements::withdrawal(qint64 amount, QSet<QString> knownTransactions,
                                              MoneySettlement::Teller teller)
{
    if (MoneySettlement *running = open(MoneySettlement::Kind::withdrawal))
        return running;
    auto *s = new MoneySettlement(m_provider, MoneySettlement::Kind::withdrawal,
                                  ApiProvider::accountOf(m_provider.user()), std::move(teller), this);
    s->m_amount = amount;
    s->m_knownTransactions = std::move(knownTransactions);
    return add(s);
}

void MoneySettlements::dropAll()
{
    const auto open = std::exchange(m_open, {});
    for (const QPointer<MoneySettlement> &s : open) {
        if (s)
            s->finish(MoneySettlement::Outcome::dropped);
    }
}
