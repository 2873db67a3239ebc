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

inline QVariant data(const QVariantMap &result)
{
    return result.value(QStringLiteral("data"));
}

} // namespace resultmap
