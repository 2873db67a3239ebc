/*
 * Turns Values, method calls and reply envelopes into bytes and back. Writer appends to one
 * growing buffer and Reader moves one cursor over a span; both recurse through value() for nested
 * lists and maps, so their tags, size prefixes and padding have to match exactly. The encode
 * functions write the parts of a message one after another, and the decode functions read them in
 * the same order through a single Reader. Bad input is recorded in the Reader, and the decoders
 * turn that, or leftover bytes, into a failed Decoded.
 */
#include "embedding/standardcodec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace emb {

namespace {

// The first byte of an encoded value. The numbers are part of the message format, so changing one
// breaks the exchange with a peer that still uses the old one. Numbers absent here, such as 5, are
// refused on reading.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagFloat64 = 6,
    TagString = 7,
    TagUint8List = 8,
    TagList = 12,
    TagMap = 13,
};

class Writer {
public:
    Bytes bytes;

    void byte(std::uint8_t b) { bytes.push_back(b); }

    // Lowest byte first, whatever the machine's own order: 0x012C with width 2 becomes 2C 01.
    void little(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    // Counts below 254 take one byte; 254 and 255 announce a count of two or four bytes. So 253 is
    // FD, while 300 is FE 2C 01.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xFFFF) {
            byte(254);
            little(n, 2);
        } else {
            byte(255);
            little(n, 4);
        }
    }

    // Pads up to a multiple counted from the start of the whole message, not of the value.
    // Reader::align skips the same number of bytes, so an encoded value cannot simply be copied to
    // another offset.
    void align(std::size_t to)
    {
        while (bytes.size() % to != 0)
            bytes.push_back(0);
    }

    void raw(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        bytes.insert(bytes.end(), p, p + n);
    }

    void value(const Value &v)
    {
        std::visit([this](const auto &x) { write(x); }, v.storage());
    }

private:
    void write(std::monostate) { byte(TagNull); }
    void write(bool b) { byte(b ? TagTrue : TagFalse); }
    void write(std::int64_t i)
    {
        // The shorter form is used whenever the number fits: 2147483647 takes 5 bytes with its
        // tag, 2147483648 takes 9. Both read back as a 64-bit integer.
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
            byte(TagInt32);
            little(static_cast<std::uint32_t>(i), 4);
        } else {
            byte(TagInt64);
            little(static_cast<std::uint64_t>(i), 8);
        }
    }
    void write(double d)
    {
        byte(TagFloat64);
        // The padding follows the tag: a double encoded alone has its tag at byte 0, seven zeros,
        // then its bits at bytes 8 to 15.
        align(8);
        little(std::bit_cast<std::uint64_t>(d), 8);
    }
    void write(const std::string &s)
    {
        byte(TagString);
        size(s.size());
        raw(s.data(), s.size());
    }
    void write(const Bytes &b)
    {
        byte(TagUint8List);
        size(b.size());
        raw(b.data(), b.size());
    }
    void write(const ValueList &list)
    {
        byte(TagList);
        size(list.size());
        for (const auto &item : list)
            value(item);
    }
    void write(const ValueMap &map)
    {
        byte(TagMap);
        size(map.size());
        for (const auto &[k, v] : map) {
            value(k);
            value(v);
        }
    }
};

