#pragma once
// The envelope of every API answer, typed by what the caller's converter makes of
// "data". Failures of the transport are values too (401, 408, 500, -1).

#include "json.h"

#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

template<typename T>
struct ApiResponse
{
    qint64 code = 0;
    QString message;
    std::optional<T> data;
    // The code and message are the service's own, read from its envelope; false for
    // every failure the client makes (no answer, a time-out, an unreadable answer).
    bool fromService = false;
    // The request surely never reached the service: no connection could be made, or it
    // was not sent at all. A network failure without it may have been taken.
    bool unsent = false;

    bool isSuccess() const { return code == 0; }
    bool isRateLimited() const { return code == 429; }
    bool isUnauthorized() const { return code == 401; }

    static ApiResponse failure(qint64 code, const QString &message) { return ApiResponse{code, message, std::nullopt}; }

    // "ApiResponse(code: 0, message: ok, data: {...})". Data of models shows as their map;
    // not for log lines of routes whose data carries a token.
    QString toText() const
    {
        QString shown = QStringLiteral("null");
        if (data) {
            if constexpr (std::is_same_v<T, Json>)
                shown = QString::fromStdString(data->dump());
            else if constexpr (requires { data->toJson(); })
                shown = QString::fromStdString(data->toJson().dump());
            else if constexpr (std::is_convertible_v<T, QString>)
                shown = *data;
            else
                shown = QStringLiteral("<data>");
        }
        return QStringLiteral("ApiResponse(code: ") + QString::number(code) + QStringLiteral(", message: ") + message
            + QStringLiteral(", data: ") + shown + QLatin1Char(')');
    }
};

// An answer that several readers hold at once (a prefetch entry, the requests waiting
// on it, the bootstrap's status sink) without a copy each.
using SharedJson = std::shared_ptr<const Json>;

// What the bootstrap step needs besides the envelope: the HTTP status and the object.
struct HttpStatusSink
{
    std::optional<int> status;
    SharedJson body;
};

// The fixed texts of the failures the client produces itself.
namespace ApiTexts {
inline const QString authenticationRequired = QStringLiteral("Authentication required");
inline const QString requestTimeout = QStringLiteral("Request timeout");
inline const QString networkErrorPrefix = QStringLiteral("Network error: ");
// A request whose client was destroyed while it waited; only a teardown sees it.
inline const QString clientClosed = QStringLiteral("Network error: client closed");
inline const QString invalidFormat = QStringLiteral("Invalid response format from server");
inline const QString unexpectedErrorPrefix = QStringLiteral("Unexpected error: ");
inline const QString notInitialized = QStringLiteral(
    "Vantorel client not initialized. Call initialize() first and ensure it completes successfully.");
} // namespace ApiTexts

// Raised by ApiClient::baseUrl (and so by a request) while no base URL is known.
class ClientStateError : public std::logic_error
{
public:
    ClientStateError() : std::logic_error(ApiTexts::notInitialized.toStdString()) {}
};
