// The one reader of outside JSON: malformed text and nesting beyond the bound are
// refused while parsing, and the number readers clamp instead of overflowing.

#include "json.h"

#include <QTest>

#include <limits>

namespace {

std::string nested(int depth, char open = '[', char close = ']')
{
    return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
}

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
    QTest::newRow("200,000 open brackets, never closed") << QByteArray(200000, '[') << false;
    QTest::newRow("100,000 levels") << bytes(nested(100000)) << false;
    QTest::newRow("an HTML page") << QByteArray("<html><body>502</body></html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("trailing garbage") << QByteArray(R"({"code":0} x)") << false;
    QTest::newRow("a bare number") << QByteArray("7") << true;
    QTest::newRow("invalid UTF-8 in a text") << QByteArray("{\"m\":\"\xC3\x28\"}") << false;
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
    QTest::newRow("above int64, unsigned") << QByteArray("18446744073709551615") << max << max;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << min << min;
    QTest::newRow("real with fraction") << QByteArray("3.99") << qint64(3) << qint64(3);
    QTest::newRow("negative real") << QByteArray("-3.99") << qint64(-3) << qint64(-3);
    QTest::newRow("huge real") << QByteArray("1e300") << max << max;
    QTest::newRow("huge negative real") << QByteArray("-1e300") << min << min;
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
    if (parsed->is_number_integer()) {
        QCOMPARE(json::asInt(object, "n"), integer);
        QCOMPARE(json::requireInt(object, "n"), integer);
    } else {
        QVERIFY_THROWS_EXCEPTION(FormatError, json::asInt(object, "n"));
    }
}

QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
