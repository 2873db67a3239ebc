// Reading and writing the JSON models: strict and lenient fields, defaults, failures,
// and the key order of what is written.

#include "apitestsupport.h"
#include "models.h"
#include "referralmodels.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <map>

namespace {

// Each model read from a map and shown as a map: written back where the model writes
// itself, else its fields in table order.
const std::map<QString, std::function<Json(const Json &)>> &readers()
{
    // Built on the first call and shared by the rows after it. The map is const, so reading()
    // looks models up with at(), which throws for a name that is not listed here.
    static const std::map<QString, std::function<Json(const Json &)>> r = {
        {"AuthToken", [](const Json &j) { return AuthToken::fromJson(j).toJson(); }},
        {"User", [](const Json &j) { return User::fromJson(j).toJson(); }},
        {"Device", [](const Json &j) { return Device::fromJson(j).toJson(); }},
        {"DeviceEntry", [](const Json &j) { return DeviceEntry::fromJson(j).toJson(); }},
        {"DeviceList",
         [](const Json &j) {
             const auto list = DeviceList::fromJson(j);
             Json devices = Json::array();
             for (const auto &d : list.devices)
                 devices.push_back(d.toJson());
             // An absent limit is written as null instead of being left out, so a row can tell "no
             // limit" from a limit that was read.
             return Json{{"devices", devices}, {"limit", list.deviceLimit ? Json(*list.deviceLimit) : Json(nullptr)}};
         }},
        {"Bonus", [](const Json &j) { return Bonus::fromJson(j).toJson(); }},
        {"Product", [](const Json &j) { return Product::fromJson(j).toJson(); }},
        {"ProductList",
         [](const Json &j) {
             Json out = Json::array();
             for (const auto &p : ProductList::fromJson(j).products)
                 out.push_back(p.toJson());
             return out;
         }},
        {"Rating", [](const Json &j) { return Rating::fromJson(j).toJson(); }},
        {"ServerNode", [](const Json &j) { return ServerNode::fromJson(j).toJson(); }},
        {"LegalDocument", [](const Json &j) { return LegalDocument::fromJson(j).toJson(); }},
        {"Referral", [](const Json &j) { return Referral::fromJson(j).toJson(); }},
        {"Downline", [](const Json &j) { return Downline::fromJson(j).toJson(); }},
        {"AffiliateInfo", [](const Json &j) { return AffiliateInfo::fromJson(j).toJson(); }},
        {"CommissionList", [](const Json &j) { return CommissionList::fromJson(j).toJson(); }},
        {"CommissionSummary", [](const Json &j) { return CommissionSummary::fromJson(j).toJson(); }},
        {"WalletInfo",
         [](const Json &j) {
             const auto w = WalletInfo::fromJson(j);
             // The keys here are the test's own short names, not those of the service. The next
             // payout time is converted to UTC before writing, so the expected text does not
             // depend on the time zone of the machine.
             return Json{{"id", w.id.toStdString()},
                         {"balance", w.balance},
                         {"clearing", w.clearingBalance},
                         {"available", w.availableBalance},
                         {"next", w.nextAvailableAt ? Json(json::writeTime(w.nextAvailableAt->toUtc())) : Json(nullptr)},
                         {"currency", w.currency.toStdString()},
                         {"status", w.status.toStdString()}};
         }},
        {"WalletTransactions",
         [](const Json &j) {
             const auto w = WalletTransactions::fromJson(j);
             return Json{{"wallet_id", w.walletId.toStdString()},
                         {"balance", w.balance},
                         {"currency", w.currency.toStdString()},
                         {"transactions", Json(w.transactions)}};
         }},
    };
    return r;
}

// Returns the bytes of a file in the test data directory. If the file cannot be opened, the result
// is a text that is no valid JSON, so it cannot pass for an empty model.
QByteArray fixture(const char *name)
{
    QFile f(qEnvironmentVariable("VANTOREL_API_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing fixture");
}

} // namespace

// Checks the JSON models by comparing written text. A row of reading() names a model, and
// readers() supplies the function that reads the input and turns the result back into JSON; the
// dump, or a word for the failure, must equal the expected bytes. The request bodies go the other
// way, from filled structs to text. initTestCase() checks the fixture directory first, and init()
// gives each row a fresh virtual clock, because several models fill absent times from the current
// time.
class TstModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reading_data();
    void reading();
    void requestBodiesKeepKeyOrder_data();
    void requestBodiesKeepKeyOrder();
    void completeLegalDocumentsKeepsOrder();
    void domainList();

private:
    // Has to outlive the test function that runs between init() and cleanup(), since the
    // application clock points at it.
    std::unique_ptr<VirtualClock> m_vclock;
};

