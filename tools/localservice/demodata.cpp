// Demo answers: what a small account on the real service looks like. Times are given
// relative to now so the membership is always running.

#include "localservice.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using OJson = nlohmann::ordered_json;

namespace {

std::string isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate).toStdString();
}

ScriptedReply ok(const OJson &data, const std::string &message = "success")
{
    OJson envelope = {{"code", 0}, {"message", message}, {"data", data}};
    return ScriptedReply::json(200, QByteArray::fromStdString(envelope.dump()));
}

ScriptedReply fail(int code, const std::string &message, int httpStatus)
{
    OJson envelope = {{"code", code}, {"message", message}, {"data", nullptr}};
    return ScriptedReply::json(httpStatus, QByteArray::fromStdString(envelope.dump()));
}

OJson device()
{
    return {{"id", "d-2001"}, {"name", "DEMO-PC"}, {"serial", "4C4C4544-0042-3510-8051-B7C04F4E3732"},
            {"system", "windows Windows 11 Pro"}, {"status", "active"}, {"address", "127.0.0.1"},
            {"user_id", "1001"}, {"created_at", isoIn(-86400 * 20)}, {"updated_at", isoIn(-3600)}};
}

OJson user()
{
    return {{"id", 1001}, {"email", "demo@example.com"}, {"username", "demo"}, {"code", "DEMO42"},
            {"status", "active"}, {"device", device()}, {"created_at", isoIn(-86400 * 40)},
            {"updated_at", isoIn(-3600)}, {"role", "user"}, {"uuid", "6f1c2a1e-8d57-4c36-9a53-0d3b1f6b7e21"},
            {"name", "Demo User"}, {"balance", 1250}, {"registration_date", isoIn(-86400 * 40)},
            {"referral_code", "DEMO42"}, {"is_membership", true}, {"expired_at", isoIn(86400 * 30)}};
}

OJson membership()
{
    return {{"id", "m-3001"}, {"status", "active"}, {"expired_at", isoIn(86400 * 30)}, {"updated_at", isoIn(-3600)},
            {"paid", true},
            {"usage", {{"month_bytes", 3221225472LL}, {"cap_bytes", 107374182400LL}, {"show_warning", false},
                       {"over_quota", false}, {"allowed_countries", {"JP", "US", "SG", "DE"}},
                       {"resets_at", isoIn(86400 * 12)}}}};
}

OJson bonuses()
{
    return OJson::array({{{"name", "signup"}, {"days", 3}, {"available", false}, {"claimed", true}},
                         {{"name", "share"}, {"days", 1}, {"available", true}, {"claimed", false}},
                         {{"name", "referral"}, {"days", 7}, {"available", false}, {"claimed", false},
                          {"reason", "Invite a friend to unlock this bonus"}}});
}

OJson products()
{
    auto product = [](const char *id, const char *name, int price, OJson original, int period) {
        return OJson{{"id", id}, {"name", name}, {"price", price}, {"original_price", original}, {"period", period},
                     {"status", "active"}, {"created_at", isoIn(-86400 * 90)}, {"updated_at", isoIn(-86400 * 3)}};
    };
    return {{"products", OJson::array({product("p-month", "Monthly", 999, nullptr, 30),
                                       product("p-quarter", "Quarterly", 2499, 2997, 90),
                                       product("p-year", "Yearly", 7999, 11988, 365)})},
            {"total", 3}};
}

// The demo regions: enough servers in enough countries for the picker to scroll and
// group. Every address lies under "localhost", so a probe or a connection to one stays
// on this machine.
struct DemoServer
{
    const char *tag;
    const char *city;
    const char *country;
    bool premium;
};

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

std::string zoneOf(const DemoServer &s)
{
    return std::string(s.country) + "_Auto";
}

std::string addressOf(const DemoServer &s)
{
    return std::string(s.tag) + ".nodes.localhost";
}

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

