#pragma once

// <cstddef> before <compare> and <concepts>: Qt's moc preprocesses these headers as C++17
// and only copes with them once the library's configuration header is in.
#include <cstddef>
#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace emb {

class Value;

using Bytes = std::vector<std::uint8_t>;
using ValueList = std::vector<Value>;
// Ordered by Value's total order (see operator<=> below), so any value can be a key.
using ValueMap = std::map<Value, Value>;

// One message value on a channel. Text holds UTF-8 bytes as they arrived; nothing checks
// them here, so a handler that needs a valid text calls isValidUtf8.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes,
                                 ValueList, ValueMap>;

    enum class Kind { Null, Bool, Int, Double, Text, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : m_data(v) {}
    // Any signed integer, or an unsigned one narrower than 64 bits (so it always fits).
    template <std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < 8))
    Value(T v) : m_data(static_cast<std::int64_t>(v))
    {
    }
    Value(double v) : m_data(v) {}
    Value(const char *v) : m_data(std::string(v)) {}
    Value(std::string_view v) : m_data(std::string(v)) {}
    Value(std::string v) : m_data(std::move(v)) {}
    Value(Bytes v) : m_data(std::move(v)) {}
    Value(ValueList v) : m_data(std::move(v)) {}
    Value(ValueMap v) : m_data(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    template <typename T> bool is() const { return std::holds_alternative<T>(m_data); }
    // nullptr when the value holds another kind.
    template <typename T> const T *get() const { return std::get_if<T>(&m_data); }
    template <typename T> T *get() { return std::get_if<T>(&m_data); }

    const Storage &storage() const { return m_data; }

    // Doubles compare by bit pattern in a total order: NaN equals itself and can be a map
    // key, and 0.0 and -0.0 stay apart, so a decoded value equals the encoded one exactly.
    friend bool operator==(const Value &a, const Value &b);
    friend std::strong_ordering operator<=>(const Value &a, const Value &b);

private:
    Storage m_data;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace emb
