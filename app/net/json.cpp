#include "json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace json {

namespace {

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw FormatError(std::string("Field \"") + key + "\" is not " + expected);
}

// nlohmann's own document builder with a depth count in front: returning false stops
// the parse at the first level too many, so a hostile nesting is never built.
class DepthBoundedBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DepthBoundedBuilder(Json &root) : m_dom(root, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t &s) { return m_dom.number_float(v, s); }
    bool string(string_t &v) { return m_dom.string(v); }
    bool binary(binary_t &v) { return m_dom.binary(v); }
    bool key(string_t &v) { return m_dom.key(v); }
    bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    template<class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &ex)
    {
        return m_dom.parse_error(position, token, ex);
    }
    bool failed() const { return m_tooDeep || m_dom.is_errored(); }

private:
    bool enter()
    {
        if (++m_depth > kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

std::optional<Json> parseBounded(std::string_view text)
{
    Json root;
    DepthBoundedBuilder builder(root);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception &) {
        ok = false;
    }
    if (!ok || builder.failed() || root.is_discarded())
        return std::nullopt;
    return root;
}

qint64 clampedInt(const Json &value)
{
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (value.is_number_integer())
        return value.get<qint64>();
    return integerPart(value);
}

qint64 integerPart(const Json &value)
{
    if (value.is_number_integer())
        return clampedInt(value);
    if (!value.is_number())
        return 0;
    return integerPart(value.get<double>());
}

qint64 integerPart(double d)
{
    // 2^63 as a double: anything at or beyond it has no qint64.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(d))
        return 0;
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    if (d <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(d); // the conversion drops the fraction
}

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
    return clampedInt(*v);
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
    return clampedInt(*v);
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
