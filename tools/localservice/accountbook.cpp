/*
 * Keeps accounts, access tokens, notices and number counters in memory for a local service, and
 * fills them with demo data when the book is constructed. The helpers at the top build the JSON
 * records; seeding and create() assemble accounts from them, and add() takes ownership. A request
 * then reaches its account through caller(), which maps a bearer token to an id and the id to an
 * Account, while sign-in paths look accounts up by e-mail address, user name or device serial.
 * Seeding has an order: accounts come first, then the notices that mark them, and the counters end
 * at the highest numbers the demo data uses. Removed accounts leave their identifiers and tokens
 * behind, so later lookups can tell a removed account from an unknown one.
 */
#include "accountbook.h"

#include "localservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cctype>

namespace {

// One day in seconds, the unit isoIn() takes. Being 64-bit, it keeps products such as kDay * 900
// in 64-bit arithmetic.
constexpr qint64 kDay = 86400;

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Gives the SHA-256 of the UTF-8 bytes as 64 lowercase hex digits. The same password gives the
// same text, so passwordMatches() can compare hashes as strings.
std::string hashOf(const std::string &password)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha256).toHex().toStdString();
}

// A date that cannot be parsed counts as past, so a malformed expiry ends a membership rather than
// extending it.
bool isPast(const std::string &iso)
{
    const QDateTime at = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    return !at.isValid() || at < QDateTime::currentDateTimeUtc();
}

// The two flags are passed in, not worked out from monthBytes, so a caller must keep them in step
// with the figure. The cap is 100 GiB (100 * 1024^3 bytes).
OJson usage(qint64 monthBytes, bool warning, bool over)
{
    return {{"month_bytes", monthBytes}, {"cap_bytes", 107374182400LL}, {"show_warning", warning}, {"over_quota", over},
            {"allowed_countries", {"JP", "US", "SG", "DE"}}, {"resets_at", isoIn(kDay * 12)}};
}

// A negative expiresIn gives an expiry in the past. Status, paid and the expiry are independent
// here; Account::userAnswer() decides on membership from paid and the date, not from the status.
// Id 1001 gives "m-3001".
OJson membershipOf(int id, const char *status, qint64 expiresIn, bool paid, OJson use)
{
    return {{"id", "m-" + std::to_string(3000 + id % 1000)}, {"status", status}, {"expired_at", isoIn(expiresIn)},
            {"updated_at", isoIn(-3600)}, {"paid", paid}, {"usage", std::move(use)}};
}

// The user id goes in as text here, while the user record from userOf() holds it as a number. A
// negative since puts the creation in the past.
OJson deviceOf(const std::string &id, int userId, const std::string &name, const std::string &serial,
               const std::string &system, qint64 since)
{
    return {{"id", id}, {"name", name}, {"serial", serial}, {"system", system}, {"status", "active"},
            {"address", "127.0.0.1"}, {"user_id", std::to_string(userId)}, {"created_at", isoIn(since)},
            {"updated_at", isoIn(-3600)}};
}

// The order counts as updated nine minutes (540 s) after it was created: one made 5400 s ago was
// updated 4860 s ago.
OJson orderOf(const std::string &id, const std::string &product, const std::string &status, qint64 since)
{
    return {{"id", id}, {"product_id", product}, {"amount", 1}, {"status", status},
            {"payment_methods", {"card", "balance", "alipay"}}, {"pk", kDemoPublishableKey},
            {"created_at", isoIn(since)}, {"updated_at", isoIn(since + 540)}};
}

// The clearing part is included in the balance and is taken off to get the available one: 68540
// with 4200 clearing leaves 64340. With nothing clearing, next_available_at is null instead of a
// date.
OJson walletOf(int id, int balance, int clearing)
{
    return {{"id", "w-" + std::to_string(9000 + id % 1000)}, {"balance", balance}, {"clearing_balance", clearing},
            {"available_balance", balance - clearing},
            {"next_available_at", clearing > 0 ? OJson(isoIn(kDay * 3)) : OJson(nullptr)}, {"currency", "AUD"},
            {"status", "active"}};
}

