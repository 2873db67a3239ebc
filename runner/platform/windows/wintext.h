#pragma once
// UTF-8 <-> wide text at the Windows calls. wchar_t is UTF-16 on Windows, so these are the
// strict converters of utf.h seen through the system's character type.

#include "platform/utf.h"

#include <optional>
#include <string>
#include <string_view>

namespace runner {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::optional<std::wstring> TryWideFromUtf8(std::string_view text)
{
    auto u16 = TryUtf8ToUtf16(text);
    if (!u16)
        return std::nullopt;
    return std::wstring(u16->begin(), u16->end());
}

// "" when the text is not UTF-8.
inline std::wstring WideFromUtf8(std::string_view text)
{
    return TryWideFromUtf8(text).value_or(std::wstring());
}

inline std::string Utf8FromWide(std::wstring_view text)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(text.data()), text.size()));
}

// A null text, or one that is not UTF-16, gives "".
inline std::string Utf8FromWide(const wchar_t *text)
{
    return text == nullptr ? std::string() : Utf8FromWide(std::wstring_view(text));
}

} // namespace runner
