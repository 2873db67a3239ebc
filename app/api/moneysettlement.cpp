/*
 * Polls the service's payment, order, wallet or ticket records until they show what became of a
 * request whose answer did not tell. readRecords() starts readLoop(), which sleeps, lets
 * readOnce() choose the reader for the kind, and hands the first outcome other than open to
 * finish(). There the outcome is fixed, the stored record is removed unless the end is a pause,
 * the signals go out, the user is told if nobody claimed that, and the promise completes, in this
 * order. MoneySettlements makes the objects, mirrors open ones into the store and rebuilds them in
 * resume(). Waiting coroutines check a liveness token before they touch members again.
 */
#include "moneysettlement.h"

#include "apiclient.h"
#include "apiprovider.h"
#include "appdatastore.h"
#include "applocalizations.h"
#include "clock.h"
#include "endpoints.h"
#include "localizationscope.h"
#include "referralmodels.h"
#include "supportrecords.h"
#include "timeutil.h"
#include "zelmessenger.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSettlement, "vantorel.api.settlement")

namespace {

const QString kPurchased = QStringLiteral("Purchase successful");

// These names are written into the stored records and their ids, and kindNamed() reads them back.
// Renaming one makes resume() skip the records already stored under the old name.
const char *kindName(MoneySettlement::Kind kind)
{
    switch (kind) {
    case MoneySettlement::Kind::payment: return "payment";
    case MoneySettlement::Kind::withdrawal: return "withdrawal";
    case MoneySettlement::Kind::ticket: return "ticket";
    case MoneySettlement::Kind::reply: return "reply";
    }
    return "";
}

// Inverts kindName() by trying the kinds in turn, so the spelling lives in one place. A new kind
// has to join this list too, or its stored records are never taken up again.
std::optional<MoneySettlement::Kind> kindNamed(const QString &name)
{
    for (MoneySettlement::Kind k : {MoneySettlement::Kind::payment, MoneySettlement::Kind::withdrawal,
                                    MoneySettlement::Kind::ticket, MoneySettlement::Kind::reply}) {
        if (name == QLatin1String(kindName(k)))
            return k;
    }
    return std::nullopt;
}

// The list of an answer: its "key" list, or the answer itself when it is one.
const Json *listIn(const Json &data, const char *key)
{
    // An object whose key is absent or holds no array gives null, which callers take as no answer;
    // an empty array is returned as a list and simply matches nothing.
    if (data.is_object()) {
        const Json *list = json::find(data, key);
        return list && list->is_array() ? list : nullptr;
    }
    return data.is_array() ? &data : nullptr;
}

// The order's status in an answer of GET "/order", lower case; empty when the order is
// not in it.
QString orderStatusIn(const Json &data, const QString &orderId)
{
    const Json *list = listIn(data, "orders");
    if (!list)
        return {};
    for (const Json &order : *list) {
        // A listed order without a status counts as pending, so it keeps the settlement open,
        // while an order that is not listed gives the empty string.
        if (order.is_object() && json::textFormOr(order, "id") == orderId)
            return json::textFormOr(order, "status", QStringLiteral("pending")).toLower();
    }
    return {};
}

// The service's own word that a payment, or its order, was not made.
bool isRefusedStatus(const QString &status)
{
    // The comparison is case-sensitive, so callers lower the status first. Any word not listed
    // here, "refunded" for one, does not end a payment as not taken.
    return status == QLatin1String("failed") || status == QLatin1String("canceled")
        || status == QLatin1String("cancelled") || status == QLatin1String("expired")
        || status == QLatin1String("refused");
}

// Reads sent once each: the settlement's own pauses come between them.
RequestOptions quietRead()
{
    RequestOptions o = RouteOptions::signedIn();
    o.retry = false;
    return o;
}

enum class ReadSaid { records, nothing, refused };

// What an answer to a read of the records is: records to look at, nothing (no answer,
// one that cannot be read, a passing trouble of the service's) or the service's refusal
// to show them (a session or an id it does not know).
template<typename T>
ReadSaid readSaid(const ApiResponse<T> &answer)
{
    // A time-out (408) stops here, because moneyAnswerOf() does not count it as told; it therefore
    // never reaches the 4xx test below.
    if (moneyAnswerOf(answer) != MoneyAnswer::told)
        return ReadSaid::nothing;
    // Code 0 is the success envelope, but without data there is nothing to look at, so the read is
    // repeated later.
    if (answer.code == 0)
        return answer.data ? ReadSaid::records : ReadSaid::nothing;
    // A 401 or 404 is final and ends the settlement; a 429 or a 500 is passing trouble and leaves
    // it to the next read.
    const bool refused = answer.code >= 400 && answer.code < 500 && answer.code != 429;
    return refused ? ReadSaid::refused : ReadSaid::nothing;
}

// Whether a service time is at or after since (UTC microseconds), with the clocks'
// slack; a time that cannot be read does not rule it out.
bool madeSince(const QString &time, qint64 since)
{
    // With ten minutes of slack, a request sent at 12:00 accepts a trace stamped 11:52 and rejects
    // one stamped 11:49.
    const qint64 slack = std::chrono::microseconds(MoneySettlement::kClockSlack).count();
    try {
        return parseServerTime(time).microsSinceEpoch() >= since - slack;
    } catch (...) {
        // The remaining tests of the caller (a new id, the same amount or text) then decide alone.
        return true;
    }
}

qint64 wholeCents(const Json *value)
{
    // The result below is never negative, so -1 for a missing or non-numeric amount cannot equal a
    // real withdrawal.
    if (!value || !value->is_number())
        return -1;
    // The sign is dropped because only the size is compared: -2500 and 2500 both match a
    // withdrawal of 2500 cents.
    return std::llround(std::abs(value->get<double>()));
}

// The catalogue of place, else of the root view.
const AppLocalizations *catalogueAt(const QObject *place)
{
    const AppLocalizations *c = place ? catalogueOf(place) : nullptr;
    return c ? c : catalogueOf(ZelMessenger::rootContext());
}

// Lets one reload fail without stopping those that follow it. The task is taken by value, so this
// coroutine keeps it alive while it waits.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> work)
{
    try {
        co_await work;
    } catch (...) {
    }
}

// A purchase that ended paid with no dialog to show it: the shop's success path, for the
// account it was made for.
QCoro::Task<void> tellPurchased(QPointer<ApiProvider> provider, QString account)
{
    // tell() does not wait for this coroutine, and the settlement may be deleted while it runs, so
    // it works on its own copies of the account and the guarded pointer. The provider can go
    // during any of the three reloads and is tested again after each.
    if (!provider)
        co_return;
    auto membership = ignoringFailure(provider->refreshMembership());
    co_await membership;
    if (provider) {
        auto orders = ignoringFailure(provider->loadOrders());
        co_await orders;
    }
    if (provider) {
        auto wallet = ignoringFailure(provider->loadWallet());
        co_await wallet;
    }
    // If somebody else signed in during the reloads, the banner would show one account's purchase
    // to another, so nothing is said.
    if (!provider || ApiProvider::accountOf(provider->user()) != account)
        co_return;
    ZelMessenger::showSuccess(nullptr, kPurchased);
}

} // namespace

