// The account screen's controller: the account view's values from the provider, the
// copy actions, the way to the login guide when nobody is signed in, the guest's local
// sign-out, and the deletion flow against the local service on virtual time with its
// steps, countdown, inline errors and banners, a screen that goes during any wait, and
// what happens to the password.

#include "accounttestsupport.h"
#include "accountscreencontroller.h"
#include "haptics.h"
#include "localizationscope.h"
#include "profilescreencontroller.h"
#include "zelmessenger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

// Lets a ScriptedReply travel inside a QVariant, which membershipReadAsShown needs for its "reply"
// column. The macro has to stand at global scope, ahead of the addColumn and QFETCH that use the
// type.
Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

namespace {

// The account whose deletion asks for a mailed code; tests of the code step sign in with it, and
// the screen shows it back as codeAddress().
const QString kMail = QStringLiteral("mail.demo@example.com");
// One whole entry of the navigator's call list, the verb and the route in one string, so a changed
// query parameter fails the comparison too.
const QString kGuide = QStringLiteral("go /profile?showLoginGuide=true");

} // namespace

// Runs each test against a fresh screen made in init(). Functions ending in _data supply the rows
// for the test of the same name. Most tests start from signIn() or toCodeStep(), then either drive
// a ...Flow task and step the virtual clock through its waits, or swap in a StateProvider whose
// state they set directly.
class TstAccountScreenController : public AccountScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void userIdMask_data();
    void userIdMask();
    void accountView_data();
    void accountView();
    void copyActionsCopyTheWholeValue();
    void outageNeverReadsAsExpired_data();
    void outageNeverReadsAsExpired();
    void membershipReadAsShown_data();
    void membershipReadAsShown();
    void signedOutLeavesOnceForTheLoginGuide();
    void deleteEntry_data();
    void deleteEntry();
    void continueNeedsAPassword_data();
    void continueNeedsAPassword();
    void userNameAccountIsDeletedInOneStep();
    void emailAccountDeletionWithItsCodeStep();
    void refusedCode_data();
    void refusedCode();
    void tapsAreThrottled_data();
    void tapsAreThrottled();
    void backAndCancel();
    void screenGoneDuringAWaitChangesNothing_data();
    void screenGoneDuringAWaitChangesNothing();
    void passwordStaysOutOfLogsAndGoesWithTheView();

private:
    // Logs in through the real provider and hands it to the screen only once the user is there, so
    // the screen does not see the signed-out state before. A failing check in here returns from
    // this helper alone; the calling test carries on.
    void signIn(const QString &identifier)
    {
        QVERIFY(run(m_stack.provider->login(identifier, QStringLiteral("pw"), QStringLiteral("Login failed"), QString(),
                                            ApiProvider::LoginUnavailableTexts{})));
        QTRY_VERIFY(m_stack.provider->user().has_value());
        m_screen->setApiProvider(m_stack.provider);
        // The login's own requests go from the log, so later counts start at zero; deleteEntry
        // relies on this when it expects no request at all.
        m_stack.api->clearLog();
        // A banner left from the sign-in would otherwise be read by the next banner() check as the
        // result of the tested action.
        m_host->dismissCurrent();
        m_stack.clock->runDue();
    }
    // The e-mail account on its code step.
    void toCodeStep()
    {
        signIn(kMail);
        m_screen->openDeletion();
        m_screen->setPassword(QStringLiteral("pw"));
        // Started and not awaited, because the flow stays open until the code cells get their
        // focus, and that delay passes only when the test advances the clock.
        auto flow = start(m_screen->continueDeletionFlow());
        QTRY_VERIFY(m_screen->codeStep());
        // The code step all in, its cells focused.
        m_stack.clock->advance(AccountScreenController::kDeletionRun);
        QTRY_VERIFY(flow->done);
        // The request for the code is itself a POST to /auth/delete. Without this, deletions()
        // would already stand at 1 when the test begins.
        m_stack.api->clearLog();
    }
    // Counts requests, not deleted accounts: asking for a code, resending it and confirming with
    // it all post to this one path. Clear the log first where only one of them is meant.
    int deletions() const { return m_stack.api->count("POST", "/auth/delete"); }

    // Owned by m_root as its QObject parent, so nothing here deletes it. After dispose() the
    // object still exists and its properties can be read.
    AccountScreenController *m_screen = nullptr;
    FakeNavigator m_navigator;
    // Written to by m_haptics through a plain pointer. Declared before it, so it is destroyed
    // after it.
    QStringList m_journal;
    // The application gets only the raw pointer, so cleanup() has to unregister it before the next
    // init() replaces the object.
    std::unique_ptr<RecordingHaptics> m_haptics;
};

void TstAccountScreenController::init()
{
    // Comes first, since m_root and m_stack are used from here on; if it fails, Qt Test does not
    // run the test function.
    QVERIFY(openScreenWorld());
    // The navigator is a plain member that lives through all the tests, so calls of the previous
    // one are dropped here.
    m_navigator.calls.clear();
    // The screen follows the provider from its sign-in on, as the page opens only then.
    m_screen = new AccountScreenController(m_root);
    m_screen->setNavigator(&m_navigator);
    m_journal.clear();
    m_haptics = std::make_unique<RecordingHaptics>(&m_journal);
    setAppHaptics(m_haptics.get());
    m_stack.passEarlierTaps();
    // Capturing begins before any sign-in of the test, so the password check at the end of the
    // file searches the whole run.
    LogCapture::start();
}

