// The devices screen's controller against the local service on virtual time: the serial
// mask, icons and system labels, the summary and the device area's states, reloading,
// the removal with its banners, and a screen that goes while a removal runs.

#include "accounttestsupport.h"
#include "devicesscreencontroller.h"
#include "localizationscope.h"
#include "zelmessenger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <functional>

using namespace std::chrono_literals;

class TstDevicesScreenController : public AccountScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void serialMask_data();
    void serialMask();
    void iconAndSystemLabel_data();
    void iconAndSystemLabel();
    void summaryAndAreas();
    void outageNeverReadsAsNoDevices_data();
    void outageNeverReadsAsNoDevices();
    void reloadWhileLoadingStartsAnother();
    void removal_data();
    void removal();
    void removalOnAHeldServiceIsToldDone_data();
    void removalOnAHeldServiceIsToldDone();
    void copySerialCopiesTheWholeSerial();
    void screenGoneDuringRemovalShowsNothing();

private:
    void signIn()
    {
        QVERIFY(run(m_stack.provider->login(QStringLiteral("demomember"), QStringLiteral("pw"), QStringLiteral("Login failed"),
                                            QString(), ApiProvider::LoginUnavailableTexts{})));
        m_stack.api->clearLog();
    }
    // Waits in real time for the loopback traffic while the app clock moves on (the
    // current-device mark after a listing waits 200 ms on it).
    bool waitFor(const std::function<bool()> &condition)
    {
        for (int i = 0; i < 400 && !condition(); ++i) {
            QTest::qWait(10);
            m_stack.clock->advance(20ms);
        }
        return condition();
    }
    QVariantMap cardWithSerial(const QString &serial) const
    {
        for (const QVariant &c : m_screen->cards())
            if (c.toMap().value("serial").toString() == serial)
                return c.toMap();
        return {};
    }

    DevicesScreenController *m_screen = nullptr;
    FakeNavigator m_navigator;
};

void TstDevicesScreenController::init()
{
    QVERIFY(openScreenWorld());
    m_navigator.calls.clear();
    m_screen = new DevicesScreenController(m_root);
    m_screen->setApiProvider(m_stack.provider);
    m_screen->setNavigator(&m_navigator);
}

void TstDevicesScreenController::cleanup()
{
    closeScreenWorld();
}

void TstDevicesScreenController::serialMask_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("8 characters whole") << "ABCDEFGH" << "ABCDEFGH";
    QTest::newRow("9 characters: first 8, dots, last 4") << "ABCDEFGHI" << "ABCDEFGH\u2022\u2022\u2022\u2022FGHI";
    QTest::newRow("a machine id") << "4C4C4544-0042-3510-8051-B7C04F4E3732" << "4C4C4544\u2022\u2022\u2022\u20223732";
}

void TstDevicesScreenController::serialMask()
{
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    QCOMPARE(maskSerial(serial), shown);
}

void TstDevicesScreenController::iconAndSystemLabel_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::newRow("linux in capitals") << "LINUX" << "Linux" << "desktop";
    QTest::newRow("this app's own text") << "windows Windows 11 Pro" << "windows Windows 11 Pro" << "desktop";
    QTest::newRow("windows") << "Windows" << "Windows" << "desktop";
    QTest::newRow("macos in any case") << "MacOS" << "macOS" << "laptop";
    QTest::newRow("mac") << "mac" << "macOS" << "phone-button";
    QTest::newRow("ios") << "iOS" << "iOS" << "phone";
    QTest::newRow("android") << "android" << "Android" << "android";
    QTest::newRow("mobile, localised") << "Mobile" << "Mobile" << "phone-button";
    QTest::newRow("desktop, localised") << "desktop" << "Desktop" << "phone-button";
    QTest::newRow("anything else") << "Solaris 11" << "Solaris 11" << "phone-button";
}

void TstDevicesScreenController::iconAndSystemLabel()
{
    QFETCH(QString, system);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QCOMPARE(deviceSystemLabel(system, nullptr), label);
    QCOMPARE(devicePlatformIcon(system), icon);
}