// Given in microseconds, the unit of m_sentAt, so that readLoop() can add the count directly: 15
// minutes are 900,000,000 and 5 minutes 300,000,000.
std::chrono::microseconds MoneySettlement::windowOf(Kind kind)
{
    return kind == Kind::ticket || kind == Kind::reply ? std::chrono::microseconds(kSupportWindow)
                                                       : std::chrono::microseconds(kMoneyWindow);
}

// Sets what the kinds share. The maker fills in the fields of the kind before add(), because the
// record written there is built from them.
MoneySettlement::MoneySettlement(ApiProvider &provider, Kind kind, QString account, qint64 sentAt, Teller teller,
                                 QObject *parent)
    : QObject(parent), m_provider(&provider), m_kind(kind), m_account(std::move(account)), m_sentAt(sentAt),
      m_teller(std::move(teller))
{
}

MoneySettlement::~MoneySettlement()
{
    // Comes first so that a coroutine still suspended in a pause or a read finds its token dead
    // when it resumes, and leaves without using this object.
    m_liveness.invalidate();
    if (m_outcome == Outcome::open) {
        // Gone with the provider: whoever waits hears it ended untold; its record stays.
        m_outcome = Outcome::dropped;
        m_done.complete(Outcome::dropped);
    }
}

// The key under which keep() replaces, release() removes and resume() recognises a record, so it
// must not change while the settlement is open. A payment is keyed by its order, giving
// "payment:A17" for order A17; the other kinds are keyed by the microsecond they were sent.
QString MoneySettlement::recordId() const
{
    const QString key = m_kind == Kind::payment ? m_orderId : QString::number(m_sentAt);
    return QLatin1String(kindName(m_kind)) + QLatin1Char(':') + key;
}