void TstAccountScreenController::cleanup()
{
    // Unregistered while the object is still alive; m_haptics itself is released later, by the
    // next init() or with the test object.
    setAppHaptics(nullptr);
    closeScreenWorld();
}

// Masking starts at five dash-separated parts and keeps the first and the fifth. With exactly five
// parts the fifth is also the last, so only the six-part row tells the two readings apart:
// "a-b-c-d-e-f" gives "a-****-e", not "a-****-f".
void TstAccountScreenController::userIdMask_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no dash") << "1001" << "1001";
    QTest::newRow("4 parts unchanged") << "a-b-c-d" << "a-b-c-d";
    QTest::newRow("5 parts: first and last") << "a-b-c-d-e" << "a-****-e";
    QTest::newRow("6 parts: first and fifth") << "a-b-c-d-e-f" << "a-****-e";
    QTest::newRow("a uuid") << "4f0e2a1c-77b4-4e0b-9d51-2a6c3e8b1f40" << "4f0e2a1c-****-2a6c3e8b1f40";
}

void TstAccountScreenController::userIdMask()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    QCOMPARE(maskUserId(id), shown);
}

// The "shown" list is compared by position with the list built in accountView(), so a new or moved
// entry has to change in both places and in every row.
void TstAccountScreenController::accountView_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QVariant>("membership"); // a map, or invalid for none
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QStringList>("shown"); // name, letter, label, address, uid, registered, referral, status
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("badge");

    const QVariantMap active{{"status", "active"}};
    // The uuid is shown in preference to the id, and masked because it has five parts. Of
    // created_at only the date before the "T" remains.
    QTest::newRow("e-mail member")
        << QVariantMap{{"id", 1}, {"uuid", "a-b-c-d-e"}, {"email", "ann@example.com"}, {"name", "ann"}, {"status", "active"},
                       {"created_at", "2023-05-06T07:08:09Z"}, {"referral_code", "ANN1"}}
        << QVariant(active) << false
        << QStringList{"ann", "A", "Email", "ann@example.com", "a-****-e", "2023-05-06", "ANN1", "Active"} << true << true;
    // The user name wins over the e-mail address, for the name as well as for the address and its
    // label. registration_date is shown as it came, without padding to "2024-02-03". A trial does
    // not count as active.
    QTest::newRow("user-name account on a trial")
        << QVariantMap{{"id", 7}, {"username", "bob_name"}, {"email", "b@example.com"}, {"status", "active"},
                       {"registration_date", "2024-2-3"}}
        << QVariant(QVariantMap{{"status", "trial"}}) << false
        << QStringList{"bob_name", "B", "Username", "bob_name", "7", "2024-2-3", "", "Expired"} << false << false;
    // Active membership and badge part ways here: the guest's status reads "Active", yet no badge
    // is shown. With no e-mail address the row carries a notice instead, and a missing
    // registration date becomes "-".
    QTest::newRow("guest with an active membership")
        << QVariantMap{{"id", 9}, {"status", "guest"}, {"name", "Guest"}} << QVariant(active) << false
        << QStringList{"Guest", "G", "Email", "You're using a temporary guest account", "9", "-", "", "Active"} << true
        << false;
    // An empty name that is present stays empty; the part before the "@" does not replace it as it
    // does in the next rows. The avatar then falls back to "U". The id "x-y" has two parts and
    // stays unmasked.
    QTest::newRow("empty name, inactive")
        << QVariantMap{{"id", "x-y"}, {"name", ""}, {"email", "c@example.com"}, {"status", "active"}}
        << QVariant(QVariantMap{{"status", "inactive"}}) << false
        << QStringList{"", "U", "Email", "c@example.com", "x-y", "-", "", "Expired"} << false << false;
    QTest::newRow("no status, code still loading")
        << QVariantMap{{"id", 3}, {"email", "d@example.com"}, {"status", "active"}} << QVariant(QVariantMap{}) << true
        << QStringList{"d", "D", "Email", "d@example.com", "3", "-", "...", "Expired"} << false << false;
    QTest::newRow("no membership record")
        << QVariantMap{{"id", 4}, {"email", "e@example.com"}, {"status", "active"}} << QVariant() << false
        << QStringList{"e", "E", "Email", "e@example.com", "4", "-", "", "Expired"} << false << false;
}

void TstAccountScreenController::accountView()
{
    QFETCH(QVariantMap, user);
    QFETCH(QVariant, membership);
    QFETCH(bool, loading);
    QFETCH(QStringList, shown);
    QFETCH(bool, active);
    QFETCH(bool, badge);
    // Takes the place of the real provider, so user, membership and loading flag can be set
    // directly, without a login or scripted replies.
    StateProvider provider(*m_stack.service);
    m_screen->setApiProvider(&provider);
    QSignalSpy changed(m_screen, &AccountScreenController::accountChanged);
    // Runs while no user is set yet. The sign-in follows at once, and the navigator check at the
    // end makes sure this short gap does not send the page to the login guide.
    m_screen->start();
    provider.signIn(user);
    // Keeps "a record that is empty" apart from "no record": a valid but empty variant becomes an
    // optional holding an empty map, an invalid one becomes nullopt.
    provider.setMembership(membership.isValid() ? std::optional<QVariantMap>(membership.toMap()) : std::nullopt);
    provider.setLoadingFlag(loading);
    // Three provider calls, so at least three signals; additional ones are allowed.
    QVERIFY(changed.count() >= 3);

    QVERIFY(m_screen->signedIn());
    QCOMPARE((QStringList{m_screen->name(), m_screen->avatarLetter(), m_screen->addressLabel(), m_screen->address(),
                          m_screen->maskedUserId(), m_screen->registered(), m_screen->referralCode(),
                          m_screen->membershipText()}),
             shown);
    QCOMPARE(m_screen->membershipActive(), active);
    QCOMPARE(m_screen->showBadge(), badge);
    // The colours mark an active membership only; the badge disc is always the gold one.
    QCOMPARE(m_screen->ringColor(), active ? "#4DFFD700" : "#339E9E9E");
    QCOMPARE(m_screen->glowColor(), active ? "#4DFFD700" : "#1A000000");
    QCOMPARE(m_screen->badgeColor(), "#FFFFD700");
    QCOMPARE(m_navigator.calls, QStringList());
    // The provider is a local that ends with this function, while the screen lives on until
    // cleanup, so it is detached first.
    m_screen->setApiProvider(nullptr);
}

