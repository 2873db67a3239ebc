#pragma once
// The service's routes, one small class per resource on the shared ApiClient. Each
// method names its route's options and the converter of its answer. Records owned by
// the features above this library (membership, order, ticket) are read by the
// converter the caller passes.

#include "apiclient.h"
#include "models.h"
#include "referralmodels.h"

#include <QString>

#include <variant>

using NoData = std::monostate;

namespace ApiPath {
// An id as one path segment: "/" or "?" in it must not reach another route.
QString segment(const QString &id);
QString segment(qint64 id);
} // namespace ApiPath

namespace ApiConverters {
// The envelope's data, which must be a JSON object.
Json object(const Json &data);
// The envelope's data whatever it is, for the answers of requests that move money: one
// the service accepted stays accepted when its data is not what was expected, and the
// caller judges the data itself.
Json asIs(const Json &data);
NoData nothing(const Json &data);
} // namespace ApiConverters

class AuthApi
{
public:
    explicit AuthApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<AuthToken>> login(LoginRequest request);
    // Never resent: a second registration would make a second account.
    QCoro::Task<ApiResponse<AuthToken>> registerAccount(RegisterRequest request);
    QCoro::Task<ApiResponse<AuthToken>> registerGuest(DeviceFields device);
    QCoro::Task<ApiResponse<Json>> resetPassword(ResetPasswordRequest request);
    QCoro::Task<ApiResponse<Json>> deleteAccount(DeleteAccountRequest request);

private:
    ApiClient &m_client;
};

class UserApi
{
public:
    explicit UserApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<User>> fetchUser(bool fast = false);

private:
    ApiClient &m_client;
};

class DeviceApi
{
public:
    explicit DeviceApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<DeviceList>> listDevices();
    QCoro::Task<ApiResponse<NoData>> removeDevice(QString id);

private:
    ApiClient &m_client;
};

class MemberApi
{
public:
    explicit MemberApi(ApiClient &client) : m_client(client) {}
    // The membership record, read with the caller's converter (the membership model).
    template<typename T>
    QCoro::Task<ApiResponse<T>> getMember(JsonConverter<T> fromJson, bool fast = false);
    // The service configuration: the "config" text of the data (Base64), or empty.
    QCoro::Task<ApiResponse<QString>> fetchConfig();

private:
    ApiClient &m_client;
};

class BonusApi
{
public:
    explicit BonusApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<std::vector<Bonus>>> getBonuses(bool fast = false);
    QCoro::Task<ApiResponse<Bonus>> claimBonus(BonusClaimRequest request);

private:
    ApiClient &m_client;
};

class PublicApi
{
public:
    explicit PublicApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<std::vector<Bonus>>> publicBonuses();
    QCoro::Task<ApiResponse<Json>> getRule();
    QCoro::Task<ApiResponse<LegalDocument>> getLegal();

    // The rule answer: "rule", else the first of a non-empty "rules"; else "No rule found".
    static Json readRuleAnswer(const Json &data);
    // The same shape with "legal" and "legals"; else "No legal document found".
    static LegalDocument readLegalAnswer(const Json &data);

private:
    ApiClient &m_client;
};

class ProductApi
{
public:
    explicit ProductApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<ProductList>> getProducts();

private:
    ApiClient &m_client;
};

class AffiliateApi
{
public:
    explicit AffiliateApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<AffiliateInfo>> getInfo();
    QCoro::Task<ApiResponse<Downline>> getDownline(DownlineRequest request);

private:
    ApiClient &m_client;
};

class CommissionApi
{
public:
    explicit CommissionApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<CommissionSummary>> getSummary();
    QCoro::Task<ApiResponse<CommissionList>> getHistory();

private:
    ApiClient &m_client;
};

class WalletApi
{
public:
    explicit WalletApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<WalletInfo>> getWallet();
    QCoro::Task<ApiResponse<WalletTransactions>> getTransactions();
    // Sent once: a resent withdrawal would pay out twice.
    QCoro::Task<ApiResponse<Json>> withdraw(WithdrawRequest request);

private:
    ApiClient &m_client;
};

class OrderApi
{
public:
    explicit OrderApi(ApiClient &client) : m_client(client) {}
    template<typename T>
    QCoro::Task<ApiResponse<std::vector<T>>> getOrders(JsonConverter<T> order);
    QCoro::Task<ApiResponse<NoData>> cancelOrder(QString id);
    template<typename T>
    QCoro::Task<ApiResponse<T>> createOrder(QString productId, qint64 amount, JsonConverter<T> order);
    template<typename T>
    QCoro::Task<ApiResponse<T>> confirmOrder(QString id, JsonConverter<T> order);

private:
    ApiClient &m_client;
};

class PaymentApi
{
public:
    explicit PaymentApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<Json>> createPayment(QString method, QString orderId, std::optional<QString> promoCode = {},
                                                 std::optional<QString> token = {});
    // The payment poll: safe to resend.
    QCoro::Task<ApiResponse<Json>> confirmPayment(qint64 paymentId);

private:
    ApiClient &m_client;
};

