#pragma once
// Requests that move money (a payment, its status checks and confirmation, a
// withdrawal) whose outcome only the service can tell. An answer the service wrote
// (its envelope: success, or its refusal with its code) decides; anything else (no
// answer in time, a connection lost once the request stood, a gateway's page, a body
// the app refuses to read) says nothing about the money, and is neither a failure nor
// a reason to send the request again.
//
// Such a request is settled here, from the service's own records: the order's status
// for a payment (its status check when the payment is known), the wallet's balance and
// transactions for a withdrawal. The records
// are read again after a growing pause for as long as the service does not answer and
// the program runs, whether the dialog that sent the request is still open or not, and
// the user is told how it ended, once: by the dialog that claims the telling while it
// is shown, else by the teller the sender handed over. Everything here belongs to the
// account it was made for; another account, or none, ends it untold.

#include "apiresponse.h"
#include "async.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    enum class Kind { payment, withdrawal };
    enum class Outcome {
        open,     // not settled yet
        taken,    // the money moved
        notTaken, // it did not, as the service's answer or records say
        dropped,  // the account went: nothing is told
    };
    // Tells the user how a settlement ended that no dialog told.
    using Teller = std::function<void(const MoneySettlement &)>;

    // The pauses between two reads of the records; the last one repeats.
    static constexpr std::chrono::seconds kPauses[] = {std::chrono::seconds(2),  std::chrono::seconds(4),
                                                       std::chrono::seconds(8),  std::chrono::seconds(15),
                                                       std::chrono::seconds(30), std::chrono::seconds(60)};
    // Records that still show no trace of the request after this many reads in a row
    // (a pause apart) say it was not taken.
    static constexpr int kReadsWithoutTrace = 2;

    ~MoneySettlement() override;

    Kind kind() const { return m_kind; }
    // The payment's order id; empty for a withdrawal.
    const QString &orderId() const { return m_orderId; }
    // The payment the service named, when it did: its status check is read, not the
    // order (which the confirmation completes).
    std::optional<qint64> paymentId() const { return m_paymentId; }
    void setPaymentId(std::optional<qint64> id)
    {
        if (id)
            m_paymentId = id;
    }
    Outcome outcome() const { return m_outcome; }
    bool isOpen() const { return m_outcome == Outcome::open; }
    // The order's status as the records gave it last (lower case); empty before.
    const QString &recordStatus() const { return m_recordStatus; }
    // The service's refusal text, when its answer said not taken.
    const QString &refusal() const { return m_refusal; }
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

Q_SIGNALS:
    // The answer did not tell: the records are read from now on.
    void readingRecordsChanged();
    // Once, before the teller runs; a handler shown to the user may claim the telling.
    void ended(MoneySettlement *settlement);

private:
    friend class MoneySettlements;
    MoneySettlement(ApiProvider &provider, Kind kind, QString account, Teller teller, QObject *parent);
    QCoro::Task<void> readLoop();
    // One read of the records: the outcome they give, open while they give none.
    QCoro::Task<Outcome> readOnce();
    QCoro::Task<Outcome> readOrder();
    QCoro::Task<Outcome> readPayment();
    QCoro::Task<Outcome> readWallet();
    bool accountHolds() const;
    void finish(Outcome outcome);

    QPointer<ApiProvider> m_provider;
    Kind m_kind;
    QString m_account;
    Teller m_teller;
    QString m_orderId;
    std::optional<qint64> m_paymentId;
    // A withdrawal: the amount that would leave, and the transactions known before.
    qint64 m_amount = 0;
    QSet<QString> m_knownTransactions;
    Outcome m_outcome = Outcome::open;
    QString m_recordStatus;
    QString m_refusal;
    Promise<Outcome> m_done;
    bool m_reading = false;
    bool m_told = false;
    int m_reads = 0;
    int m_readsWithoutTrace = 0;
    Liveness m_liveness;
};

// The provider's settlements of the signed-in account.
class MoneySettlements : public QObject
{
    Q_OBJECT
public:
    explicit MoneySettlements(ApiProvider &provider, QObject *parent = nullptr);
    ~MoneySettlements() override;

    // A payment of orderId (paymentId when the service named it) whose answer is still
    // out or was not told. The one already open for that order, when there is one (its
    // teller stays).
    MoneySettlement *payment(const QString &orderId, std::optional<qint64> paymentId, MoneySettlement::Teller teller);
    // A withdrawal of amount cents, the wallet having shown knownTransactions before.
    MoneySettlement *withdrawal(qint64 amount, QSet<QString> knownTransactions, MoneySettlement::Teller teller);
    // The open one of this kind (and order), if any.
    MoneySettlement *open(MoneySettlement::Kind kind, const QString &orderId = {}) const;
    bool withdrawalOpen() const { return open(MoneySettlement::Kind::withdrawal) != nullptr; }
    // Any payment of the account, whatever its order.
    bool paymentOpen() const
    {
        for (const QPointer<MoneySettlement> &s : m_open) {
            if (s && s->isOpen() && s->kind() == MoneySettlement::Kind::payment)
                return true;
        }
        return false;
    }
    // The account went: every open settlement ends untold.
    void dropAll();

Q_SIGNALS:
    // One started or ended.
    void changed();

private:
    MoneySettlement *add(MoneySettlement *settlement);

    ApiProvider &m_provider;
    std::vector<QPointer<MoneySettlement>> m_open;
};