void TstAccountScreenController::outageNeverReadsAsExpired_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("known");
    // Crosses every kind of outage with both starting points, so a kind added to kOutages gets its
    // two rows without a change here.
    for (const QString &outage : kOutages) {
        QTest::newRow(qPrintable(outage + QStringLiteral(", nothing known"))) << outage << false;
        QTest::newRow(qPrintable(outage + QStringLiteral(", the membership known"))) << outage << true;
    }
}

// The membership could not be read: the one known stays; with none known the row says
// the service could not be reached and offers the retry, never "Expired". The retry says
// when it fails, and brings the membership once the service answers.
void TstAccountScreenController::outageNeverReadsAsExpired()
{
    QFETCH(QString, outage);
    QFETCH(bool, known);
    const QString failure = QStringLiteral("Unable to connect to server");
    // Nothing known: the sign-in's own read of it got no answer.
    if (!known)
        m_stack.api->script("GET", "/member", ScriptedReply::reset(), -1);
    // The scripted reset has to be in place before this call, because signing in reads the
    // membership too. Its count of -1 keeps it answering until clearScripts().
    signIn(QStringLiteral("demomember"));
    QVERIFY(m_stack.provider->isLoggedIn());
    const QString active = QStringLiteral("Active");
    if (known) {
        QCOMPARE(m_screen->membershipState(), QStringLiteral("known"));
        QCOMPARE(m_screen->membershipText(), active);
    } else {
        QCOMPARE(m_screen->membershipState(), QStringLiteral("failed"));
        QCOMPARE(m_screen->membershipText(), failure);
        // Removes the reset used for the sign-in, so that the retry below meets the row's own
        // outage.
        m_stack.api->clearScripts();
    }
    m_stack.api->script("GET", "/member", outageReply(outage), -1);
    QVERIFY(m_screen->membershipText() != QLatin1String("Expired"));

    m_stack.api->clearLog();
    // Left running so that the state in the middle of the retry can be seen.
    auto retry = start(m_screen->retryMembershipFlow());
    QTRY_VERIFY(m_stack.api->count("GET", "/member") > 0);
    // Only a held request is sure to be still unanswered at this point; other outages may have
    // ended the retry already. A known membership stays "known" during the retry, otherwise the
    // row goes from "failed" to "loading".
    if (outage == QLatin1String("held"))
        QCOMPARE(m_screen->membershipState(), known ? QStringLiteral("known") : QStringLiteral("loading"));
    finish(retry);
    QCOMPARE(banner(), failure);
    QCOMPARE(m_screen->membershipState(), known ? QStringLiteral("known") : QStringLiteral("failed"));
    QCOMPARE(m_screen->membershipText(), known ? active : failure);

    // The failure banner has to go first, or the empty banner expected below would not show that a
    // successful retry is silent.
    m_host->dismissCurrent();
    m_stack.clock->runDue();
    m_stack.api->clearScripts();
    run(m_screen->retryMembershipFlow());
    QCOMPARE(banner(), QString());
    QCOMPARE(m_screen->membershipState(), QStringLiteral("known"));
    QCOMPARE(m_screen->membershipText(), active);
    QVERIFY(m_screen->membershipActive());
}

// Each reply is tried with and without a membership read before it, since that is what decides
// between keeping the old value and reporting a failure.
void TstAccountScreenController::membershipReadAsShown_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("state");  // the account screen's membership row
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status"); // the profile header's badge
    QTest::addColumn<bool>("profileFailed");

    const QString failure = QStringLiteral("Unable to connect to server");
    const QList<std::pair<const char *, ScriptedReply>> errors{
        {"503 Maintenance", ScriptedReply::envelope(503, QStringLiteral("Maintenance"), "null", 503)},
        {"gone", ScriptedReply::reset()}};
    // Both kinds of error lead to the same two rows: a 503 from the service is treated exactly
    // like a broken connection.
    for (const auto &[name, reply] : errors) {
        QTest::newRow(qPrintable(QStringLiteral("%1, the membership known").arg(QLatin1String(name))))
            << reply << true << "known" << "Active" << "Member" << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, nothing known").arg(QLatin1String(name))))
            << reply << false << "failed" << failure << "" << true;
    }
    // A proper answer that says "inactive". The state is "known" although the text is "Expired",
    // because "known" tells that the service answered, not that there is a membership.
    const ScriptedReply none = ScriptedReply::envelope(0, QStringLiteral("ok"), R"({"status":"inactive","expired_at":""})");
    QTest::newRow("no membership, the membership known") << none << true << "known" << "Expired" << "Expired" << false;
    QTest::newRow("no membership, nothing known") << none << false << "known" << "Expired" << "Expired" << false;
    // The service's own refusal about the account (a code under 500) says it has none.
    const ScriptedReply refused = ScriptedReply::envelope(1, QStringLiteral("No membership"));
    // Code 1 replaces even a membership known as active, where code 503 in the rows above leaves
    // it standing.
    QTest::newRow("refused, the membership known") << refused << true << "known" << "Expired" << "Expired" << false;
    QTest::newRow("refused, nothing known") << refused << false << "known" << "Expired" << "Expired" << false;
}

