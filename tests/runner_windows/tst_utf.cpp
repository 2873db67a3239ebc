// The strict UTF-8 <-> UTF-16 converters of the runner's Windows edge. Portable: the same
// table runs natively and, in the cross-build, under wine.

#include "platform/utf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using runner::TryUtf16ToUtf8;
using runner::TryUtf8ToUtf16;

// Both texts are string objects with their own length, because a plain character pointer would end
// at the zero inside the EmbeddedNul row.
struct PairRow {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

class WellFormed : public ::testing::TestWithParam<PairRow> {};

// The Try functions return an optional, so a refused text fails the comparison even for the Empty
// row. The plain functions must give the same result for well-formed text; they differ only in how
// they report a failure.
TEST_P(WellFormed, ConvertsBothWays)
{
    const PairRow &row = GetParam();
    EXPECT_EQ(TryUtf8ToUtf16(row.utf8), row.utf16);
    EXPECT_EQ(TryUtf16ToUtf8(row.utf16), row.utf8);
    EXPECT_EQ(runner::Utf16ToUtf8(row.utf16), row.utf8);
    EXPECT_EQ(runner::Utf8ToUtf16(row.utf8), row.utf16);
}

// The rows sit on both sides of the points where the encoded length changes: U+007F takes one byte
// and U+0080 two, U+07FF two and U+0800 three, U+FFFF three and U+10000 four. From U+10000 on,
// UTF-16 needs a surrogate pair, and the two rows around the surrogate range make sure that its
// neighbours still pass.
INSTANTIATE_TEST_SUITE_P(
    Table, WellFormed,
    ::testing::Values(PairRow{"Empty", "", u""}, PairRow{"Ascii", "debug.log", u"debug.log"},
                      PairRow{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      PairRow{"LastOneByte", "\x7f", u"\u007f"}, PairRow{"FirstTwoBytes", "\xc2\x80", u"\u0080"},
                      PairRow{"LastTwoBytes", "\xdf\xbf", u"\u07ff"}, PairRow{"FirstThreeBytes", "\xe0\xa0\x80", u"\u0800"},
                      PairRow{"BeforeSurrogates", "\xed\x9f\xbf", u"\ud7ff"},
                      PairRow{"AfterSurrogates", "\xee\x80\x80", u"\ue000"},
                      PairRow{"LastThreeBytes", "\xef\xbf\xbf", u"\uffff"},
                      PairRow{"FirstFourBytes", "\xf0\x90\x80\x80", u"\U00010000"},
                      PairRow{"LastCodePoint", "\xf4\x8f\xbf\xbf", u"\U0010ffff"},
                      PairRow{"UserFolder", "C:\\Users\\J\xc3\xbcrgen\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf",
                              u"C:\\Users\\J\u00fcrgen\\\u30c7\u30fc\u30bf"},
                      PairRow{"TitleWithEmoji", "\xe4\xb8\x87\xe6\x8b\x93\xe5\xb0\x94 \xf0\x9f\x9b\xa1",
                              u"\u4e07\u62d3\u5c14 \U0001f6e1"}),
    [](const auto &info) { return std::string(info.param.name); });

struct Utf8Row {
    const char *name;
    std::string bytes;
};

class IllFormedUtf8 : public ::testing::TestWithParam<Utf8Row> {};

// Tested alone, a truncated sequence runs into the end of the text; between the two "ok" it runs
// into an ordinary letter. The converter has to notice both.
TEST_P(IllFormedUtf8, IsRejectedWhole)
{
    // Also with valid text around it: nothing is patched or partly converted.
    const std::string bytes = GetParam().bytes;
    EXPECT_EQ(TryUtf8ToUtf16(bytes), std::nullopt);
    EXPECT_EQ(TryUtf8ToUtf16("ok" + bytes + "ok"), std::nullopt);
    // The plain converter reports failure as empty text, so even the valid "title " in front is
    // lost. Callers that must tell a failure from empty input need the Try form.
    EXPECT_EQ(runner::Utf8ToUtf16("title " + bytes), u"");
}

// Overlong rows spell a character with more bytes than it needs: C1 BF would come out as U+007F,
// which fits in one byte. Encoded surrogates and values past U+10FFFF have the right bit pattern
// but are not valid characters, so checking lead and continuation bytes alone would let them
// through.
INSTANTIATE_TEST_SUITE_P(Table, IllFormedUtf8,
                         ::testing::Values(Utf8Row{"LoneContinuation", "\x80"}, Utf8Row{"OverlongNul", "\xc0\x80"},
                                           Utf8Row{"OverlongTwoBytes", "\xc1\xbf"},
                                           Utf8Row{"OverlongThreeBytes", "\xe0\x9f\xbf"},
                                           Utf8Row{"OverlongFourBytes", "\xf0\x8f\xbf\xbf"},
                                           Utf8Row{"EncodedHighSurrogate", "\xed\xa0\x80"},
                                           Utf8Row{"EncodedLowSurrogate", "\xed\xbf\xbf"},
                                           Utf8Row{"PastLastCodePoint", "\xf4\x90\x80\x80"},
                                           Utf8Row{"LeadF5", "\xf5\x80\x80\x80"}, Utf8Row{"ByteFE", "\xfe"},
                                           Utf8Row{"ByteFF", "\xff"}, Utf8Row{"TruncatedAtEnd", "\xe6\x97"},
                                           Utf8Row{"TruncatedFourBytes", "\xf0\x9f\x98"},
                                           Utf8Row{"AsciiInsteadOfContinuation", "\xe6\x41\x41"},
                                           Utf8Row{"LeadInsteadOfContinuation", "\xc3\xc3\xa9"},
                                           Utf8Row{"Latin1", "J\xfcrgen"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Utf16Row {
    const char *name;
    std::u16string units;
};

class IllFormedUtf16 : public ::testing::TestWithParam<Utf16Row> {};

// With "arg" on both sides, a high surrogate at the end meets a letter instead of the end of the
// text. The plain form again gives up the whole text.
TEST_P(IllFormedUtf16, IsRejectedWhole)
{
    const std::u16string units = GetParam().units;
    EXPECT_EQ(TryUtf16ToUtf8(units), std::nullopt);
    EXPECT_EQ(runner::Utf16ToUtf8(u"arg" + units + u"arg"), "");
}

// A high surrogate is valid only directly before a low one, so the rows break the pair by leaving
// out a half, doubling it or reversing the order.
INSTANTIATE_TEST_SUITE_P(Table, IllFormedUtf16,
                         ::testing::Values(Utf16Row{"HighAtEnd", std::u16string(1, char16_t(0xd800))},
                                           Utf16Row{"LowAlone", std::u16string(1, char16_t(0xdc00))},
                                           Utf16Row{"HighThenAscii", std::u16string{char16_t(0xdbff), u'A'}},
                                           Utf16Row{"HighThenHigh", std::u16string{char16_t(0xd83d), char16_t(0xd83d)}},
                                           Utf16Row{"LowThenHigh", std::u16string{char16_t(0xde00), char16_t(0xd83d)}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The cast selects a pointer argument. Null gives the same empty text as ill-formed input, so the
// result alone does not tell the two apart.
TEST(Utf16ToUtf8, NullTextIsEmpty)
{
    EXPECT_EQ(runner::Utf16ToUtf8(static_cast<const char16_t *>(nullptr)), "");
    EXPECT_EQ(runner::Utf16ToUtf8(u"Vantorel"), "Vantorel");
}

} // namespace