// Every read checks the remaining length first; the first failure sticks, and later reads
// return neutral values, so callers check failed() once per step.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool failed() const { return !m_error.empty(); }
    const std::string &error() const { return m_error; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }

    void fail(std::string why)
    {
        // A read refused for its length leaves the cursor in place, so the offset is where that
        // read began. The suffix also keeps m_error non-empty, which failed() relies on.
        if (m_error.empty())
            m_error = std::move(why) + " at byte " + std::to_string(m_pos);
    }

    std::uint8_t byte()
    {
        if (failed() || remaining() < 1) {
            fail("truncated");
            return 0;
        }
        return m_bytes[m_pos++];
    }

    std::uint64_t little(int width)
    {
        if (failed() || remaining() < static_cast<std::size_t>(width)) {
            fail("truncated");
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint64_t{m_bytes[m_pos + i]} << (8 * i);
        m_pos += width;
        return v;
    }

    std::size_t size()
    {
        std::uint8_t b = byte();
        if (b < 254)
            return b;
        return static_cast<std::size_t>(little(b == 254 ? 2 : 4));
    }

    void align(std::size_t to)
    {
        // The outer modulo turns a full step into none: at position 9 the pad is 7, at 16 it is 0
        // rather than 8.
        std::size_t pad = (to - m_pos % to) % to;
        if (failed() || remaining() < pad) {
            fail("truncated");
            return;
        }
        m_pos += pad;
    }

    std::span<const std::uint8_t> take(std::size_t n)
    {
        if (failed() || remaining() < n) {
            fail("truncated");
            return {};
        }
        auto out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return out;
    }

    Value value(int depth = 0)
    {
        // The outermost value has depth 0 and each enclosing list or map adds one, which bounds
        // how much stack a message can make this recursion use.
        if (depth > StandardCodec::maxDepth) {
            fail("nesting too deep");
            return {};
        }
        std::uint8_t tag = byte();
        if (failed())
            return {};
        switch (tag) {
        case TagNull:
            return {};
        case TagTrue:
            return true;
        case TagFalse:
            return false;
        case TagInt32:
            // Passing through the signed 32-bit type restores the sign: FF FF FF FF becomes -1,
            // not 4294967295.
            return std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(little(4)))};
        case TagInt64:
            return static_cast<std::int64_t>(little(8));
        case TagFloat64: {
            align(8);
            return std::bit_cast<double>(little(8));
        }
        case TagString: {
            auto s = take(size());
            return std::string(s.begin(), s.end());
        }
        case TagUint8List: {
            auto s = take(size());
            return Bytes(s.begin(), s.end());
        }
        case TagList: {
            std::size_t n = size();
            // Each element takes at least one byte: a larger count is a lie, refused before
            // anything is allocated for it.
            if (!failed() && n > remaining())
                fail("list size exceeds the message");
            ValueList list;
            if (failed())
                return {};
            list.reserve(n);
            for (std::size_t i = 0; i < n && !failed(); ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        case TagMap: {
            std::size_t n = size();
            // An entry needs at least two bytes, a tag for the key and one for the value, so 9
            // remaining bytes allow at most 4 entries.
            if (!failed() && n > remaining() / 2)
                fail("map size exceeds the message");
            ValueMap map;
            for (std::size_t i = 0; i < n && !failed(); ++i) {
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                if (failed())
                    break;
                // A repeated key would be lost silently in the map, so the message is refused.
                if (!map.emplace(std::move(k), std::move(v)).second)
                    fail("repeated map key");
            }
            return map;
        }
        default:
            // Steps back over the tag just read, so that the error gives the tag's own offset.
            --m_pos;
            fail("unknown tag " + std::to_string(tag));
            return {};
        }
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    std::string m_error;
};

// A message must be used up exactly: bytes left after its last part fail the whole decode, and the
// decoded value is dropped.
template <typename T> Decoded<T> finish(Reader &r, T value)
{
    if (!r.failed() && !r.atEnd())
        r.fail("trailing bytes");
    if (r.failed())
        return Decoded<T>::failure(r.error());
    return {std::move(value), {}};
}

} // namespace

Bytes StandardCodec::encodeValue(const Value &value)
{
    Writer w;
    w.value(value);
    // The buffer is a member of w, so without the move the return would copy it.
    return std::move(w.bytes);
}

Decoded<Value> StandardCodec::decodeValue(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    Value v = r.value();
    return finish(r, std::move(v));
}

Bytes StandardCodec::encodeMethodCall(const MethodCall &call)
{
    Writer w;
    w.value(Value(call.method));
    w.value(call.arguments);
    return std::move(w.bytes);
}

Decoded<MethodCall> StandardCodec::decodeMethodCall(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    Value name = r.value();
    if (!r.failed() && !name.is<std::string>())
        r.fail("method name is not a text");
    Value args = r.value();
    // Has to come before the name is dereferenced below: after a failed read or a name of another
    // type there is no string to point to.
    if (r.failed())
        return Decoded<MethodCall>::failure(r.error());
    return finish(r, MethodCall{std::move(*name.get<std::string>()), std::move(args)});
}

Bytes StandardCodec::encodeSuccessEnvelope(const Value &value)
{
    Writer w;
    // The kind byte counts towards alignment: a double after it has its tag at byte 1 and six
    // zeros before its bits at byte 8.
    w.byte(0);
    w.value(value);
    return std::move(w.bytes);
}

Bytes StandardCodec::encodeErrorEnvelope(const ErrorEnvelope &error)
{
    Writer w;
    w.byte(1);
    w.value(Value(error.code));
    // A missing message is written as null to hold its place, since the decoder reads code,
    // message and details by position.
    w.value(error.message ? Value(*error.message) : Value());
    w.value(error.details);
    return std::move(w.bytes);
}

Decoded<Envelope> StandardCodec::decodeEnvelope(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    std::uint8_t kind = r.byte();
    Envelope env;
    if (r.failed())
        return Decoded<Envelope>::failure(r.error());
    if (kind == 0) {
        env.value = r.value();
    } else if (kind == 1) {
        env.success = false;
        Value code = r.value();
        if (!r.failed() && !code.is<std::string>())
            r.fail("error code is not a text");
        Value message = r.value();
        if (!r.failed() && !message.isNull() && !message.is<std::string>())
            r.fail("error message is neither text nor null");
        env.error.details = r.value();
        if (r.failed())
            return Decoded<Envelope>::failure(r.error());
        env.error.code = std::move(*code.get<std::string>());
        if (auto *m = message.get<std::string>())
            env.error.message = std::move(*m);
    } else {
        r.fail("unknown envelope kind " + std::to_string(kind));
    }
    return finish(r, std::move(env));
}

} // namespace emb