// What the account screen and the profile header show after a membership read: the
// service saying it cannot answer now (5xx), like no answer, keeps the membership known,
// and with none known says the service could not be reached; only an answer without a
// membership, or the service's refusal about the account, reads as "Expired".
void TstAccountScreenController::membershipReadAsShown()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, known);
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(bool, profileFailed);
    if (!known)
        m_stack.api->script("GET", "/member", reply, -1);
    // With nothing known, the scripted reply meets the read made by this sign-in. In the other
    // case the sign-in gets a normal answer first, and the reply is scripted only afterwards.
    signIn(QStringLiteral("demomember"));
    // Shares the provider with the account screen, so one read has to show consistently on both.
    auto *profile = new ProfileScreenController(m_root);
    profile->setApiProvider(m_stack.provider);
    if (known) {
        // Makes sure there was an active membership to lose; without it, "Active" or "Expired"
        // afterwards would say nothing about the reply.
        QCOMPARE(m_screen->membershipText(), QStringLiteral("Active"));
        m_stack.api->script("GET", "/member", reply, -1);
        run(m_stack.provider->refreshMembership());
    }
    QCOMPARE(m_screen->membershipState(), state);
    QCOMPARE(m_screen->membershipText(), text);
    QCOMPARE(profile->status(), status);
    QCOMPARE(profile->membershipFailed(), profileFailed);
}

void TstAccountScreenController::copyActionsCopyTheWholeValue()
{
    StateProvider provider(*m_stack.service);
    m_screen->setApiProvider(&provider);
    provider.signIn({{"uuid", "a-b-c-d-e"}, {"email", "ann@example.com"}, {"status", "active"}, {"referral_code", "ANN1"}});

    m_screen->copyUserId();
    // The full id reaches the clipboard, although the screen shows the same one as "a-****-e".
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a-b-c-d-e"));
    QCOMPARE(banner(), QStringLiteral("UID copied to clipboard"));
    m_screen->copyReferralCode();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ANN1"));
    QCOMPARE(banner(), QStringLiteral("Code copied!"));
    QCOMPARE(m_journal, (QStringList{"selectionClick", "selectionClick"}));

    // While the code is loading the row copies what it shows.
    provider.signIn({{"uuid", "a-b-c-d-e"}, {"email", "ann@example.com"}, {"status", "active"}});
    // This second user has no referral code, so while loading the row shows "...", and those three
    // dots are what gets copied.
    provider.setLoadingFlag(true);
    m_screen->copyReferralCode();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("..."));
    // Back to the provider of the fixture before the local one goes out of scope.
    m_screen->setApiProvider(m_stack.provider);
}

void TstAccountScreenController::signedOutLeavesOnceForTheLoginGuide()
{
    StateProvider provider(*m_stack.service);
    m_screen->setApiProvider(&provider);
    m_screen->start();
    // Repeated notifications and a change of the loading flag each give the screen another chance
    // to leave; the list below must still hold a single entry.
    provider.notify();
    provider.notify();
    provider.setLoadingFlag(true);
    // The move may come through the event loop, so real time has to pass before the calls are
    // compared. This also gives a surplus second move the chance to show up.
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QCOMPARE(m_navigator.calls, QStringList{kGuide});
    // Signed in and out again on the same screen: still once.
    provider.signIn({{"id", 1}, {"status", "active"}});
    // Signing out again would meet the condition for leaving anew, so this shows that the screen
    // remembers having left, beyond merely ignoring repeated signals.
    provider.signOutHere();
    QTest::qWait(10);
    QCOMPARE(m_navigator.calls, QStringList{kGuide});

    // Without a provider there is nowhere to look, and nothing moves.
    auto *orphan = new AccountScreenController(new QObject);
    orphan->setNavigator(&m_navigator);
    orphan->start();
    QTest::qWait(10);
    QVERIFY(!orphan->hasProvider());
    QCOMPARE(m_navigator.calls, QStringList{kGuide});
    m_screen->setApiProvider(m_stack.provider);
}

void TstAccountScreenController::deleteEntry_data()
{
    QTest::addColumn<bool>("guest");
    QTest::newRow("guest signs out locally") << true;
    QTest::newRow("member opens the deletion view") << false;
}

