// Demo answers: what small accounts on the real service look like. The signed-in routes
// answer from the caller's account in the book (accountbook.h); the public ones and the
// routes the book does not keep yet answer fixed data. Times are given relative to now,
// so a running membership is always running.

#include "accountbook.h"
#include "localservice.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>

using OJson = nlohmann::ordered_json;

namespace {

// Wraps a route's data in the service's success envelope: HTTP 200, "code" 0, a message and the
// data. Passing nullptr as data gives "data": null, as the delete routes do.
ScriptedReply ok(const OJson &data, const std::string &message = "success")
{
    OJson envelope = {{"code", 0}, {"message", message}, {"data", data}};
    return ScriptedReply::json(200, QByteArray::fromStdString(envelope.dump()));
}

// The envelope's code and the HTTP status are given separately because they can differ: an unknown
// promo code is 404 in the envelope under HTTP 200. "data" is always null here, so a caller can
// tell a refusal by either the code or the status it chose.
ScriptedReply fail(int code, const std::string &message, int httpStatus)
{
    OJson envelope = {{"code", code}, {"message", message}, {"data", nullptr}};
    return ScriptedReply::json(httpStatus, QByteArray::fromStdString(envelope.dump()));
}

// ---- the shop: plans, the public bonus list, the rule document ----

// Five plans from a day to two years; only the annual one names its own reference price.
OJson products()
{
    // Prices are in cents and the period is in days. The product id is what an order stores and
    // what planPrice looks up, while the name is the key into the rule's display prices, so
    // renaming a plan here also means renaming it there.
    auto product = [](const char *id, const char *name, int price, OJson original, int period) {
        return OJson{{"id", id}, {"name", name}, {"price", price}, {"original_price", original}, {"period", period},
                     {"status", "active"}, {"created_at", isoIn(-86400 * 90)}, {"updated_at", isoIn(-86400 * 3)}};
    };
    // "total" is written by hand and must follow the number of plans in the array.
    return {{"products", OJson::array({product("p-day", "Daily", 199, nullptr, 1),
                                       product("p-month", "Monthly", 999, nullptr, 30),
                                       product("p-quarter", "Quarterly", 2499, nullptr, 90),
                                       product("p-year", "Annual", 7999, 11988, 365),
                                       product("p-2year", "Two-Year", 13999, nullptr, 730)})},
            {"total", 5}};
}

// The public rule: the shop's display prices and subscription plans by plan name beside
// the referral programme's rates and payout settings.
OJson rule()
{
    // The rule is built afresh on each call. planPrice reads "display_prices" from it too, so a
    // change there alters what orders cost and not just what the shop shows: Annual is charged at
    // 6999, although products() lists it at 7999. A plan without an entry keeps its own price.
    return {{"rule",
             {{"id", 1},
              {"first_commission_rates", {0.2, 0.1, 0.05}},
              // The referral programme: the rates of levels 1 to 3 and what each tier asks.
              {"default_commission_rates", {0.1, 0.05, 0.02}},
              {"referral_requirements", {0, 10, 50}},
              {"revenue_requirements", {0, 10000, 50000}},
              // The payout settings of withdrawals (cents; each rate multiplies the AUD amount).
              {"min_withdraw_config", 50000},
              {"withdrawal_fee_config", 200},
              {"rate_fee_config", {{"HKD", 0.98}, {"AUD", 1.0}, {"CNY", 0.97}}},
              {"supported_currencies", {"HKD", "AUD", "CNY"}},
              {"server_count_per_region_offset", 50},
              // Short-link domains, as a text and as an object; nothing answers under them.
              {"referral_short_domains",
               OJson::array({"go.vantorel.invalid", OJson::object({{"domain", "vtrl.vantorel.invalid"}})})},
              {"display_prices", {{"Annual", {{"windows_onetime", 6999}, {"windows_onetime_usd", 4599}}}}},
              {"subscription_price_ids", {{"Monthly", "price_local_month"}}}}}};
}

// The demo regions: enough servers in enough countries for the picker to scroll and
// group. Every address lies under "localhost", so a probe or a connection to one stays
// on this machine.
struct DemoServer
{
    // The tag names the outbound in the configuration and is the first label of the host name, so
    // two servers must not share one.
    const char *tag;
    const char *city;
    // Doubles as the zone in the server list and as the tag of the country's group in the
    // configuration.
    const char *country;
    bool premium;
};

// The position in this table gives a server its id in the server list and the number in its node's
// uuid, so inserting a row in the middle renumbers those after it. Append new servers to keep the
// existing numbers.
constexpr DemoServer kServers[] = {
    {"jp-tokyo-01", "Tokyo", "JP", false},        {"jp-osaka-01", "Osaka", "JP", true},
    {"us-lax-01", "Los Angeles", "US", false},    {"us-nyc-01", "New York", "US", true},
    {"sg-01", "Singapore", "SG", false},          {"de-fra-01", "Frankfurt", "DE", false},
    {"jp-tokyo-02", "Tokyo", "JP", false},        {"jp-tokyo-03", "Tokyo", "JP", true},
    {"jp-osaka-02", "Osaka", "JP", false},        {"us-lax-02", "Los Angeles", "US", false},
    {"us-nyc-02", "New York", "US", false},       {"us-sea-01", "Seattle", "US", false},
    {"us-dal-01", "Dallas", "US", true},          {"us-mia-01", "Miami", "US", false},
    {"us-chi-01", "Chicago", "US", false},        {"sg-02", "Singapore", "SG", true},
    {"sg-03", "Singapore", "SG", false},          {"de-fra-02", "Frankfurt", "DE", true},
    {"de-ber-01", "Berlin", "DE", false},         {"gb-lon-01", "London", "GB", false},
    {"gb-lon-02", "London", "GB", true},          {"gb-lon-03", "London", "GB", false},
    {"gb-man-01", "Manchester", "GB", false},     {"fr-par-01", "Paris", "FR", false},
    {"fr-par-02", "Paris", "FR", true},           {"fr-mrs-01", "Marseille", "FR", false},
    {"nl-ams-01", "Amsterdam", "NL", false},      {"nl-ams-02", "Amsterdam", "NL", false},
    {"nl-ams-03", "Amsterdam", "NL", true},       {"hk-01", "Hong Kong", "HK", false},
    {"hk-02", "Hong Kong", "HK", true},           {"hk-03", "Hong Kong", "HK", false},
    {"kr-sel-01", "Seoul", "KR", false},          {"kr-sel-02", "Seoul", "KR", true},
    {"kr-pus-01", "Busan", "KR", false},          {"tw-tpe-01", "Taipei", "TW", false},
    {"tw-tpe-02", "Taipei", "TW", true},          {"au-syd-01", "Sydney", "AU", false},
    {"au-syd-02", "Sydney", "AU", true},          {"au-mel-01", "Melbourne", "AU", false},
    {"ca-tor-01", "Toronto", "CA", false},        {"ca-tor-02", "Toronto", "CA", true},
    {"ca-van-01", "Vancouver", "CA", false},      {"ca-mtl-01", "Montreal", "CA", false},
    {"br-sao-01", "São Paulo", "BR", false},      {"br-sao-02", "São Paulo", "BR", true},
    {"in-bom-01", "Mumbai", "IN", false},         {"in-blr-01", "Bengaluru", "IN", false},
    {"se-sto-01", "Stockholm", "SE", false},      {"se-sto-02", "Stockholm", "SE", true},
    {"ch-zrh-01", "Zurich", "CH", false},         {"ch-zrh-02", "Zurich", "CH", true},
    {"es-mad-01", "Madrid", "ES", false},         {"it-mil-01", "Milan", "IT", false},
};

// The app stores a chosen region as its country code and sets the proxy selector's
// default to that text, so each country's group is tagged with the code itself.
std::string zoneOf(const DemoServer &s)
{
    return std::string(s.country);
}

// The one place that forms a server's host name; the server list and the configuration's nodes
// both use it, so the address the picker shows is the address the node connects to.
std::string addressOf(const DemoServer &s)
{
    return std::string(s.tag) + ".nodes.localhost";
}

// Ids count from 1 in table order. Each "zone" is the tag of a group that serviceConfig makes sure
// exists, which is what lets a region from this list be selected in the configuration.
OJson servers()
{
    OJson list = OJson::array();
    int id = 0;
    for (const DemoServer &s : kServers)
        list.push_back({{"id", ++id}, {"zone", zoneOf(s)}, {"addr", addressOf(s)}, {"city", s.city},
                        {"country", s.country}, {"status", "active"}, {"premium", s.premium},
                        {"created_at", isoIn(-86400 * 60)}, {"updated_at", isoIn(-86400)}});
    return {{"servers", list}};
}

// Returns a pointer into the array, or nullptr when no outbound has the tag. The pointer holds
// only until items are inserted into or removed from that array, which is why serviceConfig
// collects its additions elsewhere first.
OJson *outboundTagged(OJson &outbounds, const std::string &tag)
{
    for (auto &o : outbounds)
        if (o.is_object() && o.value("tag", "") == tag)
            return &o;
    return nullptr;
}

// Appends the tag unless the list has it, so the many servers of one country add their code once.
// A list that is still null counts as empty and becomes an array with the first push.
void addOnce(OJson &list, const std::string &tag)
{
    if (std::find(list.begin(), list.end(), tag) == list.end())
        list.push_back(tag);
}

// The configuration file, with a node for every demo server the file lacks and a
// group for every country, tagged with its code, so each region the picker offers can be
// chosen. Nodes the file already has stay as written.
QByteArray serviceConfig()
{
    // When the resource cannot be opened, is not valid JSON or has no "outbounds" array, the
    // result is an empty JSON object, so callers get parsable text in those cases too.
    QFile f(QStringLiteral(":/localservice/singbox-config.json"));
    if (!f.open(QIODevice::ReadOnly))
        return "{}";
    // With exceptions switched off, broken text gives a discarded value. That is not an object, so
    // the next test catches it.
    OJson config = OJson::parse(f.readAll().toStdString(), nullptr, false);
    if (!config.is_object() || !config.contains("outbounds") || !config["outbounds"].is_array())
        return "{}";
    // A reference into config: the changes made through it below are what the final dump writes
    // out.
    OJson &outbounds = config["outbounds"];
    OJson *proxy = outboundTagged(outbounds, "Proxy");
    OJson *automatic = outboundTagged(outbounds, "auto");
    // Without both the "Proxy" selector and the "auto" group there is nothing to hang the regions
    // on, so the file goes out with no servers added.
    if (!proxy || !automatic)
        return QByteArray::fromStdString(config.dump());
    // Taken from the "auto" group, so that the new country groups test their nodes against the
    // same address and at the same interval. These are copies and stay valid when outbounds is
    // rearranged later.
    const OJson testUrl = automatic->value("url", OJson("https://www.gstatic.com/generate_204"));
    const OJson interval = automatic->value("interval", OJson("3m"));

    // Groups go after the existing ones and nodes after the existing nodes, keeping the
    // file's layout: selector and groups first, then nodes, then the utility outbounds.
    OJson groups = OJson::array();
    // New groups and nodes wait in these two arrays while the loops run. Pushing them into
    // outbounds right away could move its items and leave proxy and automatic pointing at nothing.
    OJson nodes = OJson::array();
    int serial = 0;
    for (const DemoServer &s : kServers) {
        // Counts skipped servers as well, so a node's uuid depends only on its row: the third
        // server gets the one ending in 000000000003 whether or not the first two were already in
        // the file.
        ++serial;
        // The second lookup covers a tag that stands twice in the table: only its first row makes
        // a node.
        if (!outboundTagged(outbounds, s.tag) && !outboundTagged(nodes, s.tag)) {
            char uuid[40];
            // The number is padded to 12 digits, which makes 36 characters plus the terminator and
            // fits the buffer of 40.
            std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", serial);
            nodes.push_back({{"type", "vless"}, {"tag", s.tag}, {"server", addressOf(s)}, {"server_port", 443},
                             {"uuid", uuid}, {"tls", {{"enabled", true}, {"server_name", addressOf(s)}}}});
        }
        const std::string zone = zoneOf(s);
        // A group the file already has is extended in place; otherwise the one made for an earlier
        // server of the same country is used. For "jp-osaka-01" that is the "JP" group created at
        // "jp-tokyo-01".
        OJson *group = outboundTagged(outbounds, zone);
        if (!group)
            group = outboundTagged(groups, zone);
        if (!group) {
            groups.push_back({{"type", "urltest"}, {"tag", zone}, {"outbounds", OJson::array()}, {"url", testUrl},
                              {"interval", interval}});
            // Taken after the push, since a push can move the items. The pointer is used once
            // below and looked up anew for the next server, so the next push does no harm.
            group = &groups.back();
        }
        addOnce((*group)["outbounds"], s.tag);
    }
    // The selector offers countries and the automatic group offers single servers: "jp-tokyo-01"
    // puts "JP" into "Proxy" and its own tag into "auto". "jp-tokyo-02" then adds only its tag.
    for (const DemoServer &s : kServers) {
        addOnce((*proxy)["outbounds"], zoneOf(s));
        addOnce((*automatic)["outbounds"], s.tag);
    }
    // The inserts below move the items of outbounds: no pointer into it is used after.
    auto firstNode = std::find_if(outbounds.begin(), outbounds.end(), [](const OJson &o) {
        const std::string type = o.value("type", "");
        return type != "selector" && type != "urltest";
    });
    // insert returns the position of the first new group, and moving on by their number lands on
    // the first node again. firstNode itself is no longer valid after the insert. With no new
    // groups the position simply stays where it was.
    auto at = outbounds.insert(firstNode, groups.begin(), groups.end()) + qsizetype(groups.size());
    // Starts behind the groups and stops at the first utility outbound. When the file has none,
    // the nodes go to the very end.
    auto lastNode = std::find_if(at, outbounds.end(), [](const OJson &o) {
        const std::string type = o.value("type", "");
        return type == "direct" || type == "block" || type == "dns";
    });
    outbounds.insert(lastNode, nodes.begin(), nodes.end());
    return QByteArray::fromStdString(config.dump());
}

bool matches(const QByteArray &route, const char *pattern)
{
    const QList<QByteArray> a = route.split('/');
    const QList<QByteArray> b = QByteArray(pattern).split('/');
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (b[i] != "*" && a[i] != b[i])
            return false;
    return true;
}

// The leading slash makes segment 0 empty, so in "/confirm/payment/7" the id is segment 3.
// Decoding comes after the split, so an encoded slash stays inside its segment. An index past the
// end gives an empty text.
QByteArray segment(const QByteArray &route, int index)
{
    return QByteArray::fromPercentEncoding(route.split('/').value(index));
}

// Broken JSON, an empty body or a body that is not an object becomes an empty object. Routes can
// then look up keys without further checks and treat such a request as one with its fields
// missing.
OJson bodyOf(const LoggedRequest &request)
{
    OJson body = OJson::parse(request.body.toStdString(), nullptr, false);
    return body.is_object() ? body : OJson::object();
}

// Declared ahead because the two call each other: answerFor serves "/bootstrap" through the
// function below, which asks answerFor for each section.
std::optional<ScriptedReply> answerFor(AccountBook &book, const LoggedRequest &request);

// The sections of POST "/bootstrap": each the answer its route would give.
ScriptedReply bootstrap(AccountBook &book, const LoggedRequest &request)
{
    // Section name, then method and route parted by one blank. "/bootstrap" itself must stay out
    // of this table, or a request could make the service call itself without end.
    static const std::pair<const char *, const char *> routes[] = {
        {"ed25519_pub", "GET /ed25519.pub"}, {"user", "POST /user"}, {"member", "GET /member"},
        {"bonus", "GET /bonus"}, {"notices_unread", "GET /notices/unread-count"},
        {"product", "POST /public/product"}, {"server", "GET /public/server"}};
    // Unknown section names and entries that are not text are skipped, and a name given twice
    // fills the same key again.
    const OJson body = bodyOf(request);
    OJson sections = OJson::object();
    for (const auto &name : body.value("sections", OJson::array())) {
        if (!name.is_string())
            continue;
        for (const auto &[section, key] : routes) {
            if (name != section)
                continue;
            const QByteArray k(key);
            const int blank = k.indexOf(' ');
            // The copy keeps the headers, so a section is answered for the same bearer token as
            // the outer request. The body is emptied because it holds the list of sections and not
            // the input of the inner route.
            LoggedRequest inner = request;
            inner.method = k.left(blank);
            inner.route = k.mid(blank + 1);
            inner.body.clear();
            // Each section carries its own status inside a reply that is 200 as a whole. Without a
            // bearer token, "user" comes back as 401 beside a "server" that is 200.
            const auto reply = answerFor(book, inner);
            if (reply)
                sections[section] = {{"status", reply->status},
                                     {"body", OJson::parse(reply->body.toStdString(), nullptr, false)}};
        }
    }
    return ok({{"sections", sections}});
}

// The card processor's token route, form-encoded as the processor takes it.
ScriptedReply cardToken(const LoggedRequest &request)
{
    // The key on the orders is Base64 text and does not begin with "pk_", so the app has to decode
    // it before sending it here.
    if (!request.header("Authorization").startsWith("Bearer pk_"))
        return ScriptedReply::json(401, R"({"error":{"message":"Invalid API Key provided."}})");
    // Field names arrive percent-encoded or not ("card%5Bnumber%5D", "card[number]").
    QString number;
    // FullyDecoded turns both spellings of the field name into the same text. If the field is sent
    // twice, the last value counts.
    for (const auto &[name, value] : QUrlQuery(QString::fromUtf8(request.body)).queryItems(QUrl::FullyDecoded))
        if (name == QLatin1String("card[number]"))
            number = value;
    // Length is the only test on the number: from 12 characters on it gets a token.
    if (number.size() < 12)
        return ScriptedReply::json(402, R"({"error":{"message":"Your card number is incorrect."}})");
    // Only the last four characters go back in the answer, and the brand follows from the first
    // one. The token is not stored; "/payment" just asks that a card payment brings some token.
    OJson token = {{"id", "tok_local_" + std::to_string(QDateTime::currentMSecsSinceEpoch())},
                   {"object", "token"},
                   {"card", {{"last4", number.right(4).toStdString()}, {"brand", number.startsWith('4') ? "Visa" : "Unknown"}}}};
    return ScriptedReply::json(200, QByteArray::fromStdString(token.dump()));
}

// Ids are compared as text because some are texts ("o-...") and others numbers: the number 7 is
// written out as "7" and so matches the segment of a route. The pointer holds until the list is
// changed.
OJson *findById(OJson &list, const std::string &id)
{
    for (auto &item : list)
        if (item.is_object() && item.contains("id") && (item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump()) == id)
            return &item;
    return nullptr;
}

// The common end of sign-in and registration. The id is sent as text although the book keeps it as
// a number.
ScriptedReply tokenAnswer(AccountBook &book, Account &account, const std::string &message)
{
    return ok({{"id", std::to_string(account.id)}, {"token", book.issueToken(account)}}, message);
}

// ---- accounts: sign-in, registration, deletion ----

std::string identifierOf(const OJson &body)
{
    // An e-mail address wins when the body has both, and then the user name is ignored.
    const std::string email = textOf(body, "email");
    return !email.empty() ? email : textOf(body, "username");
}

ScriptedReply signIn(AccountBook &book, const OJson &body)
{
    const std::string identifier = identifierOf(body);
    // The password is checked for the fallback to the demo member too. Once a reset has set that
    // account's password, an unknown identifier also needs it.
    Account *account = book.findByIdentifier(identifier);
    // An identifier the book does not know signs in to the demo member, as the demo did;
    // one of a deleted account signs in to nothing.
    if (!account && !book.wasRemoved(identifier))
        account = book.findDemo("member");
    // An account that is not there and a wrong password get the same answer.
    if (!account || !book.passwordMatches(*account, textOf(body, "password")))
        return fail(401, "Invalid email or password", 401);
    return tokenAnswer(book, *account, "Login successful");
}

// The e-mail steps answer 401 with a message the app recognises as "code sent".
ScriptedReply codeSent(const std::string &email)
{
    // Shared by account deletion and password reset. Nothing is stored for the pending step: the
    // app repeats the whole request with "code" added, and the checks before it run again.
    return fail(401, "Verification required: a code was sent to " + email, 401);
}

ScriptedReply registration(AccountBook &book, const OJson &body)
{
    AccountBook::NewAccount details;
    details.device = {{"name", textOf(body, "name")}, {"serial", textOf(body, "serial")}, {"system", textOf(body, "system")}};
    details.username = textOf(body, "username");
    // A user name takes the place of an e-mail address: with both in the body the address is
    // dropped, and the account is created without the code step.
    details.email = details.username.empty() ? textOf(body, "email") : std::string();
    details.password = textOf(body, "password");

    // Neither an e-mail address nor a user name: the silent guest account of this machine.
    if (details.email.empty() && details.username.empty()) {
        // The same serial finds its guest account again, so a repeated start does not create a
        // second one. Without a serial there is nothing to recognise the machine by, and each
        // request creates a new guest.
        const std::string serial = textOf(details.device, "serial");
        Account *guest = serial.empty() ? nullptr : book.findGuest(serial);
        return tokenAnswer(book, guest ? *guest : book.create(details), "Guest account ready");
    }
    if (details.password.empty())
        return fail(400, "Password is required", 400);
    if (!details.username.empty()) {
        // The lookup covers e-mail addresses as well as user names, so a user name that equals
        // another account's address is refused too.
        if (book.findByIdentifier(details.username))
            return fail(409, "Username already taken", 409);
        return tokenAnswer(book, book.create(details), "Registration successful");
    }
    // Checked before the code step, so an address in use is refused at once and no code is asked
    // for.
    if (book.findByIdentifier(details.email))
        return fail(409, "Email already registered", 409);
    // The service's own words for the first step; the app keys on "verification required".
    if (!body.contains("code"))
        return fail(401, "Email verification required", 401);
    // The presence of "code" is what marks the second step. An empty code counts as sent and is
    // compared like another, instead of starting the first step again.
    if (QString::fromStdString(textOf(body, "code")) != book.verificationCode())
        return fail(400, "Invalid verification code", 400);
    // The account comes into being only here. A registration given up after the first step leaves
    // nothing in the book.
    return tokenAnswer(book, book.create(details), "Registration successful");
}

// An e-mail account is deleted in two steps (the second with the code), a user-name
// account in one.
ScriptedReply deletion(AccountBook &book, const OJson &body)
{
    Account *account = book.findByIdentifier(identifierOf(body));
    if (!account)
        return fail(404, "Account not found", 404);
    // Answered with 400, because 401 on this route means that a code was sent. The check comes
    // before the code step, so a wrong password never gets that far.
    if (!book.passwordMatches(*account, textOf(body, "password")))
        return fail(400, "Incorrect password", 400);
    // An account without a user name is the e-mail kind and needs the code; one with a user name
    // skips straight to the removal.
    if (account->username().empty()) {
        if (!body.contains("code"))
            return codeSent(account->email());
        if (QString::fromStdString(textOf(body, "code")) != book.verificationCode())
            return fail(400, "Invalid verification code", 400);
    }
    // The account pointer must not be used after this call.
    book.remove(account->id);
    return ok(OJson::object(), "Account deleted");
}

// The reset follows the e-mail steps: without a code the service mails one; with the
// right one the new password replaces the old and the answer signs in, its "id" naming
// the device the session runs on.
ScriptedReply passwordReset(AccountBook &book, const OJson &body)
{
    // Looks up e-mail addresses only, since the code goes to an address: a user name sent as
    // "email" finds nothing and gets 404.
    Account *account = book.findByEmail(textOf(body, "email"));
    if (!account)
        return fail(404, "No account with this email address", 404);
    const std::string password = textOf(body, "password");
    if (password.empty())
        return fail(400, "Password is required", 400);
    // The new password has to be in the first request already, although it is only stored once the
    // code has been accepted.
    if (!body.contains("code"))
        return codeSent(account->email());
    if (QString::fromStdString(textOf(body, "code")) != book.verificationCode())
        return fail(400, "Invalid verification code", 400);
    // Done before the token is issued below, so the answer signs in to an account that already has
    // its new password.
    book.setPassword(*account, password);
    // The device that asked, when the account holds it, else the one "/user" names.
    const OJson &devices = account->devices;
    const std::string serial = textOf(body, "serial");
    // An empty serial must not match, or a device stored without one would be taken for the device
    // that asked.
    auto device = std::find_if(devices.begin(), devices.end(),
                               [&](const OJson &d) { return !serial.empty() && textOf(d, "serial") == serial; });
    if (device == devices.end())
        device = devices.begin();
    OJson data = {{"token", book.issueToken(*account)}};
    // An account without devices gets a token but no "id" in the answer.
    if (device != devices.end())
        data["id"] = textOf(*device, "id");
    return ok(data, "Password reset successful");
}

// ---- the checkout: promo codes, payments and their checks ----

// The build's fixed seven-character code (the environment may name another, as it does
// for the app) gives 100 %, one eight-character code 20 %.
std::string fixedPromoCode()
{
    // Read on each call, so a change of the variable takes effect without a restart. Unset and
    // empty both mean the built-in code.
    const QByteArray fromEnv = qgetenv("VANTOREL_PROMO_CODE");
    return fromEnv.isEmpty() ? std::string(VANTOREL_LOCAL_PROMO_CODE) : fromEnv.toStdString();
}

// Returns the discount in percent, and nothing for an unknown code, which callers treat
// differently from a discount of 0. Codes are compared exactly, including letter case.
std::optional<int> promoDiscount(const std::string &code)
{
    if (!code.empty() && code == fixedPromoCode())
        return 100;
    if (code == "FRIEND20")
        return 20;
    return std::nullopt;
}

// What a plan costs in the shop, in cents: the rule's display price, else its own.
std::optional<qint64> planPrice(const std::string &productId, int *periodDays)
{
    // For "p-year" the result is 6999 with a period of 365; for "p-month", which has no display
    // price, it is the plan's own 999 with 30. An unknown id returns nothing and leaves
    // *periodDays untouched, so callers set it to 0 first. The pointer must not be null.
    const OJson plans = products();
    // A copy, because rule() returns a temporary that is gone after this statement.
    const OJson prices = rule()["rule"]["display_prices"];
    for (const auto &product : plans["products"]) {
        if (textOf(product, "id") != productId)
            continue;
        *periodDays = product.value("period", 0);
        const OJson &display = prices;
        const std::string name = textOf(product, "name");
        if (display.contains(name) && display[name].contains("windows_onetime"))
            return display[name]["windows_onetime"].get<qint64>();
        return product.value("price", qint64(0));
    }
    return std::nullopt;
}

// Adds to whichever is later, the current expiry or now. Thirty days on a membership with 5 left
// end 35 days from now; on one that ran out last week they end 30 days from now.
void addDays(Account &account, qint64 days)
{
    QDateTime expiry = QDateTime::fromString(QString::fromStdString(textOf(account.membership, "expired_at")), Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A missing or unreadable date counts as run out.
    if (!expiry.isValid() || expiry < now)
        expiry = now;
    account.membership["expired_at"] = expiry.addSecs(days * 86400).toUTC().toString(Qt::ISODate).toStdString();
    // Other status values stay as they are; only an expired or trial membership turns active.
    const std::string status = textOf(account.membership, "status");
    if (status == "expired" || status == "trial")
        account.membership["status"] = "active";
    account.membership["paid"] = true;
}

// The sign of amount sets the direction: -999 lowers both balances and is recorded as a "debit" of
// 999. The recorded amount is never negative, so readers must look at "type". A balance the wallet
// lacks starts from 0.
void addToWallet(AccountBook &book, Account &account, qint64 amount, const char *reason, const std::string &reference)
{
    for (const char *key : {"balance", "available_balance"})
        account.wallet[key] = account.wallet.value(key, qint64(0)) + amount;
    account.transactions.push_back({{"id", book.newId("t-")}, {"type", amount < 0 ? "debit" : "credit"},
                                    {"amount", amount < 0 ? -amount : amount}, {"reason", reason},
                                    {"reference", reference}, {"created_at", isoIn(0)}});
}

// A completed order puts its plan's days (times the quantity) on the membership, from now
// when it had run out. Paid from the balance it takes what was payable after the promo
// discount; paid otherwise with a promo code below 100 %, the discount comes back to the
// wallet as cashback, rounded to whole cents (halves up) as the app promises it.
void completeOrder(AccountBook &book, Account &account, const std::string &id)
{
    // Reached from an immediate payment, a late one that fell due and PUT "/confirm/order". The
    // test for "completed" is what keeps the days and the wallet entry from being added twice when
    // more than one of them happens for the same order.
    OJson *order = findById(account.orders, id);
    if (!order || textOf(*order, "status") == "completed")
        return;
    (*order)["status"] = "completed";
    (*order)["updated_at"] = isoIn(0);
    int period = 0;
    const std::string productId = textOf(*order, "product_id");
    const auto price = planPrice(productId, &period);
    // An order for a plan the shop does not have is still completed, but adds no days and touches
    // no money.
    if (!price)
        return;
    // The quantity comes from the app's request, so it is held between 1 and 12 before it
    // multiplies days and money.
    const qint64 quantity = std::clamp<qint64>(order->value("amount", qint64(1)), 1, 12);
    addDays(account, qint64(period) * quantity);
    // The payment tells how the order was paid and with which discount; if there are several, the
    // last one counts. An order confirmed without a payment still gets its days, but leaves the
    // wallet alone.
    const OJson *payment = nullptr;
    for (const auto &p : account.payments)
        if (textOf(p, "order_id") == id)
            payment = &p;
    if (!payment)
        return;
    // Worked in whole cents. One Annual plan (6999) with a 20 % code takes 6999 * 80 / 100 = 5599
    // from the balance. Paid by another method it brings back (6999 * 20 + 50) / 100 = 1400;
    // without the added 50 the 1399.8 would be cut to 1399.
    const qint64 total = *price * quantity;
    const int discount = payment->value("promo_discount", 0);
    const std::string reference = "order:" + id + ",product:" + productId;
    if (textOf(*payment, "method") == "balance")
        addToWallet(book, account, -(total * (100 - discount) / 100), "purchase", reference);
    else if (discount > 0 && discount < 100)
        addToWallet(book, account, (total * discount + 50) / 100, "promo_cashback", reference);
}

// "Never" is stored as the largest possible due time, so it needs no case of its own: the
// comparison in lateFallsDue does not come true, and the "booked" written beside it is not read.
OJson lateOf(const LateBooking &late)
{
    return {{"due_ms", late.end == LateEnd::never ? std::numeric_limits<qint64>::max() : late.dueMs},
            {"end", late.end == LateEnd::refused ? "refused" : "booked"}};
}

// Whether the late booking in item fell due; it is taken off the item then.
std::optional<bool> lateFallsDue(AccountBook &book, OJson &item)
{
    // Nothing means not late or not due yet, true means book it, false means refuse it. An item is
    // due from the very millisecond given.
    if (!item.contains("late") || item["late"]["due_ms"].get<qint64>() > book.nowMs())
        return std::nullopt;
    const bool booked = textOf(item["late"], "end") == "booked";
    // Taking the mark off is what makes this happen once: the next call finds no "late" and
    // returns nothing.
    item.erase("late");
    return booked;
}

// Called at once for a normal withdrawal and from settleLate for a late one. The amount is the one
// fixed when the withdrawal was asked for, not the balance at the time of booking.
void bookWithdrawal(AccountBook &book, Account &account, const OJson &withdrawal)
{
    const qint64 amount = withdrawal.value("amount", qint64(0));
    account.wallet["balance"] = account.wallet.value("balance", qint64(0)) - amount;
    // Only lowered when the wallet names it, so a wallet that has just "balance" does not gain a
    // second figure.
    if (account.wallet.contains("available_balance") && account.wallet["available_balance"].is_number())
        account.wallet["available_balance"] = account.wallet["available_balance"].get<qint64>() - amount;
    // Newest first, as the list is kept.
    account.transactions.insert(account.transactions.begin(),
                                OJson{{"id", book.newId("tx-")}, {"type", "debit"}, {"reason", "withdrawal"},
                                      {"amount", amount}, {"reference", "withdrawal:" + textOf(withdrawal, "id")},
                                      {"created_at", book.isoNow()}});
}

// What was taken late and fell due since the account's last request is booked (or
// refused) before anything of it is answered.
void settleLate(AccountBook &book, Account &account)
{
    for (auto &payment : account.payments) {
        // The optional is tested for having a value: a refusal is a value too (false), and must go
        // on to the code below instead of being skipped.
        const std::optional<bool> booked = lateFallsDue(book, payment);
        if (!booked)
            continue;
        const std::string orderId = textOf(payment, "order_id");
        payment["status"] = *booked ? "succeeded" : "failed";
        // completeOrder reads account.payments while this loop runs over it. It must not add to or
        // remove from that list, or the reference to payment would break.
        if (*booked) {
            completeOrder(book, account, orderId);
        } else if (OJson *order = findById(account.orders, orderId)) {
            (*order)["status"] = "failed";
            (*order)["updated_at"] = isoIn(0);
        }
    }
    for (auto &withdrawal : account.withdrawals) {
        const std::optional<bool> booked = lateFallsDue(book, withdrawal);
        if (!booked)
            continue;
        // For a refused withdrawal only the status changes; the wallet was never charged, so
        // nothing has to be paid back.
        withdrawal["status"] = *booked ? "completed" : "refused";
        if (*booked)
            bookWithdrawal(book, account, withdrawal);
    }
    // Tickets leave the queue as they are settled, so the loop moves on either by ++ or through
    // the iterator erase returns, never both.
    for (auto it = account.lateTickets.begin(); it != account.lateTickets.end();) {
        const std::optional<bool> booked = lateFallsDue(book, *it);
        if (!booked) {
            ++it;
            continue;
        }
        if (*booked) {
            (*it)["created_at"] = (*it)["updated_at"] = book.isoNow();
            // By now lateFallsDue has removed the "late" mark, so it does not show up in the
            // ticket list. The ticket is copied before the erase below; a refused one is erased
            // without a copy.
            account.tickets.insert(account.tickets.begin(), *it);
        }
        it = account.lateTickets.erase(it);
    }
}

// Balance and card payments (a card with its token, or free) succeed at once; every other
// method is paid on its payment page, which the second status check finds paid.
std::optional<ScriptedReply> checkoutAnswer(AccountBook &book, Account &account, const QByteArray &method,
                                            const QByteArray &route, const OJson &body)
{
    // This function answers only what the account can place. For another route, or a payment or
    // order id the account does not hold, it returns nothing, and answerFor ends up giving its
    // fixed success answer.
    if (method == "POST" && route == "/payment") {
        const std::string orderId = textOf(body, "id");
        const std::string how = textOf(body, "method");
        // May be null: a payment for an order the account does not hold is recorded all the same,
        // and completing that order does nothing.
        const OJson *order = findById(account.orders, orderId);
        if (order && textOf(*order, "status") != "pending")
            return fail(400, "This order is not pending", 400);
        // An unknown promo code is not refused here; it counts as no discount.
        const std::optional<int> discount = promoDiscount(textOf(body, "promo_code"));
        const bool free = discount == 100;
        if (how == "card" && textOf(body, "token").empty() && !free)
            return fail(400, "A card token is required", 400);
        const int id = book.newNumber("payment");
        const std::optional<LateBooking> late = book.takeLate(LateKind::payment);
        // A payment marked late is never immediate, whatever its method, and stays pending until
        // settleLate finds it due.
        const bool immediate = (how == "balance" || how == "card") && !late;
        OJson payment = {{"id", id}, {"order_id", orderId}, {"method", how},
                         {"status", immediate ? "succeeded" : "pending"}, {"checks", 0},
                         {"promo_discount", discount.value_or(0)}};
        if (late)
            payment["late"] = lateOf(*late);
        if (how == "balance" && order) {
            int period = 0;
            const auto price = planPrice(textOf(*order, "product_id"), &period);
            // Two Monthly plans with a 20 % code need 999 * 2 * 80 / 100 = 1598 cents. The test
            // stands before the payment is recorded, so a refusal leaves the order pending and
            // open for another method.
            const qint64 payable = price.value_or(0) * order->value("amount", qint64(1)) * (100 - discount.value_or(0)) / 100;
            if (payable > account.wallet.value("available_balance", qint64(0)))
                return fail(400, "Insufficient balance", 400);
        }
        // Must come before completeOrder, which looks in this list for the method and the
        // discount. Without the entry the order would get its days, but no money would move.
        account.payments.push_back(payment);
        if (immediate)
            completeOrder(book, account, orderId);
        OJson answer = {{"id", id}, {"status", payment["status"]}};
        // Only methods with a payment page of their own get an address to open; a late balance or
        // card payment is "pending" without one.
        if (how != "balance" && how != "card")
            answer["redirect_url"] = "https://localhost/pay/" + std::to_string(id);
        if (discount)
            answer["promo_discount"] = *discount;
        return ok(answer, "Payment created");
    }
    if (method == "PUT" && matches(route, "/confirm/payment/*")) {
        OJson *payment = findById(account.payments, segment(route, 3).toStdString());
        if (!payment)
            return std::nullopt;
        // The first check finds the payment still pending and the second finds it paid. Only the
        // payment changes here; the days arrive with PUT "/confirm/order".
        const int checks = (*payment)["checks"].get<int>() + 1;
        (*payment)["checks"] = checks;
        // A late one is pending until the book settles it.
        if (checks >= 2 && !payment->contains("late"))
            (*payment)["status"] = "succeeded";
        return ok({{"id", (*payment)["id"]}, {"status", (*payment)["status"]}});
    }
    if (method == "PUT" && matches(route, "/confirm/order/*")) {
        const std::string id = segment(route, 3).toStdString();
        // Repeating the request is harmless, since a completed order is left alone and simply
        // answered again.
        completeOrder(book, account, id);
        if (const OJson *order = findById(account.orders, id))
            return ok(*order, "Order confirmed");
    }
    return std::nullopt;
}

// ---- the signed-in routes kept in the book ----

bool hasRead(const Account &account, const OJson &id)
{
    // Compares JSON values, so the number 7 and the text "7" are different ids. Read marks must
    // therefore be the notice's own "id" and not the text taken from a route.
    return std::find(account.readNotices.begin(), account.readNotices.end(), id) != account.readNotices.end();
}

int unreadCount(AccountBook &book, const Account &account)
{
    int n = 0;
    // Each notice in the book must have an "id": reading a missing key of a constant JSON object
    // is not allowed.
    for (const auto &notice : book.notices())
        n += hasRead(account, notice["id"]) ? 0 : 1;
    return n;
}

// The book's notices with the caller's read marks; an administrator's new notice reaches
// every account.
std::optional<ScriptedReply> noticeAnswer(AccountBook &book, Account &account, const QByteArray &method,
                                          const QByteArray &route, const OJson &body)
{
    if (method == "GET" && route == "/notices") {
        OJson list = OJson::array();
        // Copied on purpose: the read mark belongs to this caller, and writing it through a
        // reference would put it on the notice all accounts share.
        for (OJson notice : book.notices()) {
            notice["is_read"] = hasRead(account, notice["id"]);
            list.push_back(std::move(notice));
        }
        return ok({{"notices", list}, {"total", list.size()}, {"unread_count", unreadCount(book, account)}});
    }
    if (method == "GET" && route == "/notices/unread-count")
        return ok({{"unread_count", unreadCount(book, account)}});
    if (method == "POST" && route == "/notices/read-all") {
        // Notices already read are skipped, so the list of marks holds no id twice.
        for (const auto &notice : book.notices())
            if (!hasRead(account, notice["id"]))
                account.readNotices.push_back(notice["id"]);
        return ok({{"unread_count", 0}});
    }
    if (method == "POST" && matches(route, "/notices/*/read")) {
        const std::string id = segment(route, 2).toStdString();
        // An id the book does not have still gets a success answer, without "read_at", and leaves
        // no mark.
        if (OJson *notice = findById(book.notices(), id)) {
            if (!hasRead(account, (*notice)["id"]))
                account.readNotices.push_back((*notice)["id"]);
            return ok({{"id", (*notice)["id"]}, {"is_read", true}, {"read_at", isoIn(0)}});
        }
        return ok({{"id", id}, {"is_read", true}});
    }
    if (method == "POST" && route == "/admin/notices") {
        // The role comes from the caller's own user document. An account without a role is refused
        // like one with another role.
        if (textOf(account.user, "role") != "admin")
            return fail(403, "Forbidden", 403);
        const std::string title = textOf(body, "title");
        const std::string content = textOf(body, "content");
        if (title.empty() || content.empty())
            return fail(400, "Title and content are required", 400);
        const std::string now = isoIn(0);
        OJson notice = {{"id", book.newNumber("notice")}, {"title", title}, {"content", content}, {"status", "published"},
                        {"created_at", now}, {"updated_at", now}};
        // Put in front to keep the newest first. No account has a mark for the new id, so it
        // counts as unread for everyone, the publisher included.
        book.notices().insert(book.notices().begin(), notice);
        return ok(notice, "Notice published");
    }
    return std::nullopt;
}

// Tries the account's routes in turn and then hands over to checkoutAnswer and noticeAnswer.
// Nothing returned means the route or the id is not the account's, and answerFor goes on with its
// fixed answers.
std::optional<ScriptedReply> accountAnswer(AccountBook &book, Account &account, const QByteArray &method,
                                           const QByteArray &route, const OJson &body)
{
    // Must stay first: it brings payments, withdrawals and tickets up to date, so that no answer
    // below shows something as open that has fallen due.
    settleLate(book, account);
    if (method == "POST" && route == "/user")
        return ok(account.userAnswer());
    if (method == "POST" && route == "/device")
        return ok({{"devices", account.devices}, {"device_limit", account.deviceLimit}, {"total", account.devices.size()}});
    if (method == "DELETE" && matches(route, "/device/*")) {
        // The app names a device by its serial; an id serves as well.
        const std::string which = segment(route, 2).toStdString();
        auto &list = account.devices;
        // The others keep their order. That matters because the first device is the one "/user"
        // names; when it is removed, the next takes its place. A name that matches nothing is
        // answered as success too.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const OJson &d) { return textOf(d, "serial") == which || textOf(d, "id") == which; }),
                   list.end());
        return ok(nullptr, "Device removed");
    }
    if (method == "GET" && route == "/member")
        return ok(account.membership);
    if (method == "GET" && route == "/bonus")
        return ok(account.bonuses);
    if (method == "POST" && route == "/bonus") {
        const std::string name = textOf(body, "name");
        OJson *bonus = nullptr;
        for (auto &b : account.bonuses)
            if (textOf(b, "name") == name)
                bonus = &b;
        // A bonus the account does not have is answered as claimed, but adds no days to the
        // membership.
        if (!bonus)
            return ok({{"name", name}, {"days", 1}, {"available", false}, {"claimed", true}}, "Bonus claimed");
        if (!bonus->value("available", false))
            return fail(400, "This bonus is not available", 400);
        (*bonus)["available"] = false;
        (*bonus)["claimed"] = true;
        // The bonus days go on the membership, from now when it had run out.
        QDateTime expiry = QDateTime::fromString(QString::fromStdString(textOf(account.membership, "expired_at")), Qt::ISODate);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Unlike addDays, this takes parts of a day (0.5 becomes 43200 seconds), leaves a trial a
        // trial and does not mark the membership as paid.
        if (!expiry.isValid() || expiry < now)
            expiry = now;
        account.membership["expired_at"] =
            expiry.addSecs(qint64(bonus->value("days", 0.0) * 86400)).toUTC().toString(Qt::ISODate).toStdString();
        if (textOf(account.membership, "status") == "expired")
            account.membership["status"] = "active";
        // "reason" is dropped from the answer only; the account's own entry keeps it.
        OJson claimed = *bonus;
        claimed.erase("reason");
        return ok(claimed, "Bonus claimed");
    }
    // The referral programme: the account's own documents; an account without them is a
    // new affiliate (tier 1, nobody referred yet).
    if (method == "GET" && route == "/affiliate") {
        if (!account.affiliate.empty())
            return ok(account.affiliate);
        // Made up on each request and not stored. The id is derived from the account's, so it
        // stays the same between requests: account 1042 would get 542.
        return ok({{"id", 500 + account.id % 1000}, {"code", textOf(account.user, "referral_code")}, {"tier", 1},
                   {"total_count", 0}, {"total_commission", 0}, {"status", "active"},
                   {"created_at", account.user.value("created_at", isoIn(0))}});
    }
    if (method == "POST" && route == "/affiliate")
        return ok(account.downline.empty() ? OJson{{"levels", 0}, {"downline", OJson::array()}} : account.downline);
    if (method == "GET" && route == "/commission") {
        if (!account.commissionSummary.empty())
            return ok(account.commissionSummary);
        return ok({{"total_earned", 0}, {"this_month", 0}, {"total_count", 0}, {"total_commission", 0},
                   {"by_distance", OJson::object()}});
    }
    if (method == "POST" && route == "/commission")
        return ok({{"total", account.commissions.size()}, {"commissions", account.commissions}});
    if (method == "GET" && route == "/wallet")
        return ok(account.wallet);
    if (method == "POST" && route == "/wallet")
        return ok({{"wallet_id", account.wallet.value("id", "")}, {"balance", account.wallet.value("balance", 0)},
                   {"currency", account.wallet.value("currency", "AUD")}, {"transactions", account.transactions}});
    if (method == "PUT" && route == "/wallet") {
        // A withdrawal takes the whole available balance, as the app asks for it; a wallet
        // that names no available part has all of its balance available.
        const OJson &available = account.wallet.contains("available_balance") ? account.wallet["available_balance"]
                                                                               : OJson();
        // A null or missing available part is not a number, so the whole balance is taken instead.
        const qint64 amount = available.is_number() ? available.get<qint64>() : account.wallet.value("balance", qint64(0));
        if (amount <= 0)
            return fail(400, "No balance available to withdraw", 400);
        const std::string id = book.newId("wd-");
        // The fields copied from the body are not checked; one that is missing is stored as an
        // empty text.
        OJson withdrawal = {{"id", id}, {"status", "pending"}, {"amount", amount}};
        for (const char *key : {"name", "account", "address", "city", "post", "target_currency"})
            withdrawal[key] = textOf(body, key);
        withdrawal["created_at"] = isoIn(0);
        // A late withdrawal leaves the wallet untouched until it is due, while a normal one is
        // taken off at once. The app is told "pending" in both cases.
        if (const std::optional<LateBooking> late = book.takeLate(LateKind::withdrawal))
            withdrawal["late"] = lateOf(*late);
        else
            bookWithdrawal(book, account, withdrawal);
        // Stored after the "late" mark is set, because the list receives a copy.
        account.withdrawals.push_back(withdrawal);
        return ok({{"id", id}, {"status", "pending"}}, "Withdrawal requested");
    }
    if (method == "GET" && route == "/review")
        return ok(account.rating);
    if (method == "POST" && route == "/review") {
        const OJson &stars = body.contains("stars") ? body["stars"] : OJson();
        // The type is tested before the value is read: 4 passes, while 4.5, 4.0 and "4" are
        // refused.
        if (!stars.is_number_integer() || stars.get<int>() < 1 || stars.get<int>() > 5)
            return fail(400, "Stars must be a whole number from 1 to 5", 400);
        // A new rating replaces the one before; its first time stays.
        const std::string now = isoIn(0);
        // The old "created_at" is read while the new document is being built, before the
        // assignment replaces the old one. A first rating gets the same time for both.
        account.rating = {{"stars", stars.get<int>()}, {"created_at", account.rating.value("created_at", now)},
                          {"updated_at", now}};
        return ok(account.rating, "Rating submitted");
    }
    if (method == "GET" && route == "/order")
        return ok({{"orders", account.orders}, {"total", account.orders.size()}});
    if (method == "POST" && route == "/order") {
        // The product id is not compared with the shop's plans; an unknown one shows its effect on
        // completion, when no days are added. An "amount" that is not a number throws here and
        // becomes a 400 in demoAnswer.
        OJson order = {{"id", book.newId("o-")}, {"product_id", textOf(body, "product_id")}, {"amount", body.value("amount", 1)},
                       {"status", "pending"}, {"payment_methods", {"card", "balance", "alipay"}}, {"pk", kDemoPublishableKey},
                       {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}};
        account.orders.push_back(order);
        return ok(order, "Order created");
    }
    if (auto reply = checkoutAnswer(book, account, method, route, body))
        return reply;
    if (method == "DELETE" && matches(route, "/order/*")) {
        // An id the account does not hold is answered as cancelled. An order that is already
        // cancelled is no longer pending, so a second attempt gets 400.
        OJson *order = findById(account.orders, segment(route, 2).toStdString());
        if (order) {
            if (textOf(*order, "status") != "pending")
                return fail(400, "Only a pending order can be cancelled", 400);
            (*order)["status"] = "cancelled";
            (*order)["updated_at"] = isoIn(0);
        }
        return ok(nullptr, "Order cancelled");
    }
    if (method == "GET" && route == "/ticket")
        return ok({{"tickets", account.tickets}, {"total", account.tickets.size()}});
    // The counter goes up before the test: the first request sees 1 and passes, the second sees 2
    // and is refused, and so are those after it.
    if (method == "POST" && route == "/ticket") {
        // One new ticket per run and account, so a user run meets the service's wait.
        if (++account.ticketsCreated > 1)
            return fail(429, "TooManyRequests: Please wait 15 minutes before creating another ticket", 429);
        const std::string now = isoIn(0);
        const std::string content = textOf(body, "content");
        OJson ticket = {{"id", book.newNumber("ticket")}, {"user_id", std::to_string(account.id)},
                        {"subject", textOf(body, "subject")}, {"content", content}, {"status", "open"},
                        // The opening text is the ticket's content; the conversation starts empty.
                        {"responses", OJson::array()},
                        {"created_at", now}, {"updated_at", now}};
        if (const std::optional<LateBooking> late = book.takeLate(LateKind::ticket)) {
            // Only the queued copy carries the mark. The app gets the plain ticket as if it had
            // been created, but GET "/ticket" does not list it before settleLate moves it.
            OJson queued = ticket;
            queued["late"] = lateOf(*late);
            account.lateTickets.push_back(queued);
            return ok(ticket, "Ticket created");
        }
        // The newest ticket answers first.
        account.tickets.insert(account.tickets.begin(), ticket);
        return ok(ticket, "Ticket created");
    }
    if (method == "PUT" && matches(route, "/ticket/*")) {
        const QByteArray id = segment(route, 2);
        const std::string now = isoIn(0);
        const OJson message = {{"from", "user"}, {"time", now}, {"txt", textOf(body, "response")}};
        if (OJson *ticket = findById(account.tickets, id.toStdString())) {
            // A conversation kept as JSON text stays JSON text.
            OJson &responses = (*ticket)["responses"];
            // Parsed, extended and written back as text. Text that is not a JSON array is replaced
            // by a conversation holding just this message.
            if (responses.is_string()) {
                OJson list = OJson::parse(responses.get<std::string>(), nullptr, false);
                if (!list.is_array())
                    list = OJson::array();
                list.push_back(message);
                responses = list.dump();
            } else {
                // Also covers a ticket without "responses": the lookup above has added it as null,
                // and it becomes an array here.
                if (!responses.is_array())
                    responses = OJson::array();
                responses.push_back(message);
            }
            (*ticket)["status"] = "user_responded";
            (*ticket)["updated_at"] = now;
            return ok(*ticket);
        }
        // For a ticket the account does not hold, an answer is made up around the message and
        // nothing is stored. An id that is not a number is answered as 0.
        return ok({{"id", id.toInt()}, {"user_id", std::to_string(account.id)}, {"subject", "Support request"},
                   {"content", textOf(body, "response")}, {"status", "open"},
                   {"responses", OJson::array({message})}, {"created_at", isoIn(-7200)}, {"updated_at", now}});
    }
    if (auto reply = noticeAnswer(book, account, method, route, body))
        return reply;
    return std::nullopt;
}

// The route table. Public routes skip the account; the others need a caller and are offered to
// accountAnswer first, so the fixed answers further down serve only what the account did not
// place.
std::optional<ScriptedReply> answerFor(AccountBook &book, const LoggedRequest &request)
{
    const QByteArray &method = request.method;
    const QByteArray &route = request.route;
    // These paths are public for each method. A new route that must work without signing in has to
    // be added here, or it is answered with 401 when no bearer token is sent.
    static const char *publicRoutes[] = {"/auth/login", "/auth/register", "/auth/reset", "/auth/delete",
                                         "/public/bonus", "/public/rule", "/public/legal", "/public/product",
                                         "/public/server", "/ed25519.pub", "/bootstrap", "/tokens"};
    bool isPublic = false;
    for (const char *r : publicRoutes)
        isPublic = isPublic || route == r;
    Account *account = isPublic ? nullptr : book.caller(request);
    // Comes before the route is looked up, so an unknown path without a token gets 401 too, and
    // not the empty result at the end.
    if (!isPublic && !account)
        return fail(401, "Unauthorized", 401);

    const OJson body = bodyOf(request);
    if (account) {
        if (auto reply = accountAnswer(book, *account, method, route, body))
            return reply;
    }
    if (method == "POST" && route == "/auth/login")
        return signIn(book, body);
    if (method == "POST" && route == "/auth/register")
        return registration(book, body);
    if (method == "POST" && route == "/auth/delete")
        return deletion(book, body);
    if (method == "POST" && route == "/auth/reset")
        return passwordReset(book, body);
    if (method == "GET" && route == "/ed25519.pub")
        return ok({{"id", "localservice-ed25519"}, {"key", "MCowBQYDK2VwAyEAbG9jYWxzZXJ2aWNlLWRlbW8ta2V5LTAwMDAwMDAwMA=="},
                   {"algorithm", "ed25519"}},
                  "ok");
    if (method == "POST" && route == "/bootstrap")
        return bootstrap(book, request);
    // Card data travels over https only, as the processor takes it.
    if (method == "POST" && route == "/tokens")
        return request.tls ? std::optional<ScriptedReply>(cardToken(request)) : std::nullopt;
    // Not in the public list, so a caller has been found by now. accountAnswer takes only the GET
    // of this path, which is why the POST arrives here.
    if (method == "POST" && route == "/member")
        return ok({{"config", serviceConfig().toBase64().toStdString()}});
    if (method == "POST" && route == "/public/bonus")
        return ok(AccountBook::newAccountBonuses());
    if (method == "GET" && route == "/public/rule")
        return ok(rule());
    if (method == "GET" && route == "/public/legal")
        return ok({{"legal", {{"id", 3}, {"hash", "c0ffee"}, {"user_agreement", "# User agreement\n\nDemo terms of use."},
                              {"privacy_policy", "# Privacy policy\n\nDemo privacy policy."},
                              {"created_at", isoIn(-86400 * 100)}, {"updated_at", isoIn(-86400 * 10)}}}});
    if (method == "POST" && route == "/public/product")
        return ok(products());
    if (method == "GET" && route == "/public/server")
        return ok(servers());
    // Reached when the account holds no such order: the id from the route is echoed in a fixed
    // order and nothing is changed.
    if (method == "PUT" && matches(route, "/confirm/order/*"))
        return ok({{"id", segment(route, 3).toStdString()}, {"product_id", "p-month"}, {"amount", 1}, {"status", "confirmed"},
                   {"payment_methods", {"card", "balance", "alipay"}}, {"pk", kDemoPublishableKey},
                   {"created_at", isoIn(-600)}, {"updated_at", isoIn(-60)}});
    if (method == "PUT" && matches(route, "/confirm/payment/*"))
        return ok({{"status", "succeeded"}});
    if (method == "POST" && route == "/subscribe")
        return ok({{"subscription_id", "sub_local_1"}, {"payment_intent_id", "pi_local_1"}, {"client_secret", "pi_local_1_secret"}});
    if (method == "GET" && matches(route, "/subscribe/status/*"))
        return ok({{"id", segment(route, 3).toStdString()}, {"status", "active"}});
    if (method == "POST" && route == "/subscribe/confirm")
        return ok({{"status", "active"}});
    if (method == "POST" && route == "/promo") {
        if (const auto discount = promoDiscount(textOf(body, "code")))
            return ok({{"code", textOf(body, "code")}, {"discount", *discount}});
        // Refused in the envelope only; the HTTP status stays 200.
        return fail(404, "Promo code not found", 200);
    }
    // Nothing returned means that the demo has no answer for this method and route; what happens
    // then is up to the caller.
    return std::nullopt;
}

} // namespace

// The same configuration that POST "/member" sends, but as plain JSON instead of Base64 inside an
// envelope.
QByteArray LocalService::demoServiceConfig()
{
    return serviceConfig();
}

std::optional<ScriptedReply> demoAnswer(AccountBook &book, const LoggedRequest &request)
{
    try {
        // Reading a field as the wrong type throws, for example "amount": "two" in a new order,
        // and so does writing out text that is not valid UTF-8, such as an id of "%FF" echoed from
        // a route. What a route changed before the throw stays changed.
        return answerFor(book, request);
    } catch (const nlohmann::json::exception &) {
        // A body field of the wrong type.
        return fail(400, "Bad request", 400);
    }
}

// Answers from a book made for this one request, so nothing carries over: an order created by one
// call is unknown to the next, which then gets the fixed answer.
std::optional<ScriptedReply> demoAnswer(const LoggedRequest &request)
{
    AccountBook fresh;
    return demoAnswer(fresh, request);
}