QVariantMap MoneySettlement::record() const
{
    // The keys written here are the ones resume() reads back, so both must change together. The
    // 64-bit values are stored as text and parsed again there, which keeps them independent of how
    // the store represents numbers.
    QVariantMap r{{QStringLiteral("id"), recordId()},
                  {QStringLiteral("kind"), QLatin1String(kindName(m_kind))},
                  {QStringLiteral("sentAt"), QString::number(m_sentAt)}};
    switch (m_kind) {
    case Kind::payment:
        r.insert(QStringLiteral("order"), m_orderId);
        if (m_paymentId)
            r.insert(QStringLiteral("payment"), QString::number(*m_paymentId));
        break;
    case Kind::withdrawal:
        r.insert(QStringLiteral("amount"), QString::number(m_amount));
        r.insert(QStringLiteral("known"), QStringList(m_known.cbegin(), m_known.cend()));
        break;
    case Kind::ticket:
        r.insert(QStringLiteral("subject"), m_subject);
        r.insert(QStringLiteral("text"), m_text);
        r.insert(QStringLiteral("known"), QStringList(m_known.cbegin(), m_known.cend()));
        break;
    case Kind::reply:
        // A reply holds its ticket id in m_orderId; only the stored key differs from a payment's,
        // and resume() picks the key by kind.
        r.insert(QStringLiteral("ticket"), m_orderId);
        r.insert(QStringLiteral("text"), m_text);
        r.insert(QStringLiteral("replies"), m_knownReplies);
        break;
    }
    return r;
}

void MoneySettlement::setPaymentId(std::optional<qint64> id)
{
    // A missing id never erases a known one, and the same id again costs no write to the store.
    if (!id || id == m_paymentId)
        return;
    // From the next read on, readOnce() asks for this payment's status instead of searching the
    // order list. The record is rewritten so that a resumed settlement does the same.
    m_paymentId = id;
    if (isOpen() && m_provider)
        m_provider->settlements().keep(*this);
}

// A session alone is not enough: it must belong to the account that sent the request, or the
// records read would be somebody else's.
bool MoneySettlement::accountHolds() const
{
    return m_provider && m_provider->isLoggedIn() && ApiProvider::accountOf(m_provider->user()) == m_account;
}

void MoneySettlement::readRecords()
{
    // m_reading is never reset, so one settlement runs at most one loop however often this is
    // called.
    if (m_reading || m_outcome != Outcome::open)
        return;
    m_reading = true;
    qCInfo(lcSettlement).noquote() << "[Settlement]" << kindName(m_kind) << "not told: reading the service's records";
    Q_EMIT readingRecordsChanged();
    readLoop();
}

// The first outcome wins: an answer that arrives after the records have decided changes neither
// the outcome nor the refusal text. The text is stored before finish(), as the handlers and tell()
// read it from there.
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
    // Set before any signal goes out, so a handler that calls back into resolve() or finish()
    // returns at the guard above. Invalidating the token stops the read loop at its next check.
    m_outcome = outcome;
    m_liveness.invalidate();
    qCInfo(lcSettlement).noquote() << "[Settlement] ended:"
                                   << (outcome == Outcome::taken         ? "taken"
                                       : outcome == Outcome::notTaken    ? "not taken"
                                       : outcome == Outcome::unconfirmed ? "not confirmed"
                                                                         : "paused")
                                   << "after" << m_reads << "reads";
    // Handlers of the two signals below may delete this object, so after each signal the guarded
    // pointer is tested before a member is used.
    QPointer<MoneySettlement> self(this);
    // Ended for good: the record goes. Paused: it waits in the store for the account.
    if (outcome != Outcome::dropped && m_provider)
        m_provider->settlements().release(*this);
    if (m_provider)
        Q_EMIT m_provider->settlements().ending(this);
    if (!self)
        return;
    Q_EMIT ended(this);
    if (!self)
        return;
    // A handler of ended() that called markTold() has already informed the user. A dropped
    // settlement stays silent, since its account is no longer the one at the screen.
    if (outcome != Outcome::dropped && !m_told) {
        if (m_teller) {
            m_teller(*this);
        } else {
            tell();
            // Nobody who sent it is left to show the wallet as it now stands.
            if (m_kind == Kind::withdrawal && m_provider)
                m_provider->loadWallet();
        }
    }
    // Frees whatever the teller captured, now rather than at the deferred deletion.
    m_teller = nullptr;
    m_done.complete(outcome);
    // Deletion is deferred because finish() may be running inside this object's own readLoop() or
    // a handler of its signal. Paused settlements go as well; resume() builds a new object from
    // the record.
    if (self)
        deleteLater();
}

