// The public server list and legal documents of the session holder. Both answer a
// result map and never raise.

#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"

namespace {

// Tests for empty, not blank: a message of spaces is passed on as it is.
QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// Builds the map by hand because the list goes under "servers" and a "status" word stands beside
// the code. Failures pass a null QVariant as servers, success a list.
QVariantMap serversResult(const QString &status, qint64 code, const QString &message, const QVariant &servers)
{
    return {{QStringLiteral("status"), status},
            {QStringLiteral("code"), code},
            {QStringLiteral("message"), message},
            {QStringLiteral("servers"), servers}};
}

} // namespace

QCoro::Task<QVariantMap> ApiService::getServers()
{
    const QString failed = QStringLiteral("Failed to get servers");
    try {
        // The stored session comes first and the client's token after it, so that the request
        // below goes out with the session's token. No token is demanded here, since the list is
        // public.
        auto session = loadStoredSession();
        co_await session;
        syncClientToken();
        ServerApi api(m_client);
        auto call = api.getServers();
        const ApiResponse<std::vector<ServerNode>> answer = co_await call;
        if (answer.code != 0)
            co_return serversResult(QStringLiteral("error"), answer.code, orFallback(answer.message, failed), QVariant());
        // Code 0 without data still counts as success and gives an empty list, so a caller can
        // tell "no servers" from the null of a failure.
        QVariantList servers;
        if (answer.data) {
            for (const ServerNode &node : *answer.data)
                servers.append(json::toVariant(node.toJson()));
        }
        co_return serversResult(QStringLiteral("success"), 0, QStringLiteral("Servers retrieved successfully"), servers);
    } catch (...) {
        co_return serversResult(QStringLiteral("error"), 500,
                                failed + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()),
                                QVariant());
    }
}

QCoro::Task<QVariantMap> ApiService::getLegalDocuments()
{
    const QString failed = QStringLiteral("Failed to get legal documents");
    try {
        // No session is loaded and no token synced, as the documents do not depend on who is
        // signed in.
        PublicApi api(m_client);
        auto call = api.getLegal();
        const ApiResponse<LegalDocument> answer = co_await call;
        if (answer.code == 0 && answer.data) {
            // The service answers one document, but callers read a list: it is wrapped as the one
            // entry of "legals".
            const QVariantMap data{{QStringLiteral("legals"), QVariantList{json::toVariant(answer.data->toJson())}}};
            co_return resultMap(0, QStringLiteral("Legal documents retrieved"), data);
        }
        // Also reached by code 0 without a document; the code stays 0 then, so the missing data is
        // what marks the case.
        co_return resultMap(answer.code, orFallback(answer.message, failed));
    } catch (...) {
        co_return resultMap(500, failed + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
    }
}
