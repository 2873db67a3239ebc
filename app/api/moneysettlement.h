#pragma once
// Requests that create something on the service (a payment, its status checks and
// confirmation, a withdrawal, a support ticket or reply) whose outcome only the service
// can tell. An answer the service wrote (its envelope: success, or its refusal with its
// code) decides; anything else (no answer in time, a connection lost once the request
// stood, a gateway's page, a body the app refuses to read) says nothing about what was
// made, and is neither a failure nor a reason to send the request again.
//
// Such a request is settled here, from the service's own records: the order's status
// for a payment (its status check when the payment is known), the wallet's transactions
// for a withdrawal, the ticket list for a ticket or a reply. Only evidence decides: the
// request's own trace says it was made, the service's own word on it (a payment
// refused, failed, cancelled or expired) says it was not. A record still open
// ("pending"), or no trace yet, is no answer, nor is a read the service did not answer:
// the records are read again after a growing pause until a window far past the
// service's processing time has gone by since the request; then the user is told the
// outcome could not be confirmed, and only then may act again. A read the service
// refuses (a session it no longer knows, a payment id it never gave) ends it so too.
//
// The user is told how it ended, once: by the screen that claims the telling while it
// is shown, else by the settlement itself, on whatever screen the user is. A settlement
// belongs to its account: a record of it is kept in the store under that account until
// it ends, so a sign-out only pauses it and a sign-in of that account, or the next
// start with it signed in, takes it up again; another account never hears of it.

#include "apiresponse.h"
#include "async.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class ApiProvider;

// What an answer to a request that moves money says about the money.
enum class MoneyAnswer {
    told,    // the service's own envelope, success or refusal
    notTold, // it may have been taken: only the records can say
    unsent,  // the request surely never reached the service: a plain failure
};

template<typename T>
MoneyAnswer moneyAnswerOf(const ApiResponse<T> &answer)
{
    if (answer.unsent)
        return MoneyAnswer::unsent;
    // A time-out, even in an envelope, is no word on the money.
    if (answer.fromService && answer.code != 408)
        return MoneyAnswer::told;
    return MoneyAnswer::notTold;
}

class MoneySettlement : public QObject
{
    Q_OBJECT
public:
    enum class Kind { payment, withdrawal, ticket, reply };
    enum class Outcome {
        open,        // not settled yet
        taken,       // it was made: the money moved, the ticket stands
        notTaken,    // it was not, as the service's answer or records say
        unconfirmed, // no evidence within the window, or the records refused: told so
        dropped,     // the account went (its record stays for its return): nothing is told
    };
    // Tells the user how a settlement ended that no screen told.
    using Teller = std::function<void(const MoneySettlement &)>;

    // The pauses between two reads of the records; the last one repeats.
    static constexpr std::chrono::seconds kPauses[] = {std::chrono::seconds(2),  std::chrono::seconds(4),
                                                       std::chrono::seconds(8),  std::chrono::seconds(15),
                                                       std::chrono::seconds(30), std::chrono::seconds(60)};
    // How long silence is no answer, from the request: the checkout's own polling window
    // for money; a ticket is made at once, so a few minutes cover it.
    static constexpr std::chrono::minutes kMoneyWindow{15};
    static constexpr std::chrono::minutes kSupportWindow{5};
    static std::chrono::microseconds windowOf(Kind kind);
    // Service and app clocks may differ by this much when a trace's time is compared.
    static constexpr std::chrono::minutes kClockSlack{10};

    ~MoneySettlement() override;

    Kind kind() const { return m_kind; }
    bool movesMoney() const { return m_kind == Kind::payment || m_kind == Kind::withdrawal; }
    // The payment's order id, the ticket id of a reply; empty otherwise.
    const QString &orderId() const { return m_orderId; }
    // The account it belongs to.
    const QString &account() const { return m_account; }
    // When the request left, UTC microseconds: the window counts from here.
    qint64 sentAt() const { return m_sentAt; }
    // The payment the service named, when it did: its status check is read, not the
    // order (which the confirmation completes).
    std::optional<qint64> paymentId() const { return m_paymentId; }
    void setPaymentId(std::optional<qint64> id);
    // A ticket's subject and text, a reply's text.
    const QString &subject() const { return m_subject; }
    const QString &text() const { return m_text; }
    Outcome outcome() const { return m_outcome; }
    bool isOpen() const { return m_outcome == Outcome::open; }
    // The order's status as the records gave it last (lower case); empty before.
    const QString &recordStatus() const { return m_recordStatus; }
    // The service's refusal text, when its answer said not taken.
    const QString &refusal() const { return m_refusal; }
    // A ticket or a reply found made: the ticket list that showed it, as read.
    const QVariantList &records() const { return m_records; }
    // Whether the records are being read (else it waits for the answer still out).
    bool readingRecords() const { return m_reading; }
    int reads() const { return m_reads; }
    // Completes with the outcome.
    SharedTask<Outcome> finished() const { return m_done.future(); }

