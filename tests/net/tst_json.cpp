// The one reader of outside JSON: malformed text, nesting and values beyond their bounds
// are refused while parsing, the counting reader never refuses what the parser takes,
// and the number readers clamp instead of overflowing.

#include "apitestsupport.h"
#include "json.h"

#include <QTest>

#include <limits>

namespace {

// Writes every opening bracket first and then as many closing ones, so depth is exactly the number
// of containers: nested(2) gives [[]], with the innermost one empty.
std::string nested(int depth, char open = '[', char close = ']')
{
    return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
}

// An object needs a value behind its key, so the innermost one holds 0: nestedObjects(2) gives
// {"a":{"a":0}}. The row at kMaxDepth must be accepted, which means that this scalar does not
// count as a level of its own.
std::string nestedObjects(int depth)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "{\"a\":";
    out += "0";
    out += std::string(std::size_t(depth), '}');
    return out;
}

} // namespace

class TstJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundedParse_data();
    void boundedParse();
    void repeatedKeys_data();
    void repeatedKeys();
    void valueCounter_data();
    void valueCounter();
    void numbersClamp_data();
    void numbersClamp();
};

void TstJson::boundedParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");

    const auto bytes = [](const std::string &s) { return QByteArray::fromStdString(s); };
    QTest::newRow("an envelope") << QByteArray(R"({"code":0,"message":"ok","data":{"id":1}})") << true;
    QTest::newRow("arrays 512 deep") << bytes(nested(json::kMaxDepth)) << true;
    QTest::newRow("arrays 513 deep") << bytes(nested(json::kMaxDepth + 1)) << false;
    QTest::newRow("objects 512 deep") << bytes(nestedObjects(json::kMaxDepth)) << true;
    QTest::newRow("objects 513 deep") << bytes(nestedObjects(json::kMaxDepth + 1)) << false;
    // With no closing bracket the text is malformed as well as too deep. A parser that recursed
    // once per bracket before checking its limit could exhaust the stack here instead of refusing.
    QTest::newRow("200,000 open brackets, never closed") << QByteArray(200000, '[') << false;
    QTest::newRow("100,000 levels") << bytes(nested(100000)) << false;
    QTest::newRow("an HTML page") << QByteArray("<html><body>502</body></html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("trailing garbage") << QByteArray(R"({"code":0} x)") << false;
    QTest::newRow("a bare number") << QByteArray("7") << true;
    // The byte C3 opens a two-byte UTF-8 sequence and needs a continuation byte from 80 to BF; 28
    // is a plain parenthesis.
    QTest::newRow("invalid UTF-8 in a text") << QByteArray("{\"m\":\"\xC3\x28\"}") << false;
    // Within this loop the name nested is the flag and hides the helper function above.
    for (const bool nested : {false, true}) {
        const char *shape = nested ? "nested" : "flat";
        QTest::addRow("%s, values at the cap", shape) << bytes(jsonOfValues(json::kMaxValues, nested)) << true;
        QTest::addRow("%s, one value over", shape) << bytes(jsonOfValues(json::kMaxValues + 1, nested)) << false;
    }
    // Keys are not values: an object of kMaxValues - 1 members is at the cap.
    std::string members = "{";
    // The object itself takes one place under the cap. With a cap of 4 the loop would write keys
    // 0, 1 and 2, and those three values plus the object make 4. The closing brace is left off so
    // that both rows below can extend the same text.
    for (std::size_t i = 0; i + 1 < json::kMaxValues; ++i)
        members += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    QTest::newRow("object, members at the cap") << bytes(members + "}") << true;
    // The key x cannot equal one of the numeric keys, so it adds a value instead of replacing one.
    QTest::newRow("object, one member over") << bytes(members + ",\"x\":0}") << false;
}

void TstJson::boundedParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    const auto parsed = json::parseBounded(text);
    QCOMPARE(parsed.has_value(), accepted);
    // What is accepted can be walked, copied and written back.
    if (parsed)
        QCOMPARE(json::parseBounded(QByteArray::fromStdString(parsed->dump())), parsed);
}

void TstJson::repeatedKeys_data()
{
    QTest::addColumn<int>("members");
    QTest::newRow("small object") << 3;
    QTest::newRow("object past the linear search") << 40;
}

void TstJson::repeatedKeys()
{
    // A repeated key keeps its first place and takes the last value, small or large.
    QFETCH(int, members);
    // For 3 members the finished text is
    // {"k0":0,"k1":1,"k2":2,"k1":"again","last":{"k1":0,"k1":[1]}}. Each numbered member ends in a
    // comma because the tail always follows.
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k1\":\"again\",\"last\":{\"k1\":0,\"k1\":[1]}}";
    const auto parsed = json::parseBounded(text);
    QVERIFY(parsed);
    // Only "last" adds to the size: 3 numbered members give 4, as the second k1 replaces the
    // first.
    QCOMPARE(parsed->size(), std::size_t(members + 1));
    QCOMPARE(parsed->begin().key(), std::string("k0"));
    QCOMPARE((std::next(parsed->begin())).key(), std::string("k1"));
    QCOMPARE(parsed->at("k1").dump(), std::string(R"("again")"));
    QCOMPARE(parsed->at("last").dump(), std::string(R"({"k1":[1]})"));
    // The highest numbered member must be untouched by the replacement. This needs at least 3
    // members, since with 2 it would be k1 itself.
    QCOMPARE(parsed->at("k" + std::to_string(members - 1)).dump(), std::to_string(members - 1));
}

