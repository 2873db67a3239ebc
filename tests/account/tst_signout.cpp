// Sign-out and account deletion against the local service on virtual time: the revoke
// of this device with its 5 s limit and the reasons it reports, what a sign-out clears
// and tells, the deletion code request, and the deletion with a code and in one step.

#include "accounttestsupport.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Lets a ScriptedReply be a column of the data tables below, as addColumn and QFETCH pass values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Expected by both deletion tests: as the message when a code is asked for, and as the error when
// a code is handed in for a user-name account. The comparison is with the whole text.
const QString kOneStep = QStringLiteral("This account was registered with a username and is deleted in one step");
// The expected request bodies in deletionCode() and deletion() spell this address out again, so a
// change here has to be made there too.
const QString kMailAccount = QStringLiteral("mail.demo@example.com");

// Goes through NetworkManager::key, so the tests ask the preferences for an entry by its bare name
// and don't repeat how the full key is built.
QString key(const char *name)
{
    return NetworkManager::key(name);
}

// A settlement record as the store keeps it for an account: a payment still being confirmed.
const QVariantList kOpenPayment{QVariantMap{{"id", "payment:o-9"}, {"kind", "payment"}, {"order", "o-9"},
                                            {"sentAt", "1767225600000000"}}};

} // namespace

// Each test signs in on a fresh stack, runs one provider call to its end on the stack's clock, and
// then compares three sides: what the call returned, which requests reached the local service, and
// what is left in the provider, the service object and the stores. The data tables hold the
// replies to script and the results expected for them.
class TstSignOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void signOut_data();
    void signOut();
    void signOutClearsTheSessionAndTellsTheStreams();
    void deletionCode_data();
    void deletionCode();
    void deletion_data();
    void deletion();

private:
    // Drives the coroutine to its end on the stack's clock and hands back its result, so a test
    // reads like a plain sequence of blocking calls.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_stack.clock, true));
    }
    // A Task<void> has no result to unwrap, so completion() first turns it into a task that the
    // same two helpers accept.
    void run(QCoro::Task<void> task) { valueOf(runToEnd(completion(std::move(task)), *m_stack.clock, true)); }
    // Signs in through the provider's own login, so the session, the stored values and the user
    // come about as they do in use. The wait is for the provider's user, which the tests read
    // right afterwards, for example to get the account's key.
    void signIn(const QString &identifier)
    {
        const bool ok = run(m_stack.provider->login(identifier, QStringLiteral("pw"), QStringLiteral("Login failed"),
                                                    QString(), ApiProvider::LoginUnavailableTexts{}));
        QVERIFY(ok);
        QTRY_VERIFY(m_stack.provider->user().has_value());
        // Drops the requests of the sign-in, so the counts in the tests start at zero and cover
        // only the call under test.
        m_stack.api->clearLog();
    }
    // Matches by prefix and not by one route, so a revoke sent to an unexpected id is counted too:
    // /device/S1 and /device/d-2001 both add one.
    int deviceDeletes() const
    {
        int n = 0;
        for (const LoggedRequest &r : m_stack.api->requests())
            n += r.method == "DELETE" && r.route.startsWith("/device/") ? 1 : 0;
        return n;
    }

    AccountStack m_stack;
};

// QTest calls this before each test function and before each row of a data table, so no row sees
// the session, scripts or log of the one before.
void TstSignOut::init()
{
    QVERIFY(m_stack.open());
    // The log checks in signOut() and deletionCode() count what was captured from here on.
    LogCapture::start();
}

void TstSignOut::cleanup()
{
    m_stack.finish();
}

void TstSignOut::signOut_data()
{
    QTest::addColumn<bool>("localOnly");
    QTest::addColumn<bool>("withSerial");
    QTest::addColumn<bool>("withDeviceId");
    // When false, the local service gives its own answer and the revoke column is not used.
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<ScriptedReply>("revoke");
    QTest::addColumn<QByteArray>("revokedRoute"); // empty: no request
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("logged");

    const ScriptedReply none;
    // The serial and the device id are both there, yet no request is expected: localOnly alone
    // holds the revoke back.
    QTest::newRow("local only") << true << true << true << false << none << QByteArray() << "Logout successful" << false;
    QTest::newRow("no serial and no device id")
        << false << false << false << false << none << QByteArray() << "Logout successful" << false;
    QTest::newRow("revoke 0") << false << true << true << false << none << QByteArray("/device/S1") << "Logout successful"
                              << false;
    // The serial comes first and the device id is the fallback. The row above has both and revokes
    // S1; this one has only the id and revokes d-2001.
    QTest::newRow("no serial: the device id is revoked")
        << false << false << true << false << none << QByteArray("/device/d-2001") << "Logout successful" << false;
    // Without a message from the service a fixed text takes the place of the reason. It starts
    // with a small "server" here and with a capital in the row that never answers; both are
    // compared exactly.
    QTest::newRow("revoke 404 without message")
        << false << true << true << true << ScriptedReply::envelope(404, QString(), "null", 404) << QByteArray("/device/S1")
        << "Logged out locally; server session could not be revoked" << false;
    QTest::newRow("revoke refused with a reason")
        << false << true << true << true << ScriptedReply::envelope(403, QStringLiteral("Device is locked"), "null", 403)
        << QByteArray("/device/S1") << "Logged out locally; Device is locked" << false;
    // The only row that expects a log entry. A refusal, as in the two rows above, is an answer and
    // goes into the message alone.
    QTest::newRow("revoke that never answers")
        << false << true << true << true << ScriptedReply::hang() << QByteArray("/device/S1")
        << "Logged out locally; Server session could not be revoked" << true;
}