OJson order(const std::string &id, const std::string &status)
{
    return {{"id", id}, {"product_id", "p-month"}, {"amount", 1}, {"status", status},
            {"payment_methods", {"card", "balance", "alipay"}}, {"pk", "pk_test_localservice"},
            {"created_at", isoIn(-600)}, {"updated_at", isoIn(-60)}};
}

OJson ticket(int id)
{
    return {{"id", id}, {"title", "Cannot connect from the office"}, {"status", "open"},
            {"messages", OJson::array({{{"from", "user"}, {"content", "The JP region times out."}, {"created_at", isoIn(-7200)}},
                                       {{"from", "support"}, {"content", "Please try JP_Auto again."}, {"created_at", isoIn(-3600)}}})},
            {"created_at", isoIn(-7200)}, {"updated_at", isoIn(-3600)}};
}

OJson notices()
{
    return {{"notices", OJson::array({{{"id", 11}, {"title", "Scheduled maintenance"},
                                       {"content", "Singapore nodes restart on Sunday 02:00 UTC."}, {"is_read", false},
                                       {"created_at", isoIn(-86400)}},
                                      {{"id", 10}, {"title", "New region"}, {"content", "Frankfurt is now online."},
                                       {"is_read", true}, {"created_at", isoIn(-86400 * 8)}}})},
            {"total", 2}};
}

OJson *outboundTagged(OJson &outbounds, const std::string &tag)
{
    for (auto &o : outbounds)
        if (o.is_object() && o.value("tag", "") == tag)
            return &o;
    return nullptr;
}

void addOnce(OJson &list, const std::string &tag)
{
    if (std::find(list.begin(), list.end(), tag) == list.end())
        list.push_back(tag);
}