void TstDevicesScreenController::summaryAndAreas()
{
    // Signed out: no devices, the default limit.
    QCOMPARE(m_screen->area(), QStringLiteral("empty"));
    QCOMPARE(m_screen->deviceCount(), 0);
    QCOMPARE(m_screen->deviceLimit(), 10);

    // Three devices and no limit received: the count alone, no limit that was not read.
    signIn();
    m_stack.api->script("POST", "/device",
                        ScriptedReply::envelope(0, "ok", R"([{"id":"d-2001","serial":"A","name":"<b>PC</b>","system":"linux"},)"
                                                         R"({"id":"d-2","serial":"B"},{"id":"d-3","serial":"C"}])"));
    QSignalSpy changed(m_screen, &DevicesScreenController::stateChanged);
    m_screen->start();
    QTRY_COMPARE(m_screen->area(), QStringLiteral("list"));
    QVERIFY(changed.count() > 0);
    QCOMPARE(m_screen->deviceCount(), 3);
    QCOMPARE(m_screen->deviceLimit(), 10);
    QCOMPARE(m_screen->summaryText(), QStringLiteral("3"));
    const QVariantMap first = m_screen->cards().first().toMap();
    QCOMPARE(first.value("name").toString(), "<b>PC</b>");
    QCOMPARE(first.value("systemLabel").toString(), "Linux");
    QCOMPARE(first.value("icon").toString(), "desktop");
    QVERIFY(first.value("isCurrent").toBool());
    // A device without a name or serial reads empty texts.
    const QVariantMap second = m_screen->cards().at(1).toMap();
    QCOMPARE(second.value("name").toString(), QString());
    QVERIFY(!second.value("isCurrent").toBool());

    // Read again: the account's limit.
    m_screen->reload();
    QVERIFY(waitFor([this] { return m_screen->deviceLimit() == 3 && !m_screen->loading(); }));
    QCOMPARE(m_screen->area(), QStringLiteral("list"));
    QCOMPARE(m_screen->summaryText(), QStringLiteral("%1 / 3").arg(m_screen->deviceCount()));

    // An account without devices.
    m_stack.api->script("POST", "/device", ScriptedReply::envelope(0, "ok", R"({"devices":[],"device_limit":3})"));
    m_screen->reload();
    QVERIFY(waitFor([this] { return m_screen->area() == QLatin1String("empty"); }));
}

namespace {

const QString kTooMany = QStringLiteral("Too many requests, please wait 15 minutes");

// The shared outages, and beside them: slow (held past the time-out, then answered), a
// gateway's 502 page and the service's own 429.
ScriptedReply deviceOutage(const QString &kind)
{
    if (kind == QLatin1String("502 page"))
        return ScriptedReply::raw(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
    if (kind == QLatin1String("429"))
        return ScriptedReply::envelope(429, kTooMany, "null", 429);
    if (kind == QLatin1String("slow"))
        return ScriptedReply::hang();
    return outageReply(kind);
}

} // namespace

void TstDevicesScreenController::outageNeverReadsAsNoDevices_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("known");
    for (const QString &outage : kOutages + QStringList{QStringLiteral("slow"), QStringLiteral("502 page"), QStringLiteral("429")}) {
        QTest::newRow(qPrintable(outage + QStringLiteral(", no list known"))) << outage << false;
        QTest::newRow(qPrintable(outage + QStringLiteral(", a list known"))) << outage << true;
    }
}