void TstAccountScreenController::deleteEntry()
{
    QFETCH(bool, guest);
    if (guest) {
        // The guest session is put straight into the service instead of going through a login, so
        // the request log stays empty for the check below. publishUser() comes last, when user,
        // token and device id are all set.
        m_stack.service->setCurrentUser(QVariantMap{{"id", 1003}, {"status", "guest"}});
        m_stack.service->setAuthToken(QStringLiteral("demo-token-1003"));
        m_stack.service->setCurrentDeviceId(QStringLiteral("d-2004"));
        m_stack.service->publishUser(m_stack.service->currentUser());
        QTRY_VERIFY(m_stack.provider->isGuest());
        m_screen->setApiProvider(m_stack.provider);
    } else {
        signIn(QStringLiteral("demomember"));
    }
    // Called only after the user is known; a signed-out start would add the login guide to the
    // navigator's calls.
    m_screen->start();

    run(m_screen->openDeletionFlow());

    // value(0) gives an empty string on an empty journal, so missing haptics fail the comparison
    // instead of the list access.
    QCOMPARE(m_journal.value(0), QStringLiteral("mediumImpact"));
    // Holds for both rows: the guest is signed out without asking the service, and a member has so
    // far only opened the view.
    QCOMPARE(m_stack.api->requests().size(), 0);
    if (guest) {
        QVERIFY(!m_stack.provider->isLoggedIn());
        QVERIFY(!m_screen->deletionVisible());
        // Two independent moves are expected, one from the guest's sign-out action and one from
        // the screen noticing that nobody is signed in. Their order is left open, hence contains()
        // rather than a list comparison.
        QTRY_COMPARE(m_navigator.calls.size(), 2);
        QVERIFY(m_navigator.calls.contains(QStringLiteral("go /profile")));
        QVERIFY(m_navigator.calls.contains(kGuide));
    } else {
        QVERIFY(m_stack.provider->isLoggedIn());
        QVERIFY(m_screen->deletionVisible());
        QVERIFY(!m_screen->codeStep());
        QCOMPARE(m_navigator.calls, QStringList());
        // The password step comes in over the whole run.
        QVERIFY(m_screen->deletionFade() < 1e-9);
        QVERIFY(m_screen->deletionSlide() > 1 - 1e-9);
        m_stack.clock->advance(AccountScreenController::kDeletionRun);
        QVERIFY(m_screen->deletionFade() > 1 - 1e-9);
        QVERIFY(m_screen->deletionSlide() < 1e-9);
    }
}

void TstAccountScreenController::continueNeedsAPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    // The password is not trimmed: three blanks count as input, only the empty string does not.
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("a password") << "pw" << true;
}

void TstAccountScreenController::continueNeedsAPassword()
{
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    signIn(kMail);
    m_screen->openDeletion();
    m_screen->setPassword(password);
    QCOMPARE(m_screen->continueEnabled(), enabled);
    if (!enabled) {
        // Calls the flow although the button is disabled, to show that the flow itself refuses an
        // empty password and sends nothing.
        run(m_screen->continueDeletionFlow());
        QCOMPARE(banner(), QStringLiteral("Enter your password"));
        QCOMPARE(deletions(), 0);
        return;
    }
    // While a request runs the button waits.
    StateProvider busy(*m_stack.service);
    m_screen->setApiProvider(&busy);
    busy.setLoadingFlag(true);
    // The password was accepted a moment ago; now the provider reports loading, which busy()
    // passes on and which disables the button.
    QVERIFY(!m_screen->continueEnabled());
    QVERIFY(m_screen->busy());
    m_screen->setApiProvider(m_stack.provider);
}

void TstAccountScreenController::userNameAccountIsDeletedInOneStep()
{
    signIn(QStringLiteral("demomember"));
    m_screen->start();
    m_screen->openDeletion();
    // An account with a user name gets no code step, so the button of the password step already
    // carries the final wording.
    QVERIFY(m_screen->usernameAccount());
    QCOMPARE(m_screen->continueLabel(), QStringLiteral("Delete My Account"));
    m_screen->setPassword(QStringLiteral("pw"));

    auto flow = start(m_screen->continueDeletionFlow());
    QTRY_COMPARE(banner(), QStringLiteral("Account deleted successfully"));
    // Checked after the success banner: one request with the password was enough, and the code
    // step did not come in.
    QVERIFY(!m_screen->codeStep());
    QCOMPARE(deletions(), 1);
    QVERIFY(!m_stack.provider->isLoggedIn());
    // Signed out, the page leaves for the login guide; the move to the profile would
    // follow 500 ms later on a page still there.
    QTRY_COMPARE(m_navigator.calls, QStringList{kGuide});
    // At 499 ms the list still holds only the guide; the last millisecond brings the second move
    // and lets the flow end.
    m_stack.clock->advance(AccountScreenController::kProfileDelay - 1ms);
    QCOMPARE(m_navigator.calls, QStringList{kGuide});
    m_stack.clock->advance(1ms);
    QTRY_VERIFY(flow->done);
    QCOMPARE(m_navigator.calls, (QStringList{kGuide, "go /profile"}));
    QCOMPARE(m_screen->password(), QString());
}

