/*
 * Posts a card form to a token endpoint under a time limit, and separately sorts the answer into
 * token, refused or failed. post returns the raw status and body whatever the status is, and
 * throws HttpClientError when the transfer fails; readCardTokenAnswer then judges the answer
 * without touching the network. m_control is the handle through which abort, a newer post or the
 * destructor stops the running request.
 */
#include "cardtokenclient.h"

#include "clock.h"
#include "json.h"

namespace {

QString limitText()
{
    return QStringLiteral("Request timeout after ") + QString::number(CardTokenClient::kTimeLimit.count())
        + QStringLiteral(" s");
}

} // namespace

CardTokenOutcome readCardTokenAnswer(const CardTokenAnswer &answer)
{
    const std::optional<Json> parsed = json::parseBounded(answer.body);
    if (!parsed)
        return {CardTokenOutcome::Kind::failed, QStringLiteral("FormatException: the answer is not JSON")};
    const Json &body = *parsed;
    if (answer.status == 200) {
        // A 200 counts as a token only with a non-empty string id; any other JSON is a refusal
        // without a message.
        const Json *id = body.is_object() ? json::find(body, "id") : nullptr;
        if (id && id->is_string() && !id->get<std::string>().empty())
            return {CardTokenOutcome::Kind::token, QString::fromStdString(id->get<std::string>())};
        return {CardTokenOutcome::Kind::refused, {}};
    }
    // Each level is checked to be an object before the lookup. Another status with
    // {"error":{"message":"Declined"}} gives refused with "Declined"; a missing message gives
    // refused with no text.
    const Json *error = body.is_object() ? json::find(body, "error") : nullptr;
    const Json *message = error && error->is_object() ? json::find(*error, "message") : nullptr;
    if (!message)
        return {CardTokenOutcome::Kind::refused, {}};
    if (!message->is_string())
        return {CardTokenOutcome::Kind::failed, QStringLiteral("FormatException: the error message is not text")};
    return {CardTokenOutcome::Kind::refused, QString::fromStdString(message->get<std::string>())};
}

CardTokenClient::CardTokenClient() : m_http(createSharedHttpClient()) {}

CardTokenClient::~CardTokenClient()
{
    abort();
    m_http->close();
}

QCoro::Task<CardTokenAnswer> CardTokenClient::post(QUrl url, QString publishableKey, QByteArray form)
{
    // One request at a time: a new one takes over the control, the old one is stopped.
    abort();
    auto control = std::make_shared<AttemptControl>();
    m_control = control;
    // Shared with the timer, so the catch below can tell the time limit's abort from one made
    // through abort().
    auto timedOut = std::make_shared<bool>(false);
    const Clock::TimerId limit = appClock().schedule(kTimeLimit, [control, timedOut]() {
        *timedOut = true;
        control->abort();
    });
    // Cancels the timer on every way out, by return or exception. It lives to the end of the
    // coroutine, so the limit covers reading the body as well as waiting for the reply.
    struct CancelLimit
    {
        Clock::TimerId id;
        ~CancelLimit() { appClock().cancel(id); }
    } cancelLimit{limit};

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + publishableKey.toUtf8()},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = std::move(form);
    request.bodyLimit = kBodyLimit;
    // A local copy, as the coroutine reads no member after this line and may resume when the
    // object is gone.
    auto http = m_http;
    CardTokenAnswer answer;
    try {
        auto sending = http->send(std::move(request), control);
        std::unique_ptr<HttpReply> reply = co_await sending;
        answer.status = reply->status();
        auto reading = reply->readAll();
        answer.body = co_await reading;
    } catch (const HttpClientError &e) {
        // The limit's abort surfaces as a transport error; it is replaced by one carrying the
        // time-out text, while other errors pass unchanged.
        if (*timedOut)
            throw HttpClientError(HttpClientError::Kind::aborted, QNetworkReply::TimeoutError, limitText());
        throw;
    }
    co_return answer;
}

void CardTokenClient::abort()
{
    if (m_control)
        m_control->abort();
    // With the handle dropped, a repeated abort does nothing.
    m_control.reset();
}