void TstSignOut::signOut()
{
    QFETCH(bool, localOnly);
    QFETCH(bool, withSerial);
    QFETCH(bool, withDeviceId);
    QFETCH(bool, scripted);
    QFETCH(ScriptedReply, revoke);
    QFETCH(QByteArray, revokedRoute);
    QFETCH(QString, message);
    QFETCH(bool, logged);

    signIn(QStringLiteral("demomember"));
    // Replaces the descriptor with one that has a name but no serial, which leaves the device id
    // as the only thing to revoke by.
    if (!withSerial)
        m_stack.service->setDeviceInfo(QVariantMap{{QStringLiteral("name"), QStringLiteral("PC")}});
    if (!withDeviceId) {
        // Neither held nor stored: the sign-out reads the stored session first.
        m_stack.service->setCurrentDeviceId(std::nullopt);
        m_stack.prefs->remove(key("current_device_id"));
    }
    // The route to script is the one expected to be called, so a scripted row needs a revokedRoute
    // that isn't empty.
    if (scripted)
        m_stack.api->script("DELETE", revokedRoute, revoke);
    // Read while still signed in: after the sign-out the provider has no user to take the account
    // from, and the key is needed again for the last check.
    const QString account = ApiProvider::accountOf(m_stack.provider->user());
    QVERIFY(m_stack.store->setOpenSettlements(account, kOpenPayment));
    // Taken after the sign-in, so the difference further down measures the sign-out alone.
    const qint64 startedMs = m_stack.clock->monotonicMillis();

    const QVariantMap result = run(m_stack.provider->logout(localOnly));

    // The code is 0 in every row, also when the revoke was refused or never answered. Only the
    // message tells these cases apart.
    QCOMPARE(result.value("code").toInt(), 0);
    QCOMPARE(result.value("message").toString(), message);
    // This counts deletes on any device route, and the block below looks at the expected route.
    // Together they show that one revoke went out and that it went to the right device.
    QCOMPARE(deviceDeletes(), revokedRoute.isEmpty() ? 0 : 1);
    if (!revokedRoute.isEmpty()) {
        const auto sent = m_stack.requestsTo(revokedRoute);
        QCOMPARE(sent.size(), 1);
        // The revoke still carries the token of the session being closed, so the token may be
        // dropped only after this request has been made up.
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer demo-token-1001"));
    }
    QCOMPARE(LogCapture::count(QStringLiteral("[ApiService] Remote logout cleanup failed")), logged ? 1 : 0);
    // The wait for a silent service ends at the limit, not at the request's own time-out.
    if (logged)
        QCOMPARE(m_stack.clock->monotonicMillis() - startedMs, qint64(5000));
    // Holds for every row: a failed revoke doesn't keep the user signed in on this device.
    QVERIFY(!m_stack.provider->isLoggedIn());
    QVERIFY(!m_stack.service->authToken());
    // What the account left open waits for its return.
    QCOMPARE(m_stack.store->openSettlements(account), kOpenPayment);
}