// The service gone, refusing or held past the listing's time-out: the known list stays
// with its count; with none known, the loading state while the listing is out, then the
// failure with its retry. Never "No devices found", never a limit that was not read. A
// refresh asked for says it failed; once the service answers, the retry brings the list.
void TstDevicesScreenController::outageNeverReadsAsNoDevices()
{
    QFETCH(QString, outage);
    QFETCH(bool, known);
    signIn();
    const QString kept = QStringLiteral("3 / 3");
    if (known) {
        m_stack.api->script("POST", "/device",
                            ScriptedReply::envelope(0, "ok", R"({"devices":[{"id":"d-1","serial":"A"},{"id":"d-2","serial":"B"},)"
                                                             R"({"id":"d-3","serial":"C"}],"device_limit":3})"));
        run(m_screen->reloadFlow());
        QCOMPARE(m_screen->area(), QStringLiteral("list"));
        QCOMPARE(m_screen->summaryText(), kept);
        m_stack.clock->advance(10s);
        QCOMPARE(banner(), QString());
    }
    m_stack.api->script("POST", "/device", deviceOutage(outage), -1);
    auto flow = start(m_screen->reloadFlow());
    QTRY_VERIFY(m_stack.api->count("POST", "/device") > (known ? 1 : 0));
    // Out for as long as it is held: the loading state, or the list known.
    if (outage == QLatin1String("held") || outage == QLatin1String("slow")) {
        QVERIFY(m_screen->loading());
        QCOMPARE(m_screen->area(), known ? QStringLiteral("list") : QStringLiteral("loading"));
        QCOMPARE(m_screen->summaryText(), known ? kept : QStringLiteral("\u2014"));
    }
    finish(flow);
    QVERIFY(!m_screen->loading());
    QCOMPARE(m_screen->area(), known ? QStringLiteral("list") : QStringLiteral("failed"));
    QCOMPARE(m_screen->deviceCount(), known ? 3 : 0);
    QCOMPARE(m_screen->summaryText(), known ? kept : QStringLiteral("\u2014"));
    // A refusal in the service's own words; else it could not be reached.
    const QString told = outage == QLatin1String("429") ? kTooMany : QStringLiteral("Unable to connect to server");
    QCOMPARE(banner(), told);
    if (!known)
        QCOMPARE(m_screen->failureText(), told);

    // The service answers again: late (slow), or to the retry.
    m_stack.api->clearScripts();
    m_stack.clock->advance(10s);
    if (outage != QLatin1String("slow"))
        m_screen->retry();
    QVERIFY(waitFor([this] { return m_screen->deviceLimit() == 3 && !m_screen->loading(); }));
    QCOMPARE(m_screen->area(), QStringLiteral("list"));
    QCOMPARE(m_screen->summaryText(), QStringLiteral("%1 / 3").arg(m_screen->deviceCount()));
    QVERIFY(m_screen->deviceCount() > 0);
}

void TstDevicesScreenController::reloadWhileLoadingStartsAnother()
{
    signIn();
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"devices":[{"id":"d-1","serial":"A"}]})");
    slow.delayMs = 400;
    m_stack.api->script("POST", "/device", slow, 2);
    m_screen->reload();
    QTRY_VERIFY(m_screen->loading());
    m_screen->reload();
    QTRY_COMPARE(m_stack.api->count("POST", "/device"), 2);
    QVERIFY(waitFor([this] { return !m_screen->loading(); }));
    QCOMPARE(m_screen->deviceCount(), 1);
}

void TstDevicesScreenController::removal_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("bannerText");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("limited"); // the service answers the removal with its 429
    QTest::newRow("another device") << "R5CT80ABCDE" << true << "Device removed successfully" << 2 << false;
    QTest::newRow("the current device") << "4C4C4544-0042-3510-8051-B7C04F4E3732" << false
                                        << "The current device cannot be removed" << 3 << false;
    QTest::newRow("a device without serial") << "" << false << "Device ID not found" << 3 << false;
    QTest::newRow("refused with 429: in its own words") << "R5CT80ABCDE" << true << kTooMany << 3 << true;
}

