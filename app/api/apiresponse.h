#pragma once
// The envelope of every API answer, typed by what the caller's converter makes of
// "data". Failures of the transport are values too (401, 408, 500, -1).

#include "json.h"

#include <QString>

#include <optional>

template<typename T>
struct ApiResponse
{
    qint64 code = 0;
    QString message;
    std::optional<T> data;

    bool isSuccess() const { return code == 0; }
    bool isRateLimited() const { return code == 429; }
    bool isUnauthorized() const { return code == 401; }

    static ApiResponse failure(qint64 code, const QString &message) { return ApiResponse{code, message, std::nullopt}; }
};

// What the bootstrap step needs besides the envelope: the HTTP status and the object.
struct HttpStatusSink
{
    std::optional<int> status;
    std::optional<Json> body;
};

// The fixed texts of the failures the client produces itself.
namespace ApiTexts {
inline const QString authenticationRequired = QStringLiteral("Authentication required");
inline const QString requestTimeout = QStringLiteral("Request timeout");
inline const QString networkErrorPrefix = QStringLiteral("Network error: ");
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