void TstSignOut::signOutClearsTheSessionAndTellsTheStreams()
{
    signIn(QStringLiteral("demomember"));
    // Fills the device list and its stored copy, so that there is something for the sign-out to
    // clear.
    run(m_stack.provider->loadDevices());
    const QString devicesKey = key("user_devices");
    QVERIFY(m_stack.prefs->getString(devicesKey));
    // Written by hand, as nothing in this test stores it otherwise; the check for its removal
    // would prove nothing without it.
    m_stack.prefs->setString(key("user_bonus_status"), QStringLiteral("{}"));
    QVERIFY(m_stack.prefs->getString(key("current_user")));
    QVERIFY(m_stack.prefs->getString(key("current_device_id")));
    QVERIFY(m_stack.prefs->getString(key("auth_token_timestamp")));
    QVERIFY(m_stack.tokens->read());
    QVERIFY(!m_stack.provider->devices().isEmpty());

    // The three streams write into one list, which makes their order part of the check. They are
    // connected after the sign-in and the device load, so only what the sign-out sends is
    // recorded.
    QStringList events;
    connect(m_stack.service, &ApiService::userChanged, this,
            [&](const QVariant &user) { events << (user.isValid() ? "user" : "user none"); });
    connect(m_stack.service, &ApiService::devicesChanged, this,
            [&](const QVariantList &list) { events << QStringLiteral("devices %1").arg(list.size()); });
    connect(m_stack.service, &ApiService::ordersChanged, this,
            [&](const QVariantList &list) { events << QStringLiteral("orders %1").arg(list.size()); });
    QSignalSpy notified(m_stack.provider, &ApiProvider::changed);

    run(m_stack.provider->logout());
    QTRY_COMPARE(events, (QStringList{"user none", "devices 0", "orders 0"}));

    // The name is passed as the failure text, so a failing run tells which entry was left behind.
    for (const char *name : {"current_user", "current_device_id", "user_devices", "user_bonus_status", "auth_token_timestamp"})
        QVERIFY2(!m_stack.prefs->getString(key(name)), name);
    QVERIFY(!m_stack.tokens->read());
    QVERIFY(!m_stack.service->currentUser());
    QVERIFY(!m_stack.service->currentDeviceId());
    QVERIFY(m_stack.service->devices().isEmpty());
    QVERIFY(!m_stack.client->authToken());
    QVERIFY(!m_stack.provider->user());
    QVERIFY(m_stack.provider->devices().isEmpty());
    // At least one notification is asked for, not an exact number, so the provider is free to
    // notify more than once during a sign-out.
    QVERIFY(notified.count() >= 1);
    // The account's device limit went with it; the descriptor stays for the next sign-in.
    QCOMPARE(m_stack.provider->deviceLimit(), ApiProvider::kDefaultDeviceLimit);
    QVERIFY(!m_stack.service->deviceLimit());
    QCOMPARE(m_stack.service->deviceInfo()->value("serial").toString(), "S1");
}

void TstSignOut::deletionCode_data()
{
    QTest::addColumn<QString>("account");    // signed in by this identifier; empty: a user without e-mail
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("sent");          // a request went out
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    const ScriptedReply none;
    QTest::newRow("user-name account: one step, no request") << "demomember" << false << none << false << false << kOneStep;
    QTest::newRow("no e-mail") << "" << false << none << false << false << "User email not found";
    // Not scripted: this is the local service's own answer. A 401 counts as success here when its
    // message is about verification, because that is how the service says a code is on its way.
    QTest::newRow("401 about verification") << kMailAccount << false << none << true << true
                                            << "Verification code sent to your email";
    // The match on the message ignores case.
    QTest::newRow("401 with VERIFICATION in capitals")
        << kMailAccount << true << ScriptedReply::envelope(401, QStringLiteral("EMAIL VERIFICATION REQUIRED"), "null", 401)
        << true << true << "Verification code sent to your email";
    QTest::newRow("code 0 without message") << kMailAccount << true << ScriptedReply::envelope(0, QString(), "{}") << true
                                            << true << "Verification code sent";
    // The same 401 with another message is a failure, and the service's reason is passed on
    // unchanged.
    QTest::newRow("401 about something else")
        << kMailAccount << true << ScriptedReply::envelope(401, QStringLiteral("Incorrect password"), "null", 401) << true
        << false << "Incorrect password";
    QTest::newRow("500 without message") << kMailAccount << true << ScriptedReply::envelope(500, QString(), "null", 500)
                                         << true << false << "Failed to send verification code";
}

void TstSignOut::deletionCode()
{
    QFETCH(QString, account);
    QFETCH(bool, scripted);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, sent);
    QFETCH(bool, success);
    QFETCH(QString, message);

    // This user is set up by hand, since signIn() needs an identifier. The user and the token are
    // set first and published afterwards; the provider's user is then awaited as after a real
    // sign-in.
    if (account.isEmpty()) {
        m_stack.service->setCurrentUser(QVariantMap{{"id", "77"}, {"status", "active"}});
        m_stack.service->setAuthToken(QStringLiteral("tok-no-mail"));
        m_stack.service->publishUser(m_stack.service->currentUser());
        QTRY_VERIFY(m_stack.provider->user().has_value());
    } else {
        signIn(account);
    }
    if (scripted)
        m_stack.api->script("POST", "/auth/delete", reply);

    const QVariantMap answer = run(m_stack.provider->sendDeleteAccountCode(QStringLiteral("pw 1")));

    QCOMPARE(answer.value("success").toBool(), success);
    QCOMPARE(answer.value("message").toString(), message);
    const auto requests = m_stack.requestsTo("/auth/delete");
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        // The whole body is compared byte by byte, so the order of the fields and the device
        // fields from the descriptor are fixed as well.
        QCOMPARE(requests.first().body, QByteArray(R"({"email":"mail.demo@example.com","password":"pw 1","name":"PC",)"
                                                   R"("serial":"S1","system":"windows 11"})"));
        // The user is signed in, yet the request goes out without the session's token; e-mail and
        // password identify the account.
        QVERIFY(!requests.first().hasHeader("Authorization"));
    }
    // Asking for a code changes nothing of the session.
    QVERIFY(m_stack.provider->isLoggedIn());
    // The password was part of the request above and must not turn up anywhere in the log captured
    // since init().
    QVERIFY(!LogCapture::countContaining(QStringLiteral("pw 1")));
}

