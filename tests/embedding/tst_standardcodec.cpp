/*
 * Pins the binary codec from three directions: values must survive encoding and decoding, alone
 * and inside calls and envelopes; chosen values must give exact bytes; and damaged input must be
 * refused with a reason. Most tests are parameterised, with a table of named cases feeding one
 * test body. The truncation, corruption and malformed input tests share one case type and one
 * helper that picks the decoder. The remaining tests cover the alignment of doubles, the strict
 * UTF-8 check and the ordering of values as map keys.
 */
#include "embedding/standardcodec.h"
#include "valueprinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace emb;

namespace {

// Wraps a text in depth lists, so nested(2) is [["leaf"]]. The depth must be at least 1: at 0 the
// value is still the text, and there is no list to dereference at the end.
ValueList nested(int depth)
{
    Value v = "leaf";
    for (int i = 0; i < depth; ++i)
        v = ValueList{v};
    return *v.get<ValueList>();
}

struct RoundTripCase {
    const char *name;
    Value value;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheSameValueAndBytes)
{
    const Value &v = GetParam().value;
    Bytes bytes = StandardCodec::encodeValue(v);
    auto decoded = StandardCodec::decodeValue(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(*decoded.value, v);
    // Encoding the decoded value again also catches a difference that Value's own equality might
    // overlook.
    EXPECT_EQ(StandardCodec::encodeValue(*decoded.value), bytes);
}

// Each value is carried as an argument, as a result and as error details, which places it at
// different offsets. A lone double has its tag at offset 10, 1 and 16 in the three messages, so it
// needs 5, 6 and 7 bytes of padding.
TEST_P(RoundTrip, SurvivesInsideCallsAndEnvelopes)
{
    const Value &v = GetParam().value;
    MethodCall call{"startZel", v};
    auto c = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(*c.value, call);

    auto s = StandardCodec::decodeEnvelope(StandardCodec::encodeSuccessEnvelope(v));
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_TRUE(s.value->success);
    EXPECT_EQ(s.value->value, v);

    ErrorEnvelope err{"CODE", "message", v};
    auto e = StandardCodec::decodeEnvelope(StandardCodec::encodeErrorEnvelope(err));
    ASSERT_TRUE(e.ok()) << e.error;
    EXPECT_FALSE(e.value->success);
    EXPECT_EQ(e.value->error, err);
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Many rows sit on both sides of a change of encoding: integers just inside and outside 32 bits,
// and text of 253, 254, 65535 and 65536 bytes, where the size field grows. deepList has exactly
// the permitted depth; the tooDeep row further down goes one level further and is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTrip,
    testing::Values(
        RoundTripCase{"null", Value()}, RoundTripCase{"true", true}, RoundTripCase{"false", false},
        RoundTripCase{"zero", 0}, RoundTripCase{"minusOne", -1},
        RoundTripCase{"int32Max", std::numeric_limits<std::int32_t>::max()},
        RoundTripCase{"int32Min", std::numeric_limits<std::int32_t>::min()},
        RoundTripCase{"int32MaxPlusOne", std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1},
        RoundTripCase{"int32MinMinusOne", std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1},
        RoundTripCase{"int64Max", std::numeric_limits<std::int64_t>::max()},
        RoundTripCase{"int64Min", std::numeric_limits<std::int64_t>::min()},
        RoundTripCase{"doubleZero", 0.0}, RoundTripCase{"doubleNegativeZero", -0.0},
        RoundTripCase{"doubleFraction", 1.5}, RoundTripCase{"doubleNaN", nan}, RoundTripCase{"doubleInf", -inf},
        RoundTripCase{"doubleDenormal", std::numeric_limits<double>::denorm_min()},
        RoundTripCase{"emptyText", ""}, RoundTripCase{"asciiText", "STARTED"},
        RoundTripCase{"cjkText", "\xE5\xA5\x87\xE5\xA5\xA5 \xF0\x9F\x9A\x80"},
        RoundTripCase{"invalidUtf8Text", std::string("\xFF\xFE", 2)},
        RoundTripCase{"textWithNul", std::string("a\0b", 3)},
        RoundTripCase{"text253", std::string(253, 'x')}, RoundTripCase{"text254", std::string(254, 'x')},
        RoundTripCase{"text65535", std::string(65535, 'x')}, RoundTripCase{"text65536", std::string(65536, 'x')},
        RoundTripCase{"emptyBytes", Bytes{}}, RoundTripCase{"bytes", Bytes{0, 255, 7, 0}},
        RoundTripCase{"bytes300", Bytes(300, 0xAB)}, RoundTripCase{"emptyList", ValueList{}},
        RoundTripCase{"mixedList", ValueList{Value(), true, 3, 2.5, "x", Bytes{1}, ValueList{}, ValueMap{}}},
        // A double after an odd number of bytes exercises the alignment padding.
        RoundTripCase{"unalignedDoubles", ValueList{"abc", 1.25, Bytes{1, 2}, -7.5, ValueList{true, 3.0}}},
        RoundTripCase{"emptyMap", ValueMap{}},
        RoundTripCase{"statusEvent", ValueMap{{"type", "status"}, {"data", "STARTED"}}},
        RoundTripCase{"mapWithValueKeys",
                      ValueMap{{Value(), 1}, {false, 2}, {7, 3}, {nan, 4}, {Bytes{9}, 5}, {ValueList{1}, 6},
                               {ValueMap{{"k", "v"}}, 7}}},
        RoundTripCase{"deepList", nested(StandardCodec::maxDepth)},
        RoundTripCase{"longList", ValueList(70000, Value(1))}),
    [](const auto &info) { return info.param.name; });

// The exact bytes pin the wire format, which the round trip alone cannot: a symmetric
// mistake in both directions would still round-trip.
struct WireCase {
    const char *name;
    Value value;
    Bytes bytes;
};

class WireFormat : public testing::TestWithParam<WireCase> {};

TEST_P(WireFormat, EncodesToTheKnownBytes)
{
    EXPECT_EQ(StandardCodec::encodeValue(GetParam().value), GetParam().bytes);
}

// Each encoding is a tag followed by its contents, with numbers in little-endian order: -2 is
// 0xFFFFFFFE and so becomes FE FF FF FF. The double has seven zero bytes after its tag so that its
// eight bytes start at offset 8. Lists and maps give their element or pair count first, and a map
// writes each key before its value.
INSTANTIATE_TEST_SUITE_P(
    Values, WireFormat,
    testing::Values(
        WireCase{"null", Value(), {0}}, WireCase{"true", true, {1}}, WireCase{"false", false, {2}},
        WireCase{"int32", -2, {3, 0xFE, 0xFF, 0xFF, 0xFF}},
        WireCase{"int64", std::int64_t{1} << 32, {4, 0, 0, 0, 0, 1, 0, 0, 0}},
        WireCase{"double", 1.0, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        WireCase{"text", "ok", {7, 2, 'o', 'k'}}, WireCase{"bytes", Bytes{5, 6}, {8, 2, 5, 6}},
        WireCase{"list", ValueList{true, Value()}, {12, 2, 1, 0}},
        WireCase{"map", ValueMap{{"a", 1}}, {13, 1, 7, 1, 'a', 3, 1, 0, 0, 0}},
        WireCase{"size254", std::string(254, 'x'),
                 [] {
                     // Sizes below 254 take one byte. Here the first 254 is a marker saying that a
                     // 16-bit size follows, and {254, 0} is that size.
                     Bytes b{7, 254, 254, 0};
                     b.insert(b.end(), 254, 'x');
                     return b;
                 }()},
        WireCase{"size65536", std::string(65536, 'x'),
                 [] {
                     // The marker 255 announces a 32-bit size, and {0, 0, 1, 0} is 1 * 65536.
                     Bytes b{7, 255, 0, 0, 1, 0};
                     b.insert(b.end(), 65536, 'x');
                     return b;
                 }()}),
    [](const auto &info) { return info.param.name; });

TEST(WireFormat, EnvelopesAndCalls)
{
    // A call has no leading byte of its own, just the name and the arguments. An envelope starts
    // with 0 for success or 1 for an error, and a missing error message is still written, as a
    // null, so that the details keep their place.
    EXPECT_EQ(StandardCodec::encodeMethodCall({"m", Value()}), (Bytes{7, 1, 'm', 0}));
    EXPECT_EQ(StandardCodec::encodeSuccessEnvelope(true), (Bytes{0, 1}));
    EXPECT_EQ(StandardCodec::encodeErrorEnvelope({"E", std::nullopt, Value()}), (Bytes{1, 7, 1, 'E', 0, 0}));
    EXPECT_EQ(StandardCodec::encodeErrorEnvelope({"E", "m", 1}), (Bytes{1, 7, 1, 'E', 7, 1, 'm', 3, 1, 0, 0, 0}));
}

// Every proper prefix of a valid encoding must be refused, by each decoder.
struct Encoded {
    const char *name;
    Bytes bytes;
    // The bytes do not say which decoder they are meant for: {0, 1} is a success envelope holding
    // true, but as a plain value it is a null with a byte left over.
    enum Kind { AsValue, AsCall, AsEnvelope } kind;
};

bool decodes(const Encoded &e, std::span<const std::uint8_t> bytes, std::string *why = nullptr)
{
    // Generic because the decoders return different result types that share ok() and error. The
    // reason is copied out because the decoded object ends with the call.
    auto take = [why](const auto &d) {
        if (why)
            *why = d.error;
        return d.ok();
    };
    switch (e.kind) {
    case Encoded::AsValue:
        return take(StandardCodec::decodeValue(bytes));
    case Encoded::AsCall:
        return take(StandardCodec::decodeMethodCall(bytes));
    case Encoded::AsEnvelope:
        return take(StandardCodec::decodeEnvelope(bytes));
    }
    return false;
}

// Combines a size that needs two bytes, both integer widths, padded doubles and a map key that is
// itself a list, so that cuts and corrupted bytes fall on many kinds of field.
const Value rich = ValueMap{{"config", std::string(300, 'c')},
                            {"list", ValueList{1, std::int64_t{1} << 40, 0.5, Bytes{1, 2, 3}, Value(), false}},
                            {ValueList{2.0}, ValueMap{{1, "one"}}}};

class Truncation : public testing::TestWithParam<Encoded> {};

TEST_P(Truncation, EveryPrefixIsRefused)
{
    const Encoded &e = GetParam();
    // Makes sure the complete message decodes; otherwise each prefix might be refused for a reason
    // unrelated to its length.
    ASSERT_TRUE(decodes(e, e.bytes));
    // Starts with the empty prefix and stops one byte short of the whole message.
    for (std::size_t n = 0; n < e.bytes.size(); ++n) {
        std::string why;
        EXPECT_FALSE(decodes(e, std::span(e.bytes).first(n), &why)) << "prefix of " << n << " bytes";
        EXPECT_FALSE(why.empty()) << "prefix of " << n << " bytes";
    }
}

TEST_P(Truncation, RandomCorruptionNeverCrashes)
{
    const Encoded &e = GetParam();
    // The fixed seed gives the same corruptions on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        Bytes b = e.bytes;
        // One to four bytes are overwritten. A position can be picked twice and a new byte can
        // equal the old one, so the message may even end up unchanged.
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i)
            b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        std::string why;
        // Damaged input may still decode, for example when only a letter of a text has changed, so
        // success is accepted. What counts is that the decoder returns, and that a refusal gives a
        // reason.
        if (!decodes(e, b, &why)) {
            EXPECT_FALSE(why.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Truncation,
    testing::Values(Encoded{"richValue", StandardCodec::encodeValue(rich), Encoded::AsValue},
                    Encoded{"double", StandardCodec::encodeValue(3.25), Encoded::AsValue},
                    Encoded{"longText", StandardCodec::encodeValue(std::string(70000, 't')), Encoded::AsValue},
                    Encoded{"call", StandardCodec::encodeMethodCall({"startZel", rich}), Encoded::AsCall},
                    Encoded{"callWithoutArguments", StandardCodec::encodeMethodCall({"stopZel", Value()}),
                            Encoded::AsCall},
                    Encoded{"success", StandardCodec::encodeSuccessEnvelope(rich), Encoded::AsEnvelope},
                    Encoded{"error", StandardCodec::encodeErrorEnvelope({"INVALID_ARGS", "Arguments must be a map", rich}),
                            Encoded::AsEnvelope}),
    [](const auto &info) { return info.param.name; });

// Writes the bytes directly: {12, 1} is a list of one element, and the final 0 is the null at the
// centre. A depth of 2 gives 12 1 12 1 0.
Bytes deepNesting(int depth)
{
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b.insert(b.end(), {12, 1});
    b.push_back(0);
    return b;
}

class Malformed : public testing::TestWithParam<Encoded> {};

TEST_P(Malformed, IsRefusedWithAReason)
{
    std::string why;
    EXPECT_FALSE(decodes(GetParam(), GetParam().bytes, &why));
    EXPECT_FALSE(why.empty());
}

// The huge sizes claim 4294967295 bytes or elements with a single byte behind them, so a size has
// to be checked against what is left before it is relied on. farTooDeep must be stopped by the
// depth limit before recursion can exhaust the stack. A repeated map key is refused instead of
// letting one of its values win. In errorMessageNumber everything is complete and only the type of
// the message is wrong.
INSTANTIATE_TEST_SUITE_P(
    Input, Malformed,
    testing::Values(
        Encoded{"empty", {}, Encoded::AsValue}, Encoded{"legacyLargeIntTag", {5, 1, '1'}, Encoded::AsValue},
        Encoded{"typedListTag", {9, 0}, Encoded::AsValue}, Encoded{"tag255", {255}, Encoded::AsValue},
        Encoded{"trailingByte", {0, 0}, Encoded::AsValue},
        Encoded{"shortUint16Size", {7, 254, 1}, Encoded::AsValue},
        Encoded{"shortUint32Size", {7, 255, 1, 0}, Encoded::AsValue},
        Encoded{"hugeTextSize", {7, 255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, Encoded::AsValue},
        Encoded{"hugeListSize", {12, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0}, Encoded::AsValue},
        Encoded{"listLongerThanMessage", {12, 3, 0, 0}, Encoded::AsValue},
        Encoded{"mapLongerThanMessage", {13, 2, 0, 0, 0}, Encoded::AsValue},
        Encoded{"mapMissingValue", {13, 1, 0}, Encoded::AsValue},
        Encoded{"repeatedMapKey", {13, 2, 7, 1, 'k', 1, 7, 1, 'k', 2}, Encoded::AsValue},
        Encoded{"tooDeep", deepNesting(StandardCodec::maxDepth + 1), Encoded::AsValue},
        Encoded{"farTooDeep", deepNesting(100000), Encoded::AsValue},
        Encoded{"callNameNotText", {3, 1, 0, 0, 0, 0}, Encoded::AsCall},
        Encoded{"callWithoutArguments", {7, 1, 'm'}, Encoded::AsCall},
        Encoded{"callTrailingByte", {7, 1, 'm', 0, 0}, Encoded::AsCall},
        Encoded{"envelopeKind2", {2, 0}, Encoded::AsEnvelope},
        Encoded{"successWithoutValue", {0}, Encoded::AsEnvelope},
        Encoded{"errorCodeNotText", {1, 0, 0, 0}, Encoded::AsEnvelope},
        Encoded{"errorMessageNumber", {1, 7, 1, 'E', 3, 1, 0, 0, 0, 0}, Encoded::AsEnvelope},
        Encoded{"errorWithoutDetails", {1, 7, 1, 'E', 0}, Encoded::AsEnvelope},
        Encoded{"envelopeTrailingByte", {0, 1, 1}, Encoded::AsEnvelope}),
    [](const auto &info) { return info.param.name; });

TEST(StandardCodec, DoublesAlignFromTheStartOfTheMessage)
{
    // Tag at offset 8 of the call: the 8-byte double starts at 16 after seven pad bytes.
    Bytes b = StandardCodec::encodeMethodCall({"abcdef", 2.0});
    // The text tag, its size and six letters fill offsets 0 to 7, the double's tag is at 8,
    // padding runs from 9 to 15 and the number from 16 to 23. 2.0 is 0x4000000000000000, so in
    // little-endian order only its last byte is not zero.
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(b[8], 6);
    EXPECT_EQ(b[23], 0x40);
}

TEST(StandardCodec, KeepsInvalidUtf8ForTheHandlerToJudge)
{
    // The codec has to hand this text over byte for byte, neither failing nor replacing anything,
    // because isValidUtf8 is a separate check left to the receiver.
    const std::string bad("\xC0\xAF", 2);
    auto call = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall({"setTitle", bad}));
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(*call.value->arguments.get<std::string>(), bad);
    EXPECT_FALSE(isValidUtf8(*call.value->arguments.get<std::string>()));
}

struct Utf8Case {
    const char *name;
    std::string text;
    bool valid;
};

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, StrictCheck)
{
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid);
}

// The pairs mark the limits: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 would
// be U+110000. In badContinuation the lead byte C3 is followed by an ordinary bracket instead of a
// continuation byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8,
    testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii", "Vantorel", true},
                    Utf8Case{"twoByte", "\xC3\xA9", true}, Utf8Case{"threeByte", "\xE2\x82\xAC", true},
                    Utf8Case{"fourByte", "\xF0\x9F\x98\x80", true}, Utf8Case{"maxScalar", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"ffFe", "\xFF\xFE", false}, Utf8Case{"loneContinuation", "\x80", false},
                    Utf8Case{"overlongSlash", "\xC0\xAF", false}, Utf8Case{"overlongThree", "\xE0\x80\xAF", false},
                    Utf8Case{"surrogate", "\xED\xA0\x80", false}, Utf8Case{"aboveMax", "\xF4\x90\x80\x80", false},
                    Utf8Case{"truncatedAtEnd", "ok\xE2\x82", false}, Utf8Case{"badContinuation", "\xC3(", false},
                    Utf8Case{"fiveByteLead", "\xF8\x88\x80\x80\x80", false}),
    [](const auto &info) { return info.param.name; });

TEST(Value, TotalOrderKeepsMapKeysApart)
{
    // The built-in comparison treats 0.0 and -0.0 as equal and finds NaN unordered, which would
    // merge keys or break the map's ordering. The type takes part as well, so the integer 0, the
    // double 0.0 and the text "0" remain separate keys.
    ValueMap m{{0.0, "zero"}, {-0.0, "negative zero"}, {nan, "nan"}, {0, "int"}, {"0", "text"}};
    EXPECT_EQ(m.size(), 5u);
    // The round trip tests rely on this, since they compare decoded NaN values with ==.
    EXPECT_EQ(Value(nan), Value(nan));
    EXPECT_NE(Value(0.0), Value(-0.0));
    EXPECT_NE(Value(1), Value(1.0));
    // 0x61 comes before 0xC3 only as unsigned bytes; as a signed char 0xC3 is -61 and would sort
    // first.
    EXPECT_LT(Value("a"), Value("\xC3\xA9")); // bytes compare unsigned
}

} // namespace
