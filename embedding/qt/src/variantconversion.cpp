/*
 * Converts between the channel's value type and QVariant, strictly in both directions: whatever
 * cannot be represented gives nullopt instead of an approximation. Containers are converted
 * recursively, and one bad element at any depth fails the whole conversion, so callers never get a
 * partial list or map. Text is checked for valid encoding on the way in and on the way out, and
 * map keys must be text.
 */
#include "embedding/qt/variantconversion.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace embqt {

std::optional<QString> strictUtf8(std::string_view bytes)
{
    // Checked first because QString::fromUtf8 replaces invalid bytes with U+FFFD instead of
    // failing. Empty input is valid and gives an empty string, not nullopt.
    if (!emb::isValidUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<QVariant> toVariant(const emb::Value &value)
{
    using Kind = emb::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return QVariant();
    case Kind::Bool:
        return QVariant(*value.get<bool>());
    case Kind::Int:
        // Integers come back as qlonglong whatever their size: an int 5 sent out and returned has
        // the type LongLong, so compare values rather than type ids.
        return QVariant(static_cast<qlonglong>(*value.get<std::int64_t>()));
    case Kind::Double:
        return QVariant(*value.get<double>());
    case Kind::Text: {
        auto text = strictUtf8(*value.get<std::string>());
        if (!text)
            return std::nullopt;
        return QVariant(*text);
    }
    case Kind::Bytes: {
        const auto &b = *value.get<emb::Bytes>();
        // This constructor copies the bytes, so the result does not depend on the value's
        // lifetime.
        return QVariant(QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())));
    }
    case Kind::List: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.get<emb::ValueList>()->size()));
        for (const auto &item : *value.get<emb::ValueList>()) {
            auto v = toVariant(item);
            if (!v)
                return std::nullopt;
            list.append(std::move(*v));
        }
        return QVariant(list);
    }
    case Kind::Map: {
        QVariantMap map;
        for (const auto &[key, item] : *value.get<emb::ValueMap>()) {
            // QVariantMap has only QString keys. A key such as the integer 1 fails the conversion
            // instead of being turned into "1".
            const auto *k = key.get<std::string>();
            if (!k)
                return std::nullopt;
            auto name = strictUtf8(*k);
            auto v = toVariant(item);
            if (!name || !v)
                return std::nullopt;
            map.insert(*name, std::move(*v));
        }
        return QVariant(map);
    }
    }
    // Every known kind returns above; this covers a kind outside the enumerators.
    return std::nullopt;
}

namespace {

std::optional<emb::Value> fromText(const QString &text)
{
    // toUtf8 would turn a lone surrogate into a replacement character.
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return emb::Value(text.toUtf8().toStdString());
}

// Serves both QVariantMap and QVariantHash, which share the key() and value() iterator interface.
// It calls back into fromVariant for the values, so nested containers work.
template <typename Map> std::optional<emb::Value> fromMap(const Map &map)
{
    emb::ValueMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto key = fromText(it.key());
        auto item = fromVariant(it.value());
        if (!key || !item)
            return std::nullopt;
        out.emplace(std::move(*key), std::move(*item));
    }
    return emb::Value(std::move(out));
}

} // namespace

std::optional<emb::Value> fromVariant(const QVariant &variant)
{
    // An invalid QVariant is how null is written on the Qt side, and toVariant gives the same for
    // Null. A null QString is different: it still has the text type and is sent as an empty
    // string.
    if (!variant.isValid())
        return emb::Value();
    switch (variant.typeId()) {
    case QMetaType::Nullptr:
        return emb::Value();
    case QMetaType::Bool:
        return emb::Value(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return emb::Value(static_cast<std::int64_t>(variant.toLongLong()));
    case QMetaType::ULongLong: {
        qulonglong v = variant.toULongLong();
        // Channel integers are signed 64-bit. 9223372036854775807 still fits; 9223372036854775808
        // is refused, since the cast would make it negative.
        if (v > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return emb::Value(static_cast<std::int64_t>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return emb::Value(variant.toDouble());
    case QMetaType::QString:
        return fromText(variant.toString());
    case QMetaType::QByteArray: {
        const QByteArray b = variant.toByteArray();
        return emb::Value(emb::Bytes(b.begin(), b.end()));
    }
    // A QStringList has its own type id and needs its own case, but it is sent as an ordinary list
    // and comes back through toVariant as a QVariantList.
    case QMetaType::QStringList: {
        emb::ValueList out;
        for (const QString &s : variant.toStringList()) {
            auto item = fromText(s);
            if (!item)
                return std::nullopt;
            out.push_back(std::move(*item));
        }
        return emb::Value(std::move(out));
    }
    case QMetaType::QVariantList: {
        emb::ValueList out;
        for (const QVariant &v : variant.toList()) {
            auto item = fromVariant(v);
            if (!item)
                return std::nullopt;
            out.push_back(std::move(*item));
        }
        return emb::Value(std::move(out));
    }
    case QMetaType::QVariantMap:
        return fromMap(variant.toMap());
    case QMetaType::QVariantHash:
        return fromMap(variant.toHash());
    // Other types, such as QRectF or QDateTime, are not turned into text; the caller has to break
    // them into supported values first.
    default:
        return std::nullopt;
    }
}

} // namespace embqt
