/*
 * Parses JSON under limits and reads typed values out of the result. parseBounded feeds the
 * library's event parser into BoundedBuilder, which fills one root value and stops at the first
 * excess. The readers then go through find, which treats a null member as absent: the "as" family
 * falls back or returns none when a field is absent but raises FormatError on a wrong type, and
 * the "require" family raises in both cases. Integers outside the qint64 range are clamped, not
 * wrapped. The last functions convert whole trees to and from QVariant, recursing level by level.
 */
#include "json.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace json {

namespace {

// Being noreturn, it lets callers go on to use the value without a return of their own after the
// type check.
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw FormatError(std::string("Field \"") + key + "\" is not " + expected);
}

// Builds the document from the parser's events with a depth and a value count in
// front: returning false stops the parse at the first level or value too many, so a
// hostile nesting or a flood of small values is never built. Members are looked up
// through a hash once an object grows past a few: the library's own builder searches
// every earlier key for each new one, and an object of 100,000 keys (1 MB) took it
// over a minute. The hash is keyed per process, so no set of keys chosen in advance
// lands in one bucket and brings the search back.
class BoundedBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BoundedBuilder(Json &root, std::size_t maxValues) : m_root(root), m_maxValues(maxValues) {}

    // Here and in the handlers below, false tells the parser to stop; place() returns null only
    // when the value limit is passed.
    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool v) { return place(v) != nullptr; }
    bool number_integer(number_integer_t v) { return place(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return place(v) != nullptr; }
    bool number_float(number_float_t v, const string_t &) { return place(v) != nullptr; }
    // The parser lets a handler take its string buffer, so the text is moved, not copied.
    bool string(string_t &v) { return place(std::move(v)) != nullptr; }
    bool binary(binary_t &v) { return place(Json::binary(std::move(v))) != nullptr; }
    bool key(string_t &name);
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }
    template<class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &)
    {
        // The parser hands its error over here instead of throwing it, so malformed text ends as a
        // plain false.
        m_failed = true;
        return false;
    }
    bool failed() const { return m_failed; }

private:
    // An object's members as the list they are (its own operator[] takes keys).
    using Members = Json::object_t::Container;
    // Members up to this many are found by comparing keys; past it through the hash.
    static constexpr std::size_t kLinearMembers = 16;

    // The places of an object's members by the hash of their keys: open addressing in
    // one array, at most half full, so a wide object costs no allocation per member.
    class MemberIndex
    {
    public:
        // Also serves as the sign that an object has not been indexed yet.
        bool empty() const { return m_slots.empty(); }
        void insert(std::size_t hash, std::size_t place)
        {
            // Keeps at least half the slots free: 64 slots take 32 members, and the 33rd makes (32
            // + 1) * 2 = 66, which exceeds 64 and doubles the table.
            if ((m_used + 1) * 2 > m_slots.size())
                grow();
            put(hash, place);
        }
        // The place of the first member of this hash that matches(place) accepts.
        template<typename Matches>
        std::optional<std::size_t> find(std::size_t hash, Matches matches) const
        {
            if (m_slots.empty())
                return std::nullopt;
            const std::size_t mask = m_slots.size() - 1;
            // Ends because free slots always remain. The full hash is compared first, so the key
            // comparison runs only for members whose hashes are equal.
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                const Slot &slot = m_slots[i];
                if (slot.place == 0)
                    return std::nullopt;
                if (slot.hash == hash && matches(slot.place - 1))
                    return slot.place - 1;
            }
        }

    private:
        struct Slot
        {
            std::size_t hash = 0;
            std::size_t place = 0; // the member's place + 1; 0 is a free slot
        };
        void put(std::size_t hash, std::size_t place)
        {
            // The mask replaces a modulo and needs a power of two, which grow() ensures by
            // starting at 64 and doubling.
            const std::size_t mask = m_slots.size() - 1;
            std::size_t i = hash & mask;
            while (m_slots[i].place != 0)
                i = (i + 1) & mask;
            m_slots[i] = {hash, place + 1};
            ++m_used;
        }
        void grow()
        {
            const std::size_t size = std::max<std::size_t>(64, m_slots.size() * 2);
            // A slot's position depends on the table size, so the members must be placed anew; the
            // stored hashes spare reading the keys again. It calls put() and not insert(), which
            // would check for growth again, and put() recounts m_used from zero.
            std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
            m_used = 0;
            for (const Slot &slot : old)
                if (slot.place != 0)
                    put(slot.hash, slot.place - 1);
        }

        std::vector<Slot> m_slots;
        std::size_t m_used = 0;
    };

    struct Open
    {
        // Points into the parent's storage. This stays valid because only the innermost open
        // container grows: the parent gets no further element or key until this one is closed.
        Json *value;
        // Filled once the object is large.
        MemberIndex index;
    };

    template<typename V>
    Json *place(V &&value)
    {
        // Containers count as values and keys do not: {"a":[1,2]} counts four, the object, the
        // array and two numbers. With a limit of 3 the parse stops at the 2.
        if (++m_values > m_maxValues) {
            m_failed = true;
            return nullptr;
        }
        // Nothing is open only for the first value of the document, which becomes the root.
        if (m_open.empty()) {
            m_root = Json(std::forward<V>(value));
            return &m_root;
        }
        Json &parent = *m_open.back().value;
        if (parent.is_array()) {
            auto &items = parent.get_ref<Json::array_t &>();
            items.emplace_back(std::forward<V>(value));
            return &items.back();
        }
        *m_member = Json(std::forward<V>(value));
        return m_member;
    }
    bool open(Json::value_t type)
    {
        // Checked before the new level is added, so exactly kMaxDepth containers may be open at
        // once and the next one fails.
        if (int(m_open.size()) >= kMaxDepth) {
            m_failed = true;
            return false;
        }
        // Constructing a Json from a value_t gives an empty container of that type, which place()
        // counts and attaches like any other value.
        Json *value = place(type);
        if (!value)
            return false;
        m_open.push_back({value, {}});
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }
    Json *findMember(Open &object, Members &members, const string_t &name);
    static std::size_t memberHash(const string_t &name)
    {
        // Hashes the UTF-8 bytes as they are, without building a QString for each key.
        return qHash(QByteArrayView(name.data(), qsizetype(name.size())), QHashSeed::globalSeed());
    }

    Json &m_root;
    std::vector<Open> m_open;
    // Where the next value of the innermost object goes. key() sets it right before each member's
    // value; after a nested object closes it is stale until the parent's next key.
    Json *m_member = nullptr;
    std::size_t m_values = 0;
    std::size_t m_maxValues;
    bool m_failed = false;
};

