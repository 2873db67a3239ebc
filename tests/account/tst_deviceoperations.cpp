// The device operations against the local service on virtual time: the listing with
// its limit, current-device mark and cache fallbacks, a failed listing reported as a
// failure, an answer that outlives its sign-in, and the removal with its local refusal.

#include "accounttestsupport.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Runs device listings and removals through an account stack and checks what callers, the
// provider's state, the stored preferences and the request log show afterwards. Most tests sign
// in, may put a known device list in place, script the next reply for a path, and then drive one
// coroutine to its end. Some call the service directly to see its raw result map with code,
// message and data; others go through the provider to see the error text, limit and list it
// exposes. A scripted reply answers one request here, so a test that lists twice has to script
// twice.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Seeds and checks go through the same key function, so that a test addresses the entry under the
// name NetworkManager gives it and not under the bare name.
QString key(const char *name)
{
    return NetworkManager::key(name);
}

// The name follows from the id, so "d-9" is called "PC d-9". No "is_current" is set here: that
// mark has to come from the service.
QVariantMap deviceMap(const QString &id, const QString &serial)
{
    return {{"id", id}, {"user_id", "1001"}, {"name", "PC " + id}, {"serial", serial}, {"system", "windows 11"},
            {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-02T00:00:00Z"}};
}

// A missing "data" or "devices" reads as an empty list, because a failed lookup converts to an
// empty map or list. A size of 0 therefore covers both an empty list and none at all.
QVariantList devicesOf(const QVariantMap &result)
{
    return result.value("data").toMap().value("devices").toList();
}

} // namespace

class TstDeviceOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. It calls init and cleanup around every data row, and a
    // slot ending in _data supplies the rows for the slot without that ending, so the two must be
    // renamed together.
    void init();
    void cleanup();

    void listingMarksTheCurrentDeviceAndStoresTheList();
    void deviceLimit_data();
    void deviceLimit();
    void failedListing_data();
    void failedListing();
    void signedOutListingSendsNothing_data();
    void signedOutListingSendsNothing();
    void listingWithoutBaseUrl_data();
    void listingWithoutBaseUrl();
    void answerOfAnEarlierSignInChangesNothing();
    void removal_data();
    void removal();
    void removingASerialTwoMapsShareRemovesBoth();

private:
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        // The task is moved in because a coroutine task has a single owner. The last argument is
        // left out in the test of an earlier sign-in, where virtual time must stand still.
        return valueOf(runToEnd(std::move(task), *m_stack.clock, true));
    }
    // A void task has no value to unpack, so completion first wraps it into one with a bool
    // outcome, and both overloads then share the same path.
    void run(QCoro::Task<void> task) { valueOf(runToEnd(completion(std::move(task)), *m_stack.clock, true)); }
    void signIn(const QString &identifier = QStringLiteral("demomember"))
    {
        const bool ok = run(m_stack.provider->login(identifier, QStringLiteral("pw"), QStringLiteral("Login failed"),
                                                    QString(), ApiProvider::LoginUnavailableTexts{}));
        // A failed check here returns from this helper only; the calling test goes on and fails at
        // its own checks.
        QVERIFY(ok);
        QTRY_VERIFY(m_stack.provider->user().has_value());
        // Cleared last, so that the request counts in the tests start at 0 and leave out the
        // traffic of the sign-in.
        m_stack.api->clearLog();
    }
    // The service's kept list, as a listing or a restore would leave it, and the
    // provider's copy of it.
    void keep(const QVariantList &devices)
    {
        // The order matters: the mark is set on the list just stored, and only then is that list
        // published to the provider. The wait below compares sizes, so it ends at once if the
        // provider already holds a list of that length.
        m_stack.service->setDevices(devices);
        m_stack.service->markCurrentDevice();
        m_stack.service->publishDevices();
        QTRY_COMPARE(m_stack.provider->devices().size(), devices.size());
    }

    AccountStack m_stack;
};

void TstDeviceOperations::init()
{
    QVERIFY(m_stack.open());
    LogCapture::start();
}

void TstDeviceOperations::cleanup()
{
    // Runs after a failed check too, so the stack is finished even when a test returns early.
    m_stack.finish();
}

