// The notice and support-ticket calls of the session holder. Each answers a result map
// and never raises: what the request layer raises becomes code 500 with the call's text.

#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"
#include "supportrecords.h"

namespace {

// An empty message would leave the reader of the map with a bare code, so the call's own text
// takes its place. Any other message passes unchanged.
QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// Call it only inside a catch block: std::current_exception() is null once the handler has ended.
// The call's text comes first, as in "Failed to get notices: " followed by the error's text.
QString failedWith(const QString &failureText)
{
    return failureText + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception());
}

// The failure map of a send. A send whose answer never came (no time, a connection
// broken once it stood, an answer that could not be read) may have been taken: it says
// "untold", so nobody calls it refused and sends it again.
template<typename T>
QVariantMap sendFailure(const ApiResponse<T> &answer, const QString &fallback)
{
    // The answer's own code is kept. Code 409 with an empty message on a reply gives 409 with
    // "Failed to reply to ticket".
    QVariantMap result = ApiService::resultMap(answer.code, orFallback(answer.message, fallback));
    // An answer of the service is a verdict, and an unsent request cannot have been taken; only
    // when neither holds is the outcome open. The key is left out otherwise, never set to false.
    if (!answer.fromService && !answer.unsent)
        result.insert(QStringLiteral("untold"), true);
    return result;
}

// Goes through the record's own toJson(), so the list, submit and reply results carry a ticket in
// one and the same shape.
QVariant ticketMap(const SupportTicket &ticket)
{
    return json::toVariant(ticket.toJson());
}

} // namespace

// The shared path of the notice calls. Both parameters are taken by value, so they live in the
// coroutine frame and outlast each suspension. The failure text is used only when something
// raises; an answer with an error code goes through toResultMap instead.
QCoro::Task<QVariantMap> ApiService::noticeCall(QString failureText,
                                                std::function<QCoro::Task<ApiResponse<Json>>(NoticeApi &)> call)
{
    try {
        // The stored session is awaited before syncClientToken(); the other way round, the request
        // could go out before the session was loaded.
        auto session = loadStoredSession();
        co_await session;
        syncClientToken();
        // Held in the frame because the call receives it by reference: it must live until the
        // request has been awaited.
        NoticeApi api(m_client);
        auto request = call(api);
        const ApiResponse<Json> answer = co_await request;
        co_return toResultMap<Json>(answer, [](const Json &data) { return json::toVariant(data); });
    } catch (...) {
        co_return resultMap(500, failedWith(failureText));
    }
}

QCoro::Task<QVariantMap> ApiService::getNotices()
{
    auto call = noticeCall(QStringLiteral("Failed to get notices"),
                           [](NoticeApi &api) { return api.getNotices(); });
    co_return co_await call;
}

QCoro::Task<QVariantMap> ApiService::getUnreadNoticeCount()
{
    auto call = noticeCall(QStringLiteral("Failed to get unread notice count"),
                           [](NoticeApi &api) { return api.unreadCount(); });
    co_return co_await call;
}

// The lambda copies the id, so the stored function does not depend on this method's parameter.
QCoro::Task<QVariantMap> ApiService::markNoticeRead(QString id)
{
    auto call = noticeCall(QStringLiteral("Failed to mark notice as read"),
                           [id](NoticeApi &api) { return api.markRead(id); });
    co_return co_await call;
}

QCoro::Task<QVariantMap> ApiService::markAllNoticesRead()
{
    auto call = noticeCall(QStringLiteral("Failed to mark all notices as read"),
                           [](NoticeApi &api) { return api.markAllRead(); });
    co_return co_await call;
}

QCoro::Task<QVariantMap> ApiService::publishNotice(QString title, QString content)
{
    auto call = noticeCall(QStringLiteral("Failed to publish notice"),
                           [title, content](NoticeApi &api) { return api.publish(title, content); });
    co_return co_await call;
}

QCoro::Task<QVariantMap> ApiService::getSupportTickets()
{
    const QString failed = QStringLiteral("Failed to get support tickets");
    try {
        syncClientToken();
        TicketApi api(m_client);
        auto request = api.getTickets<SupportTicket>(SupportTicket::fromJson);
        const ApiResponse<std::vector<SupportTicket>> answer = co_await request;
        if (answer.code != 0)
            co_return answerFailure(answer, failed);
        QVariantList tickets;
        // A success without data is still a success and gives an empty list with code 0.
        if (answer.data) {
            for (const SupportTicket &ticket : *answer.data)
                tickets.append(ticketMap(ticket));
        }
        co_return resultMap(0, QStringLiteral("Support tickets retrieved"), tickets);
    } catch (...) {
        co_return resultMap(500, failedWith(failed));
    }
}

QCoro::Task<QVariantMap> ApiService::submitSupportTicket(QString subject, QString content)
{
    const QString failed = QStringLiteral("Failed to submit support ticket");
    try {
        syncClientToken();
        TicketApi api(m_client);
        auto request = api.createTicket<SupportTicket>(TicketCreateRequest{subject, content}.toJson(),
                                                       SupportTicket::fromJson);
        const ApiResponse<SupportTicket> answer = co_await request;
        // Sends report through sendFailure, unlike the ticket list: repeating a read does no harm,
        // repeating a send may file a second ticket.
        if (answer.code != 0)
            co_return sendFailure(answer, failed);
        // Code 0 stands even when the answer carries no ticket; the data is then an invalid
        // QVariant, which the caller must expect.
        co_return resultMap(0, QStringLiteral("Support ticket submitted successfully"),
                            answer.data ? ticketMap(*answer.data) : QVariant());
    } catch (...) {
        co_return resultMap(500, failedWith(failed));
    }
}

QCoro::Task<QVariantMap> ApiService::replyToTicket(qint64 ticketId, QString text)
{
    const QString failed = QStringLiteral("Failed to reply to ticket");
    try {
        syncClientToken();
        TicketApi api(m_client);
        auto request = api.replyTicket<SupportTicket>(ticketId, TicketReplyRequest{text}.toJson(), SupportTicket::fromJson);
        const ApiResponse<SupportTicket> answer = co_await request;
        // As with a new ticket, an open outcome is marked, since a second send could post the same
        // text twice.
        if (answer.code != 0)
            co_return sendFailure(answer, failed);
        co_return resultMap(0, QStringLiteral("Reply sent successfully"),
                            answer.data ? ticketMap(*answer.data) : QVariant());
    } catch (...) {
        co_return resultMap(500, failedWith(failed));
    }
}