void TstModels::initTestCase()
{
    // Without it every fixture row would read as missing; say why instead.
    const QString data = qEnvironmentVariable("VANTOREL_API_TEST_DATA");
    // A failure in initTestCase() makes QtTest skip the test functions, so a wrong directory shows
    // up as one message. One known file stands for the whole directory.
    QVERIFY2(!data.isEmpty() && QFileInfo(data + QStringLiteral("/user.json")).isFile(),
             "VANTOREL_API_TEST_DATA must name tests/api/data (ctest sets it)");
}

void TstModels::init()
{
    // 2026-01-01T00:00:00Z: what absent times default to.
    m_vclock = std::make_unique<VirtualClock>();
    // The assignment above destroys the clock of the previous row; cleanup() has already unset it
    // by then, so the application clock does not point at a destroyed object.
    setAppClock(m_vclock.get());
}

void TstModels::cleanup()
{
    setAppClock(nullptr);
}

void TstModels::reading_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("input");
    // The map written back, or "format" / "error: <text>" for a failed conversion.
    QTest::addColumn<QByteArray>("expected");

    // The data function runs before init() has set the clock, so the default time is spelled out
    // here. It must match the start of the virtual clock, in the written form with milliseconds
    // and Z.
    const QByteArray now = "2026-01-01T00:00:00.000Z";

    QTest::newRow("user keeps unknown keys after its own")
        << "User" << fixture("user.json")
        << QByteArray(R"({"id":"42","email":"demo@example.com","username":"demo","status":"active",)"
                      R"("device":{"id":"7","name":"DEMO-PC","serial":"4C4C","system":"windows 11","status":"active",)"
                      R"("address":"10.0.0.2","user_id":"42","created_at":"2026-03-01T10:00:00.000Z","updated_at":"2026-03-02T10:00:00.000Z"},)"
                      R"("created_at":"2026-03-01T10:00:00.000Z","updated_at":"2026-03-02T10:00:00.000Z",)"
                      R"("role":"admin","uuid":"6f1c2a1e-8d57-4c36-9a53-0d3b1f6b7e21","name":"Demo User","balance":1250,)"
                      R"("registration_date":"2026-03-01","referral_code":"DEMO42"})");
    // The times carry no Z here, unlike the defaults of the device entries below, which are
    // written in UTC. The absent username and device are left out, while id and email are written
    // as empty texts.
    QTest::newRow("user defaults, absent times are local now")
        << "User" << QByteArray(R"({})")
        << QByteArray(R"({"id":"","email":"","status":"active","created_at":"2026-01-01T00:00:00.000","updated_at":"2026-01-01T00:00:00.000"})");
    QTest::newRow("user email not text") << "User" << QByteArray(R"({"email":5})") << QByteArray("format");
    QTest::newRow("user device not an object") << "User" << QByteArray(R"({"device":"pc"})") << QByteArray("format");
    // Device takes user_id as text only. The next row gives DeviceEntry the same number and gets
    // "42", so the two models cannot stand in for each other when reading.
    QTest::newRow("device user_id number fails") << "Device" << QByteArray(R"({"user_id":42})") << QByteArray("format");
    QTest::newRow("device entry user_id number reads as text")
        << "DeviceEntry" << QByteArray(R"({"id":3,"user_id":42})")
        << QByteArray(R"({"id":"3","user_id":"42","name":"","serial":"","system":"","created_at":")" + now
                      + R"(","updated_at":")" + now + R"("})");
    // A time that is present but cannot be read fails the whole entry; it does not fall back to
    // the current time as an absent one does.
    QTest::newRow("device entry time without zone is UTC")
        << "DeviceEntry" << QByteArray(R"({"created_at":"2026-03-01T10:00:00","updated_at":"bad"})") << QByteArray("format");
    QTest::newRow("device list fixture, limit 3.0")
        << "DeviceList" << fixture("device_list.json")
        << QByteArray(R"({"devices":[{"id":"7","user_id":"42","name":"DEMO-PC","serial":"4C4C","system":"windows 11",)"
                      R"("created_at":"2026-03-01T10:00:00.000Z","updated_at":"2026-03-02T10:00:00.000Z"},)"
                      R"({"id":"d-8","user_id":"42","name":"LAPTOP","serial":"9F9F","system":"windows 10","created_at":")"
                      + now + R"(","updated_at":")" + now + R"("}],"limit":3})");
    // The limit is read leniently: the text "5" gives 5, while 0 and the text "x" in the next rows
    // give no limit. None of them fails the list.
    QTest::newRow("device limit text 5") << "DeviceList" << QByteArray(R"({"device_limit":"5"})")
                                         << QByteArray(R"({"devices":[],"limit":5})");
    QTest::newRow("device limit 0") << "DeviceList" << QByteArray(R"({"device_limit":0})")
                                    << QByteArray(R"({"devices":[],"limit":null})");
    QTest::newRow("device limit x") << "DeviceList" << QByteArray(R"({"device_limit":"x"})")
                                    << QByteArray(R"({"devices":[],"limit":null})");
    // A bare array is taken as the devices themselves. The number 1 becomes the id "1", and the
    // other texts default to empty.
    QTest::newRow("device list from a list") << "DeviceList" << QByteArray(R"([{"id":1}])")
                                             << QByteArray(R"({"devices":[{"id":"1","user_id":"","name":"","serial":"","system":"","created_at":")"
                                                           + now + R"(","updated_at":")" + now + R"("}],"limit":null})");
    // Input that is neither an object nor an array gives an empty list, not a failure. Inside an
    // object the reading is stricter: the next row fails because total is a text.
    QTest::newRow("device list from a text") << "DeviceList" << QByteArray(R"("none")")
                                             << QByteArray(R"({"devices":[],"limit":null})");
    QTest::newRow("device list total not integer") << "DeviceList" << QByteArray(R"({"total":"2"})") << QByteArray("format");
    // The integer 3 comes back as 3.0 because days is held as a real number. The comparison is on
    // text, so the two forms count as different.
    QTest::newRow("bonus days written as real")
        << "Bonus" << QByteArray(R"({"name":"signup","days":3,"claimed":false})")
        << QByteArray(R"({"name":"signup","days":3.0,"claimed":false})");
    QTest::newRow("bonus available not a flag") << "Bonus" << QByteArray(R"({"available":"yes"})") << QByteArray("format");
    // The two optional product fields are written differently: a missing original_price appears as
    // null, but an empty apple_sku disappears from the output.
    QTest::newRow("products fixture: empty sku left out, missing original price null")
        << "ProductList" << fixture("product_list.json")
        << QByteArray(R"([{"id":"1","name":"Monthly","price":999,"original_price":1299,"period":30.0,"status":"active",)"
                      R"("created_at":"2026-03-01T10:00:00.000Z","updated_at":"2026-03-01T10:00:00.000Z"},)"
                      R"({"id":"p-year","name":"Yearly","price":7999,"original_price":null,"apple_sku":"com.ombrask.year",)"
                      R"("period":365.5,"status":"active","created_at":")" + now + R"(","updated_at":")" + now + R"("}])");
    // The array may stand under "data"; the next row shows that a "products" key holding an object
    // is refused, not read as empty.
    QTest::newRow("product list under data") << "ProductList" << QByteArray(R"({"data":[]})") << QByteArray("[]");
    QTest::newRow("product list not a list") << "ProductList" << QByteArray(R"({"products":{}})") << QByteArray("format");
    // A price must be an integer: 9.99 is neither rounded nor cut. Compare the stars of the rating
    // below, where 4.7 is accepted and becomes 4.
    QTest::newRow("product price real fails") << "Product" << QByteArray(R"({"price":9.99})") << QByteArray("format");
    // An unreadable date is dropped here and its key left out, where a device entry would fail. A
    // date that is not a text at all still fails, as the next row shows.
    QTest::newRow("rating unreadable date kept out")
        << "Rating" << QByteArray(R"({"stars":4.7,"created_at":"not a date","updated_at":"2026-03-01T10:00:00Z"})")
        << QByteArray(R"({"stars":4,"updated_at":"2026-03-01T10:00:00.000Z"})");
    QTest::newRow("rating date not text") << "Rating" << QByteArray(R"({"created_at":5})") << QByteArray("format");
    QTest::newRow("server defaults")
        << "ServerNode" << QByteArray(R"({"id":2,"country":"US"})")
        << QByteArray(R"({"id":2,"zone":"","addr":"","city":"","country":"US","status":"active","premium":false,"created_at":")"
                      + now + R"(","updated_at":")" + now + R"("})");
    // The server id stays a number, so a text is refused even if it holds digits; the device
    // models turn a numeric id into text instead.
    QTest::newRow("server id text fails") << "ServerNode" << QByteArray(R"({"id":"2"})") << QByteArray("format");
    // The id is passed through as whatever JSON it was, here even an object, so nothing may assume
    // it is a number or a text.
    QTest::newRow("legal id kept as is")
        << "LegalDocument" << QByteArray(R"({"id":{"v":3},"hash":"h"})")
        << QByteArray(R"({"id":{"v":3},"hash":"h","user_agreement":"","privacy_policy":"","created_at":")" + now
                      + R"(","updated_at":")" + now + R"("})");
    // The id stays a number while user_id turns into text. The missing referrer_id is left out,
    // but the missing counts are written as 0 and the missing code as an empty text.
    QTest::newRow("referral without referrer")
        << "Referral" << QByteArray(R"({"id":1,"user_id":2001})")
        << QByteArray(R"({"id":1,"code":"","user_id":"2001","count":0,"commission":0,"status":"active","created_at":")"
                      + now + R"(","updated_at":")" + now + R"("})");
    // A null level becomes an empty list and keeps its place, so the position in the outer array
    // still tells the depth and levels remains 2.
    QTest::newRow("downline with a null level")
        << "Downline" << fixture("downline.json")
        << QByteArray(R"({"levels":2,"downline":[[{"id":1,"code":"FRIEND1","user_id":"2001","referrer_id":"42","count":0,)"
                      R"("commission":1200,"status":"active","created_at":"2026-03-01T10:00:00.000Z","updated_at":"2026-03-01T10:00:00.000Z"}],[]]})");
    // Several keys are missing, but the message names just one: id and code are present, so the
    // check stops at tier and does not get to total_commission, status or created_at.
    QTest::newRow("affiliate first missing key named")
        << "AffiliateInfo" << QByteArray(R"({"id":1,"code":"C","total_count":1})")
        << QByteArray("error: API missing required field: tier");
    QTest::newRow("affiliate null counts as missing")
        << "AffiliateInfo" << QByteArray(R"({"id":null})") << QByteArray("error: API missing required field: id");
    // The time has no zone and is read as UTC: the same clock time comes back with milliseconds
    // and Z added.
    QTest::newRow("affiliate complete")
        << "AffiliateInfo"
        << QByteArray(R"({"id":5,"code":"C","tier":2,"total_count":3,"total_commission":900,"status":"active","created_at":"2026-03-01T10:00:00"})")
        << QByteArray(R"({"id":5,"code":"C","tier":2,"total_count":3,"total_commission":900,"status":"active","created_at":"2026-03-01T10:00:00.000Z"})");
    // A key that is present with the wrong type ends in a FormatError, not in the message for a
    // missing field; the text "2" is not converted to a number.
    QTest::newRow("affiliate tier wrong type")
        << "AffiliateInfo"
        << QByteArray(R"({"id":5,"code":"C","tier":"2","total_count":3,"total_commission":900,"status":"active","created_at":"x"})")
        << QByteArray("format");
    // The missing total stays 0 although one commission was read, so it is not derived from the
    // length of the list. The missing aff_id and src_id are 0 too.
    QTest::newRow("commission list")
        << "CommissionList" << QByteArray(R"({"commissions":[{"id":1,"amount":50,"distance":1,"created_at":"2026-03-01T10:00:00Z"}]})")
        << QByteArray(R"({"total":0,"commissions":[{"id":1,"aff_id":0,"src_id":0,"amount":50,"distance":1,"created_at":"2026-03-01T10:00:00.000Z"}]})");
    QTest::newRow("by_distance null level reads 0")
        << "CommissionSummary" << fixture("commission_summary.json")
        << QByteArray(R"({"total_earned":1200,"this_month":300,"total_count":2,"total_commission":1200,"by_distance":{"1":1200,"2":0}})");
    // The keys are read as integers, so "1" and "01" are both level 1. The later one replaces the
    // 10 with 11, and the levels come out as 1, 2, 3 whatever their order in the input.
    QTest::newRow("by_distance out of order, one level twice: by level, the later key")
        << "CommissionSummary" << QByteArray(R"({"by_distance":{"3":30,"1":10,"2":20,"01":11}})")
        << QByteArray(R"({"total_earned":0,"this_month":0,"total_count":0,"total_commission":0,"by_distance":{"1":11,"2":20,"3":30}})");
    QTest::newRow("by_distance key not a number")
        << "CommissionSummary" << QByteArray(R"({"by_distance":{"one":1}})") << QByteArray("format");
    QTest::newRow("wallet held balance stands in, available is balance")
        << "WalletInfo" << fixture("wallet.json")
        << QByteArray(R"({"id":"w-9001","balance":1250,"clearing":500,"available":1250,"next":"2026-03-04T10:00:00.000Z","currency":"AUD","status":"active"})");
    // An available_balance that is given is used, so 4 is kept beside a balance of 10. With no
    // clearing amount the result is 0, and the unreadable payout time becomes no time instead of a
    // failure.
    QTest::newRow("wallet neither balance, unreadable next")
        << "WalletInfo" << QByteArray(R"({"id":"w","balance":10,"available_balance":4,"next_available_at":"soon","currency":"AUD","status":"active"})")
        << QByteArray(R"({"id":"w","balance":10,"clearing":0,"available":4,"next":null,"currency":"AUD","status":"active"})");
    // The currency has no default: an amount without one fails the whole wallet.
    QTest::newRow("wallet missing currency") << "WalletInfo" << QByteArray(R"({"id":"w","balance":10,"status":"active"})")
                                             << QByteArray("format");
    QTest::newRow("wallet transactions fixture")
        << "WalletTransactions" << fixture("wallet_transactions.json")
        << QByteArray(R"({"wallet_id":"w-9001","balance":1250,"currency":"AUD","transactions":[{"id":1,"type":"commission","amount":1200},{"id":2,"type":"withdrawal","amount":-500}]})");
    QTest::newRow("wallet transactions balance text")
        << "WalletTransactions" << QByteArray(R"({"wallet_id":"w","balance":"1","currency":"AUD"})") << QByteArray("format");
    // A numeric id is turned into text, and a missing token reads as an empty text, not as an
    // error.
    QTest::newRow("auth token id number") << "AuthToken" << QByteArray(R"({"id":1001})")
                                          << QByteArray(R"({"id":"1001","token":""})");
}