void MoneySettlement::tell(const QObject *place) const
{
    const AppLocalizations *c = catalogueAt(place);
    // Takes a catalogue getter together with its English text, which is shown when neither place
    // nor the root view has a catalogue.
    const auto text = [c](QString (AppLocalizations::*getter)() const, const char *english) {
        return c ? (c->*getter)() : QString::fromUtf8(english);
    };
    switch (m_kind) {
    // The service's own refusal text goes before the general wording. Without it, a payment known
    // not to be made and one that could not be confirmed get different messages, as the second may
    // still have been charged.
    case Kind::payment:
        if (m_outcome == Outcome::taken)
            tellPurchased(m_provider, m_account);
        else if (!m_refusal.isEmpty())
            ZelMessenger::showError(nullptr, m_refusal);
        else if (m_outcome == Outcome::notTaken)
            ZelMessenger::showError(nullptr, text(&AppLocalizations::paymentWasDeclined, "Payment was declined"));
        else
            ZelMessenger::showError(nullptr, text(&AppLocalizations::paymentVerificationTimedOut,
                                                  "Payment verification timed out. Please check your order status."));
        return;
    case Kind::withdrawal:
        if (m_outcome == Outcome::taken)
            ZelMessenger::showSuccess(nullptr, text(&AppLocalizations::withdrawalRequestSubmitted,
                                                    "Withdrawal request submitted successfully"));
        else if (!m_refusal.isEmpty())
            ZelMessenger::showError(nullptr, m_refusal);
        else if (m_outcome == Outcome::notTaken)
            ZelMessenger::showError(nullptr, text(&AppLocalizations::withdrawalNotMade,
                                                  "The withdrawal was not made. Your balance is unchanged."));
        else
            ZelMessenger::showError(nullptr,
                                    text(&AppLocalizations::withdrawalNotConfirmed,
                                         "We could not confirm whether your withdrawal was made. Please check the "
                                         "transaction history of your wallet before you withdraw again."));
        return;
    case Kind::ticket:
    case Kind::reply:
        // A reply that stands shows in its conversation; nothing more to say of it.
        if (m_outcome == Outcome::taken && m_kind == Kind::ticket)
            ZelMessenger::showSuccess(nullptr, text(&AppLocalizations::supportRequestSubmittedSuccessfully,
                                                    "Your support request has been submitted successfully"));
        else if (m_outcome != Outcome::taken)
            ZelMessenger::showError(nullptr, text(&AppLocalizations::somethingWentWrong, "Something went wrong"));
        return;
    }
}

QCoro::Task<void> MoneySettlement::readLoop()
{
    // Taken before the first wait; a token taken after it could not show that the settlement had
    // ended in the meantime.
    const Liveness::Token alive = m_liveness.token();
    // Counted from the request and not from the start of this loop. A settlement resumed an hour
    // later therefore still gets one read, and ends unconfirmed if that read finds nothing.
    const qint64 until = m_sentAt + windowOf(m_kind).count();
    std::size_t step = 0;
    while (true) {
        // The pauses run 2, 4, 8, 15, 30, 60 and then 60 seconds again and again, so the reads
        // start about 2, 6, 14, 29, 59 and 119 seconds after the loop began, plus the time the
        // reads themselves take.
        const auto pause = kPauses[std::min(step, std::size(kPauses) - 1)];
        ++step;
        co_await sleepFor(pause);
        if (!alive)
            co_return;
        // Without that account's session nothing is read: it waits for the account.
        if (!accountHolds()) {
            finish(Outcome::dropped);
            co_return;
        }
        auto reading = readOnce();
        // resolve() may have ended the settlement while this read was out; the token check that
        // follows then discards what the read found.
        const Outcome read = co_await reading;
        if (!alive)
            co_return;
        ++m_reads;
        // Tested a second time because the session may have changed during the read, in which case
        // its result must not be credited to this account.
        if (!accountHolds()) {
            finish(Outcome::dropped);
            co_return;
        }
        if (read != Outcome::open) {
            finish(read);
            co_return;
        }
        // Silence, and reads nobody answered, say nothing until the window has gone by.
        if (appClock().wallMicros() >= until) {
            finish(Outcome::unconfirmed);
            co_return;
        }
        Q_EMIT readingRecordsChanged();
    }
}

