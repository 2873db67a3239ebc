#include "json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace json {

namespace {

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw FormatError(std::string("Field \"") + key + "\" is not " + expected);
}

} // namespace

const Json *find(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textForm(const Json &value)
{
    if (value.is_string())
        return toQString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    return toQString(value.dump());
}

QString textFormOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *v = find(object, key);
    return v ? textForm(*v) : fallback;
}

QString asText(const Json &object, const char *key, const QString &fallback)
{
    return asOptionalText(object, key).value_or(fallback);
}

std::optional<QString> asOptionalText(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text");
    return toQString(v->get<std::string>());
}

qint64 asInt(const Json &object, const char *key, qint64 fallback)
{
    return asOptionalInt(object, key).value_or(fallback);
}

std::optional<qint64> asOptionalInt(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        wrongType(key, "an integer");
    return v->is_number_unsigned() ? qint64(v->get<quint64>()) : v->get<qint64>();
}

double asNumber(const Json &object, const char *key, double fallback)
{
    return asOptionalNumber(object, key).value_or(fallback);
}

std::optional<double> asOptionalNumber(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

bool asFlag(const Json &object, const char *key, bool fallback)
{
    return asOptionalFlag(object, key).value_or(fallback);
}

std::optional<bool> asOptionalFlag(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a flag");
    return v->get<bool>();
}

QString requireText(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v || !v->is_string())
        throw FormatError(std::string("Required text field missing: ") + key);
    return toQString(v->get<std::string>());
}

qint64 requireInt(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    if (!v || !v->is_number_integer())
        throw FormatError(std::string("Required integer field missing: ") + key);
    return v->get<qint64>();
}

DateTime serverTimeOf(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    return parseServerTime(v ? std::optional<QString>(textForm(*v)) : std::nullopt);
}

DateTime plainTimeOf(const Json &object, const char *key)
{
    const auto text = asOptionalText(object, key);
    return text ? parseDateTime(*text) : currentTime();
}

std::optional<DateTime> lenientTimeOf(const Json &object, const char *key)
{
    const auto text = asOptionalText(object, key);
    return text ? tryParseDate(*text) : std::nullopt;
}

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qint64(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return quint64(value.get<quint64>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return toQString(value.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const auto &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(toQString(it.key()), toVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        break;
    }
    return {};
}

Json fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const auto &item : value.toList())
            list.push_back(fromVariant(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[toStd(it.key())] = fromVariant(it.value());
        return object;
    }
    default:
        return toStd(value.toString());
    }
}

} // namespace json
