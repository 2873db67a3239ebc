#pragma once
// Reading the service result maps that ApiService answers: {"code", "message", "data"}.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace resultmap {

inline qint64 code(const QVariantMap &result)
{
    return result.value(QStringLiteral("code")).toLongLong();
}

// The empty text for a missing or null message.
inline QString message(const QVariantMap &result)
{
    const QVariant text = result.value(QStringLiteral("message"));
    return text.isNull() ? QString() : text.toString();
}

inline QString messageOr(const QVariantMap &result, const QString &fallback)
{
    const QString text = message(result);
    return text.isEmpty() ? fallback : text;
}

// The service's own words when it refused the call; empty for a success and for a failure
// the client made (no answer, a time-out, an answer that could not be read).
inline QString refusal(const QVariantMap &result)
{
    return result.value(QStringLiteral("refusal")).toString();
}

// The service itself answered the failure (with words or without): no time-out, no
// dropped connection, no page that could not be read.
inline bool answered(const QVariantMap &result)
{
    return result.value(QStringLiteral("answered")).toBool();
}

inline QVariant data(const QVariantMap &result)
{
    return result.value(QStringLiteral("data"));
}

} // namespace resultmap