// Turns a std::exception from preparing the client or from a reader into open, so a failed read
// counts as silence and the loop goes on. The readers are awaited inside the try block for that
// reason.
QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readOnce()
{
    const Liveness::Token alive = m_liveness.token();
    try {
        auto preparing = ApiProvider::preparedClient(m_provider);
        ApiClient *client = co_await preparing;
        if (!alive)
            co_return Outcome::open;
        switch (m_kind) {
        case Kind::payment:
            // The payment's own status is the more direct evidence; the order list serves only
            // while the service has named no payment.
            if (m_paymentId) {
                auto reading = readPayment(*client);
                co_return co_await reading;
            } else {
                auto reading = readOrder(*client);
                co_return co_await reading;
            }
        case Kind::withdrawal: {
            auto reading = readWallet(*client);
            co_return co_await reading;
        }
        case Kind::ticket:
        case Kind::reply: {
            auto reading = readTickets(*client);
            co_return co_await reading;
        }
        }
    } catch (const std::exception &e) {
        qCInfo(lcSettlement).noquote() << "[Settlement] records not read:" << e.what();
    }
    co_return Outcome::open;
}

QCoro::Task<std::optional<Json>> MoneySettlement::recordsAt(ApiClient &client, QString method, QString path,
                                                            Outcome *ifNone)
{
    // ifNone points into the calling coroutine, which stays suspended until this one returns, so
    // the pointer holds throughout. It is set to open first, so that leaving early on a dead token
    // reports no outcome.
    const Liveness::Token alive = m_liveness.token();
    *ifNone = Outcome::open;
    auto reading = client.request(path, method, quietRead());
    ApiResponse<Json> answer = co_await reading;
    if (!alive)
        co_return std::nullopt;
    const ReadSaid said = readSaid(answer);
    // A refusal would be repeated on every further read, so the settlement ends unconfirmed at
    // once instead of waiting out its window.
    if (said == ReadSaid::refused) {
        qCInfo(lcSettlement).noquote() << "[Settlement] records refused:" << method << path << answer.code;
        *ifNone = Outcome::unconfirmed;
    }
    if (said != ReadSaid::records)
        co_return std::nullopt;
    co_return std::move(answer.data);
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readPayment(ApiClient &client)
{
    ApiClient *c = &client;
    Outcome none = Outcome::open;
    // Needs m_paymentId to be set, which readOnce() tests before it calls this.
    auto checking = recordsAt(*c, QStringLiteral("PUT"), QStringLiteral("/confirm/payment/") + ApiPath::segment(*m_paymentId),
                              &none);
    const std::optional<Json> data = co_await checking;
    if (!data || !data->is_object())
        co_return none;
    const QString status = json::textFormOr(*data, "status").toLower();
    m_recordStatus = status;
    qCInfo(lcSettlement).noquote() << "[Settlement] payment status:" << (status.isEmpty() ? QStringLiteral("none") : status);
    if (status == QLatin1String("succeeded") || status == QLatin1String("completed")) {
        // Paid: the order is confirmed, once, as the checkout does; its answer changes
        // nothing of the money.
        auto confirming = c->request(QStringLiteral("/confirm/order/") + ApiPath::segment(m_orderId),
                                     QStringLiteral("PUT"), RouteOptions::signedInOnce(std::nullopt));
        // Awaited so that the confirmation has come back before the outcome is announced and the
        // orders are loaded again; the answer itself is not looked at.
        co_await confirming;
        co_return Outcome::taken;
    }
    // Pending, processing, anything else: the payment is still open.
    co_return isRefusedStatus(status) ? Outcome::notTaken : Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readOrder(ApiClient &client)
{
    Outcome none = Outcome::open;
    auto listing = recordsAt(client, QStringLiteral("GET"), QStringLiteral("/order"), &none);
    const std::optional<Json> data = co_await listing;
    if (!data)
        co_return none;
    // An order not in the list gives an empty status, which matches neither test below and so
    // leaves the settlement open.
    const QString status = orderStatusIn(*data, m_orderId);
    m_recordStatus = status;
    qCInfo(lcSettlement).noquote() << "[Settlement] order status:" << (status.isEmpty() ? QStringLiteral("none") : status);
    if (status == QLatin1String("completed") || status == QLatin1String("complete"))
        co_return Outcome::taken;
    // Pending, not listed (yet), refunded: no word on this payment.
    co_return isRefusedStatus(status) ? Outcome::notTaken : Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readWallet(ApiClient &client)
{
    Outcome none = Outcome::open;
    auto listing = recordsAt(client, QStringLiteral("POST"), QStringLiteral("/wallet"), &none);
    const std::optional<Json> data = co_await listing;
    if (!data)
        co_return none;
    // Read as the wallet screen reads them: a list it would not show is no answer.
    WalletTransactions transactions;
    try {
        // fromJson() throws on a list it cannot read. That is treated as silence, and the wallet
        // is read again after the next pause.
        transactions = WalletTransactions::fromJson(*data);
    } catch (const std::exception &) {
        co_return Outcome::open;
    }
    // The request's own trace: a withdrawal of its amount, made since it was sent, that
    // the list read before it did not hold. The balance says nothing: anything else may
    // move it meanwhile.
    for (const Json &t : transactions.transactions) {
        // All four tests are needed. With m_amount 2500 and t1 known, a list holding t1 and a new
        // t2, both withdrawals of 2500, matches on t2 only: t1 is an earlier withdrawal of the
        // same size. The time test rules out older entries that the earlier list did not include.
        if (json::textFormOr(t, "reason").toLower() == QLatin1String("withdrawal")
            && !m_known.contains(json::textFormOr(t, "id")) && wholeCents(json::find(t, "amount")) == m_amount
            && madeSince(json::textFormOr(t, "created_at"), m_sentAt)) {
            qCInfo(lcSettlement).noquote() << "[Settlement] wallet: the withdrawal is booked";
            co_return Outcome::taken;
        }
    }
    qCInfo(lcSettlement).noquote() << "[Settlement] wallet: no trace of the withdrawal yet";
    // A missing transaction is never read as not taken, because the booking may simply come later;
    // only the window ends the wait.
    co_return Outcome::open;
}

QCoro::Task<MoneySettlement::Outcome> MoneySettlement::readTickets(ApiClient &client)
{
    Outcome none = Outcome::open;
    auto listing = recordsAt(client, QStringLiteral("GET"), QStringLiteral("/ticket"), &none);
    const std::optional<Json> data = co_await listing;
    // Null both when nothing was read and when the answer holds no list; in the second case none
    // is still open, so the read is repeated.
    const Json *list = data ? listIn(*data, "tickets") : nullptr;
    if (!list)
        co_return none;
    QVariantList tickets;
    // The loop does not stop at a match, since the complete list is kept in m_records once the
    // request is found.
    bool made = false;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        const QVariantMap ticket = json::toVariant(item).toMap();
        tickets.append(ticket);
        const QString id = ticketIdText(ticket);
        // Only the service's side is trimmed and freed of the device footer here, so m_subject and
        // m_text must already be trimmed and without a footer, or the ticket is never recognised.
        if (m_kind == Kind::ticket) {
            // A ticket of this subject and text the list did not hold before, made since.
            made = made
                || (!m_known.contains(id) && ticket.value(QStringLiteral("subject")).toString().trimmed() == m_subject
                    && stripTicketDeviceFooter(ticket.value(QStringLiteral("content")).toString()).trimmed() == m_text
                    && madeSince(ticket.value(QStringLiteral("created_at")).toString(), m_sentAt));
        } else {
            // Counting separates the new reply from earlier ones with the same words: if the
            // ticket held one "ok" before, two must be there now, and one proves nothing.
            made = made || (id == m_orderId && userRepliesWithText(ticket, m_text) > m_knownReplies);
        }
    }
    if (!made)
        co_return Outcome::open;
    // The screen that tells it shows the list as it now stands.
    m_records = std::move(tickets);
    co_return Outcome::taken;
}

// ---- the provider's settlements ----

MoneySettlements::MoneySettlements(ApiProvider &provider, QObject *parent) : QObject(parent), m_provider(provider) {}

MoneySettlements::~MoneySettlements() = default;

MoneySettlement *MoneySettlements::open(MoneySettlement::Kind kind, const QString &orderId) const
{
    for (const QPointer<MoneySettlement> &s : m_open) {
        // Withdrawals and tickets are limited to one open at a time, so orderId is ignored for
        // them. Payments and replies are limited per id: orders A and B can each have an open
        // payment.
        if (s && s->isOpen() && s->kind() == kind && (kind == MoneySettlement::Kind::withdrawal
                                                      || kind == MoneySettlement::Kind::ticket || s->orderId() == orderId))
            return s;
    }
    return nullptr;
}

// Binds the settlement to the account signed in at this moment. It is neither listed nor stored
// until add(), which is why resume() can still delete one it rejects.
MoneySettlement *MoneySettlements::make(MoneySettlement::Kind kind, qint64 sentAt, MoneySettlement::Teller teller)
{
    return new MoneySettlement(m_provider, kind, ApiProvider::accountOf(m_provider.user()), sentAt, std::move(teller),
                               this);
}

MoneySettlement *MoneySettlements::add(MoneySettlement *settlement)
{
    // Pointers to deleted settlements are cleared out here. Ended ones that still await deletion
    // may remain, so readers of m_open also test isOpen().
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const QPointer<MoneySettlement> &s) { return !s; }),
                 m_open.end());
    m_open.emplace_back(settlement);
    // Stored before any read begins, so the request is not lost if the app closes while its answer
    // is still out.
    keep(*settlement);
    connect(settlement, &MoneySettlement::readingRecordsChanged, this, &MoneySettlements::changed);
    // Queued, so listeners are notified after finish() has returned, and a slot on changed() does
    // not run in the middle of the telling.
    connect(settlement, &MoneySettlement::ended, this, [this]() { Q_EMIT changed(); }, Qt::QueuedConnection);
    connect(settlement, &QObject::destroyed, this, [this]() { Q_EMIT changed(); });
    Q_EMIT changed();
    return settlement;
}