void TstDeviceOperations::listingMarksTheCurrentDeviceAndStoresTheList()
{
    signIn();
    // Created after the sign-in, so that only signals from the listing are counted.
    QSignalSpy published(m_stack.service, &ApiService::devicesChanged);

    run(m_stack.provider->loadDevices());

    const auto listings = m_stack.requestsTo("/device");
    QCOMPARE(listings.size(), 1);
    QCOMPARE(listings.first().method, QByteArray("POST"));
    QCOMPARE(listings.first().header("Authorization"), QByteArray("Bearer demo-token-1001"));
    const QVariantList devices = m_stack.provider->devices();
    QCOMPARE(devices.size(), 3);
    // "is_current" by the id the user record names, not by position or serial.
    QStringList current;
    // Collecting the ids checks two things at once: that exactly one device is marked, and which
    // one it is.
    for (const QVariant &d : devices)
        if (d.toMap().value("is_current").toBool())
            current << d.toMap().value("id").toString();
    QCOMPARE(current, QStringList{"d-2001"});
    QCOMPARE(m_stack.provider->deviceLimit(), 3);
    QVERIFY(!m_stack.provider->errorMessage());
    QTRY_COMPARE(published.count(), 1);
    // A missing entry becomes an empty string, so the check below fails in the ordinary way
    // instead of reading an empty optional.
    const QString stored = m_stack.prefs->getString(key("user_devices")).value_or(QString());
    // "d-2008" is not the current device, so finding it shows that the stored text holds more than
    // the marked entry.
    QVERIFY(stored.contains("\"d-2008\""));
}

void TstDeviceOperations::deviceLimit_data()
{
    // The raw JSON placed in the data part of the second reply; the other two columns are the
    // limit and the number of devices expected after it.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("count");

    // Each row follows a listing that set the limit to 7.
    QTest::newRow("a bare list keeps the limit") << QByteArray(R"([{"id":"a","serial":"A"},{"id":"b","serial":"B"}])") << 7 << 2;
    QTest::newRow("\"5\" sets 5") << QByteArray(R"({"devices":[],"device_limit":"5"})") << 5 << 0;
    QTest::newRow("12 sets 12") << QByteArray(R"({"devices":[{"id":"a"}],"device_limit":12})") << 12 << 1;
    // Only a number above 0 replaces the limit. With 0, -1 or a text that is no number, the 7 from
    // the first listing stays.
    QTest::newRow("0 leaves it") << QByteArray(R"({"devices":[],"device_limit":0})") << 7 << 0;
    QTest::newRow("-1 leaves it") << QByteArray(R"({"devices":[],"device_limit":-1})") << 7 << 0;
    QTest::newRow("\"x\" leaves it") << QByteArray(R"({"devices":[],"device_limit":"x"})") << 7 << 0;
    // Limit and list are read independently: without a "devices" key the list is empty, yet the
    // limit still goes from 7 to 4.
    QTest::newRow("no devices key: empty") << QByteArray(R"({"device_limit":4})") << 4 << 0;
    QTest::newRow("other data: empty") << QByteArray(R"("none")") << 7 << 0;
}

void TstDeviceOperations::deviceLimit()
{
    QFETCH(QByteArray, data);
    QFETCH(int, limit);
    QFETCH(int, count);
    signIn();
    QCOMPARE(m_stack.provider->deviceLimit(), ApiProvider::kDefaultDeviceLimit);
    // 7 differs from the default checked just above, so a row expecting 7 can tell a limit that
    // was kept from one that fell back to the default.
    m_stack.api->script("POST", "/device", ScriptedReply::envelope(0, "ok", R"({"devices":[],"device_limit":7})"));
    run(m_stack.provider->loadDevices());
    QCOMPARE(m_stack.provider->deviceLimit(), 7);

    m_stack.api->script("POST", "/device", ScriptedReply::envelope(0, "ok", data));
    run(m_stack.provider->loadDevices());

    QCOMPARE(m_stack.provider->deviceLimit(), limit);
    QCOMPARE(m_stack.provider->devices().size(), count);
    QVERIFY(!m_stack.provider->errorMessage());
}

void TstDeviceOperations::failedListing_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fromCache");

    // With a list in hand, a 429 gets a text of its own, while a 500 keeps the service's message.
    // Both keep their failure code although devices are returned.
    QTest::newRow("429 with a cache answers from it")
        << true << ScriptedReply::envelope(429, "Too many requests", "null", 429) << 429
        << "Rate limit exceeded. Using cached data." << true;
    QTest::newRow("500 with a cache answers from it") << true << ScriptedReply::envelope(500, "Database down", "null", 500)
                                                      << 500 << "Database down" << true;
    QTest::newRow("429 with an empty cache fails") << false << ScriptedReply::envelope(429, "Too many requests", "null", 429)
                                                   << 429 << "Too many requests" << false;
    QTest::newRow("500 with an empty cache fails") << false << ScriptedReply::envelope(500, QString(), "null", 500) << 500
                                                   << "Failed to load devices" << false;
    // A code of 0 is not enough: without data the listing is turned into a 500 with its own
    // message.
    QTest::newRow("a success without data fails") << false << ScriptedReply::envelope(0, "ok") << 500
                                                  << "Invalid response format from server" << false;
}

