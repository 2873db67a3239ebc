/*
 * Gives Values one total order, from which equality follows, and checks text for valid UTF-8.
 * Comparison starts with the index of the stored type and, when that is equal, hands both contents
 * to Compare, which comes back to the Value operator for the elements of lists and maps.
 */
#include "embedding/value.h"

#include <bit>
#include <limits>

namespace emb {

namespace {

// Maps a double's bits onto a signed integer whose order is IEEE 754's totalOrder.
std::int64_t totalOrderKey(double d)
{
    auto bits = std::bit_cast<std::int64_t>(d);
    // Flipping all bits but the sign makes larger negative magnitudes sort lower. -0.0 becomes -1
    // and 0.0 stays 0, so the two differ, while a NaN equals one with the same bits.
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

struct Compare {
    template <typename T> std::strong_ordering operator()(const T &a, const T &b) const
    {
        if constexpr (std::is_same_v<T, std::monostate>) {
            return std::strong_ordering::equal;
        } else if constexpr (std::is_same_v<T, double>) {
            return totalOrderKey(a) <=> totalOrderKey(b);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
            auto ia = a.begin();
            auto ib = b.begin();
            for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
                if (auto c = ia->first <=> ib->first; c != 0)
                    return c;
                if (auto c = ia->second <=> ib->second; c != 0)
                    return c;
            }
            return a.size() <=> b.size();
        } else if constexpr (std::is_same_v<T, ValueList>) {
            auto ia = a.begin();
            auto ib = b.begin();
            for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
                if (auto c = *ia <=> *ib; c != 0)
                    return c;
            }
            // Reached when the shared positions are equal, so [1, 2] comes before [1, 2, 0].
            return a.size() <=> b.size();
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Plain byte order: compare() on char would depend on its signedness.
            return std::string_view(a).compare(b) <=> 0;
        } else {
            return a <=> b;
        }
    }
};

} // namespace

std::strong_ordering operator<=>(const Value &a, const Value &b)
{
    // An integer 1 and a double 1.0 are therefore unequal. Equal indexes also guarantee that the
    // get_if below finds its type.
    if (auto c = a.m_data.index() <=> b.m_data.index(); c != 0)
        return c;
    return std::visit(
        [&b](const auto &lhs) {
            using T = std::decay_t<decltype(lhs)>;
            return Compare{}(lhs, *std::get_if<T>(&b.m_data));
        },
        a.m_data);
}

bool operator==(const Value &a, const Value &b)
{
    return (a <=> b) == 0;
}

bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The lead byte and its extra bytes must all fit before p[i] is read.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // A value below min was written in too many bytes: C0 80 gives 0, but two bytes start at
        // 0x80. Surrogates are refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace emb