// The configuration file, with a node for every demo server the file lacks and a
// "<country>_Auto" group for every country, so each region the picker offers can be
// chosen. Nodes the file already has stay as written.
QByteArray serviceConfig()
{
    QFile f(QStringLiteral(":/localservice/singbox-config.json"));
    if (!f.open(QIODevice::ReadOnly))
        return "{}";
    OJson config = OJson::parse(f.readAll().toStdString(), nullptr, false);
    if (!config.is_object() || !config.contains("outbounds") || !config["outbounds"].is_array())
        return "{}";
    OJson &outbounds = config["outbounds"];
    OJson *proxy = outboundTagged(outbounds, "Proxy");
    OJson *automatic = outboundTagged(outbounds, "auto");
    if (!proxy || !automatic)
        return QByteArray::fromStdString(config.dump());
    const OJson testUrl = automatic->value("url", OJson("https://www.gstatic.com/generate_204"));
    const OJson interval = automatic->value("interval", OJson("3m"));

    // Groups go after the existing ones and nodes after the existing nodes, keeping the
    // file's layout: selector and groups first, then nodes, then the utility outbounds.
    OJson groups = OJson::array();
    OJson nodes = OJson::array();
    int serial = 0;
    for (const DemoServer &s : kServers) {
        ++serial;
        if (!outboundTagged(outbounds, s.tag) && !outboundTagged(nodes, s.tag)) {
            char uuid[40];
            std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", serial);
            nodes.push_back({{"type", "vless"}, {"tag", s.tag}, {"server", addressOf(s)}, {"server_port", 443},
                             {"uuid", uuid}, {"tls", {{"enabled", true}, {"server_name", addressOf(s)}}}});
        }
        const std::string zone = zoneOf(s);
        OJson *group = outboundTagged(outbounds, zone);
        if (!group)
            group = outboundTagged(groups, zone);
        if (!group) {
            groups.push_back({{"type", "urltest"}, {"tag", zone}, {"outbounds", OJson::array()}, {"url", testUrl},
                              {"interval", interval}});
            group = &groups.back();
        }
        addOnce((*group)["outbounds"], s.tag);
    }
    for (const DemoServer &s : kServers) {
        addOnce((*proxy)["outbounds"], zoneOf(s));
        addOnce((*automatic)["outbounds"], s.tag);
    }
    // The inserts below move the items of outbounds: no pointer into it is used after.
    auto firstNode = std::find_if(outbounds.begin(), outbounds.end(), [](const OJson &o) {
        const std::string type = o.value("type", "");
        return type != "selector" && type != "urltest";
    });
    auto at = outbounds.insert(firstNode, groups.begin(), groups.end()) + qsizetype(groups.size());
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

QByteArray segment(const QByteArray &route, int index)
{
    return QByteArray::fromPercentEncoding(route.split('/').value(index));
}

OJson bodyOf(const LoggedRequest &request)
{
    OJson body = OJson::parse(request.body.toStdString(), nullptr, false);
    return body.is_discarded() ? OJson::object() : body;
}

std::optional<ScriptedReply> answerFor(const QByteArray &method, const QByteArray &route, const LoggedRequest &request);

// The sections of POST "/bootstrap": each the answer its route would give.
ScriptedReply bootstrap(const LoggedRequest &request)
{
    static const std::pair<const char *, const char *> routes[] = {
        {"ed25519_pub", "GET /ed25519.pub"}, {"user", "POST /user"}, {"member", "GET /member"},
        {"bonus", "GET /bonus"}, {"notices_unread", "GET /notices/unread-count"},
        {"product", "POST /public/product"}, {"server", "GET /public/server"}};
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
            LoggedRequest inner = request;
            inner.method = k.left(blank);
            inner.route = k.mid(blank + 1);
            inner.body.clear();
            const auto reply = answerFor(inner.method, inner.route, inner);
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
    if (!request.header("Authorization").startsWith("Bearer pk_"))
        return ScriptedReply::json(401, R"({"error":{"message":"Invalid API Key provided."}})");
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString number = form.queryItemValue(QStringLiteral("card[number]"), QUrl::FullyDecoded);
    if (number.size() < 12)
        return ScriptedReply::json(402, R"({"error":{"message":"Your card number is incorrect."}})");
    OJson token = {{"id", "tok_local_" + std::to_string(QDateTime::currentMSecsSinceEpoch())},
                   {"object", "token"},
                   {"card", {{"last4", number.right(4).toStdString()}, {"brand", number.startsWith('4') ? "Visa" : "Unknown"}}}};
    return ScriptedReply::json(200, QByteArray::fromStdString(token.dump()));
}

std::optional<ScriptedReply> answerFor(const QByteArray &method, const QByteArray &route, const LoggedRequest &request)
{
    static const char *publicRoutes[] = {"/auth/login", "/auth/register", "/auth/reset", "/auth/delete",
                                         "/public/bonus", "/public/rule", "/public/legal", "/public/product",
                                         "/public/server", "/ed25519.pub", "/bootstrap", "/tokens"};
    bool isPublic = false;
    for (const char *r : publicRoutes)
        isPublic = isPublic || route == r;
    if (!isPublic && !request.header("Authorization").startsWith("Bearer "))
        return fail(401, "Unauthorized", 401);

    const OJson body = bodyOf(request);
    if (method == "POST" && route == "/auth/login")
        return ok({{"id", "1001"}, {"token", "demo-token-1001"}}, "Login successful");
    if (method == "POST" && route == "/auth/register")
        return ok({{"id", body.contains("email") || body.contains("username") ? "1001" : "1002"},
                   {"token", body.contains("email") || body.contains("username") ? "demo-token-1001" : "demo-token-guest"}});
    if (method == "POST" && (route == "/auth/reset" || route == "/auth/delete"))
        return ok(OJson::object());
    if (method == "GET" && route == "/ed25519.pub")
        return ok({{"id", "localservice-ed25519"}, {"key", "MCowBQYDK2VwAyEAbG9jYWxzZXJ2aWNlLWRlbW8ta2V5LTAwMDAwMDAwMA=="},
                   {"algorithm", "ed25519"}},
                  "ok");
    if (method == "POST" && route == "/bootstrap")
        return bootstrap(request);
    if (method == "POST" && route == "/tokens")
        return cardToken(request);
    if (method == "POST" && route == "/user")
        return ok(user());
    if (method == "POST" && route == "/device")
        return ok({{"devices", OJson::array({device()})}, {"device_limit", 3}, {"total", 1}});
    if (method == "DELETE" && matches(route, "/device/*"))
        return ok(nullptr, "Device removed");
    if (method == "GET" && route == "/member")
        return ok(membership());
    if (method == "POST" && route == "/member")
        return ok({{"config", serviceConfig().toBase64().toStdString()}});
    if (method == "GET" && route == "/bonus")
        return ok(bonuses());
    if (method == "POST" && route == "/bonus")
        return ok({{"name", body.value("name", "")}, {"days", 1}, {"available", false}, {"claimed", true}}, "Bonus claimed");
    if (method == "POST" && route == "/public/bonus")
        return ok(bonuses());
    if (method == "GET" && route == "/public/rule")
        return ok({{"rule", {{"id", 1}, {"first_commission_rates", {0.2, 0.1, 0.05}}, {"default_commission_rates", {0.1, 0.05}},
                             {"min_withdraw", 5000}, {"referral_short_domains", {"vtrl.example.net", "go.example.net"}},
                             {"subscription_prices", {{"p-month", "price_local_month"}}}}}});
    if (method == "GET" && route == "/public/legal")
        return ok({{"legal", {{"id", 3}, {"hash", "c0ffee"}, {"user_agreement", "# User agreement\n\nDemo terms of use."},
                              {"privacy_policy", "# Privacy policy\n\nDemo privacy policy."},
                              {"created_at", isoIn(-86400 * 100)}, {"updated_at", isoIn(-86400 * 10)}}}});
    if (method == "POST" && route == "/public/product")
        return ok(products());
    if (method == "GET" && route == "/public/server")
        return ok(servers());
    if (method == "GET" && route == "/affiliate")
        return ok({{"id", 501}, {"code", "DEMO42"}, {"tier", 2}, {"total_count", 3}, {"total_commission", 1840},
                   {"status", "active"}, {"created_at", isoIn(-86400 * 30)}});
    if (method == "POST" && route == "/affiliate") {
        auto referral = [](int id, const char *code, int commission) {
            return OJson{{"id", id}, {"code", code}, {"user_id", std::to_string(2000 + id)}, {"referrer_id", "1001"},
                         {"count", 0}, {"commission", commission}, {"status", "active"},
                         {"created_at", isoIn(-86400 * 10)}, {"updated_at", isoIn(-86400)}};
        };
        return ok({{"levels", 2},
                   {"downline", OJson::array({OJson::array({referral(1, "FRIEND1", 1200), referral(2, "FRIEND2", 400)}),
                                              OJson::array({referral(3, "FRIEND3", 240)})})}});
    }
    if (method == "GET" && route == "/commission")
        return ok({{"total_earned", 1840}, {"this_month", 640}, {"total_count", 3}, {"total_commission", 1840},
                   {"by_distance", {{"1", 1600}, {"2", 240}}}});
    if (method == "POST" && route == "/commission")
        return ok({{"total", 2},
                   {"commissions", OJson::array({{{"id", 71}, {"aff_id", 501}, {"src_id", 2001}, {"amount", 1200},
                                                  {"distance", 1}, {"created_at", isoIn(-86400 * 5)}},
                                                 {{"id", 72}, {"aff_id", 501}, {"src_id", 2003}, {"amount", 240},
                                                  {"distance", 2}, {"created_at", isoIn(-86400 * 2)}}})}});
    if (method == "GET" && route == "/wallet")
        return ok({{"id", "w-9001"}, {"balance", 1250}, {"clearing_balance", 240}, {"available_balance", 1010},
                   {"next_available_at", isoIn(86400 * 3)}, {"currency", "AUD"}, {"status", "active"}});
    if (method == "POST" && route == "/wallet")
        return ok({{"wallet_id", "w-9001"}, {"balance", 1250}, {"currency", "AUD"},
                   {"transactions", OJson::array({{{"id", 1}, {"type", "commission"}, {"amount", 1200}, {"created_at", isoIn(-86400 * 5)}},
                                                  {{"id", 2}, {"type", "commission"}, {"amount", 50}, {"created_at", isoIn(-86400 * 2)}}})}});
    if (method == "PUT" && route == "/wallet")
        return ok({{"id", "wd-1"}, {"status", "pending"}}, "Withdrawal requested");
    if (method == "GET" && route == "/order")
        return ok({{"orders", OJson::array({order("o-7001", "paid"), order("o-7002", "pending")})}, {"total", 2}});
    if (method == "POST" && route == "/order")
        return ok(order("o-7003", "pending"), "Order created");
    if (method == "DELETE" && matches(route, "/order/*"))
        return ok(nullptr, "Order cancelled");
    if (method == "PUT" && matches(route, "/confirm/order/*"))
        return ok(order(segment(route, 3).toStdString(), "confirmed"));
    if (method == "POST" && route == "/payment")
        return ok({{"id", 8801}, {"status", "pending"},
                   {"redirect_url", "http://127.0.0.1/pay/8801?order=" + body.value("id", std::string())},
                   {"promo_discount", body.value("promo_code", "") == "WELCOME10" ? 10 : 0}});
    if (method == "PUT" && matches(route, "/confirm/payment/*"))
        return ok({{"status", "succeeded"}});
    if (method == "POST" && route == "/subscribe")
        return ok({{"subscription_id", "sub_local_1"}, {"payment_intent_id", "pi_local_1"}, {"client_secret", "pi_local_1_secret"}});
    if (method == "GET" && matches(route, "/subscribe/status/*"))
        return ok({{"id", segment(route, 3).toStdString()}, {"status", "active"}});
    if (method == "POST" && route == "/subscribe/confirm")
        return ok({{"status", "active"}});
    if (method == "POST" && route == "/promo") {
        if (body.value("code", "") == "WELCOME10")
            return ok({{"code", "WELCOME10"}, {"discount_percent", 10}, {"valid", true}});
        return fail(404, "Promo code not found", 200);
    }
    if (method == "GET" && route == "/review")
        return ok({{"stars", 5}, {"created_at", isoIn(-86400 * 4)}, {"updated_at", isoIn(-86400 * 4)}});
    if (method == "POST" && route == "/review")
        return ok({{"stars", body.value("stars", 5)}, {"created_at", isoIn(0)}, {"updated_at", isoIn(0)}});
    if (method == "GET" && route == "/notices")
        return ok(notices());
    if (method == "GET" && route == "/notices/unread-count")
        return ok({{"count", 1}});
    if (method == "POST" && route == "/notices/read-all")
        return ok(OJson::object());
    if (method == "POST" && matches(route, "/notices/*/read"))
        return ok({{"id", segment(route, 2).toStdString()}, {"is_read", true}});
    if (method == "POST" && route == "/admin/notices")
        return ok({{"id", 12}, {"title", body.value("title", "")}, {"content", body.value("content", "")},
                   {"created_at", isoIn(0)}});
    if (method == "GET" && route == "/ticket")
        return ok({{"tickets", OJson::array({ticket(41)})}, {"total", 1}});
    if (method == "POST" && route == "/ticket")
        return ok(ticket(42), "Ticket created");
    if (method == "PUT" && matches(route, "/ticket/*"))
        return ok(ticket(segment(route, 2).toInt()));
    return std::nullopt;
}

} // namespace

std::optional<ScriptedReply> demoAnswer(const LoggedRequest &request)
{
    return answerFor(request.method, request.route, request);
}