void TstDeviceOperations::failedListing()
{
    QFETCH(bool, cached);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, fromCache);
    signIn();
    if (cached)
        keep({deviceMap("d-2001", "S-A"), deviceMap("d-9", "S-B")});
    // 2 with a cache and 0 without. Both the provider and the service must still have this many
    // after two failed listings.
    const int before = int(m_stack.provider->devices().size());

    m_stack.api->script("POST", "/device", reply);
    const QVariantMap result = run(m_stack.service->getDevices());
    // The failure code stays even when the answer comes from the cache; "fromCache" and the
    // devices travel beside it, and the provider still reports an error.
    QCOMPARE(result.value("code").toInt(), code);
    QCOMPARE(result.value("message").toString(), message);
    QCOMPARE(result.value("data").toMap().value("fromCache").toBool(), fromCache);
    QCOMPARE(devicesOf(result).size(), fromCache ? 2 : 0);

    // The provider reports the failure and keeps what it showed.
    m_stack.api->script("POST", "/device", reply);
    run(m_stack.provider->loadDevices());
    QCOMPARE(m_stack.provider->errorMessage().value_or(QString()), message);
    QCOMPARE(m_stack.provider->devices().size(), before);
    QCOMPARE(m_stack.service->devices().size(), before);
}

void TstDeviceOperations::signedOutListingSendsNothing_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing kept") << false << "No devices found";
    QTest::newRow("a kept list") << true << "Using cached devices";
}

void TstDeviceOperations::signedOutListingSendsNothing()
{
    QFETCH(bool, cached);
    QFETCH(QString, message);
    if (cached)
        keep({deviceMap("d-1", "S-A")});

    const QVariantMap result = run(m_stack.service->getDevices());

    // There is no sign-in in this test, so the answer has to come from what the service holds.
    // Both rows end with code 0; only the message, the devices and "fromCache" tell them apart.
    QCOMPARE(m_stack.api->count("POST", "/device"), 0);
    QCOMPARE(result.value("code").toInt(), 0);
    QCOMPARE(result.value("message").toString(), message);
    QCOMPARE(devicesOf(result).size(), cached ? 1 : 0);
    QCOMPARE(result.value("data").toMap().value("fromCache").toBool(), cached);
}

void TstDeviceOperations::listingWithoutBaseUrl_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("a stored list") << true << 0 << "Devices retrieved from cache";
    // Only the start of the message is compared, because the text of the raised error follows the
    // colon.
    QTest::newRow("nothing stored") << false << 500 << "Failed to load devices: ";
}

void TstDeviceOperations::listingWithoutBaseUrl()
{
    QFETCH(bool, stored);
    QFETCH(int, code);
    QFETCH(QString, message);
    // A client that never found an endpoint: its request raises.
    NetworkManager network{DiscoverySettings{}};
    ApiClient client(network);
    ApiService service(client);
    InMemoryPreferencesStore prefs;
    InMemoryTokenStore tokens;
    // With a token present the listing gets past the signed-out answer and reaches the request
    // that raises.
    tokens.write(QStringLiteral("tok-offline"));
    // No user record is loaded here to name the current device, so this stored id decides the
    // mark: "d-2" is marked and "d-1" is not.
    prefs.setString(key("current_device_id"), QStringLiteral("d-2"));
    runToEnd(completion(service.initialize(prefs, &tokens)), *m_stack.clock);
    QVERIFY(!client.hasEndpoint());
    // Written after initialize has run, so the listing itself must read the store; a list loaded
    // at start-up would be empty.
    if (stored)
        prefs.setString(key("user_devices"), QStringLiteral(R"([{"id":"d-1","serial":"A"},{"id":"d-2","serial":"B"}])"));
    QSignalSpy published(&service, &ApiService::devicesChanged);

    const QVariantMap result = run(service.getDevices());

    QCOMPARE(result.value("code").toInt(), code);
    QVERIFY2(result.value("message").toString().startsWith(message), qPrintable(result.value("message").toString()));
    const QVariantList devices = devicesOf(result);
    QCOMPARE(devices.size(), stored ? 2 : 0);
    if (stored) {
        QVERIFY(result.value("data").toMap().value("fromCache").toBool());
        QVERIFY(!devices.at(0).toMap().value("is_current").toBool());
        QVERIFY(devices.at(1).toMap().value("is_current").toBool());
        QTRY_COMPARE(published.count(), 1);
    }
}