void TstAccountScreenController::emailAccountDeletionWithItsCodeStep()
{
    signIn(kMail);
    m_screen->start();
    m_screen->openDeletion();
    QCOMPARE(m_screen->continueLabel(), QStringLiteral("Continue"));
    m_screen->setPassword(QStringLiteral("pw"));
    // Set up before the flow starts, as a spy records only signals sent after its creation.
    QSignalSpy focus(m_screen, &AccountScreenController::focusCodeRequested);

    // The code goes out: the code step comes in, without a banner, its cells focused
    // 300 ms later; the resend link is usable at once.
    auto flow = start(m_screen->continueDeletionFlow());
    QTRY_VERIFY(m_screen->codeStep());
    QCOMPARE(banner(), QString());
    QCOMPARE(m_screen->codeAddress(), kMail);
    // Zero means that no countdown runs. The first code does not start one; only a resend does.
    QCOMPARE(m_screen->resendSeconds(), 0);
    // The step has just switched in and the clock has not moved since, so its animation is still
    // at the beginning.
    QVERIFY(m_screen->deletionFade() < 1e-9);
    // Stops at 290 of the 300 ms to show that the focus does not come early; the next 10 ms bring
    // it exactly once.
    m_stack.clock->advance(AccountScreenController::kCodeFocusDelay - 10ms);
    QCOMPARE(focus.count(), 0);
    m_stack.clock->advance(10ms);
    QTRY_COMPARE(focus.count(), 1);
    QTRY_VERIFY(flow->done);

    // A resend starts the 60 s countdown, which ends in the link again.
    run(m_screen->resendDeletionCodeFlow());
    QCOMPARE(banner(), QStringLiteral("Verification code sent"));
    QCOMPARE(m_journal.last(), QStringLiteral("lightImpact"));
    QCOMPARE(m_screen->resendSeconds(), 60);
    QCOMPARE(m_screen->resendCountdownText(), QStringLiteral("Resend code in 60s"));
    // 60 minus 59 leaves 1, the last value with a countdown text; one second later it is 0 and the
    // link is back.
    m_stack.clock->advance(59s);
    QCOMPARE(m_screen->resendSeconds(), 1);
    QCOMPARE(m_screen->resendCountdownText(), QStringLiteral("Resend code in 1s"));
    m_stack.clock->advance(1s);
    QCOMPARE(m_screen->resendSeconds(), 0);

    // A short code never reaches the service; typing clears the inline error.
    m_stack.api->clearLog();
    run(m_screen->verifyDeletionCodeFlow(QStringLiteral("12345")));
    QCOMPARE(m_screen->codeError(), QStringLiteral("Enter verification code"));
    QCOMPARE(deletions(), 0);
    m_screen->codeEdited();
    QCOMPARE(m_screen->codeError(), QString());

    // The mailed code deletes the account.
    auto verifying = start(m_screen->verifyDeletionCodeFlow(QStringLiteral("123456")));
    QTRY_COMPARE(banner(), QStringLiteral("Account deleted successfully"));
    QCOMPARE(deletions(), 1);
    // The code has to be the last member of the JSON body. first() is the right request because
    // the log was cleared before the short code was tried.
    QVERIFY(m_stack.requestsTo("/auth/delete").first().body.endsWith(R"("code":"123456"})"));
    QVERIFY(!m_stack.provider->isLoggedIn());
    m_stack.clock->advance(AccountScreenController::kProfileDelay);
    QTRY_VERIFY(verifying->done);
    // The same two moves in the same order as for a deletion in one step.
    QCOMPARE(m_navigator.calls, (QStringList{kGuide, "go /profile"}));
}

// The inline text is fixed, while the banner repeats the service's reason. "Code reused" therefore
// gives "Invalid verification code" at the cells and "Code reused" in the banner, whereas "Server
// busy" appears in the banner alone. An empty reason leaves the request unscripted, so the local
// service itself judges the wrong code.
void TstAccountScreenController::refusedCode_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("inlineError");
    QTest::addColumn<QString>("bannerText");
    const QString invalid = QStringLiteral("Invalid verification code");
    QTest::newRow("the wrong code") << "" << invalid << invalid;
    QTest::newRow("a reason about the password") << "Invalid password" << invalid << "Invalid password";
    QTest::newRow("VERIFICATION in capitals") << "VERIFICATION expired" << invalid << "VERIFICATION expired";
    QTest::newRow("Code in any case") << "Code reused" << invalid << "Code reused";
    QTest::newRow("another refusal") << "Server busy" << "" << "Server busy";
}

void TstAccountScreenController::refusedCode()
{
    QFETCH(QString, reason);
    QFETCH(QString, inlineError);
    QFETCH(QString, bannerText);
    toCodeStep();
    if (!reason.isEmpty())
        m_stack.api->script("POST", "/auth/delete", ScriptedReply::envelope(400, reason, "null", 400));

    run(m_screen->verifyDeletionCodeFlow(QStringLiteral("999999")));

    QCOMPARE(m_screen->codeError(), inlineError);
    QCOMPARE(banner(), bannerText);
    // A refusal keeps the step, the password and the session.
    QVERIFY(m_screen->codeStep());
    QCOMPARE(m_screen->password(), QStringLiteral("pw"));
    // Together with the kept step and password, this lets the user simply type another code.
    QVERIFY(m_stack.provider->isLoggedIn());
}

// Each of the deletion's three taps reaches the service at most once per interval: a
// second tap inside it sends nothing, one after it sends again.
void TstAccountScreenController::tapsAreThrottled_data()
{
    // The resend has twice the interval of the other two taps.
    QTest::addColumn<QString>("tap");
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("continue") << "continue" << 500;
    QTest::newRow("verify") << "verify" << 500;
    QTest::newRow("resend") << "resend" << 1000;
}