    // The answer still out did not tell: the records decide from now on.
    void readRecords();
    // The service's own answer came after all, and decides.
    void resolve(Outcome outcome, const QString &refusal = {});
    // Called from a handler of ended(): this one told the user itself.
    void markTold() { m_told = true; }
    // How an end is told when nobody else tells it: a banner on the root view (a
    // purchase after the membership, orders and wallet were read again), in the
    // language of place while it is still there, else of the root view.
    void tell(const QObject *place = nullptr) const;

Q_SIGNALS:
    // The records are read from now on, or one more read found nothing.
    void readingRecordsChanged();
    // Once, before the teller runs; a handler shown to the user may claim the telling.
    void ended(MoneySettlement *settlement);

private:
    friend class MoneySettlements;
    MoneySettlement(ApiProvider &provider, Kind kind, QString account, qint64 sentAt, Teller teller, QObject *parent);
    QString recordId() const;
    QVariantMap record() const;
    QCoro::Task<void> readLoop();
    // One read of the records: the outcome they give, open while they give none.
    QCoro::Task<Outcome> readOnce();
    // The records at path, when readable; else none, with ifNone what stands for them:
    // open while nothing could be read, not confirmed when the service refuses them.
    QCoro::Task<std::optional<Json>> recordsAt(ApiClient &client, QString method, QString path, Outcome *ifNone);
    QCoro::Task<Outcome> readOrder(ApiClient &client);
    QCoro::Task<Outcome> readPayment(ApiClient &client);
    QCoro::Task<Outcome> readWallet(ApiClient &client);
    QCoro::Task<Outcome> readTickets(ApiClient &client);
    bool accountHolds() const;
    void finish(Outcome outcome);

    QPointer<ApiProvider> m_provider;
    Kind m_kind;
    QString m_account;
    qint64 m_sentAt = 0;
    Teller m_teller;
    QString m_orderId;
    std::optional<qint64> m_paymentId;
    // A withdrawal: the amount that would leave. A withdrawal or a ticket: the ids of
    // the transactions or tickets a list read before the request held.
    qint64 m_amount = 0;
    QSet<QString> m_known;
    QString m_subject;
    QString m_text;
    // A reply: the user's messages of its text the ticket held before it.
    int m_knownReplies = 0;
    Outcome m_outcome = Outcome::open;
    QString m_recordStatus;
    QVariantList m_records;
    QString m_refusal;
    Promise<Outcome> m_done;
    bool m_reading = false;
    bool m_told = false;
    int m_reads = 0;
    Liveness m_liveness;
};

// The provider's settlements of the signed-in account, with the store's records of
// every account's.
class MoneySettlements : public QObject
{
    Q_OBJECT
public:
    explicit MoneySettlements(ApiProvider &provider, QObject *parent = nullptr);
    ~MoneySettlements() override;

    // A payment of orderId (paymentId when the service named it), sent at sentAt (UTC
    // microseconds; now when none), whose answer is still out or was not told. The one
    // already open for that order, when there is one (its teller stays). No teller: the
    // settlement tells.
    MoneySettlement *payment(const QString &orderId, std::optional<qint64> paymentId, MoneySettlement::Teller teller,
                             std::optional<qint64> sentAt = std::nullopt);
    // A withdrawal of amount cents, the wallet having shown knownTransactions before.
    MoneySettlement *withdrawal(qint64 amount, QSet<QString> knownTransactions, MoneySettlement::Teller teller);
    // A new ticket of subject and text, the list having held knownTickets before; a reply
    // of text to ticketId, whose ticket held knownReplies of the user's messages of that
    // text before. Both sent at sentAt (UTC microseconds).
    MoneySettlement *ticket(const QString &subject, const QString &text, QSet<QString> knownTickets, qint64 sentAt);
    MoneySettlement *reply(const QString &ticketId, const QString &text, int knownReplies, qint64 sentAt);
    // The open one of this kind (and order), if any.
    MoneySettlement *open(MoneySettlement::Kind kind, const QString &orderId = {}) const;
    bool withdrawalOpen() const { return open(MoneySettlement::Kind::withdrawal) != nullptr; }
    // The account went (a sign-out, another account): every open settlement ends untold,
    // its record kept for the account's return.
    void pause();
    // The signed-in account's records that are not open here are taken up again.
    void resume();
    // The account was deleted: its records go with it.
    void forget(const QString &account);
    // Any payment of the account, whatever its order.
    bool paymentOpen() const
    {
        for (const QPointer<MoneySettlement> &s : m_open) {
            if (s && s->isOpen() && s->kind() == MoneySettlement::Kind::payment)
                return true;
        }
        return false;
    }

Q_SIGNALS:
    // One started, read again or ended.
    void changed();
    // One is ending, before it is told: a screen that shows it may claim the telling.
    void ending(MoneySettlement *settlement);

private:
    friend class MoneySettlement;
    MoneySettlement *add(MoneySettlement *settlement);
    MoneySettlement *make(MoneySettlement::Kind kind, qint64 sentAt, MoneySettlement::Teller teller);
    // The store's record of settlement written, or removed.
    void keep(const MoneySettlement &settlement);
    void release(const MoneySettlement &settlement);

    ApiProvider &m_provider;
    std::vector<QPointer<MoneySettlement>> m_open;
};