MoneySettlement *MoneySettlements::payment(const QString &orderId, std::optional<qint64> paymentId,
                                           MoneySettlement::Teller teller, std::optional<qint64> sentAt)
{
    if (MoneySettlement *running = open(MoneySettlement::Kind::payment, orderId)) {
        // The running settlement may have started before the service named the payment. It learns
        // the id now, while the teller passed in this call is dropped.
        running->setPaymentId(paymentId);
        return running;
    }
    MoneySettlement *s = make(MoneySettlement::Kind::payment, sentAt.value_or(appClock().wallMicros()), std::move(teller));
    s->m_orderId = orderId;
    s->m_paymentId = paymentId;
    return add(s);
}

MoneySettlement *MoneySettlements::withdrawal(qint64 amount, QSet<QString> knownTransactions,
                                              MoneySettlement::Teller teller)
{
    // The running one is returned whatever its amount, so a caller cannot assume that the result
    // describes the withdrawal it asked for.
    if (MoneySettlement *running = open(MoneySettlement::Kind::withdrawal))
        return running;
    MoneySettlement *s = make(MoneySettlement::Kind::withdrawal, appClock().wallMicros(), std::move(teller));
    s->m_amount = amount;
    s->m_known = std::move(knownTransactions);
    return add(s);
}