void TstAccountScreenController::tapsAreThrottled()
{
    QFETCH(QString, tap);
    QFETCH(int, intervalMs);
    if (tap == "continue") {
        signIn(kMail);
        m_screen->openDeletion();
        m_screen->setPassword(QStringLiteral("pw"));
    } else {
        toCodeStep();
    }
    // Refused answers: no account goes and no countdown hides the resend link.
    if (tap == "verify")
        m_stack.api->script("POST", "/auth/delete", ScriptedReply::envelope(400, "Invalid verification code", "null", 400), -1);
    if (tap == "resend")
        m_stack.api->script("POST", "/auth/delete", ScriptedReply::envelope(503, "Server busy", "null", 503), -1);
    // Uses the entry points that a tap calls, not the ...Flow tasks awaited in other tests.
    auto press = [&] {
        if (tap == "continue")
            m_screen->continueDeletion();
        else if (tap == "verify")
            m_screen->verifyTapped(QStringLiteral("999999"));
        else
            m_screen->resendDeletionCode();
    };
    // Waits for the expected count and the end of the request, then 20 ms of real time, and counts
    // again. Without the second count, a surplus request arriving late would go unnoticed.
    auto settled = [&](int sent) {
        QTRY_COMPARE(deletions(), sent);
        QTRY_VERIFY(!m_screen->busy());
        QTest::qWait(20);
        QCOMPARE(deletions(), sent);
    };

    press();
    settled(1);
    // For an interval of 500 the taps fall at 0, 400 and 500 ms of virtual time, for 1000 at 0,
    // 900 and 1000. The third tap has to go through although the second was only 100 ms earlier,
    // so an ignored tap must not restart the interval.
    m_stack.clock->advance(std::chrono::milliseconds(intervalMs - 100));
    press();
    settled(1);
    m_stack.clock->advance(100ms);
    press();
    settled(2);
}

void TstAccountScreenController::backAndCancel()
{
    toCodeStep();
    QSignalSpy cleared(m_screen, &AccountScreenController::clearCodeRequested);
    run(m_screen->resendDeletionCodeFlow());
    QCOMPARE(m_screen->resendSeconds(), 60);

    // Back from the code step: it leaves over 600 ms, then the password step returns
    // with its password and empty code cells.
    m_screen->stepBack();
    // At 590 ms the code step is still the current one; the switch comes at the end of the run,
    // not at the tap.
    m_stack.clock->advance(AccountScreenController::kDeletionRun - 10ms);
    QVERIFY(m_screen->codeStep());
    m_stack.clock->advance(10ms);
    QVERIFY(!m_screen->codeStep());
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_screen->password(), QStringLiteral("pw"));
    QVERIFY(m_screen->deletionVisible());

    // Continuing again asks for a code without touching the running countdown.
    m_stack.clock->advance(2s);
    // 600 ms for the step back and 2 s here make 2.6 s since the resend, which is two whole
    // seconds: 60 - 2 = 58. The countdown kept running while the password step was shown.
    const int running = m_screen->resendSeconds();
    QCOMPARE(running, 58);
    auto again = start(m_screen->continueDeletionFlow());
    QTRY_VERIFY(m_screen->codeStep());
    // The clock has not moved since the value was taken, so a restart (60) or a reset (0) by the
    // new code request would show here.
    QCOMPARE(m_screen->resendSeconds(), running);
    m_stack.clock->advance(AccountScreenController::kCodeFocusDelay);
    QTRY_VERIFY(again->done);

    // Back twice: the password step, then the account view with the password gone.
    m_screen->stepBack();
    m_stack.clock->advance(AccountScreenController::kDeletionRun);
    QVERIFY(!m_screen->codeStep());
    // Leaving the password step takes effect at once; no clock advance is needed as it is between
    // the two steps.
    m_screen->stepBack();
    QVERIFY(!m_screen->deletionVisible());
    QCOMPARE(m_screen->password(), QString());

    // Cancel does the same from a fresh opening.
    m_screen->openDeletion();
    m_screen->setPassword(QStringLiteral("typed"));
    m_screen->closeDeletion();
    QVERIFY(!m_screen->deletionVisible());
    QCOMPARE(m_screen->password(), QString());
    // Covers the whole test: going back and cancelling stay on the page and leave the user signed
    // in.
    QCOMPARE(m_navigator.calls, QStringList());
}

// The value picks the branch in the test, the row name is only for reading. "profile delay" has no
// branch of its own: it shares the last one with "deletion request".
void TstAccountScreenController::screenGoneDuringAWaitChangesNothing_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("the code request") << "code request";
    QTest::newRow("the focus delay") << "focus delay";
    QTest::newRow("the deletion request") << "deletion request";
    QTest::newRow("the way to the profile") << "profile delay";
    QTest::newRow("the resend request") << "resend request";
    QTest::newRow("the step back") << "step back";
}

