#pragma once
// The card processor's token request: the card form goes, form-encoded, to the
// processor's token route with the order's publishable key, on an HTTP client of its
// own (no redirect followed, no API headers, the extra CA only when the deployment
// names one), and comes back as a one-time token. The card data goes nowhere else.

#include "sharedhttpclient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

struct CardTokenAnswer
{
    int status = 0;
    QByteArray body;
};

// What an answer of the processor means to the checkout.
struct CardTokenOutcome
{
    enum class Kind { token, refused, failed };
    Kind kind = Kind::failed;
    // The token; the processor's message (empty when it gave none); or the failure's text.
    QString value;
};

// 200 with a non-empty text "id": the token; 200 without one: refused without a message.
// Another status: refused with the body's "error" "message" when it has one. A body that
// is not JSON (or past the JSON reader's bounds), or a message that is not text, is a
// failure.
CardTokenOutcome readCardTokenAnswer(const CardTokenAnswer &answer);

class CardTokenClient
{
public:
    // The processor's answer is a small object: a longer one is no answer of it.
    static constexpr qint64 kBodyLimit = 64 * 1024;
    static constexpr std::chrono::seconds kTimeLimit{30};

    CardTokenClient();
    ~CardTokenClient();
    CardTokenClient(const CardTokenClient &) = delete;
    CardTokenClient &operator=(const CardTokenClient &) = delete;

    // Raises HttpClientError for a transport failure, the time limit or abort(), and
    // BodyTooLargeError for an answer over the size limit.
    QCoro::Task<CardTokenAnswer> post(QUrl url, QString publishableKey, QByteArray form);
    // Stops the request under way; its caller gets the failure.
    void abort();

private:
    std::shared_ptr<SharedHttpClient> m_http;
    std::shared_ptr<AttemptControl> m_control;
};