// Just the welcome bonus depends on the argument: its available and claimed flags are opposites.
// The other two entries are the same for every account.
OJson bonusesFor(bool welcomeClaimed)
{
    return OJson::array({{{"name", "welcome_bonus"}, {"days", 3}, {"available", !welcomeClaimed}, {"claimed", welcomeClaimed}},
                         {{"name", "share_bonus"}, {"days", 1}, {"available", true}, {"claimed", false}},
                         {{"name", "refer_bonus"}, {"days", 7}, {"available", false}, {"claimed", false},
                          {"reason", "Invite a friend to unlock this bonus"}}});
}

// E-mail and user name are JSON values so that a caller can pass null for an account without them.
// The device, balance, is_membership and expired_at set here are placeholders that
// Account::userAnswer() replaces in its copy. The uuid is drawn anew on each call, so it differs
// between runs even for the demo accounts.
OJson userOf(int id, const OJson &email, const OJson &username, const std::string &name, const char *status,
             const char *role, const std::string &code, qint64 since)
{
    return {{"id", id},
            {"email", email},
            {"username", username},
            {"code", code},
            {"status", status},
            {"device", nullptr},
            {"created_at", isoIn(since)},
            {"updated_at", isoIn(-3600)},
            {"role", role},
            {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
            {"name", name},
            {"balance", 0},
            {"registration_date", isoIn(since)},
            {"referral_code", code},
            {"is_membership", false},
            {"expired_at", nullptr}};
}

// The demo member's referral programme: tier 2, thirteen members over three levels
// (four of them new this month) and twelve commissions from levels 1 to 7.
void seedReferrals(Account &member)
{
    struct Invitee
    {
        // Counted from 1 and used as an index below, so it must stay within 1 to 3, the number of
        // lists in levels.
        int level;
        const char *code;
        int commission;
        int count;
        qint64 joined; // seconds from now
    };
    static const Invitee invitees[] = {
        {1, "FRIEND1", 4200, 3, -kDay * 80}, {1, "FRIEND2", 2600, 2, -kDay * 64}, {1, "MAPLE88", 1900, 1, -kDay * 45},
        {1, "RIVER21", 900, 0, -600},        {1, "ORBIT07", 350, 0, -120},        {2, "CEDAR11", 1500, 1, -kDay * 50},
        {2, "DUNE404", 800, 0, -kDay * 38},  {2, "HALO555", 620, 0, -kDay * 33},  {2, "PIXEL9", 410, 0, -300},
        {2, "QUARTZ3", 150, 0, -kDay * 70},  {3, "TIDE12", 300, 0, -kDay * 41},   {3, "EMBER6", 220, 0, -kDay * 36},
        {3, "NOVA777", 90, 0, -180},
    };
    // Three empty lists, one for each level, must exist before the loop, which appends by index.
    OJson levels = OJson::array({OJson::array(), OJson::array(), OJson::array()});
    int id = 1;
    for (const Invitee &i : invitees) {
        // The update is placed a day after joining but at least a minute ago, so it does not land
        // in the future. Someone who joined 600 s ago would get +85800 s and is held at -60; one
        // who joined 80 days ago gets 79 days ago.
        levels[i.level - 1].push_back({{"id", id}, {"code", i.code}, {"user_id", std::to_string(2000 + id)},
                                       {"referrer_id", std::to_string(member.id)}, {"count", i.count},
                                       {"commission", i.commission}, {"status", "active"},
                                       {"created_at", isoIn(i.joined)}, {"updated_at", isoIn(std::min<qint64>(i.joined + kDay, -60))}});
        ++id;
    }
    member.downline = {{"levels", 3}, {"downline", levels}};

    struct Earning
    {
        int amount;
        int distance;
        qint64 at;
    };
    // The amounts add up to 4650. The fixed figures in the summary below are taken from this
    // table, so a change here needs a matching change there.
    static const Earning earnings[] = {
        {1200, 1, -kDay * 2}, {850, 2, -kDay * 3}, {640, 1, -kDay * 6},  {420, 3, -kDay * 9},
        {380, 2, -kDay * 12}, {300, 4, -kDay * 15}, {260, 1, -kDay * 19}, {180, 5, -kDay * 24},
        {150, 6, -kDay * 28}, {120, 7, -kDay * 33}, {90, 3, -kDay * 40}, {60, 2, -kDay * 47},
    };
    OJson commissions = OJson::array();
    qint64 total = 0;
    // The twelve commissions are numbered 71 to 82. The modulo in src_id maps these onto 2001 to
    // 2013, the user ids given to the invitees above: 71 gives 2007, 77 gives 2013 and 78 wraps
    // round to 2001.
    int number = 71;
    for (const Earning &e : earnings) {
        commissions.push_back({{"id", number}, {"aff_id", 501}, {"src_id", 2000 + number % 13 + 1}, {"amount", e.amount},
                               {"distance", e.distance}, {"created_at", isoIn(e.at)}});
        total += e.amount;
        ++number;
    }
    member.commissions = commissions;
    // Both totals come from the loop, but this_month and by_distance are written by hand. 2690 is
    // the sum of the three newest commissions (1200 + 850 + 640); distance 1 is 1200 + 640 + 260 =
    // 2100. Distances 4 to 7 have no entry, so by_distance adds up to 3900, the remaining 750
    // being theirs.
    member.commissionSummary = {{"total_earned", total},
                                {"this_month", 2690},
                                {"total_count", int(commissions.size())},
                                {"total_commission", total},
                                {"by_distance", {{"1", 2100}, {"2", 1290}, {"3", 510}}}};
    // Reads the referral code from the user record, so member.user must be filled before this
    // function runs. Id 501 is the aff_id of the commissions, and 13 is the number of invitees in
    // the table.
    member.affiliate = {{"id", 501}, {"code", textOf(member.user, "referral_code")}, {"tier", 2},
                        {"total_count", 13}, {"total_commission", total}, {"status", "active"},
                        {"created_at", isoIn(-kDay * 90)}};
}

} // namespace