void TstModels::reading()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    // The parse stands outside the try block, so broken input, such as a fixture that was not
    // found, cannot be mistaken for a failed conversion that the row expects.
    const Json in = Json::parse(input.toStdString());
    QByteArray actual;
    // Handlers are tried in order, so the specific one stands before std::exception. A FormatError
    // is reduced to one word, leaving its message free to change; for other exceptions the message
    // itself is part of what the row checks.
    try {
        actual = QByteArray::fromStdString(readers().at(model)(in).dump());
    } catch (const FormatError &) {
        actual = "format";
    } catch (const std::exception &e) {
        actual = "error: " + QByteArray(e.what());
    }
    // Compares the dumped text byte by byte, so the order of the keys, a left-out key against a
    // null, and 3 against 3.0 all count.
    QCOMPARE(actual, expected);
}

void TstModels::requestBodiesKeepKeyOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // Shared by the rows below. In a body its three fields are not nested in an object of their
    // own: they follow the password, if there is one, and come before the code.
    const DeviceFields pc{"PC", "S1", "windows 11"};

    // An absent optional leaves its key out altogether: no "email":null is sent when signing in by
    // username.
    QTest::newRow("login with username") << QByteArray::fromStdString(LoginRequest{std::nullopt, "neo", "pw", pc}.toJson().dump())
                                         << QByteArray(R"({"username":"neo","password":"pw","name":"PC","serial":"S1","system":"windows 11"})");
    QTest::newRow("register with code and referrer")
        << QByteArray::fromStdString(RegisterRequest{"a@b.c", std::nullopt, "pw", pc, "123456", "DEMO42"}.toJson().dump())
        << QByteArray(R"({"email":"a@b.c","password":"pw","name":"PC","serial":"S1","system":"windows 11","code":"123456","referrer":"DEMO42"})");
    // With every optional absent, nothing but the device fields remains, and these are not
    // optional.
    QTest::newRow("silent guest: device fields only")
        << QByteArray::fromStdString(RegisterRequest{std::nullopt, std::nullopt, std::nullopt, pc, std::nullopt, std::nullopt}.toJson().dump())
        << QByteArray(R"({"name":"PC","serial":"S1","system":"windows 11"})");
    QTest::newRow("reset without code") << QByteArray::fromStdString(ResetPasswordRequest{"a@b.c", "new", pc, std::nullopt}.toJson().dump())
                                        << QByteArray(R"({"email":"a@b.c","password":"new","name":"PC","serial":"S1","system":"windows 11"})");
    QTest::newRow("delete with both names and code")
        << QByteArray::fromStdString(DeleteAccountRequest{"a@b.c", "neo", "pw", pc, "999"}.toJson().dump())
        << QByteArray(R"({"email":"a@b.c","username":"neo","password":"pw","name":"PC","serial":"S1","system":"windows 11","code":"999"})");
    QTest::newRow("withdraw") << QByteArray::fromStdString(WithdrawRequest{"N", "123", "1 St", "Sydney", "2000", "AUD"}.toJson().dump())
                              << QByteArray(R"({"name":"N","account":"123","address":"1 St","city":"Sydney","post":"2000","target_currency":"AUD"})");
    // The default-constructed request gives an empty object, not an empty text or a depth of 0.
    QTest::newRow("downline without depth") << QByteArray::fromStdString(DownlineRequest{}.toJson().dump()) << QByteArray("{}");
    QTest::newRow("downline depth") << QByteArray::fromStdString(DownlineRequest{3}.toJson().dump()) << QByteArray(R"({"depth":3})");
    // The descriptor names system before name and has no serial. The body still has the fixed
    // order name, serial, system, and the missing serial is sent as an empty text instead of being
    // left out.
    QTest::newRow("device fields from a descriptor missing some")
        << QByteArray::fromStdString(LoginRequest{"a@b.c", std::nullopt, "pw", DeviceFields::fromJson(Json{{"system", "windows 10"}, {"name", "X"}})}.toJson().dump())
        << QByteArray(R"({"email":"a@b.c","password":"pw","name":"X","serial":"","system":"windows 10"})");
}

void TstModels::requestBodiesKeepKeyOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

void TstModels::completeLegalDocumentsKeepsOrder()
{
    // Entries 1 and 4 are complete. Entry 2 has a policy of nothing but white space, the third is
    // not an object, and entry 3 has a number as its policy; each of these is skipped without
    // failing the list.
    const Json docs = Json::parse(R"([{"id":1,"user_agreement":" Terms ","privacy_policy":"P"},
                                      {"id":2,"user_agreement":"T","privacy_policy":"  \n"},
                                      "not a map",
                                      {"id":3,"user_agreement":"T3","privacy_policy":7},
                                      {"id":4,"user_agreement":"T4","privacy_policy":"P4"}])");
    const auto kept = completeLegalDocuments(docs);
    QCOMPARE(kept.size(), std::size_t(2));
    QCOMPARE(kept[0]["id"].get<int>(), 1);
    // White space matters just for deciding whether a text is blank. The text that is kept is not
    // trimmed.
    QCOMPARE(kept[0]["user_agreement"].get<std::string>(), std::string(" Terms "));
    QCOMPARE(kept[1]["id"].get<int>(), 4);
    // A single document that is not wrapped in an array gives an empty result, not a list of one.
    QVERIFY(completeLegalDocuments(Json{{"id", 1}}).empty());
}

void TstModels::domainList()
{
    // The value is const, and operator[] on a const JSON object requires the key to exist, so the
    // fixture must hold "rules" with at least one entry that has the domain key.
    const Json rule = Json::parse(fixture("rule.json").toStdString());
    QCOMPARE(parseDomainList(rule["rules"][0]["referral_short_domains"]),
             (QStringList{"vtrl.example.net", "go.example.net"}));
    // A lone text is not treated as a list of one domain.
    QVERIFY(parseDomainList(Json("vtrl.example.net")).isEmpty());
}

QTEST_GUILESS_MAIN(TstModels)
#include "tst_models.moc"