bool BoundedBuilder::key(string_t &name)
{
    Open &object = m_open.back();
    Members &members = object.value->get_ref<Json::object_t &>();
    // A repeated key keeps its place and takes the later value, as the library does.
    if (Json *existing = findMember(object, members, name)) {
        m_member = existing;
        return true;
    }
    // Must come before the next line, which moves the name away.
    const std::size_t hash = memberHash(name);
    // The null is a placeholder that place() overwrites when the value arrives.
    members.emplace_back(std::move(name), nullptr);
    // A small object has no index and needs none. On the 17th key, findMember() has just indexed
    // places 0 to 15, and this adds place 16.
    if (!object.index.empty())
        object.index.insert(hash, members.size() - 1);
    // Taken only after the append, which may move the members to new storage.
    m_member = &members.back().second;
    return true;
}

Json *BoundedBuilder::findMember(Open &object, Members &members, const string_t &name)
{
    if (members.size() < kLinearMembers) {
        for (auto &member : members)
            if (member.first == name)
                return &member.second;
        return nullptr;
    }
    // Runs once per object, on the first lookup with kLinearMembers members present; from then on
    // key() keeps the index up to date.
    if (object.index.empty())
        for (std::size_t i = 0; i < members.size(); ++i)
            object.index.insert(memberHash(members[i].first), i);
    // Two different keys may share a hash, so the name itself decides.
    const auto place = object.index.find(memberHash(name), [&](std::size_t i) { return members[i].first == name; });
    return place ? &members[*place].second : nullptr;
}

} // namespace

// Malformed text, text after the end of the value and an exceeded limit all give none, with no way
// to tell them apart. The document "null" does parse and gives a filled optional holding null.
std::optional<Json> parseBounded(std::string_view text, std::size_t maxValues)
{
    Json root;
    BoundedBuilder builder(root, maxValues);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception &) {
        ok = false;
    }
    if (!ok || builder.failed())
        return std::nullopt;
    return root;
}

// Counts the commas outside texts without building anything: [1,"a,b",3] adds two. The text and
// escape flags live in the object, so a chunk may end inside a text or right after a backslash.
// Working byte by byte is sound for UTF-8, where no part of a longer character equals a quote,
// comma or backslash.
void ValueCounter::feed(std::string_view chunk)
{
    for (const char c : chunk) {
        if (m_inText) {
            // The escape is tested first so that the character after a backslash has no effect: in
            // "a\\" the second backslash is used up and the quote closes the text.
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inText = false;
        } else if (c == '"') {
            m_inText = true;
        } else if (c == ',') {
            ++m_commas;
        }
    }
}

