#pragma once
// JSON as the API layer sees it. Bodies and model maps keep their key order, so the
// API layer works on nlohmann's ordered type; QVariant forms (which sort keys) are made
// only at the edge to QML.

#include "formaterror.h"
#include "timeutil.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// A value of the wrong shape in an answer raises FormatError: the pipeline maps it to
// code 500 "Invalid response format from server"; any other exception from a converter
// becomes "Unexpected error: ".

namespace json {

// The deepest nesting read from outside (answers, seed files, stored values, the
// service configuration). Copying, dumping and converting a document recurse once per
// level, so a deeper one is refused while it is parsed, before it exists whole.
inline constexpr int kMaxDepth = 512;

// The most values (objects, arrays and scalars; keys are not counted) in one outside
// document. The largest real one, a 4 MB service configuration, holds about 115,000;
// a document of small values costs the library 50 to 70 bytes a value, so one at the
// cap stays near 70 MB however few bytes it came in.
inline constexpr std::size_t kMaxValues = 1'000'000;

// Outside JSON: none for malformed text, trailing garbage, nesting deeper than kMaxDepth
// or more than maxValues values (a use that knows its document small asks for fewer).
// Every parse of text the app did not write itself goes through here.
std::optional<Json> parseBounded(std::string_view text, std::size_t maxValues = kMaxValues);
inline std::optional<Json> parseBounded(const QByteArray &bytes, std::size_t maxValues = kMaxValues)
{
    return parseBounded(std::string_view(bytes.constData(), std::size_t(bytes.size())), maxValues);
}
inline std::optional<Json> parseBounded(const QString &text, std::size_t maxValues = kMaxValues)
{
    return parseBounded(text.toUtf8(), maxValues);
}

// Counts a body as it arrives, so one over kMaxValues is refused before it is whole:
// every comma outside a text separates two values, so a document holds at least one
// value more than it has. A body this refuses, the parser refuses too.
class ValueCounter
{
public:
    explicit ValueCounter(std::size_t cap = kMaxValues) : m_cap(cap) {}
    void feed(std::string_view chunk);
    void feed(const QByteArray &chunk) { feed(std::string_view(chunk.constData(), std::size_t(chunk.size()))); }
    std::size_t atLeast() const { return m_commas + 1; }
    std::size_t cap() const { return m_cap; }
    bool overCap() const { return atLeast() > m_cap; }

private:
    std::size_t m_cap;
    std::size_t m_commas = 0;
    bool m_inText = false;
    bool m_escaped = false;
};

// An integer value clamped to the 64-bit range (a large unsigned one saturates).
qint64 clampedInt(const Json &value);
// The integer part of any number, clamped to the 64-bit range; NaN gives 0. For counts
// the service may write as reals.
qint64 integerPart(const Json &value);
qint64 integerPart(double value);

inline QString toQString(const std::string &s) { return QString::fromStdString(s); }
inline std::string toStd(const QString &s) { return s.toStdString(); }

// Null and absent read alike: both take the default.
const Json *find(const Json &object, const char *key);

// The value converted to text whatever its JSON type (7 -> "7", true -> "true").
QString textForm(const Json &value);
QString textFormOr(const Json &object, const char *key, const QString &fallback = {});

// Strict readers: the key must hold the named type or be absent/null (the fallback),
// otherwise FormatError.
QString asText(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> asOptionalText(const Json &object, const char *key);
qint64 asInt(const Json &object, const char *key, qint64 fallback = 0);
std::optional<qint64> asOptionalInt(const Json &object, const char *key);
double asNumber(const Json &object, const char *key, double fallback = 0);
std::optional<double> asOptionalNumber(const Json &object, const char *key);
bool asFlag(const Json &object, const char *key, bool fallback = false);
std::optional<bool> asOptionalFlag(const Json &object, const char *key);

// Required: present with that type, else FormatError naming the key.
QString requireText(const Json &object, const char *key);
qint64 requireInt(const Json &object, const char *key);

// Service times through the foundation's readers: parseServerTime of the key's text
// form (absent gives now, UTC); the plain parse of a text as written (local without a
// zone; absent gives local now); the lenient read (none for an unreadable date).
DateTime serverTimeOf(const Json &object, const char *key);
DateTime plainTimeOf(const Json &object, const char *key);
std::optional<DateTime> lenientTimeOf(const Json &object, const char *key);
// Times are written as ISO-8601 texts; UTC ones end in "Z".
inline std::string writeTime(const DateTime &time) { return time.toIso8601().toStdString(); }

// Appends a member without looking for an earlier one of that name, for keys known to
// be unique (those of one parsed object or of a map): operator[] searches every earlier
// key for each new one, so a wide object built through it costs the square of its width.
void appendMember(Json &object, std::string key, Json value);
void reserveMembers(Json &object, std::size_t count);
// An integer member value as asInt reads one (null gives the fallback), for a caller
// that walks the object instead of looking each key up.
qint64 intValue(const Json &value, const char *key, qint64 fallback = 0);

// For QML and caches: QVariant forms (maps are sorted by QVariantMap).
QVariant toVariant(const Json &value);
Json fromVariant(const QVariant &value);

} // namespace json