class SubscriptionApi
{
public:
    explicit SubscriptionApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<Json>> subscribe(QString planName);
    QCoro::Task<ApiResponse<Json>> status(QString subscriptionId);
    QCoro::Task<ApiResponse<Json>> confirm(QString subscriptionId, QString paymentIntentId, QString method,
                                           std::optional<QString> token = {});

private:
    ApiClient &m_client;
};

class PromoApi
{
public:
    explicit PromoApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<Json>> check(QString code);

private:
    ApiClient &m_client;
};

class ReviewApi
{
public:
    explicit ReviewApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<Rating>> getReview();
    QCoro::Task<ApiResponse<Rating>> submitReview(ReviewRequest request);

private:
    ApiClient &m_client;
};

class ServerApi
{
public:
    explicit ServerApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<std::vector<ServerNode>>> getServers();

private:
    ApiClient &m_client;
};

class NoticeApi
{
public:
    explicit NoticeApi(ApiClient &client) : m_client(client) {}
    QCoro::Task<ApiResponse<Json>> getNotices();
    QCoro::Task<ApiResponse<Json>> unreadCount();
    QCoro::Task<ApiResponse<Json>> markRead(QString id);
    QCoro::Task<ApiResponse<Json>> markAllRead();
    QCoro::Task<ApiResponse<Json>> publish(QString title, QString content);

private:
    ApiClient &m_client;
};

class TicketApi
{
public:
    explicit TicketApi(ApiClient &client) : m_client(client) {}
    template<typename T>
    QCoro::Task<ApiResponse<std::vector<T>>> getTickets(JsonConverter<T> ticket);
    template<typename T>
    QCoro::Task<ApiResponse<T>> createTicket(Json body, JsonConverter<T> ticket);
    template<typename T>
    QCoro::Task<ApiResponse<T>> replyTicket(qint64 id, Json body, JsonConverter<T> ticket);

private:
    ApiClient &m_client;
};

// Options shared by the routes.
namespace RouteOptions {
RequestOptions signedIn(std::optional<Json> body = std::nullopt);
// A route that creates something or on which money moves: sent once, a time-out is
// reported rather than resent.
RequestOptions signedInOnce(std::optional<Json> body);
} // namespace RouteOptions

template<typename T>
QCoro::Task<ApiResponse<T>> MemberApi::getMember(JsonConverter<T> fromJson, bool fast)
{
    RequestOptions o = RouteOptions::signedIn();
    o.fast = fast;
    co_return co_await m_client.request<T>(QStringLiteral("/member"), std::move(fromJson), QStringLiteral("GET"), o);
}

template<typename T>
QCoro::Task<ApiResponse<std::vector<T>>> OrderApi::getOrders(JsonConverter<T> order)
{
    co_return co_await m_client.request<std::vector<T>>(QStringLiteral("/order"),
                                                        ApiClient::listReader<T>(std::move(order), QStringLiteral("orders")),
                                                        QStringLiteral("GET"), RouteOptions::signedIn());
}

template<typename T>
QCoro::Task<ApiResponse<T>> OrderApi::createOrder(QString productId, qint64 amount, JsonConverter<T> order)
{
    Json body = {{"product_id", productId.toStdString()}, {"amount", amount}};
    co_return co_await m_client.request<T>(QStringLiteral("/order"), std::move(order), QStringLiteral("POST"),
                                           RouteOptions::signedInOnce(std::move(body)));
}

template<typename T>
QCoro::Task<ApiResponse<T>> OrderApi::confirmOrder(QString id, JsonConverter<T> order)
{
    co_return co_await m_client.request<T>(QStringLiteral("/confirm/order/") + ApiPath::segment(id), std::move(order),
                                           QStringLiteral("PUT"), RouteOptions::signedInOnce(std::nullopt));
}

template<typename T>
QCoro::Task<ApiResponse<std::vector<T>>> TicketApi::getTickets(JsonConverter<T> ticket)
{
    co_return co_await m_client.request<std::vector<T>>(
        QStringLiteral("/ticket"), ApiClient::listReader<T>(std::move(ticket), QStringLiteral("tickets")),
        QStringLiteral("GET"), RouteOptions::signedIn());
}

template<typename T>
QCoro::Task<ApiResponse<T>> TicketApi::createTicket(Json body, JsonConverter<T> ticket)
{
    co_return co_await m_client.request<T>(QStringLiteral("/ticket"), std::move(ticket), QStringLiteral("POST"),
                                           RouteOptions::signedInOnce(std::move(body)));
}

template<typename T>
QCoro::Task<ApiResponse<T>> TicketApi::replyTicket(qint64 id, Json body, JsonConverter<T> ticket)
{
    co_return co_await m_client.request<T>(QStringLiteral("/ticket/") + ApiPath::segment(id), std::move(ticket),
                                           QStringLiteral("PUT"), RouteOptions::signedInOnce(std::move(body)));
}