MoneySettlement *MoneySettlements::ticket(const QString &subject, const QString &text, QSet<QString> knownTickets,
                                          qint64 sentAt)
{
    // As with withdrawals, an open ticket is returned even if its subject and text differ from
    // those given.
    if (MoneySettlement *running = open(MoneySettlement::Kind::ticket))
        return running;
    MoneySettlement *s = make(MoneySettlement::Kind::ticket, sentAt, {});
    s->m_subject = subject;
    s->m_text = text;
    s->m_known = std::move(knownTickets);
    return add(s);
}

MoneySettlement *MoneySettlements::reply(const QString &ticketId, const QString &text, int knownReplies, qint64 sentAt)
{
    if (MoneySettlement *running = open(MoneySettlement::Kind::reply, ticketId))
        return running;
    MoneySettlement *s = make(MoneySettlement::Kind::reply, sentAt, {});
    // Stored as the order id so that open() can tell replies to different tickets apart.
    s->m_orderId = ticketId;
    s->m_text = text;
    s->m_knownReplies = knownReplies;
    return add(s);
}

void MoneySettlements::keep(const MoneySettlement &settlement)
{
    // Without a store the settlement still runs, but it cannot be taken up again after a sign-out
    // or a restart.
    AppDataStore *store = m_provider.store();
    if (!store)
        return;
    QVariantList records = store->openSettlements(settlement.account());
    const QVariantMap record = settlement.record();
    // Replaces the record with the same id, so keeping a settlement again, as setPaymentId() does,
    // leaves one record and not two.
    const auto same = std::find_if(records.begin(), records.end(), [&record](const QVariant &r) {
        return r.toMap().value(QStringLiteral("id")) == record.value(QStringLiteral("id"));
    });
    if (same != records.end())
        *same = record;
    else
        records.append(record);
    if (const WriteResult r = store->setOpenSettlements(settlement.account(), records); !r)
        qCWarning(lcSettlement).noquote() << "[Settlement] record not kept:" << r.error;
}