void TstJson::valueCounter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("atLeast");

    QTest::newRow("a scalar") << QByteArray("7") << 1;
    QTest::newRow("flat") << QByteArray("[1,2,3]") << 3;
    // The expected numbers are one more than the commas outside texts. Here two such commas give
    // 3, while the document really holds 5 values: the object, 1, the array, 2 and 3.
    QTest::newRow("members") << QByteArray(R"({"a":1,"b":[2,3]})") << 3;
    QTest::newRow("commas in texts") << QByteArray(R"(["a,b",",",",,,"])") << 3;
    QTest::newRow("escaped quote") << QByteArray(R"(["c\",d",1])") << 2;
    // The second backslash is the escaped character, so the next quote closes the text. Taking
    // that quote as escaped would hide the comma and give 1.
    QTest::newRow("escaped backslash") << QByteArray(R"(["\\",1])") << 2;
    QTest::newRow("commas in a key") << QByteArray(R"({",,":1})") << 1;
    QTest::newRow("unicode escape") << QByteArray(R"(["\u002c",1])") << 2;
    QTest::newRow("UTF-8 text") << QByteArray("[\"\xD8\xB9,\xC3\xA4\",1]") << 2;
}

void TstJson::valueCounter()
{
    QFETCH(QByteArray, text);
    QFETCH(int, atLeast);
    json::ValueCounter whole;
    whole.feed(text);
    QCOMPARE(whole.atLeast(), std::size_t(atLeast));
    // Split anywhere (inside a text, between an escape and what it escapes): the same.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        json::ValueCounter parts;
        parts.feed(text.left(cut));
        parts.feed(text.mid(cut));
        QCOMPARE(parts.atLeast(), whole.atLeast());
    }
    // Never more than the document holds.
    const auto parsed = json::parseBounded(text);
    QVERIFY(parsed);
    std::size_t values = 0;
    // Iterating an object yields its member values and not its keys, which matches how the parser
    // counts. The lambda is held in a std::function so that it can call itself by name.
    const std::function<void(const Json &)> walk = [&](const Json &v) {
        ++values;
        if (v.is_structured())
            for (const auto &child : v)
                walk(child);
    };
    walk(*parsed);
    QVERIFY(whole.atLeast() <= values);
}

void TstJson::numbersClamp_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("integer"); // clampedInt, and asInt of {"n": value}
    QTest::addColumn<qint64>("part");    // integerPart

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("small") << QByteArray("42") << qint64(42) << qint64(42);
    QTest::newRow("negative") << QByteArray("-42") << qint64(-42) << qint64(-42);
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << max << max;
    // This is 2^64 - 1; a plain cast to a signed 64-bit integer would give -1.
    QTest::newRow("above int64, unsigned") << QByteArray("18446744073709551615") << max << max;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << min << min;
    QTest::newRow("real with fraction") << QByteArray("3.99") << qint64(3) << qint64(3);
    // Fractions are cut toward zero, so the result is -3 and not the floor, -4.
    QTest::newRow("negative real") << QByteArray("-3.99") << qint64(-3) << qint64(-3);
    QTest::newRow("huge real") << QByteArray("1e300") << max << max;
    QTest::newRow("huge negative real") << QByteArray("-1e300") << min << min;
    // The largest qint64 rounds up to 2^63 when converted to double. A test for "greater than max"
    // made in doubles would therefore let this value through to an overflowing cast.
    QTest::newRow("2^63 as a real") << QByteArray("9223372036854775808.0") << max << max;
}

void TstJson::numbersClamp()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, integer);
    QFETCH(qint64, part);
    const auto parsed = json::parseBounded(value);
    QVERIFY(parsed);
    QCOMPARE(json::clampedInt(*parsed), integer);
    QCOMPARE(json::integerPart(*parsed), part);
    const Json object = {{"n", *parsed}};
    // Values beyond qint64 that are written as integers still take this branch and clamp. A real
    // is refused by asInt whatever its size, although clampedInt accepts it.
    if (parsed->is_number_integer()) {
        QCOMPARE(json::asInt(object, "n"), integer);
        QCOMPARE(json::requireInt(object, "n"), integer);
    } else {
        QVERIFY_THROWS_EXCEPTION(FormatError, json::asInt(object, "n"));
    }
}

QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