// Gives a UTC time in whole seconds, ending in Z; negative seconds lie in the past. It reads the
// system clock directly, so a clock set in m_clock does not shift these times as it does those of
// isoNow().
std::string isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate).toStdString();
}

// An absent key, a null, a value of another type and a non-object all give an empty string, so
// callers need just one check for "no text".
std::string textOf(const OJson &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Account::email() const
{
    return textOf(user, "email");
}

std::string Account::username() const
{
    return textOf(user, "username");
}

// Rests on the status in the user record alone. Changing that status is what makes
// findByIdentifier() begin or cease to see the account.
bool Account::isGuest() const
{
    return textOf(user, "status") == "guest";
}

// Works on a copy and fills in the fields that other parts of the account decide, so the stored
// user record keeps its placeholders. The first device is the one reported, which makes the order
// of devices matter. Wallet and membership must be JSON objects, since value() throws on other
// types.
OJson Account::userAnswer() const
{
    OJson answer = user;
    answer["device"] = devices.empty() ? OJson(nullptr) : devices.front();
    answer["balance"] = wallet.value("balance", 0);
    const std::string expiry = textOf(membership, "expired_at");
    // Needs both payment and an expiry still ahead. The demo account 1005 has paid but ran out
    // five days ago, and the guest's trial is running but unpaid: both get false, though
    // expired_at still carries their dates.
    answer["is_membership"] = membership.value("paid", false) && !expiry.empty() && !isPast(expiry);
    answer["expired_at"] = expiry.empty() ? OJson(nullptr) : OJson(expiry);
    return answer;
}

// Seeds at once, so the demo tokens and the fallback member are in place before the first lookup.
AccountBook::AccountBook(const QString &verificationCode) : m_code(verificationCode)
{
    seedDemoAccounts();
}

AccountBook::~AccountBook() = default;

OJson AccountBook::newAccountBonuses()
{
    return bonusesFor(false);
}

// The demo accounts of a user run, one for each kind of account the screens treat apart.
// Their tokens are fixed ("demo-token-" and the id), so a profile can be seeded with one.
void AccountBook::seedDemoAccounts()
{
    // Adds the still empty account to the book first and lets the caller fill it in through the
    // pointer. The pointer stays good as further accounts are added, because the vector holds
    // unique_ptrs and only those move when it grows.
    auto account = [this](const char *demoName, int id) {
        auto a = std::make_unique<Account>();
        a->id = id;
        a->demoName = demoName;
        Account &added = add(std::move(a));
        m_tokens[demoToken(added)] = id;
        return &added;
    };

    // The member with a user name (one the sign-in form takes: 8 to 20 letters and
    // digits) and an e-mail address, and three devices: this PC (the one its user record
    // names), a laptop and a phone.
    Account *member = account("member", 1001);
    // caller() falls back to this account for a bearer token it does not know.
    m_demoMember = member->id;
    member->user = userOf(1001, "demo@example.com", "demomember", "Demo User", "active", "user", "DEMO42", -kDay * 40);
    member->membership = membershipOf(1001, "active", kDay * 30, true, usage(3221225472LL, false, false));
    // The first device pushed is the one userAnswer() reports, so this PC has to come before the
    // laptop and the phone.
    member->devices.push_back(deviceOf("d-2001", 1001, "DEMO-PC", "4C4C4544-0042-3510-8051-B7C04F4E3732",
                                       "windows Windows 11 Pro", -kDay * 20));
    member->devices.push_back(deviceOf("d-2007", 1001, "Demo MacBook", "C02XK1ZJJGH5-7A41-4F0E", "macos", -kDay * 12));
    member->devices.push_back(deviceOf("d-2008", 1001, "Pixel 8", "R5CT80ABCDE", "android", -kDay * 3));
    // Four orders, newest first, in each state the orders screen shows apart; the second
    // is for a plan the product list no longer has.
    member->orders = OJson::array({orderOf("o-7002", "p-month", "pending", -90 * 60),
                                   orderOf("o-7005", "p-legacy", "pending", -30 * 3600),
                                   orderOf("o-7006", "p-quarter", "refunded", -kDay * 3),
                                   orderOf("o-7001", "p-month", "completed", -kDay * 10)});
    // Two tickets, one with its conversation as a list and one as the JSON text of a list,
    // as the service sends both; support has answered the first, and the user has added a
    // line to the second (the opening text is the content, never a reply).
    member->tickets.push_back(
        {{"id", 41}, {"user_id", "1001"}, {"subject", "Cannot connect from the office"},
         {"content", "The JP region times out."}, {"status", "admin_responded"},
         {"responses", OJson::array({{{"from", "support"}, {"time", isoIn(-5400)},
                                      {"txt", "Thanks for the report. We are checking the JP nodes now."}},
                                     {{"from", "support"}, {"time", isoIn(-3600)},
                                      {"txt", "The JP nodes are back. Please try JP_Auto again."}}})},
         {"created_at", isoIn(-7200)}, {"updated_at", isoIn(-3600)}});
    member->tickets.push_back(
        {{"id", 40}, {"user_id", "1001"}, {"subject", "Invoice for March"}, {"content", "Please send the invoice again."},
         {"status", "open"},
         {"responses", OJson::array({{{"from", "user"}, {"time", isoIn(-kDay * 3 + 600)},
                                      {"txt", "It is for the monthly plan, order o-7001."}}})
                           .dump()},
         {"created_at", isoIn(-kDay * 3)}, {"updated_at", isoIn(-kDay * 3 + 600)}});
    // One ticket in each remaining status: the user answered last, with the device footer
    // older clients put under a ticket's text; closed with an empty conversation text; and
    // one whose conversation text is no JSON at all.
    member->tickets.push_back(
        {{"id", 39}, {"user_id", "1001"}, {"subject", "Slow speeds in Singapore"},
         {"content", "Speeds drop to 1 Mbps every evening.\n\n---\nDevice: DEMO-PC (Windows 11 Pro)"},
         {"status", "user_responded"},
         {"responses", OJson::array({{{"from", "support"}, {"time", isoIn(-kDay * 5)}, {"txt", "Which server do you use?"}},
                                     {{"from", "user"}, {"time", isoIn(-kDay * 4)}, {"txt", "SG_Auto, mostly after 8 pm."}}})},
         {"created_at", isoIn(-kDay * 6)}, {"updated_at", isoIn(-kDay * 4)}});
    member->tickets.push_back({{"id", 38}, {"user_id", "1001"}, {"subject", "Refund for a double charge"},
                               {"content", "I was charged twice for the monthly plan."}, {"status", "closed"},
                               {"responses", "[]"}, {"created_at", isoIn(-kDay * 20)}, {"updated_at", isoIn(-kDay * 18)}});
    member->tickets.push_back({{"id", 37}, {"user_id", "1001"}, {"subject", "App asks for administrator rights"},
                               {"content", "Why does the app need administrator rights?"}, {"status", "open"},
                               {"responses", "[{\"from\": \"support\", \"txt\": "}, {"created_at", isoIn(-kDay * 30)},
                               {"updated_at", isoIn(-kDay * 30)}});
    // Enough available for a withdrawal, part of it still clearing; a transaction of
    // every reason, in both types, one without a type (its sign decides), over months.
    member->wallet = walletOf(1001, 68540, 4200);
    // Debits carry a positive amount and rely on their type; tx-1006, the one without a type, is
    // the one negative amount. The type is not in uniform case either: tx-1004 has it in capitals.
    member->transactions = OJson::array({
        {{"id", "tx-1009"}, {"type", "credit"}, {"reason", "commission"}, {"amount", 1200}, {"reference", "commission:c-88"},
         {"created_at", isoIn(-1800)}},
        {{"id", "tx-1008"}, {"type", "debit"}, {"reason", "purchase"}, {"amount", 7999},
         {"reference", "order:o-7001,product:p-year"}, {"created_at", isoIn(-kDay * 2)}},
        {{"id", "tx-1007"}, {"type", "credit"}, {"reason", "promo_cashback"}, {"amount", 800}, {"created_at", isoIn(-kDay * 5)}},
        {{"id", "tx-1006"}, {"reason", "commission_reversal"}, {"amount", -350}, {"created_at", isoIn(-kDay * 9)}},
        {{"id", "tx-1005"}, {"type", "credit"}, {"reason", "deposit"}, {"amount", 20000}, {"created_at", isoIn(-kDay * 21)}},
        {{"id", "tx-1004"}, {"type", "DEBIT"}, {"reason", "withdrawal"}, {"amount", 50000}, {"created_at", isoIn(-kDay * 45)}},
        {{"id", "tx-1003"}, {"type", "credit"}, {"reason", "commission"}, {"amount", 97689}, {"created_at", isoIn(-kDay * 400)}},
    });
    member->bonuses = bonusesFor(true);
    // Must follow the assignment of member->user, from which the affiliate code is read.
    seedReferrals(*member);
    member->rating = {{"stars", 5}, {"created_at", isoIn(-kDay * 4)}, {"updated_at", isoIn(-kDay * 4)}};

    // An e-mail account (deleted with an e-mailed code), with two devices and traffic
    // close to its cap.
    Account *mail = account("email", 1002);
    mail->user = userOf(1002, "mail.demo@example.com", nullptr, "Mail Demo", "active", "user", "MAIL77", -kDay * 90);
    // 91268055040 bytes are 85 GiB of the 100 GiB cap, hence the warning flag without the
    // over-quota one.
    mail->membership = membershipOf(1002, "active", kDay * 12, true, usage(91268055040LL, true, false));
    mail->devices.push_back(deviceOf("d-2002", 1002, "MAIL-LAPTOP", "0F3A9C21-77B4-4E0B-9D51-2A6C3E8B1F40",
                                     "windows Windows 11 Home", -kDay * 60));
    mail->devices.push_back(deviceOf("d-2003", 1002, "OFFICE-DESK", "8E21D4B7-0C5F-4A96-B3E2-71D9A0C4F658",
                                     "windows Windows 10 Pro", -kDay * 14));
    // OJson::array keeps a lone order inside a list; plain braces around a single JSON value may
    // be taken as a copy of that value.
    mail->orders = OJson::array({orderOf("o-7003", "p-quarter", "completed", -kDay * 78)});
    mail->wallet = walletOf(1002, 0, 0);
    mail->bonuses = bonusesFor(true);

    // A silent guest account on a trial.
    Account *guest = account("guest", 1003);
    // The "guest" status is what isGuest() tests. It lets findGuest() find this account by its
    // device serial and keeps it out of lookups by identifier.
    guest->user = userOf(1003, nullptr, nullptr, "Guest", "guest", "user", "GUEST3", -kDay);
    guest->membership = membershipOf(1003, "trial", kDay * 2, false, usage(104857600LL, false, false));
    guest->devices.push_back(deviceOf("d-2004", 1003, "GUEST-PC", "5B7E2F90-3C18-4D6A-8E4F-C1A2B3D4E5F6",
                                      "windows Windows 11 Pro", -kDay));
    guest->wallet = walletOf(1003, 0, 0);
    guest->bonuses = bonusesFor(false);

    // An administrator, who may compose notices.
    Account *admin = account("admin", 1004);
    admin->user = userOf(1004, "admin@example.com", "demoadmin", "Demo Admin", "active", "admin", "ADMIN1", -kDay * 400);
    admin->membership = membershipOf(1004, "active", kDay * 365, true, usage(10737418240LL, false, false));
    admin->devices.push_back(deviceOf("d-2005", 1004, "ADMIN-WS", "2D4F6A8C-1E3B-4C5D-9F7A-8B6C4D2E0F1A",
                                      "windows Windows 11 Pro", -kDay * 200));
    admin->wallet = walletOf(1004, 0, 0);
    admin->bonuses = bonusesFor(true);

    // A member whose time ran out five days ago: the renewal case.
    Account *expired = account("expired", 1005);
    expired->user = userOf(1005, "lapsed@example.com", nullptr, "Lapsed Member", "active", "user", "LAPSE5", -kDay * 200);
    // Paid stays true and the date alone is past, so it is the expiry that makes is_membership
    // false in userAnswer().
    expired->membership = membershipOf(1005, "expired", -kDay * 5, true, usage(0, false, false));
    expired->devices.push_back(deviceOf("d-2006", 1005, "HOME-PC", "9A8B7C6D-5E4F-4A3B-2C1D-0E9F8A7B6C5D",
                                        "windows Windows 10 Home", -kDay * 190));
    expired->orders = OJson::array({orderOf("o-7004", "p-month", "completed", -kDay * 35)});
    expired->wallet = walletOf(1005, 0, 0);
    expired->bonuses = bonusesFor(true);

    // A long-standing affiliate: commissions over years made a seven-figure balance, part
    // of it still clearing, and six orders, more than the orders screen shows at once.
    Account *earner = account("earner", 1006);
    earner->user = userOf(1006, "earner@example.com", "topearner", "Top Earner", "active", "user", "EARN88", -kDay * 900);
    earner->membership = membershipOf(1006, "active", kDay * 200, true, usage(21474836480LL, false, false));
    earner->devices.push_back(deviceOf("d-2009", 1006, "EARNER-PC", "6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B1C0",
                                       "windows Windows 11 Pro", -kDay * 300));
    earner->orders = OJson::array({orderOf("o-7012", "p-year", "completed", -kDay * 2),
                                   orderOf("o-7011", "p-month", "pending", -3 * 3600),
                                   orderOf("o-7010", "p-quarter", "completed", -kDay * 40),
                                   orderOf("o-7009", "p-year", "completed", -kDay * 380),
                                   orderOf("o-7008", "p-month", "refunded", -kDay * 420),
                                   orderOf("o-7007", "p-year", "completed", -kDay * 760)});
    earner->wallet = walletOf(1006, 123456789, 1250000);
    // These three add up to the wallet's balance: 127206789 - 5000000 + 1250000 = 123456789. The
    // newest commission is the amount still clearing.
    earner->transactions = OJson::array({
        {{"id", "tx-1103"}, {"type", "credit"}, {"reason", "commission"}, {"amount", 1250000}, {"created_at", isoIn(-kDay)}},
        {{"id", "tx-1102"}, {"type", "debit"}, {"reason", "withdrawal"}, {"amount", 5000000}, {"created_at", isoIn(-kDay * 30)}},
        {{"id", "tx-1101"}, {"type", "credit"}, {"reason", "commission"}, {"amount", 127206789}, {"created_at", isoIn(-kDay * 500)}},
    });
    earner->bonuses = bonusesFor(true);

    // Has to run after the accounts are added, because it marks a notice as read on each account
    // present.
    seedNotices();

    // newNumber() increments before it returns, so each counter holds the highest number already
    // used: the next device is d-2010, the next order o-7013, the next ticket 42 and the next
    // account 1101. Adding demo records with higher numbers means raising these too, or new ids
    // would repeat them. The "d-" and "o-" keys are the prefixes given to newId().
    m_counters["d-"] = 2009;
    m_counters["o-"] = 7012;
    m_counters["ticket"] = 41;
    m_counters["account"] = 1100;
}

// Three unread notices and one read one: an id that a path must percent-encode, and a
// time written without a zone (local time, as the service's composer stores it).
void AccountBook::seedNotices()
{
    const QString localTime = QDateTime::currentDateTime().addSecs(-kDay * 2).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The id is a JSON value because notices here have both numeric and text ids. Creation and
    // update share one time.
    auto notice = [](OJson id, const char *title, const char *content, const std::string &createdAt) {
        return OJson{{"id", std::move(id)}, {"title", title}, {"content", content}, {"status", "published"},
                     {"created_at", createdAt}, {"updated_at", createdAt}};
    };
    m_notices = OJson::array(
        {notice(14, "Singapore maintenance window",
                "Singapore nodes restart on Sunday at 02:00 UTC. Connections move to Tokyo for about ten minutes.",
                isoIn(-3600)),
         notice("spring/2026 offer", "Spring offer",
                "Yearly memberships are 20% off until the end of the month. The price in the shop already includes it.",
                isoIn(-kDay)),
         notice(12, "New region: Frankfurt", "Frankfurt servers are online for every membership.",
                localTime.toStdString()),
         notice(10, "Welcome to Vantorel", "Thank you for choosing Vantorel. Notices from the team appear here.",
                isoIn(-kDay * 30))});
    // Notice 10 is the one already read. create() does not set this mark on accounts made later.
    for (const auto &account : m_accounts)
        account->readNotices = OJson::array({10});
    // The highest numeric notice id above, so the next number in the series is 15.
    m_counters["notice"] = 14;
}

// Takes ownership and returns a reference to the heap object, which stays valid while other
// accounts are added and ends when remove() erases the account.
Account &AccountBook::add(std::unique_ptr<Account> account)
{
    m_accounts.push_back(std::move(account));
    return *m_accounts.back();
}

// Returns null without a bearer header, and also when the token belongs to an account that has
// been removed. A token missing from the table stands for the demo member instead.
Account *AccountBook::caller(const LoggedRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // 7 is the length of "Bearer " with its space; trimming drops stray blanks around the token.
    const std::string token = authorization.mid(7).trimmed().toStdString();
    const auto it = m_tokens.find(token);
    // A removed account's token is still in the table, so its old id goes to find(), which returns
    // null. That is why remove() must leave the tokens: without the entry, the request would be
    // answered as the demo member.
    return find(it != m_tokens.end() ? it->second : m_demoMember);
}

Account *AccountBook::find(int id)
{
    for (const auto &a : m_accounts)
        if (a->id == id)
            return a.get();
    return nullptr;
}

// Accounts from create() have an empty demoName, so an empty argument must not be compared, or it
// would match the first of them.
Account *AccountBook::findDemo(const std::string &demoName)
{
    for (const auto &a : m_accounts)
        if (!demoName.empty() && a->demoName == demoName)
            return a.get();
    return nullptr;
}

Account *AccountBook::findByIdentifier(const std::string &identifier)
{
    if (identifier.empty())
        return nullptr;
    const std::string folded = lower(identifier);
    for (const auto &a : m_accounts) {
        if (a->isGuest())
            continue;
        if (lower(a->email()) == folded || a->username() == identifier)
            return a.get();
    }
    return nullptr;
}

Account *AccountBook::findByEmail(const std::string &email)
{
    Account *account = findByIdentifier(email);
    // findByIdentifier() also accepts user names, so the hit is checked against the address again:
    // "demomember" finds an account there but gives null here.
    return account && !email.empty() && lower(account->email()) == lower(email) ? account : nullptr;
}

Account *AccountBook::findGuest(const std::string &serial)
{
    // Compares the first device alone, so a guest is recognised by the device its account was
    // created with as long as that one stays in front.
    for (const auto &a : m_accounts)
        if (a->isGuest() && !a->devices.empty() && textOf(a->devices.front(), "serial") == serial)
            return a.get();
    return nullptr;
}

// Does not look for an existing account with the same e-mail address or user name; a caller that
// needs them unique has to search first. The returned reference points into the book, which owns
// the account.
Account &AccountBook::create(const NewAccount &details)
{
    auto a = std::make_unique<Account>();
    // The id comes first because the referral code, membership, device and wallet are all built
    // from it: 1101 gives the code "U1101".
    a->id = newNumber("account");
    const bool guest = details.email.empty() && details.username.empty();
    const std::string code = "U" + std::to_string(a->id);
    const std::string name = !details.username.empty() ? details.username
                             : guest                   ? std::string("Guest")
                                                       : details.email.substr(0, details.email.find('@'));
    a->user = userOf(a->id, details.email.empty() ? OJson(nullptr) : OJson(details.email),
                     details.username.empty() ? OJson(nullptr) : OJson(details.username), name, guest ? "guest" : "active",
                     "user", code, 0);
    // Without a password the hash stays empty, which passwordMatches() reads as "none set".
    if (!details.password.empty())
        a->passwordHash = hashOf(details.password);
    // A guest's trial lasts one day, that of other accounts three. Both are unpaid, so
    // userAnswer() reports is_membership as false.
    a->membership = membershipOf(a->id, "trial", guest ? kDay : kDay * 3, false, usage(0, false, false));
    a->devices.push_back(deviceOf(newId("d-"), a->id, textOf(details.device, "name"), textOf(details.device, "serial"),
                                  textOf(details.device, "system"), 0));
    a->wallet = walletOf(a->id, 0, 0);
    a->bonuses = newAccountBonuses();
    return add(std::move(a));
}

void AccountBook::remove(int id)
{
    // The identifiers are noted before the erase below, which destroys the account this pointer
    // refers to. Addresses are stored in lower case and user names as written, the two forms
    // wasRemoved() looks for. A guest has neither and leaves no entry.
    if (const Account *account = find(id)) {
        if (!account->email().empty())
            m_removed.push_back(lower(account->email()));
        if (!account->username().empty())
            m_removed.push_back(account->username());
    }
    // Its tokens stay in the table, naming an account that is gone: they are refused.
    m_accounts.erase(std::remove_if(m_accounts.begin(), m_accounts.end(), [id](const auto &a) { return a->id == id; }),
                     m_accounts.end());
}

// Looks for the text as given, which finds user names, and then in lower case, which finds
// addresses typed in another case. create() does not clear entries, so an address that registers
// again still counts as removed here.
bool AccountBook::wasRemoved(const std::string &identifier) const
{
    return std::find(m_removed.begin(), m_removed.end(), identifier) != m_removed.end()
        || std::find(m_removed.begin(), m_removed.end(), lower(identifier)) != m_removed.end();
}

// An empty hash means no password was set, as with the seeded demo accounts, and then any password
// matches.
bool AccountBook::passwordMatches(const Account &account, const std::string &password) const
{
    return account.passwordHash.empty() || account.passwordHash == hashOf(password);
}

void AccountBook::setPassword(Account &account, const std::string &password)
{
    // The hash of an empty password is not empty, so after this call passwordMatches() really
    // compares. Tokens already issued stay in the table.
    account.passwordHash = hashOf(password);
}

std::string AccountBook::issueToken(Account &account)
{
    // A demo account gets its fixed token, which seeding has already entered in the table, so
    // signing in again leaves a seeded profile working.
    if (!account.demoName.empty())
        return demoToken(account);
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Two 64-bit random numbers in hex, without leading zeros, so the length can vary up to 32
    // digits after the prefix. Each sign-in adds a token and the earlier ones go on working.
    const std::string token = "lst-" + QByteArray::number(a, 16).toStdString() + QByteArray::number(b, 16).toStdString();
    m_tokens[token] = account.id;
    return token;
}

std::string AccountBook::demoToken(const Account &account) const
{
    return "demo-token-" + std::to_string(account.id);
}

// Holds one booking for each kind; a second call before takeLate() replaces the first. The delay
// is stored as it is and starts to count when the booking is taken.
void AccountBook::bookNextLate(LateKind kind, qint64 delayMs, LateEnd end)
{
    m_nextLate[kind] = {delayMs, end};
}

// Each booking is used once: it is erased here, and the next call for that kind gives nullopt
// until another is made. With 5000 ms booked and the clock at 100000, the result is due at 105000.
std::optional<LateBooking> AccountBook::takeLate(LateKind kind)
{
    const auto it = m_nextLate.find(kind);
    if (it == m_nextLate.end())
        return std::nullopt;
    // Copied out before the erase, which invalidates the iterator.
    const LateBooking late{nowMs() + it->second.first, it->second.second};
    m_nextLate.erase(it);
    return late;
}

// The clock in m_clock, when set, replaces the system time for late bookings and isoNow().
qint64 AccountBook::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

std::string AccountBook::isoNow() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string AccountBook::newId(const std::string &series)
{
    // The prefix doubles as the counter's name, so "d-" counts apart from "o-" and yields ids such
    // as "d-2010".
    return series + std::to_string(newNumber(series));
}

int AccountBook::newNumber(const std::string &series)
{
    // A series without a seeded counter is created at zero by the lookup, so its first number is
    // 1.
    return ++m_counters[series];
}