void MoneySettlements::release(const MoneySettlement &settlement)
{
    AppDataStore *store = m_provider.store();
    if (!store)
        return;
    // Works on the settlement's own account rather than the signed-in one, which may have changed
    // by the time it ends.
    QVariantList records = store->openSettlements(settlement.account());
    const QString id = settlement.recordId();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&id](const QVariant &r) { return r.toMap().value(QStringLiteral("id")) == id; }),
                  records.end());
    if (const WriteResult r = store->setOpenSettlements(settlement.account(), records); !r)
        qCWarning(lcSettlement).noquote() << "[Settlement] record not removed:" << r.error;
}

void MoneySettlements::pause()
{
    // The list is emptied first because finish() emits signals, and a handler that starts a
    // settlement would otherwise change the vector during the loop. It also means open() finds
    // none of these any more.
    const auto open = std::exchange(m_open, {});
    for (const QPointer<MoneySettlement> &s : open) {
        if (s)
            s->finish(MoneySettlement::Outcome::dropped);
    }
}

void MoneySettlements::resume()
{
    AppDataStore *store = m_provider.store();
    const QString account = ApiProvider::accountOf(m_provider.user());
    if (!store || account.isEmpty() || !m_provider.isLoggedIn())
        return;
    for (const QVariant &item : store->openSettlements(account)) {
        const QVariantMap r = item.toMap();
        const std::optional<MoneySettlement::Kind> kind = kindNamed(r.value(QStringLiteral("kind")).toString());
        bool readable = false;
        const qint64 sentAt = r.value(QStringLiteral("sentAt")).toString().toLongLong(&readable);
        // A record of an unknown kind or without a readable time is passed over but stays in the
        // store.
        if (!kind || !readable)
            continue;
        const QString id = r.value(QStringLiteral("id")).toString();
        // Makes repeated calls harmless to settlements already running: each record gets at most
        // one open object.
        const bool running = std::any_of(m_open.cbegin(), m_open.cend(), [&id](const QPointer<MoneySettlement> &s) {
            return s && s->isOpen() && s->recordId() == id;
        });
        if (running)
            continue;
        MoneySettlement *s = make(*kind, sentAt, {});
        s->m_orderId = r.value(*kind == MoneySettlement::Kind::reply ? QStringLiteral("ticket") : QStringLiteral("order"))
                           .toString();
        // An absent payment id must stay unset rather than become 0, as its presence decides
        // whether the payment or the order list is read.
        if (const QString payment = r.value(QStringLiteral("payment")).toString(); !payment.isEmpty())
            s->m_paymentId = payment.toLongLong();
        s->m_amount = r.value(QStringLiteral("amount")).toString().toLongLong();
        const QStringList known = r.value(QStringLiteral("known")).toStringList();
        s->m_known = QSet<QString>(known.cbegin(), known.cend());
        s->m_subject = r.value(QStringLiteral("subject")).toString();
        s->m_text = r.value(QStringLiteral("text")).toString();
        s->m_knownReplies = r.value(QStringLiteral("replies")).toInt();
        // A record that names nothing to read is no request of this app's.
        if (s->recordId() != id || (*kind == MoneySettlement::Kind::payment && s->m_orderId.isEmpty())) {
            delete s;
            continue;
        }
        qCInfo(lcSettlement).noquote() << "[Settlement]" << kindName(*kind) << "taken up again for its account";
        // With no teller set, the settlement tells the user itself unless a screen claims it.
        // Reading starts at once, since no answer to the earlier request can arrive any more.
        add(s)->readRecords();
    }
}

void MoneySettlements::forget(const QString &account)
{
    // Iterates over a copy, because handlers of the signals from finish() may change m_open.
    const auto open = m_open;
    for (const QPointer<MoneySettlement> &s : open) {
        if (s && s->account() == account)
            s->finish(MoneySettlement::Outcome::dropped);
    }
    // Ending as dropped leaves the records in place, so they are cleared here, after the
    // settlements have stopped and can no longer write them back.
    if (AppDataStore *store = m_provider.store(); store && !account.isEmpty())
        store->setOpenSettlements(account, {});
}