void TstSignOut::deletion_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("oneStep");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("error");

    const ScriptedReply none;
    QTest::newRow("with the mailed code") << kMailAccount << false << "123456" << false << none << true << true << "";
    // Unscripted like the row above: the local service accepts 123456 and refuses 999999 with its
    // own message.
    QTest::newRow("with a wrong code") << kMailAccount << false << "999999" << false << none << true << false
                                       << "Invalid verification code";
    QTest::newRow("with a code, refused without message")
        << kMailAccount << false << "123456" << true << ScriptedReply::envelope(400, QString(), "null", 400) << true << false
        << "Account deletion failed";
    QTest::newRow("in one step") << "demomember" << true << "" << false << none << true << true << "";
    QTest::newRow("in one step, refused without message")
        << "demomember" << true << "" << true << ScriptedReply::envelope(400, QString(), "null", 400) << true << false
        << "Account deletion failed";
    // This row and the next cross the two ways of deleting with the wrong kind of account. Both
    // are turned down before a request is sent, each with its own error.
    QTest::newRow("a user-name account takes no code") << "demomember" << false << "123456" << false << none << false << false
                                                       << kOneStep;
    QTest::newRow("an e-mail account has no user name") << kMailAccount << true << "" << false << none << false << false
                                                         << "Username not found";
}

void TstSignOut::deletion()
{
    QFETCH(QString, account);
    QFETCH(bool, oneStep);
    QFETCH(QString, code);
    QFETCH(bool, scripted);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, sent);
    QFETCH(bool, deleted);
    QFETCH(QString, error);

    signIn(account);
    if (scripted)
        m_stack.api->script("POST", "/auth/delete", reply);
    // Open settlements of this account, and of another.
    const QString own = ApiProvider::accountOf(m_stack.provider->user());
    QVERIFY(m_stack.store->setOpenSettlements(own, kOpenPayment));
    QVERIFY(m_stack.store->setOpenSettlements(QStringLiteral("1003"), kOpenPayment));
    // Compared again after the call: whether the deletion succeeds, is refused or never sends a
    // request, the number of running flows must return to where it was.
    const int authFlowsBefore = m_stack.service->authInProgress();

    const bool ok = run(oneStep ? m_stack.provider->deleteUsernameAccount(QStringLiteral("pw"))
                                : m_stack.provider->deleteAccount(QStringLiteral("pw"), code));

    QCOMPARE(ok, deleted);
    // No error reads as an empty text, which is what the successful rows expect.
    QCOMPARE(m_stack.provider->errorMessage().value_or(QString()), error);
    const auto requests = m_stack.requestsTo("/auth/delete");
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        // In one step the whole body is fixed. With a code only its start and end are, so for
        // 123456 it must end in "code":"123456"} and the device fields between are left unchecked.
        const QByteArray body = requests.first().body;
        if (oneStep)
            QCOMPARE(body, QByteArray(R"({"username":"demomember","password":"pw","name":"PC","serial":"S1","system":"windows 11"})"));
        else
            QVERIFY2(body.startsWith(R"({"email":"mail.demo@example.com","password":"pw",)")
                         && body.endsWith(R"("code":")" + code.toUtf8() + "\"}"),
                     body.constData());
    }
    QCOMPARE(m_stack.service->authInProgress(), authFlowsBefore);
    // A deleted account's session is cleared here without asking the service to revoke it.
    QCOMPARE(deviceDeletes(), 0);
    // A refused deletion must leave the session whole: still signed in, with the token and the
    // user still stored. A successful one removes all three.
    QCOMPARE(m_stack.provider->isLoggedIn(), !deleted);
    QCOMPARE(m_stack.tokens->read().has_value(), !deleted);
    QCOMPARE(m_stack.prefs->getString(key("current_user")).has_value(), !deleted);
    // A deleted account's records go with it; another account's stay.
    QCOMPARE(m_stack.store->openSettlements(own), deleted ? QVariantList() : kOpenPayment);
    QCOMPARE(m_stack.store->openSettlements(QStringLiteral("1003")), kOpenPayment);
}

QTEST_MAIN(TstSignOut)
#include "tst_signout.moc"
