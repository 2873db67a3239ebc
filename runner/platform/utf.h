#pragma once
// Strict UTF-8 <-> UTF-16 conversion for the runner's edge with Windows. Inside the runner
// every text is UTF-8; the Windows layer converts at each wide-character call and nowhere
// else. Strict means: overlong forms, encoded surrogates, values past U+10FFFF, truncated
// sequences and unpaired surrogates are rejected as a whole, never patched with U+FFFD,
// so a damaged text cannot turn into a different, valid one.
//
// Header-only and std-only, so the native build tests the same code the cross-build uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

namespace utfdetail {

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace utfdetail

// nullopt when the text is not well-formed UTF-8.
inline std::optional<std::u16string> TryUtf8ToUtf16(std::string_view text)
{
    using utfdetail::isContinuation;
    std::u16string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(char16_t(b0));
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        // The allowed range of the second byte is what rules out overlong forms,
        // surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            return std::nullopt;
        }
        if (n - i < length)
            return std::nullopt;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        if (b1 < lo || b1 > hi)
            return std::nullopt;
        cp = (cp << 6) | (b1 & 0x3F);
        for (std::size_t k = 2; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(b))
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += length;
    }
    return out;
}

// nullopt when the text holds an unpaired surrogate.
inline std::optional<std::string> TryUtf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (std::uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The forms the runner uses: a text that does not convert becomes the empty text.
inline std::u16string Utf8ToUtf16(std::string_view text)
{
    return TryUtf8ToUtf16(text).value_or(std::u16string());
}

inline std::string Utf16ToUtf8(std::u16string_view text)
{
    return TryUtf16ToUtf8(text).value_or(std::string());
}

// A null text gives the empty text.
inline std::string Utf16ToUtf8(const char16_t *text)
{
    return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(text));
}

} // namespace runner