void TstDevicesScreenController::removal()
{
    QFETCH(QString, serial);
    QFETCH(bool, sent);
    QFETCH(QString, bannerText);
    QFETCH(int, left);
    QFETCH(bool, limited);
    signIn();
    run(m_stack.provider->loadDevices());
    QCOMPARE(m_screen->deviceCount(), 3);
    if (limited)
        m_stack.api->script("DELETE", "/device/R5CT80ABCDE", ScriptedReply::envelope(429, kTooMany, "null", 429));
    QVariantMap card = serial.isEmpty() ? m_screen->cards().last().toMap() : cardWithSerial(serial);
    if (serial.isEmpty())
        card.remove(QStringLiteral("serial"));
    QVERIFY(!card.isEmpty());

    run(m_screen->removeDeviceFlow(card));

    QCOMPARE(banner(), bannerText);
    int deletes = 0;
    for (const LoggedRequest &r : m_stack.api->requests())
        deletes += r.method == "DELETE" ? 1 : 0;
    QCOMPARE(deletes, sent ? 1 : 0);
    QTRY_COMPARE(m_screen->deviceCount(), left);
}

void TstDevicesScreenController::removalOnAHeldServiceIsToldDone_data()
{
    QTest::addColumn<int>("heldFor");
    QTest::newRow("answered past the time-out") << 45;
    QTest::newRow("answered once the client had given up") << 140;
}

// The service takes the removal but answers only later: past the time-out the removal
// is still on its way (no failure told, the device kept, its card taking no second
// removal); once the service answers, or the list read after the client gave up shows
// the device gone, it is told done and the list is right without a refresh.
void TstDevicesScreenController::removalOnAHeldServiceIsToldDone()
{
    QFETCH(int, heldFor);
    signIn();
    run(m_stack.provider->loadDevices());
    QCOMPARE(m_screen->deviceCount(), 3);
    const QString serial = QStringLiteral("R5CT80ABCDE");
    const QVariantMap card = cardWithSerial(serial);
    m_stack.api->pause();
    auto removing = start(m_screen->removeDeviceFlow(card));
    QTRY_COMPARE(m_stack.api->count("DELETE", "/device/R5CT80ABCDE"), 1);
    for (int s = 0; s < heldFor; ++s) {
        m_stack.clock->advance(1s);
        QTest::qWait(2);
        if (s == 40) {
            QVERIFY(!removing->done);
            QCOMPARE(banner(), QString());
            QVERIFY(m_screen->removing().contains(serial));
            QVERIFY(m_screen->loading());
            m_screen->removeDevice(card);
        }
    }
    QCOMPARE(m_screen->deviceCount(), 3);
    m_stack.api->resume();
    finish(removing);
    QCOMPARE(banner(), QStringLiteral("Device removed successfully"));
    QCOMPARE(m_screen->deviceCount(), 2);
    QVERIFY(cardWithSerial(serial).isEmpty());
    QVERIFY(m_screen->removing().isEmpty());
    QVERIFY(!m_screen->loading());
}

void TstDevicesScreenController::copySerialCopiesTheWholeSerial()
{
    const QString serial = QStringLiteral("4C4C4544-0042-3510-8051-B7C04F4E3732");
    m_screen->copySerial(serial);
    QCOMPARE(QGuiApplication::clipboard()->text(), serial);
    QCOMPARE(banner(), QStringLiteral("Copied to clipboard"));
}

void TstDevicesScreenController::screenGoneDuringRemovalShowsNothing()
{
    signIn();
    run(m_stack.provider->loadDevices());
    ScriptedReply slow = ScriptedReply::envelope(0, "Device removed");
    slow.delayMs = 300;
    m_stack.api->script("DELETE", "/device/R5CT80ABCDE", slow);
    auto removing = std::make_shared<Outcome<bool>>();
    collect(completion(m_screen->removeDeviceFlow(cardWithSerial(QStringLiteral("R5CT80ABCDE")))), removing);
    QTRY_COMPARE(m_stack.api->count("DELETE", "/device/R5CT80ABCDE"), 1);
    m_screen->dispose();
    QVERIFY(waitFor([&] { return removing->done; }));
    QCOMPARE(banner(), QString());
    QCOMPARE(m_navigator.calls, QStringList());
}

QTEST_MAIN(TstDevicesScreenController)
#include "tst_devicesscreencontroller.moc"
