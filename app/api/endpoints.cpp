/*
 * Turns the calls of the resource classes into requests on the shared ApiClient, each naming a
 * path, a converter for the answer, a verb and options. Ids enter a path through ApiPath::segment,
 * and a converter throws when the data has not the shape it needs. Options come from withBody for
 * routes that do not ask for a session, and from RouteOptions for those that do. The classes keep
 * nothing but a reference to the client, which must outlive them and their running calls.
 * Parameters are taken by value so that they survive in the coroutine frame.
 */
#include "endpoints.h"

#include <QUrl>

namespace {

// These names are local to this file; the templates in the header cannot see them and spell their
// verbs out.
const QString GET = QStringLiteral("GET");
const QString POST = QStringLiteral("POST");
const QString PUT = QStringLiteral("PUT");
const QString DELETE = QStringLiteral("DELETE");

// toStdString() gives UTF-8, the encoding JSON text needs, so non-Latin titles and codes arrive
// whole.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Sets the body alone and leaves requiresAuth and retry at their defaults. A route that must not
// be resent has to switch retry off itself, as registerAccount does.
RequestOptions withBody(Json body)
{
    RequestOptions o;
    o.body = std::move(body);
    return o;
}

} // namespace

QString ApiPath::segment(const QString &id)
{
    // As a whole segment "." and ".." are dot segments, which the HTTP stack resolves
    // into another route ("/notices/../read" is "/read"). "%2E" would not do: QUrl
    // decodes an encoded unreserved character back to "." before the request goes out.
    // So the percent sign itself is encoded, and the service reads a literal "%2E".
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QString(id).replace(QLatin1Char('.'), QStringLiteral("%252E"));
    // Dots inside a longer id are harmless and stay: "v1.2" passes unchanged, while "a/b?c"
    // becomes "a%2Fb%3Fc". The encoded form is plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// A number holds only digits and perhaps a minus sign, so it needs no encoding: 42 gives "42".
QString ApiPath::segment(qint64 id)
{
    return QString::number(id);
}

// Used both as a converter and as a check inside other converters. Null, a list or a bare value
// throws, so code after it may look up keys.
Json ApiConverters::object(const Json &data)
{
    if (!data.is_object())
        throw std::runtime_error("Answer data is not an object");
    return data;
}

// Has no shape check and so does not fail on null or a list, unlike object().
Json ApiConverters::asIs(const Json &data)
{
    return data;
}

// Ignores the data altogether, so a removal or cancellation does not fail over what the answer
// carries.
NoData ApiConverters::nothing(const Json &)
{
    return {};
}

// Without an argument the request has no body. That differs from passing Json::object(), which
// sends an empty object, as the mark-read routes do.
RequestOptions RouteOptions::signedIn(std::optional<Json> body)
{
    RequestOptions o;
    o.requiresAuth = true;
    o.body = std::move(body);
    return o;
}

// Builds on signedIn() and only switches retry off, so a change to the signed-in options reaches
// both kinds of route.
RequestOptions RouteOptions::signedInOnce(std::optional<Json> body)
{
    RequestOptions o = signedIn(std::move(body));
    o.retry = false;
    return o;
}

QCoro::Task<ApiResponse<AuthToken>> AuthApi::login(LoginRequest request)
{
    co_return co_await m_client.request<AuthToken>(QStringLiteral("/auth/login"), AuthToken::fromJson, POST,
                                                   withBody(request.toJson()));
}

QCoro::Task<ApiResponse<AuthToken>> AuthApi::registerAccount(RegisterRequest request)
{
    RequestOptions o = withBody(request.toJson());
    o.retry = false;
    co_return co_await m_client.request<AuthToken>(QStringLiteral("/auth/register"), AuthToken::fromJson, POST, o);
}

// Uses the registration route with only the device fields filled in; the rest of the request keeps
// its defaults.
QCoro::Task<ApiResponse<AuthToken>> AuthApi::registerGuest(DeviceFields device)
{
    RegisterRequest request;
    request.device = std::move(device);
    co_return co_await m_client.request<AuthToken>(QStringLiteral("/auth/register"), AuthToken::fromJson, POST,
                                                   withBody(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::resetPassword(ResetPasswordRequest request)
{
    co_return co_await m_client.request<Json>(QStringLiteral("/auth/reset"), ApiConverters::object, POST,
                                              withBody(request.toJson()));
}

QCoro::Task<ApiResponse<Json>> AuthApi::deleteAccount(DeleteAccountRequest request)
{
    co_return co_await m_client.request<Json>(QStringLiteral("/auth/delete"), ApiConverters::object, POST,
                                              withBody(request.toJson()));
}

// The fast flag is only handed on to the client; path, verb and converter stay the same either
// way.
QCoro::Task<ApiResponse<User>> UserApi::fetchUser(bool fast)
{
    RequestOptions o = RouteOptions::signedIn();
    o.fast = fast;
    co_return co_await m_client.request<User>(QStringLiteral("/user"), User::fromJson, POST, o);
}

QCoro::Task<ApiResponse<DeviceList>> DeviceApi::listDevices()
{
    co_return co_await m_client.request<DeviceList>(QStringLiteral("/device"), DeviceList::fromJson, POST,
                                                    RouteOptions::signedIn());
}

// The id comes from the caller and is encoded: "a/b" asks for "/device/a%2Fb", not for a route one
// level deeper.
QCoro::Task<ApiResponse<NoData>> DeviceApi::removeDevice(QString id)
{
    co_return co_await m_client.request<NoData>(QStringLiteral("/device/") + ApiPath::segment(id), ApiConverters::nothing,
                                                DELETE, RouteOptions::signedIn());
}

QCoro::Task<ApiResponse<QString>> MemberApi::fetchConfig()
{
    co_return co_await m_client.request<QString>(
        QStringLiteral("/member"),
        [](const Json &data) {
            // Called for its throw alone, the returned copy being dropped: data that is no object
            // must fail here rather than be read as a configuration without text.
            ApiConverters::object(data);
            return json::asText(data, "config");
        },
        POST, RouteOptions::signedIn());
}

QCoro::Task<ApiResponse<std::vector<Bonus>>> BonusApi::getBonuses(bool fast)
{
    RequestOptions o = RouteOptions::signedIn();
    o.fast = fast;
    co_return co_await m_client.request<std::vector<Bonus>>(
        QStringLiteral("/bonus"), ApiClient::listReader<Bonus>(Bonus::fromJson, QString()), GET, o);
}

// Shares its path with getBonuses; the verb alone tells claiming from listing. A claim creates
// something, so it is sent once.
QCoro::Task<ApiResponse<Bonus>> BonusApi::claimBonus(BonusClaimRequest request)
{
    co_return co_await m_client.request<Bonus>(QStringLiteral("/bonus"), Bonus::fromJson, POST,
                                               RouteOptions::signedInOnce(request.toJson()));
}

// Passes no options at all, so the request goes out with the client's defaults and without asking
// for a session.
QCoro::Task<ApiResponse<std::vector<Bonus>>> PublicApi::publicBonuses()
{
    co_return co_await m_client.request<std::vector<Bonus>>(
        QStringLiteral("/public/bonus"), ApiClient::listReader<Bonus>(Bonus::fromJson, QString()), POST);
}

// Accepts two shapes of answer. {"rule": {...}} gives that object, and {"rules": [A, B]} gives A.
// With both keys present, "rule" wins.
Json PublicApi::readRuleAnswer(const Json &data)
{
    ApiConverters::object(data);
    // The presence of the key decides, not its value: a "rule" that is null throws in object() and
    // "rules" is not tried.
    if (auto rule = data.find("rule"); rule != data.end())
        return ApiConverters::object(*rule);
    // The order of the tests matters: front() must not be called on an empty list, so one falls
    // through to the throw below.
    if (auto rules = data.find("rules"); rules != data.end() && rules->is_array() && !rules->empty())
        return ApiConverters::object(rules->front());
    throw std::runtime_error("No rule found");
}

// Follows the same order as readRuleAnswer, but leaves the check of the chosen entry to
// LegalDocument::fromJson.
LegalDocument PublicApi::readLegalAnswer(const Json &data)
{
    ApiConverters::object(data);
    if (auto legal = data.find("legal"); legal != data.end())
        return LegalDocument::fromJson(*legal);
    if (auto legals = data.find("legals"); legals != data.end() && legals->is_array() && !legals->empty())
        return LegalDocument::fromJson(legals->front());
    throw std::runtime_error("No legal document found");
}

QCoro::Task<ApiResponse<Json>> PublicApi::getRule()
{
    co_return co_await m_client.request<Json>(QStringLiteral("/public/rule"), readRuleAnswer, GET);
}

QCoro::Task<ApiResponse<LegalDocument>> PublicApi::getLegal()
{
    co_return co_await m_client.request<LegalDocument>(QStringLiteral("/public/legal"), readLegalAnswer, GET);
}

// Sends an empty JSON object as the body rather than none.
QCoro::Task<ApiResponse<ProductList>> ProductApi::getProducts()
{
    co_return co_await m_client.request<ProductList>(QStringLiteral("/public/product"), ProductList::fromJson, POST,
                                                     withBody(Json::object()));
}

QCoro::Task<ApiResponse<AffiliateInfo>> AffiliateApi::getInfo()
{
    co_return co_await m_client.request<AffiliateInfo>(QStringLiteral("/affiliate"), AffiliateInfo::fromJson, GET,
                                                       RouteOptions::signedIn());
}

// The POST on the path whose GET gives the affiliate's own info; the request's fields travel in
// the body.
QCoro::Task<ApiResponse<Downline>> AffiliateApi::getDownline(DownlineRequest request)
{
    co_return co_await m_client.request<Downline>(QStringLiteral("/affiliate"), Downline::fromJson, POST,
                                                  RouteOptions::signedIn(request.toJson()));
}

QCoro::Task<ApiResponse<CommissionSummary>> CommissionApi::getSummary()
{
    co_return co_await m_client.request<CommissionSummary>(QStringLiteral("/commission"), CommissionSummary::fromJson,
                                                           GET, RouteOptions::signedIn());
}

QCoro::Task<ApiResponse<CommissionList>> CommissionApi::getHistory()
{
    co_return co_await m_client.request<CommissionList>(QStringLiteral("/commission"), CommissionList::fromJson, POST,
                                                        RouteOptions::signedIn());
}

// "/wallet" serves three calls told apart by verb: GET reads the balance, POST the transactions,
// PUT withdraws. A wrong verb here would not fail as an unknown path.
QCoro::Task<ApiResponse<WalletInfo>> WalletApi::getWallet()
{
    co_return co_await m_client.request<WalletInfo>(QStringLiteral("/wallet"), WalletInfo::fromJson, GET,
                                                    RouteOptions::signedIn());
}

QCoro::Task<ApiResponse<WalletTransactions>> WalletApi::getTransactions()
{
    co_return co_await m_client.request<WalletTransactions>(QStringLiteral("/wallet"), WalletTransactions::fromJson,
                                                            POST, RouteOptions::signedIn());
}

// Money moves, so asIs keeps an accepted withdrawal from turning into a failure over the shape of
// its data.
QCoro::Task<ApiResponse<Json>> WalletApi::withdraw(WithdrawRequest request)
{
    co_return co_await m_client.request<Json>(QStringLiteral("/wallet"), ApiConverters::asIs, PUT,
                                              RouteOptions::signedInOnce(request.toJson()));
}

QCoro::Task<ApiResponse<NoData>> OrderApi::cancelOrder(QString id)
{
    co_return co_await m_client.request<NoData>(QStringLiteral("/order/") + ApiPath::segment(id), ApiConverters::nothing,
                                                DELETE, RouteOptions::signedIn());
}

// The optional fields are added only when they apply, so the service can tell a missing one from a
// given one.
QCoro::Task<ApiResponse<Json>> PaymentApi::createPayment(QString method, QString orderId, std::optional<QString> promoCode,
                                                         std::optional<QString> token)
{
    Json body = {{"id", s(orderId)}, {"method", s(method)}};
    // A token counts as given once the optional is set, even if its text is empty.
    if (token)
        body["token"] = s(*token);
    // An empty promo code counts as none: with "" the body has no "promo_code" field.
    if (promoCode && !promoCode->isEmpty())
        body["promo_code"] = s(*promoCode);
    co_return co_await m_client.request<Json>(QStringLiteral("/payment"), ApiConverters::asIs, POST,
                                              RouteOptions::signedInOnce(std::move(body)));
}

QCoro::Task<ApiResponse<Json>> PaymentApi::confirmPayment(qint64 paymentId)
{
    // The service may act on a check: one that got no answer in time is not sent again
    // under it; the next check, a poll interval later, asks anew.
    co_return co_await m_client.request<Json>(QStringLiteral("/confirm/payment/") + ApiPath::segment(paymentId),
                                              ApiConverters::asIs, PUT, RouteOptions::signedInOnce(std::nullopt));
}

// Sent once, since a repeat could start a second subscription. The answer must be an object,
// unlike that of createPayment.
QCoro::Task<ApiResponse<Json>> SubscriptionApi::subscribe(QString planName)
{
    Json body = {{"plan_name", s(planName)}};
    co_return co_await m_client.request<Json>(QStringLiteral("/subscribe"), ApiConverters::object, POST,
                                              RouteOptions::signedInOnce(std::move(body)));
}

// Only reads, so it uses signedIn() and leaves retry at its default; the id is encoded as it
// becomes part of the path.
QCoro::Task<ApiResponse<Json>> SubscriptionApi::status(QString subscriptionId)
{
    co_return co_await m_client.request<Json>(QStringLiteral("/subscribe/status/") + ApiPath::segment(subscriptionId),
                                              ApiConverters::object, GET, RouteOptions::signedIn());
}

// Both ids travel in the body, so they need no path encoding. As in createPayment, the token field
// appears only when the optional is set.
QCoro::Task<ApiResponse<Json>> SubscriptionApi::confirm(QString subscriptionId, QString paymentIntentId, QString method,
                                                        std::optional<QString> token)
{
    Json body = {{"subscription_id", s(subscriptionId)}, {"payment_intent_id", s(paymentIntentId)}, {"method", s(method)}};
    if (token)
        body["token"] = s(*token);
    co_return co_await m_client.request<Json>(QStringLiteral("/subscribe/confirm"), ApiConverters::object, POST,
                                              RouteOptions::signedInOnce(std::move(body)));
}

// Uses signedIn() rather than signedInOnce(), so a check is not barred from being resent.
QCoro::Task<ApiResponse<Json>> PromoApi::check(QString code)
{
    Json body = {{"code", s(code)}};
    co_return co_await m_client.request<Json>(QStringLiteral("/promo"), ApiConverters::object, POST,
                                              RouteOptions::signedIn(std::move(body)));
}

QCoro::Task<ApiResponse<Rating>> ReviewApi::getReview()
{
    co_return co_await m_client.request<Rating>(QStringLiteral("/review"), Rating::fromJson, GET, RouteOptions::signedIn());
}

// Answers with a Rating like getReview, so callers can treat the stored and the submitted review
// alike.
QCoro::Task<ApiResponse<Rating>> ReviewApi::submitReview(ReviewRequest request)
{
    co_return co_await m_client.request<Rating>(QStringLiteral("/review"), Rating::fromJson, POST,
                                                RouteOptions::signedInOnce(request.toJson()));
}

// The listReader is given "servers" as the name of the list and ServerNode::fromJson for its
// entries.
QCoro::Task<ApiResponse<std::vector<ServerNode>>> ServerApi::getServers()
{
    co_return co_await m_client.request<std::vector<ServerNode>>(
        QStringLiteral("/public/server"), ApiClient::listReader<ServerNode>(ServerNode::fromJson, QStringLiteral("servers")),
        GET);
}

QCoro::Task<ApiResponse<Json>> NoticeApi::getNotices()
{
    co_return co_await m_client.request<Json>(QStringLiteral("/notices"), ApiConverters::object, GET,
                                              RouteOptions::signedIn());
}

QCoro::Task<ApiResponse<Json>> NoticeApi::unreadCount()
{
    co_return co_await m_client.request<Json>(QStringLiteral("/notices/unread-count"), ApiConverters::object, GET,
                                              RouteOptions::signedIn());
}

// The id sits in the middle of the path: "7" gives "/notices/7/read". Left unencoded, an id with a
// slash or question mark would change which route is reached.
QCoro::Task<ApiResponse<Json>> NoticeApi::markRead(QString id)
{
    co_return co_await m_client.request<Json>(QStringLiteral("/notices/") + ApiPath::segment(id) + QStringLiteral("/read"),
                                              ApiConverters::object, POST, RouteOptions::signedIn(Json::object()));
}

// Marking twice leaves the same state as marking once, so this and markRead use signedIn() and not
// the send-once options.
QCoro::Task<ApiResponse<Json>> NoticeApi::markAllRead()
{
    co_return co_await m_client.request<Json>(QStringLiteral("/notices/read-all"), ApiConverters::object, POST,
                                              RouteOptions::signedIn(Json::object()));
}

// Goes to the admin path, apart from the reader's "/notices" routes, and is sent once because a
// repeat could publish the notice twice.
QCoro::Task<ApiResponse<Json>> NoticeApi::publish(QString title, QString content)
{
    Json body = {{"title", s(title)}, {"content", s(content)}};
    co_return co_await m_client.request<Json>(QStringLiteral("/admin/notices"), ApiConverters::object, POST,
                                              RouteOptions::signedInOnce(std::move(body)));
}