qint64 clampedInt(const Json &value)
{
    // Must precede the signed test, because is_number_integer() is true for unsigned values too.
    // 2^64 - 1 becomes 2^63 - 1 here instead of wrapping to -1.
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (value.is_number_integer())
        return value.get<qint64>();
    return integerPart(value);
}

// Lenient where asInt is strict: 2.9 gives 2, and a text, flag or null gives 0. It and clampedInt
// call each other but cannot loop, since each passes on only the types the other handles itself.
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
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // must be settled before the cast. The cast truncates toward zero: -2.7 gives -2.
    if (std::isnan(d))
        return 0;
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    if (d <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(d); // the conversion drops the fraction
}

// Returns a pointer into the object, good only while that object lives and is not changed. A value
// that is not an object has no members, so it gives null and not an error.
const Json *find(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A text comes without quotes, anything else as compact JSON: 12 gives "12" and true gives "true".
QString textForm(const Json &value)
{
    if (value.is_string())
        return toQString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    return toQString(value.dump());
}

// The fallback replaces only a missing or null member; an empty text is returned as it is.
QString textFormOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *v = find(object, key);
    return v ? textForm(*v) : fallback;
}

// A member of the wrong type raises and does not take the fallback; the same holds for asInt,
// asNumber and asFlag.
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
    // Goes by how the number was written: 3 passes, but 3.0 is parsed as a float and raises.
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
    // Integers pass as well, though beyond 2^53 a double may not hold them exactly.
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
    // Missing, null and wrong type share this one message, so "missing" in a log may also mean a
    // number where a text was due.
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

// Uses textForm, so a time sent as a number reaches the parser as its digits and does not raise.
// An absent field is passed on as none for parseServerTime to decide.
DateTime serverTimeOf(const Json &object, const char *key)
{
    const Json *v = find(object, key);
    return parseServerTime(v ? std::optional<QString>(textForm(*v)) : std::nullopt);
}

DateTime plainTimeOf(const Json &object, const char *key)
{
    const auto text = asOptionalText(object, key);
    // An absent time becomes the moment of the call, so two reads of the same object can differ.
    return text ? parseDateTime(*text) : currentTime();
}

// Lenient about absent fields and unreadable dates only; a member that is not a text still raises
// through asOptionalText.
std::optional<DateTime> lenientTimeOf(const Json &object, const char *key)
{
    const auto text = asOptionalText(object, key);
    return text ? tryParseDate(*text) : std::nullopt;
}

// Appends straight to the underlying list, skipping the search for an equal key that the object's
// own insertion makes. The caller must therefore know the key is new: a duplicate would stay as a
// second member, and lookups would find the first.
void appendMember(Json &object, std::string key, Json value)
{
    auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    members.emplace_back(std::move(key), std::move(value));
}

void reserveMembers(Json &object, std::size_t count)
{
    static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>()).reserve(count);
}

// For a value already in hand; the key serves only the error message.
qint64 intValue(const Json &value, const char *key, qint64 fallback)
{
    if (value.is_null())
        return fallback;
    if (!value.is_number_integer())
        wrongType(key, "an integer");
    return clampedInt(value);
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
        // The parser stores integers without a minus sign as unsigned, so 5 arrives as quint64 and
        // -5 as qint64. Code that checks the variant's type must expect both.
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
        // Sorted first and each put at the end: QMap's plain insert searches its tree
        // for every key. Stable, so of two equal keys the later still wins.
        std::vector<std::pair<QString, const Json *>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(toQString(it.key()), &it.value());
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QVariantMap map;
        for (const auto &[key, member] : members)
            map.insert(map.cend(), key, toVariant(*member));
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
        // Map keys are unique, which is what appendMember needs. The members come out in the map's
        // sorted order, so a trip through QVariant does not preserve the original order.
        reserveMembers(object, std::size_t(map.size()));
        for (auto it = map.begin(); it != map.end(); ++it)
            appendMember(object, toStd(it.key()), fromVariant(it.value()));
        return object;
    }
    default:
        // Other types go by their QVariant text form; one without a conversion to text becomes an
        // empty string, not an error.
        return toStd(value.toString());
    }
}

} // namespace json
