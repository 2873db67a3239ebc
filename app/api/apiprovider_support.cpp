// The notices and support tickets of the app state. Each call runs through
// runProviderCall, so an answer made for the previous account never lands, and none of
// them raises except the ticket submit, whose refusal its screen shows.

#include "apicallrunner.h"
#include "apiprovider.h"
#include "providercall.h"
#include "resultmap.h"

#include <limits>

namespace {

bool isCodeZero(const QVariantMap &result)
{
    const QVariant code = result.value(QStringLiteral("code"));
    return code.isValid() && !code.isNull() && code.toLongLong() == 0;
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A count as the badge shows it: whole, never below 0, within an int.
int countOf(const QVariant &number)
{
    const double value = number.toDouble();
    if (!(value > 0))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

// The map under "data" of a successful result, or none.
std::optional<QVariantMap> dataMapOf(const QVariantMap &result)
{
    const QVariant data = result.value(QStringLiteral("data"));
    if (!isCodeZero(result) || data.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return data.toMap();
}

// The notice methods run behind the screens: no loading flag, no error text.
ProviderCallOptions quietCall()
{
    return {.loading = {}, .sessionBound = true};
}

QString messageOr(const QVariantMap &result, const QString &fallback)
{
    const QString message = result.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? fallback : message;
}

// The calls below outlive the call runner when it gives up on them: they own copies of
// what they read.
QCoro::Task<std::optional<QVariantList>> fetchTickets(ApiService *service, QPointer<ApiProvider> self,
                                                      LoadMark *mark)
{
    const SessionGuard session(*service);
    auto fetch = service->getSupportTickets();
    const QVariantMap result = co_await fetch;
    if (!isCodeZero(result)) {
        if (self && session.stillCurrent())
            mark->refuse(resultmap::refusal(result));
        co_return std::nullopt;
    }
    QVariantList tickets;
    for (const QVariant &ticket : result.value(QStringLiteral("data")).toList()) {
        if (ticket.typeId() == QMetaType::QVariantMap)
            tickets.append(ticket);
    }
    co_return tickets;
}

QCoro::Task<QVariantMap> sendReply(ApiService *service, qint64 ticketId, QString message)
{
    auto reply = service->replyToTicket(ticketId, message);
    const QVariantMap result = co_await reply;
    if (isCodeZero(result))
        co_return QVariantMap{{QStringLiteral("success"), true}};
    QVariantMap failed{{QStringLiteral("success"), false},
                       {QStringLiteral("error"), messageOr(result, QStringLiteral("Unknown error"))}};
    if (result.value(QStringLiteral("untold")).toBool())
        failed.insert(QStringLiteral("untold"), true);
    co_return failed;
}

} // namespace

QCoro::Task<bool> ApiProvider::loadNotices()
{
    if (!isLoggedIn()) {
        m_notices.clear();
        m_unreadNoticeCount = 0;
        notify();
        co_return false;
    }
    if (m_isLoadingNotices)
        co_return false;
    QPointer<ApiProvider> self(this);
    const quint64 generation = ++m_noticeLoadGeneration;
    m_isLoadingNotices = true;
    notify();

    ApiService *service = &m_apiService;
    auto run = runProviderCall<QVariantMap>(self, [service]() { return service->getNotices(); }, quietCall());
    const std::optional<ApiResult<QVariantMap>> result = co_await run;
    if (!self)
        co_return false;

    bool replaced = false;
    if (result && result->success && result->data) {
        const auto data = dataMapOf(*result->data);
        const QVariant list = data ? data->value(QStringLiteral("notices")) : QVariant();
        if (list.typeId() == QMetaType::QVariantList) {
            QList<Notice> notices;
            for (const QVariant &item : list.toList()) {
                if (item.typeId() != QMetaType::QVariantMap)
                    continue;
                Notice notice = Notice::fromMap(item.toMap());
                if (notice.isValid())
                    notices.append(std::move(notice));
            }
            const QVariant unread = data->value(QStringLiteral("unread_count"));
            if (isNumber(unread)) {
                m_unreadNoticeCount = countOf(unread);
            } else {
                m_unreadNoticeCount = int(std::count_if(notices.cbegin(), notices.cend(),
                                                        [](const Notice &n) { return n.isUnread(); }));
            }
            m_notices = std::move(notices);
            replaced = true;
        }
    }
    // A sign-out while it ran reset the flag already, and a new load may own it now.
    if (generation == m_noticeLoadGeneration) {
        m_isLoadingNotices = false;
        // A list of the session before was dropped, not refused.
        if (result)
            m_noticesLoadFailed = !replaced;
    }
    notify();
    co_return replaced;
}

QCoro::Task<bool> ApiProvider::refreshUnreadNoticeCount()
{
    if (!isLoggedIn()) {
        if (m_unreadNoticeCount != 0) {
            m_unreadNoticeCount = 0;
            notify();
        }
        co_return false;
    }
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    auto run = runProviderCall<QVariantMap>(self, [service]() { return service->getUnreadNoticeCount(); }, quietCall());
    const std::optional<ApiResult<QVariantMap>> result = co_await run;
    if (!self || !result || !result->success || !result->data)
        co_return false;
    const auto data = dataMapOf(*result->data);
    const QVariant count = data ? data->value(QStringLiteral("unread_count")) : QVariant();
    if (!isNumber(count))
        co_return false;
    m_unreadNoticeCount = countOf(count);
    notify();
    co_return true;
}

// A mark the service carries out after the runner gave up on it still counts: the call
// turns the notices read itself, under the session it was made for, so the list and the
// bell say what the service did without a refresh.
// A mark that got no word from the service (no answer in the client's attempts, or none
// that could be read) may have been carried out all the same: the list, read again, says
// what the service did. A refusal of the service's own needs no such reading.
QCoro::Task<void> ApiProvider::settleMarkFromList(QPointer<ApiProvider> self, QVariantMap answer)
{
    if (!self || resultmap::answered(answer))
        co_return;
    auto reading = self->loadNotices();
    co_await reading;
}

QCoro::Task<bool> ApiProvider::noticeMarkCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                              std::optional<QString> id)
{
    auto marking = id ? service->markNoticeRead(*id) : service->markAllNoticesRead();
    const QVariantMap answer = co_await marking;
    if (!self || !session.stillCurrent())
        co_return false;
    if (!isCodeZero(answer)) {
        co_await settleMarkFromList(self, answer);
        co_return false;
    }
    for (Notice &notice : self->m_notices) {
        if (!id) {
            if (notice.isUnread())
                notice = notice.markedRead();
            continue;
        }
        // A load may have replaced the list meanwhile: the notice is looked up again, and
        // the count drops only for an entry this mark turned read.
        if (notice.id != *id)
            continue;
        if (notice.isUnread()) {
            notice = notice.markedRead();
            if (self->m_unreadNoticeCount > 0)
                --self->m_unreadNoticeCount;
        }
        break;
    }
    if (!id)
        self->m_unreadNoticeCount = 0;
    self->notify();
    co_return true;
}

QCoro::Task<bool> ApiProvider::markNoticeRead(QString id)
{
    const auto found = std::find_if(m_notices.cbegin(), m_notices.cend(), [&id](const Notice &n) { return n.id == id; });
    if (found == m_notices.cend())
        co_return false;
    if (found->isRead)
        co_return true;
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    auto call = [self, service, session, id]() { return noticeMarkCall(self, service, session, id); };
    auto run = runProviderCall<bool>(self, std::move(call), quietCall());
    const std::optional<ApiResult<bool>> result = co_await run;
    if (!self || !result)
        co_return false;
    if (!result->success || !result->data.value_or(false)) {
        notify();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ApiProvider::markAllNoticesRead()
{
    if (m_unreadNoticeCount == 0)
        co_return true;
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    auto call = [self, service, session]() { return noticeMarkCall(self, service, session, std::nullopt); };
    auto run = runProviderCall<bool>(self, std::move(call), quietCall());
    const std::optional<ApiResult<bool>> result = co_await run;
    if (!self || !result)
        co_return false;
    if (!result->success || !result->data.value_or(false)) {
        notify();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ApiProvider::publishNotice(QString title, QString content)
{
    title = title.trimmed();
    content = content.trimmed();
    if (!isAdmin() || title.size() < kNoticeTitleMin || title.size() > kNoticeTitleMax
        || content.size() < kNoticeContentMin || content.size() > kNoticeContentMax)
        co_return false;
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    auto run = runProviderCall<QVariantMap>(
        self, [service, title, content]() { return service->publishNotice(title, content); }, quietCall());
    const std::optional<ApiResult<QVariantMap>> result = co_await run;
    if (!self || !result)
        co_return false;
    if (!result->success || !result->data || !isCodeZero(*result->data)) {
        notify();
        co_return false;
    }
    auto reload = loadNotices();
    co_await reload;
    co_return true;
}

QCoro::Task<std::optional<QVariantList>> ApiProvider::loadSupportTickets()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    using Tickets = std::optional<QVariantList>;
    LoadMark *mark = &m_supportTicketsLoad;
    mark->begin();
    auto run = runProviderCall<Tickets>(self, [service, self, mark]() { return fetchTickets(service, self, mark); },
                                        quietCall());
    const std::optional<ApiResult<Tickets>> result = co_await run;
    if (!self)
        co_return std::nullopt;
    mark->end(result ? std::optional<bool>(result->success && result->data && *result->data) : std::nullopt);
    if (!result)
        co_return std::nullopt;
    if (!result->success) {
        m_errorMessage = result->error;
        notify();
        co_return std::nullopt;
    }
    co_return result->data.value_or(std::nullopt);
}

QCoro::Task<std::optional<QVariantMap>> ApiProvider::submitSupportTicket(QString subject, QString content)
{
    auto submit = m_apiService.submitSupportTicket(subject, content);
    const QVariantMap result = co_await submit;
    if (!isCodeZero(result) && result.value(QStringLiteral("untold")).toBool())
        throw SendUntold(messageOr(result, QStringLiteral("Support request failed")));
    if (!isCodeZero(result))
        throw UserFacingError(messageOr(result, QStringLiteral("Support request failed")));
    const QVariant data = result.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return data.toMap();
}

QCoro::Task<QVariantMap> ApiProvider::replyToTicket(qint64 ticketId, QString message)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    auto run = runProviderCall<QVariantMap>(
        self, [service, ticketId, message]() { return sendReply(service, ticketId, message); }, quietCall());
    const std::optional<ApiResult<QVariantMap>> result = co_await run;
    if (!self || !result)
        co_return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("error"), ApiService::kSessionChangedMessage}};
    if (!result->success) {
        const QString error = result->error.value_or(QString());
        m_errorMessage = error;
        notify();
        QVariantMap failed{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
        // Given up on in time: the reply went and its answer is not in.
        if (error == ApiCallRunner::kTimeoutText)
            failed.insert(QStringLiteral("untold"), true);
        co_return failed;
    }
    co_return result->data.value_or(QVariantMap{{QStringLiteral("success"), false}});
}