// Every branch brings the screen into one particular wait and calls dispose() there. The common
// end lets the wait run out and checks that nothing more was shown, opened, focused or counted
// down.
void TstAccountScreenController::screenGoneDuringAWaitChangesNothing()
{
    QFETCH(QString, wait);
    // Answers the two waits that ask for a code. The delay of 300 ms keeps the request open long
    // enough for dispose() to come before its reply.
    ScriptedReply slow = ScriptedReply::envelope(401, QStringLiteral("Verification required"), "null", 401);
    slow.delayMs = 300;
    std::shared_ptr<Outcome<bool>> flow;
    QSignalSpy focus(m_screen, &AccountScreenController::focusCodeRequested);

    if (wait == QLatin1String("code request")) {
        signIn(kMail);
        m_screen->openDeletion();
        m_screen->setPassword(QStringLiteral("pw"));
        m_stack.api->script("POST", "/auth/delete", slow);
        flow = start(m_screen->continueDeletionFlow());
        // The request has arrived but its answer is still held back, so the screen goes exactly in
        // between.
        QTRY_COMPARE(deletions(), 1);
        m_screen->dispose();
    } else if (wait == QLatin1String("focus delay")) {
        signIn(kMail);
        m_screen->openDeletion();
        m_screen->setPassword(QStringLiteral("pw"));
        flow = start(m_screen->continueDeletionFlow());
        QTRY_VERIFY(m_screen->codeStep());
        m_screen->dispose();
        // Lets the focus delay run out after the screen went; a timer still acting on it would
        // raise the focus count.
        m_stack.clock->advance(AccountScreenController::kCodeFocusDelay);
    } else if (wait == QLatin1String("resend request")) {
        toCodeStep();
        m_stack.api->script("POST", "/auth/delete", slow);
        flow = start(m_screen->resendDeletionCodeFlow());
        QTRY_COMPARE(deletions(), 1);
        m_screen->dispose();
    } else if (wait == QLatin1String("step back")) {
        toCodeStep();
        // stepBack() is no task, so a small coroutine wraps it and gives this branch a flow to
        // wait for like the others. The screen is passed as a parameter and not captured:
        // parameters are copied into the coroutine frame, while captures would go with the
        // temporary lambda.
        flow = start([](AccountScreenController *screen) -> QCoro::Task<void> {
            screen->stepBack();
            co_return;
        }(m_screen));
        m_screen->dispose();
        m_stack.clock->advance(AccountScreenController::kDeletionRun);
        // The password step does not come back on a screen that went.
        QVERIFY(m_screen->codeStep());
    } else {
        toCodeStep();
        ScriptedReply deleted = ScriptedReply::envelope(0, QStringLiteral("Account deleted"), "{}");
        // With 300 ms the screen goes while the request is out; with 0 the answer comes at once
        // and the wait reached is the one before the move to the profile.
        deleted.delayMs = wait == QLatin1String("deletion request") ? 300 : 0;
        m_stack.api->script("POST", "/auth/delete", deleted);
        flow = start(m_screen->verifyDeletionCodeFlow(QStringLiteral("123456")));
        if (wait == QLatin1String("deletion request")) {
            QTRY_COMPARE(deletions(), 1);
        } else {
            QTRY_COMPARE(banner(), QStringLiteral("Account deleted successfully"));
            QTRY_COMPARE(m_navigator.calls, QStringList{kGuide});
            // The move to the guide happened before the screen went and is legitimate. Dropping it
            // lets the common check expect an empty list for every row.
            m_navigator.calls.clear();
        }
        m_screen->dispose();
        // The full delay passes, so a move to the profile that survived dispose() would be
        // recorded now.
        m_stack.clock->advance(AccountScreenController::kProfileDelay);
    }
    // Taken after dispose(), as the code step is in for some rows and not for others; what counts
    // is that it no longer changes.
    const bool codeStepBefore = m_screen->codeStep();
    const int focusBefore = int(focus.count());
    // The success banner of the "profile delay" row came before dispose(). Once it is gone, an
    // empty banner below means that none came afterwards.
    m_host->dismissCurrent();
    m_stack.clock->runDue();
    // Even with its screen gone the flow has to come to an end instead of staying suspended.
    QTRY_VERIFY_WITH_TIMEOUT(flow->done, 10000);
    QTest::qWait(20);

    QCOMPARE(banner(), QString());
    QCOMPARE(m_navigator.calls, QStringList());
    QCOMPARE(m_screen->codeStep(), codeStepBefore);
    // For the resend request, an answer handled too late would have started the countdown at 60.
    QCOMPARE(m_screen->resendSeconds(), 0);
    QCOMPARE(int(focus.count()), focusBefore);
    QCOMPARE(m_screen->password(), QString());
}

void TstAccountScreenController::passwordStaysOutOfLogsAndGoesWithTheView()
{
    // An unusual value, so that finding it in a log line cannot be a coincidence; the code typed
    // below is chosen the same way.
    const QString password = QStringLiteral("Del3te-Secret");
    signIn(kMail);
    m_screen->openDeletion();
    m_screen->setPassword(password);
    auto flow = start(m_screen->continueDeletionFlow());
    QTRY_VERIFY(m_screen->codeStep());
    m_stack.clock->advance(AccountScreenController::kCodeFocusDelay);
    QTRY_VERIFY(flow->done);
    run(m_screen->verifyDeletionCodeFlow(QStringLiteral("975310")));
    // Shows that the password really was in use and went out in the request body; otherwise its
    // absence from the log would prove nothing.
    QVERIFY(m_stack.requestsTo("/auth/delete").last().body.contains(password.toUtf8()));
    // Guards the search that follows: with nothing captured, it would pass without having looked
    // at a single line.
    QVERIFY(!LogCapture::taken().isEmpty());
    const QString leak = LogCapture::lineWithAny({password, QStringLiteral("975310")});
    QVERIFY2(leak.isEmpty(), qPrintable(leak));

    // Created only now, so the single signal counted below comes from dispose() and not from the
    // steps before.
    QSignalSpy cleared(m_screen, &AccountScreenController::clearCodeRequested);
    m_screen->dispose();
    QCOMPARE(m_screen->password(), QString());
    QCOMPARE(cleared.count(), 1);
}

// The macro supplies main() and the application object, which the clipboard test needs. Because
// the Q_OBJECT class is defined in a .cpp file, its moc output has to be included after the class.
QTEST_MAIN(TstAccountScreenController)
#include "tst_accountscreencontroller.moc"