void TstDeviceOperations::answerOfAnEarlierSignInChangesNothing()
{
    signIn();
    ScriptedReply late = ScriptedReply::envelope(
        0, "ok", R"({"devices":[{"id":"d-old","serial":"OLD"},{"id":"d-old2","serial":"OLD2"}],"device_limit":8})");
    late.delayMs = 1500;
    m_stack.api->script("POST", "/device", late);
    QSignalSpy published(m_stack.service, &ApiService::devicesChanged);
    // Shared with the collector, so the outcome stays alive for as long as the listing may still
    // write to it.
    auto listing = std::make_shared<Outcome<bool>>();
    collect(completion(m_stack.provider->loadDevices()), listing);
    // The request must have reached the service before the logout, or the answer would not belong
    // to the earlier sign-in.
    QTRY_COMPARE(m_stack.api->count("POST", "/device"), 1);

    // Signed out and in as the next account while the answer is on its way; virtual time
    // stands still, so no time-out ends the listing early.
    valueOf(runToEnd(m_stack.provider->logout(true), *m_stack.clock));
    const bool next = valueOf(runToEnd(m_stack.provider->login(QStringLiteral("mail.demo@example.com"), QStringLiteral("pw"),
                                                               QStringLiteral("Login failed"), QString(),
                                                               ApiProvider::LoginUnavailableTexts{}),
                                     *m_stack.clock));
    QVERIFY(next);
    QTRY_VERIFY(m_stack.provider->user().has_value());
    // Taken after the second sign-in, because logging out and in may publish device changes of
    // their own; only signals after this point would come from the late answer.
    const int publishedBefore = int(published.count());
    QTRY_VERIFY_WITH_TIMEOUT(listing->done, 10000);
    // Leaves time for anything still queued after the listing ends, so that the checks below would
    // see a late change.
    QTest::qWait(50);

    QVERIFY(m_stack.service->devices().isEmpty());
    QVERIFY(m_stack.provider->devices().isEmpty());
    QVERIFY(!m_stack.prefs->getString(key("user_devices")));
    // The late answer carried a limit of 8 and two devices; neither may show up for the next
    // account.
    QCOMPARE(m_stack.provider->deviceLimit(), ApiProvider::kDefaultDeviceLimit);
    QVERIFY(!m_stack.provider->errorMessage());
    QCOMPARE(int(published.count()), publishedBefore);
}

void TstDeviceOperations::removal_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("error");

    // Fills the reply column in rows where "scripted" is false; it is never handed to the service.
    const ScriptedReply none;
    // A device can be named by its id or its serial, so the refusal has to hold for both forms,
    // and neither may send a request.
    QTest::newRow("the current device by id") << "d-2001" << false << none << false << false
                                              << "The current device cannot be removed";
    QTest::newRow("the current device by serial") << "S-CUR" << false << none << false << false
                                                  << "The current device cannot be removed";
    QTest::newRow("another device") << "S-OTHER" << false << none << true << true << "";
    QTest::newRow("refused by the service") << "S-OTHER" << true << ScriptedReply::envelope(403, "Not yours", "null", 403)
                                            << true << false << "Not yours";
    QTest::newRow("refused without message") << "S-OTHER" << true << ScriptedReply::envelope(500, QString(), "null", 500)
                                             << true << false << "Failed to remove device";
}

void TstDeviceOperations::removal()
{
    QFETCH(QString, id);
    QFETCH(bool, scripted);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, sent);
    QFETCH(bool, removed);
    QFETCH(QString, error);
    signIn();
    keep({deviceMap("d-2001", "S-CUR"), deviceMap("d-7", "S-OTHER")});
    if (scripted)
        m_stack.api->script("DELETE", "/device/" + id.toUtf8(), reply);

    const bool ok = run(m_stack.provider->removeDevice(id));

    QCOMPARE(ok, removed);
    QCOMPARE(m_stack.provider->errorMessage().value_or(QString()), error);
    // The path carries the text exactly as it was passed in, so removing "S-OTHER" asks for
    // /device/S-OTHER and not for "d-7".
    QCOMPARE(m_stack.requestsTo("/device/" + id.toUtf8()).size(), sent ? 1 : 0);
    // A removal reloads the list.
    QCOMPARE(m_stack.api->count("POST", "/device"), removed ? 1 : 0);
}

void TstDeviceOperations::removingASerialTwoMapsShareRemovesBoth()
{
    signIn();
    keep({deviceMap("d-2001", "S-CUR"), deviceMap("d-7", "DUP"), deviceMap("d-8", "DUP")});

    // Called on the service, not the provider, so no reload replaces the list: what is left shows
    // the local removal. One request for "DUP" drops both "d-7" and "d-8", and only "d-2001"
    // stays.
    const QVariantMap result = run(m_stack.service->removeDevice(QStringLiteral("DUP")));

    QCOMPARE(result.value("code").toInt(), 0);
    QCOMPARE(result.value("message").toString(), "Device removed successfully");
    QCOMPARE(m_stack.requestsTo("/device/DUP").size(), 1);
    const QVariantList left = m_stack.service->devices();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().toMap().value("id").toString(), "d-2001");
    QTRY_COMPARE(m_stack.provider->devices().size(), 1);
}

QTEST_MAIN(TstDeviceOperations)
#include "tst_deviceoperations.moc"
