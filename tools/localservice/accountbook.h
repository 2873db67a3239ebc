#pragma once
// The local service's state for one run: the accounts, the tokens that name them, and
// each account's data as its routes answer it. It lives in memory and starts from the
// demo accounts every time the service starts.
//
// How a screen adds its route: give it a branch in the route table of demodata.cpp. A
// signed-in route is handed the calling account (`Account &account`; the table has
// answered 401 already when the bearer token names none), reads or changes the account's
// JSON documents below and answers with `ok(...)` or `fail(...)`. State the book does not
// hold yet becomes a field of `Account`, seeded for the demo accounts in
// accountbook.cpp (`seedDemoAccounts`) and for new accounts in `AccountBook::create`.
//
// What the book cannot place gets the answer the stateless demo gave before it: a bearer
// token the book never issued is the demo member's, a sign-in with an identifier the book
// does not know signs in to the demo member, and an id that an account does not hold
// (device, order, ticket, bonus) gets the plain success answer. Tests that script their
// own tokens and ids rely on this; a token of a deleted account is refused.

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct LoggedRequest;

using OJson = nlohmann::ordered_json;

// The card processor's publishable key on the demo orders, as the service sends it:
// Base64 of "pk_test_localservice".
inline constexpr const char *kDemoPublishableKey = "cGtfdGVzdF9sb2NhbHNlcnZpY2U=";

// The current time moved by seconds, as the service writes times (ISO-8601, UTC).
std::string isoIn(qint64 seconds);
// The text under key, or the empty text when it is missing or not a text.
std::string textOf(const OJson &object, const char *key);

// A request the service takes at once and books only later, as a slow payment processor
// or a queued withdrawal does. Until it falls due its records show it open: the payment
// (and its order) "pending", no withdrawal transaction, no ticket in the list; then it is
// booked, or refused (the payment and its order "failed"; nothing booked), or never.
enum class LateKind { payment, withdrawal, ticket };
enum class LateEnd { booked, refused, never };
struct LateBooking
{
    qint64 dueMs = 0; // on the book's clock
    LateEnd end = LateEnd::booked;
};

struct Account
{
    int id = 0;
    // The name `tools/screenshot --account` takes ("member", "email", ...); empty for the
    // accounts registered during the run.
    std::string demoName;
    // SHA-256 of the password in hex; empty for a demo account, which takes any password
    // until a password reset sets one.
    std::string passwordHash;
    // The data of POST "/user"; its "device", "is_membership" and "expired_at" are filled
    // in from the fields below when answered (`userAnswer`).
    OJson user = OJson::object();
    OJson membership = OJson::object(); // GET "/member"
    OJson devices = OJson::array();     // POST "/device"; the first is the one "/user" names
    int deviceLimit = 3;
    OJson orders = OJson::array();       // GET "/order"
    OJson tickets = OJson::array();      // GET "/ticket": "subject", "content", "responses"
    int ticketsCreated = 0;              // POST "/ticket" of this run; the second is refused
    OJson wallet = OJson::object();      // GET "/wallet"
    OJson transactions = OJson::array(); // POST "/wallet"
    OJson withdrawals = OJson::array();  // what PUT "/wallet" asked for
    OJson lateTickets = OJson::array();  // POST "/ticket" taken, not in the list before it falls due
    OJson bonuses = OJson::array();      // GET "/bonus"
    OJson payments = OJson::array();     // POST "/payment", each with its status checks
    // The referral programme; empty ones answer as a new affiliate's.
    OJson affiliate = OJson::object();         // GET "/affiliate"
    OJson downline = OJson::object();          // POST "/affiliate"
    OJson commissionSummary = OJson::object(); // GET "/commission"
    OJson commissions = OJson::array();        // POST "/commission"
    OJson readNotices = OJson::array();  // ids of the book's notices this account has read
    // GET "/review": "stars", "created_at", "updated_at"; empty before the first rating.
    OJson rating = OJson::object();

    std::string email() const;
    std::string username() const;
    bool isGuest() const;
    OJson userAnswer() const;
};

class AccountBook
{
public:
    // The code every e-mail step accepts (registration, password reset, account deletion):
    // the service mails none, so `tools/run` prints it.
    static inline const QString kDefaultVerificationCode = QStringLiteral("123456");

    explicit AccountBook(const QString &verificationCode = kDefaultVerificationCode);
    ~AccountBook();
    AccountBook(const AccountBook &) = delete;
    AccountBook &operator=(const AccountBook &) = delete;

    const QString &verificationCode() const { return m_code; }
    void setVerificationCode(const QString &code) { m_code = code; }

    // The bonuses of a new account, also the public list.
    static OJson newAccountBonuses();

    // The account the request's bearer token names; the demo member for a token the book
    // never issued; none without a bearer token or for a token of a deleted account.
    Account *caller(const LoggedRequest &request);
    Account *find(int id);
    Account *findDemo(const std::string &demoName);
    // By e-mail address (letter case aside) or user name.
    Account *findByIdentifier(const std::string &identifier);
    // By e-mail address only (letter case aside): a user name finds nothing.
    Account *findByEmail(const std::string &email);
    // A guest account registered from this machine serial.
    Account *findGuest(const std::string &serial);
    const std::vector<std::unique_ptr<Account>> &accounts() const { return m_accounts; }

    struct NewAccount
    {
        std::string email;    // empty: none
        std::string username; // empty: none
        std::string password; // empty for a guest
        OJson device;         // the request's "name", "serial" and "system"
    };
    // A guest when neither e-mail nor user name is given.
    Account &create(const NewAccount &details);
    // The account's tokens are refused from now on, and its identifiers sign in to nothing.
    void remove(int id);
    bool wasRemoved(const std::string &identifier) const;

    bool passwordMatches(const Account &account, const std::string &password) const;
    // From now on only this password signs in to the account.
    void setPassword(Account &account, const std::string &password);
    // The token a sign-in or registration hands out: the fixed one of a demo account, a
    // fresh one otherwise.
    std::string issueToken(Account &account);
    // The fixed token of a demo account (what `tools/screenshot --account` stores).
    std::string demoToken(const Account &account) const;

    // The service's notices, newest first, the same for every account; each account
    // keeps its own read marks (`Account::readNotices`).
    OJson &notices() { return m_notices; }

    // The next request of its kind, of any account, is booked late: delayMs from when it
    // arrives, on the book's clock.
    void bookNextLate(LateKind kind, qint64 delayMs, LateEnd end);
    // For the route that takes a request of that kind: when and how it is booked, if late.
    std::optional<LateBooking> takeLate(LateKind kind);
    // The clock that says when a late booking falls due, in milliseconds: the wall clock,
    // unless a test gives its own (its virtual clock).
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }
    qint64 nowMs() const;
    // That clock's time as the service writes it (UTC, ISO 8601).
    std::string isoNow() const;

    // A new id in a series ("d-" for devices, "o-" for orders, ...), unique in the run.
    std::string newId(const std::string &series);
    int newNumber(const std::string &series);

private:
    void seedDemoAccounts();
    void seedNotices();
    Account &add(std::unique_ptr<Account> account);

    QString m_code;
    std::vector<std::unique_ptr<Account>> m_accounts;
    std::map<std::string, int> m_tokens; // token -> account id
    std::map<std::string, int> m_counters;
    std::vector<std::string> m_removed; // e-mail addresses (lower case) and user names
    OJson m_notices = OJson::array();
    int m_demoMember = 0;
    std::map<LateKind, std::pair<qint64, LateEnd>> m_nextLate; // delay, end
    std::function<qint64()> m_clock;
};
