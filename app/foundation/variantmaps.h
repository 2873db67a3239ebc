#pragma once

#include <QJsonObject>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A copy of a map with text keys (from a QVariantMap, QVariantHash or JSON object);
// none when the value is no map.
inline std::optional<QVariantMap> toStringKeyedMap(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap out;
        const QVariantHash h = value.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    default:
        return std::nullopt;
    }
}
