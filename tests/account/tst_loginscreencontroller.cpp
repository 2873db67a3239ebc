// The sign-in screen's controller against the local service on virtual time: the form
// rules, the sign-in with its banners and the way to "/dashboard", the texts while the
// API cannot be reached, the back button, the reset panel with its code step, and what
// happens to the passwords and the code.

#include "accounttestsupport.h"
#include "formvalidators.h"
#include "localizationscope.h"
#include "loginscreencontroller.h"
#include "zelmessenger.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Drives LoginScreenController the way its screen would, by setting fields and calling its
// actions, and checks the banner, the field errors, the routes taken and the requests that reached
// the local service. Each test starts with a new screen wired to the stack's provider and a
// recording router, and scripts a reply where the service's own answer is not wanted. Waits come
// in two kinds: QTRY checks let replies arrive through the event loop, while delays and the gap
// between taps pass when a test advances the virtual clock.
Q_DECLARE_METATYPE(DiscoveryFailureReason)

namespace {

// Used on both sides: makeScreen hands it to the controller, and unreachableApiTexts appends it to
// the expected text.
const QString kSupport = QStringLiteral("help@vantorel.test");

// Records where the screen sends the user.
class FakeRouter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void go(const QString &location) { calls << QStringLiteral("go ") + location; }
    Q_INVOKABLE void push(const QString &location) { calls << QStringLiteral("push ") + location; }
    QStringList calls;
};

} // namespace

class TstLoginScreenController : public AccountScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void formRules_data();
    void formRules();
    void signInSendsTrimmedIdentifierThenGoesToTheDashboard();
    void leavingDuringTheDelayCancelsTheWay();
    void formErrorsTapsAndMissingProviderSendNothing();
    void refusedSignInShowsTheServiceText();
    void unreachableApiTexts_data();
    void unreachableApiTexts();
    void discoveringApiShowsTheWaitText();
    void backButton();
    void resetPanelOpens_data();
    void resetPanelOpens();
    void resetCodeChecks_data();
    void resetCodeChecks();
    void resetWithWrongThenRightCode();
    void resetOnTheServiceThenSignInWithTheNewPassword();
    void demoAccountsSignInByTheNamesTheyShow_data();
    void demoAccountsSignInByTheNamesTheyShow();
    void secretsStayOutOfLogsAndGoWithTheScreen();

private:
    ZelMessengerType::Kind bannerKind() const { return m_host->kind(); }
    // Counts since the stack was opened, across screens, so a test that replaces its screen has to
    // allow for the earlier requests.
    int loginRequests() const { return m_stack.api->count("POST", "/auth/login"); }
    // The screen with a catalogue, a banner host and a router above it.
    void makeScreen(ApiProvider *provider)
    {
        // The screen is a child of m_root and goes with it. A test that wants another one deletes
        // the old one first and calls makeScreen again, with null for a screen without a provider.
        m_screen = new LoginScreenController(m_root);
        m_screen->setApiProvider(provider);
        m_screen->setRouter(&m_router);
        m_screen->setSupportEmail(kSupport);
    }

    LoginScreenController *m_screen = nullptr;
    FakeRouter m_router;
};

// The router is a member that outlives a single test, so its calls are emptied here; otherwise a
// route from the previous test would break the checks for an empty list.
void TstLoginScreenController::init()
{
    QVERIFY(openScreenWorld());
    m_router.calls.clear();
    makeScreen(m_stack.provider);
    m_stack.passEarlierTaps();
    LogCapture::start();
}

void TstLoginScreenController::cleanup()
{
    closeScreenWorld();
}

void TstLoginScreenController::formRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Enter a valid email address, or a username of 8\u201320 letters and digits");
    // Blanks alone count as empty, so the text asks for input instead of calling it invalid.
    QTest::newRow("empty identifier") << "identifier" << " \t " << "Please enter your email or username";
    QTest::newRow("e-mail with blanks around it") << "identifier" << "  demo@example.com  " << "";
    // The last label is tested from both sides: one and five letters are refused, three ("com")
    // and four ("info") pass.
    QTest::newRow("one-letter last label") << "identifier" << "demo@example.c" << invalid;
    QTest::newRow("four-letter last label") << "identifier" << "demo@example.info" << "";
    QTest::newRow("five-letter last label") << "identifier" << "demo@example.email" << invalid;
    QTest::newRow("plus before the at sign") << "identifier" << "demo+vpn@example.com" << invalid;
    QTest::newRow("non-ASCII letter") << "identifier" << "d\u00e9mo@example.com" << invalid;
    // The four lengths sit on the edges of the rule: 8 and 20 characters pass, 7 and 21 fail.
    QTest::newRow("user name of eight") << "identifier" << "abcd1234" << "";
    QTest::newRow("user name of twenty") << "identifier" << "abcdefghij0123456789" << "";
    QTest::newRow("user name of seven") << "identifier" << "abcd123" << invalid;
    QTest::newRow("user name of twenty-one") << "identifier" << "abcdefghij01234567890" << invalid;
    QTest::newRow("user name with an underscore") << "identifier" << "abcd_1234" << invalid;
    QTest::newRow("empty password") << "password" << "" << "Enter your password";
    // A password is not trimmed, so three blanks are a valid one; the sign-in test below checks
    // that they are sent as they are.
    QTest::newRow("password of blanks") << "password" << "   " << "";
    QTest::newRow("empty reset e-mail") << "resetEmail" << "  " << "Please enter your email";
    // Something shaped like a user name gets an explanation of its own, since the plain "valid
    // email" text would not tell its owner why no reset is possible.
    QTest::newRow("reset e-mail of a user name") << "resetEmail" << "abcd1234"
        << "An account registered with a username has no email address, so its password cannot be reset. "
           "Enter the email address you registered with.";
    QTest::newRow("invalid reset e-mail") << "resetEmail" << "demo@" << "Please enter a valid email";
    QTest::newRow("reset e-mail with blanks") << "resetEmail" << " demo@example.com " << "";
}

void TstLoginScreenController::formRules()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, error);
    // A field name other than the first two falls through to the reset e-mail rule, so a new kind
    // of field needs its own branch here.
    const QString got = field == "identifier" ? m_screen->validateIdentifier(value)
                        : field == "password" ? m_screen->validatePassword(value)
                                              : m_screen->validateResetEmail(value);
    QCOMPARE(got, error);
}

void TstLoginScreenController::signInSendsTrimmedIdentifierThenGoesToTheDashboard()
{
    m_screen->setIdentifier(QStringLiteral("  demo@example.com  "));
    m_screen->setPassword(QStringLiteral("   "));
    m_screen->login();

    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));
    QCOMPARE(bannerKind(), ZelMessengerType::Success);
    const auto sent = m_stack.requestsTo("/auth/login");
    QCOMPARE(sent.size(), 1);
    // The identifier goes out under "email" without its blanks, the password with them. Just the
    // start is compared, because further fields follow after the comma.
    QVERIFY(sent.first().body.startsWith(R"({"email":"demo@example.com","password":"   ",)"));
    QVERIFY(m_stack.provider->isLoggedIn());
    // The screen is free again as soon as the banner shows, before it moves on to the dashboard.
    QVERIFY(!m_screen->busy());

    // The banner first, the dashboard half a second later.
    m_stack.clock->advance(499ms);
    // 499 ms is one short of the delay and 1 ms more completes the 500. Comparing the whole list
    // afterwards also shows that the user is sent there once.
    QVERIFY(m_router.calls.isEmpty());
    m_stack.clock->advance(1ms);
    QTRY_COMPARE(m_router.calls, QStringList{"go /dashboard"});
}

void TstLoginScreenController::leavingDuringTheDelayCancelsTheWay()
{
    m_screen->setIdentifier(QStringLiteral("abcd1234"));
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();
    // The delay starts with the successful sign-in, so the screen may be disposed only after this
    // banner; sooner, there would be no pending navigation to cancel.
    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));

    m_screen->dispose();
    m_stack.clock->advance(1s);
    // One second is well past the 500 ms delay. The short real wait then lets the event loop
    // deliver a navigation that was not cancelled.
    QTest::qWait(20);
    QVERIFY(m_router.calls.isEmpty());
}

void TstLoginScreenController::formErrorsTapsAndMissingProviderSendNothing()
{
    // Fields that fail show their texts; nothing is sent.
    m_screen->login();
    // Both fields are checked in one go, so an empty identifier does not hide the missing
    // password. The texts are there as soon as login returns.
    QCOMPARE(m_screen->identifierError(), QStringLiteral("Please enter your email or username"));
    QCOMPARE(m_screen->passwordError(), QStringLiteral("Enter your password"));

    // A second tap within 500 ms is dropped.
    m_stack.clock->advance(1s);
    // The clock has moved on a second because the failed attempt above was a tap too, and this
    // test is about the next pair.
    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));
    QCOMPARE(m_screen->identifierError(), QString());
    // One request for three calls of login: the empty form sent none and the second quick tap
    // none. The old error text has gone by then as well.
    QCOMPARE(loginRequests(), 1);

    // Without a provider the screen says so.
    delete m_screen;
    // The previous screen has just been deleted, so m_screen has to be set again before anything
    // uses it. The stack stays, and so does its request count.
    makeScreen(nullptr);
    QVERIFY(!m_screen->hasProvider());
    m_stack.clock->advance(1s);
    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Service unavailable"));
    QCOMPARE(bannerKind(), ZelMessengerType::Error);
    // Still the one request from the first screen, so the attempt without a provider added none.
    QCOMPARE(loginRequests(), 1);
}

void TstLoginScreenController::refusedSignInShowsTheServiceText()
{
    m_stack.api->script("POST", "/auth/login", ScriptedReply::envelope(401, "Invalid email or password", "null", 401));
    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(QStringLiteral("wrong-pass"));
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Invalid email or password"));
    QCOMPARE(bannerKind(), ZelMessengerType::Error);
    // This second does two jobs. It is longer than the delay after a successful sign-in, so an
    // empty route list shows that none was started, and it keeps the next tap clear of the last
    // one.
    m_stack.clock->advance(1s);
    QVERIFY(m_router.calls.isEmpty());

    // A refusal without a message falls back on the screen's own text.
    m_stack.api->script("POST", "/auth/login", ScriptedReply::envelope(403, "", "null", 403));
    // Neither field is set again: a refusal leaves the form filled in, so the user can try once
    // more.
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Login failed"));
}

// The expected texts end just before the support address, which the test adds. A reason added to
// the enum needs a row here with its own text.
void TstLoginScreenController::unreachableApiTexts_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<DiscoveryFailureReason>("reason");
    QTest::addColumn<QString>("text");

    QTest::newRow("server unreachable") << true << DiscoveryFailureReason::serverUnreachable
        << "Server is currently unreachable. Please try again later. For assistance, contact: ";
    QTest::newRow("no network") << true << DiscoveryFailureReason::noNetwork
        << "No network connection. Please check your Wi-Fi or mobile data. For assistance, contact: ";
    QTest::newRow("cloudflare blocked") << true << DiscoveryFailureReason::cloudflareBlocked
        << "Network restricted. Cloudflare CDN is blocked in your region. For assistance, contact: ";
    QTest::newRow("shortener blocked") << true << DiscoveryFailureReason::bitlyBlocked
        << "Network restricted. URL shortener service is blocked in your region. For assistance, contact: ";
    QTest::newRow("code hosting blocked") << true << DiscoveryFailureReason::githubBlocked
        << "Network restricted. Content delivery services are blocked in your region. For assistance, contact: ";
    QTest::newRow("unknown") << true << DiscoveryFailureReason::unknown
        << "Connection failed due to an unknown error. Please try again. For assistance, contact: ";
    // With no failure on record the screen uses the same text as for an unknown one. The reason
    // column is not read in this row.
    QTest::newRow("nothing recorded") << false << DiscoveryFailureReason::unknown
        << "Connection failed due to an unknown error. Please try again. For assistance, contact: ";
}

void TstLoginScreenController::unreachableApiTexts()
{
    QFETCH(bool, recorded);
    QFETCH(DiscoveryFailureReason, reason);
    QFETCH(QString, text);
    // Taking the base URL away makes the API unreachable. The old failure is cleared next, so the
    // row that records nothing really starts without one.
    m_stack.network->setBaseUrl(std::nullopt);
    m_stack.network->clearFailure();
    if (recorded)
        m_stack.network->recordFailure(reason, QStringLiteral("test"));

    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();

    QTRY_COMPARE(banner(), text + kSupport);
    QCOMPARE(bannerKind(), ZelMessengerType::Error);
    // The list covers requests to every route, so this also rules out a probe elsewhere before the
    // sign-in.
    QVERIFY(m_stack.api->requests().isEmpty());
}

void TstLoginScreenController::discoveringApiShowsTheWaitText()
{
    HangingDiscovery discovering;
    // The tap has to come while discovery is running; otherwise the screen could answer with one
    // of the texts for a failed connection.
    QTRY_VERIFY(discovering.network->isDiscovering());
    m_screen->setApiProvider(discovering.provider.get());

    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();

    QTRY_COMPARE(banner(), QStringLiteral("Connecting to server, please wait..."));
    QCOMPARE(bannerKind(), ZelMessengerType::Error);
    // Asked of the discovering service, not of m_stack, since that is where a request would have
    // gone.
    QCOMPARE(discovering.loginRequests(), 0);
    // The provider belongs to a local object that ends with this function, while the screen lives
    // until cleanup, so it is detached first.
    m_screen->setApiProvider(nullptr);
}

void TstLoginScreenController::backButton()
{
    // The sign-in form: back to the profile, whatever opened the screen.
    m_screen->onBack();
    QCOMPARE(m_router.calls, QStringList{"go /profile"});
    // Emptied so that the check near the end can show that the back taps inside the panel navigate
    // nowhere.
    m_router.calls.clear();

    // The code step goes back to the form with its texts kept.
    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(401, "Verification required", "null", 401));
    // Set before the panel opens, because opening it fills in the reset e-mail from here; the
    // address checked further down is not entered anywhere else.
    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->openResetPanel();
    m_screen->setNewPassword(QStringLiteral("newpass123"));
    m_screen->setConfirmPassword(QStringLiteral("newpass123"));
    m_screen->sendResetCode();
    // The scripted refusal is what moves the panel on: being asked for verification means that the
    // code step is due.
    QTRY_COMPARE(m_screen->resetStep(), 1);
    m_screen->onBack();
    QCOMPARE(m_screen->resetStep(), 0);
    QVERIFY(m_screen->showResetPanel());
    QCOMPARE(m_screen->resetEmail(), QStringLiteral("demo@example.com"));
    QCOMPARE(m_screen->newPassword(), QStringLiteral("newpass123"));
    QCOMPARE(m_screen->confirmPassword(), QStringLiteral("newpass123"));

    // The form step slides out for 600 ms, then the sign-in form is back and the reset
    // fields are empty; a second tap during the slide ends in the same rebuild.
    QSignalSpy cleared(m_screen, &LoginScreenController::clearCodeRequested);
    m_screen->onBack();
    // Two flags describe the panel. resetPanelOpen drops at once and starts the slide, while
    // showResetPanel stays true until the slide has ended, so the panel is still there to be seen
    // leaving.
    QVERIFY(!m_screen->resetPanelOpen());
    QVERIFY(m_screen->showResetPanel());
    m_stack.clock->advance(300ms);
    m_screen->onBack();
    // The second tap at 300 ms starts the 600 ms again: at 300 + 599 = 899 ms the panel is still
    // shown, and at 900 ms it goes.
    m_stack.clock->advance(599ms);
    QVERIFY(m_screen->showResetPanel());
    m_stack.clock->advance(1ms);
    QTRY_VERIFY(!m_screen->showResetPanel());
    // Two taps, but the fields are cleared once, so the restarted slide does not leave the first
    // one to finish as well.
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_screen->resetEmail(), QString());
    QCOMPARE(m_screen->newPassword(), QString());
    QCOMPARE(m_screen->confirmPassword(), QString());
    // Emptying the reset fields leaves the sign-in form alone.
    QCOMPARE(m_screen->identifier(), QStringLiteral("demo@example.com"));
    QVERIFY(m_router.calls.isEmpty());

    // Opened again: step 0 with empty passwords.
    m_screen->openResetPanel();
    QCOMPARE(m_screen->resetStep(), 0);
    QCOMPARE(m_screen->newPassword(), QString());
}

void TstLoginScreenController::resetPanelOpens_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("explained");

    // A user name is not carried over, because it could not be used for a reset; the field stays
    // empty and an Info banner explains why.
    QTest::newRow("user name") << "abcd1234" << "" << true;
    QTest::newRow("e-mail with blanks") << "  demo@example.com " << "demo@example.com" << false;
    // An address that is not valid is still carried over, so the user can correct it instead of
    // typing it again.
    QTest::newRow("invalid e-mail") << "demo@" << "demo@" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TstLoginScreenController::resetPanelOpens()
{
    QFETCH(QString, identifier);
    QFETCH(QString, email);
    QFETCH(bool, explained);
    m_screen->setIdentifier(identifier);
    m_screen->openResetPanel();
    QVERIFY(m_screen->showResetPanel());
    QVERIFY(m_screen->resetPanelOpen());
    QCOMPARE(m_screen->resetStep(), 0);
    QCOMPARE(m_screen->resetEmail(), email);
    if (explained) {
        QVERIFY(banner().startsWith(QStringLiteral("An account registered with a username has no email address")));
        QCOMPARE(bannerKind(), ZelMessengerType::Info);
    } else {
        // Opening the panel shows no banner in the other cases, an invalid address included; its
        // error waits until a code is asked for.
        QCOMPARE(banner(), QString());
    }
}

void TstLoginScreenController::resetCodeChecks_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("fieldError");
    QTest::addColumn<QString>("bannerText");

    // A row expects its text in one place and nothing in the other: e-mail problems belong to the
    // field, password problems to the banner.
    QTest::newRow("no e-mail") << "" << "newpass123" << "newpass123" << "Please enter your email" << "";
    QTest::newRow("user name") << "abcd1234" << "newpass123" << "newpass123"
        << "An account registered with a username has no email address, so its password cannot be reset. "
           "Enter the email address you registered with."
        << "";
    // These passwords break two rules, being five characters long and different. The expected text
    // shows that the comparison comes before the length.
    QTest::newRow("short passwords that differ") << "demo@example.com" << "abcde" << "abcdf" << ""
                                                 << "Passwords do not match";
    // The confirmation is compared as typed; if blanks were trimmed, this pair would match.
    QTest::newRow("a trailing blank differs") << "demo@example.com" << "newpass123" << "newpass123 " << ""
                                              << "Passwords do not match";
    // One below the minimum of 8, and equal, so the length is the one rule left to fail.
    QTest::newRow("seven characters") << "demo@example.com" << "1234567" << "1234567" << ""
                                      << "Password must be at least 8 characters";
}

void TstLoginScreenController::resetCodeChecks()
{
    QFETCH(QString, email);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, fieldError);
    QFETCH(QString, bannerText);
    // The identifier is empty here, so opening the panel raises no banner that could be taken for
    // the result of the check.
    m_screen->openResetPanel();
    m_screen->setResetEmail(email);
    m_screen->setNewPassword(newPassword);
    m_screen->setConfirmPassword(confirmation);
    m_screen->sendResetCode();
    // Compared without waiting, since the checks finish inside sendResetCode, before any request.
    QCOMPARE(m_screen->resetEmailError(), fieldError);
    QCOMPARE(banner(), bannerText);
    QCOMPARE(m_screen->resetStep(), 0);
    QCOMPARE(m_stack.api->count("POST", "/auth/reset"), 0);
}

void TstLoginScreenController::resetWithWrongThenRightCode()
{
    m_screen->openResetPanel();
    m_screen->setResetEmail(QStringLiteral("  demo@example.com "));
    m_screen->setNewPassword(QStringLiteral("newpass123"));
    m_screen->setConfirmPassword(QStringLiteral("newpass123"));

    // A refused code request keeps the step and the fields.
    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(404, "Unknown account", "null", 404));
    m_screen->sendResetCode();
    QTRY_COMPARE(banner(), QStringLiteral("Unknown account"));
    QCOMPARE(m_screen->resetStep(), 0);
    QCOMPARE(m_screen->newPassword(), QStringLiteral("newpass123"));

    // The code is asked for twice in this test, so the clock moves on in between to keep the
    // second tap from being dropped.
    m_stack.clock->advance(1s);
    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(401, "Email verification required", "null", 401));
    m_screen->sendResetCode();
    // At this stage the 401 is the wanted answer: the service asks for a code, and the screen
    // turns that into the next step and a Success banner, unlike the 404 before it.
    QTRY_COMPARE(m_screen->resetStep(), 1);
    QCOMPARE(banner(), QStringLiteral("Verification code sent"));
    QCOMPARE(bannerKind(), ZelMessengerType::Success);
    // The last request is the second one. It carries the trimmed address and the new password that
    // stayed in the fields after the refusal.
    QVERIFY(m_stack.requestsTo("/auth/reset").last().body.startsWith(R"({"email":"demo@example.com","password":"newpass123",)"));

    // Five digits: nothing is sent.
    m_screen->resetWithCode(QStringLiteral("12345"));
    QCOMPARE(banner(), QStringLiteral("Enter verification code"));
    // The two are the refused and the accepted code request; the five-digit code was stopped on
    // the screen.
    QCOMPARE(m_stack.api->count("POST", "/auth/reset"), 2);

    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(400, "Invalid verification code", "null", 400));
    m_screen->resetWithCode(QStringLiteral("111111"));
    QTRY_COMPARE(banner(), QStringLiteral("Invalid verification code"));
    // A wrong code keeps the code step open, so another can be entered without asking for a new
    // one.
    QCOMPARE(m_screen->resetStep(), 1);
    QVERIFY(m_router.calls.isEmpty());
    QVERIFY(!m_stack.provider->isLoggedIn());

    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(0, "ok", R"({"token":"tok-reset","id":"d-9"})"));
    m_screen->resetWithCode(QStringLiteral("246810"));
    QTRY_COMPARE(banner(), QStringLiteral("Password reset successfully"));
    // The clock has not moved since the code was sent, so the dashboard follows a reset at once,
    // without the half second used after a sign-in.
    QCOMPARE(m_router.calls, QStringList{"go /dashboard"});
    QVERIFY(m_stack.provider->isLoggedIn());
    // The code request repeats the earlier body with the code added as its last field, hence the
    // comparison at the end.
    QVERIFY(m_stack.requestsTo("/auth/reset").last().body.endsWith(R"("code":"246810"})"));
}

// The whole reset against the service's own answers: the code it prints, a wrong one,
// then the new password is the one that signs in.
void TstLoginScreenController::resetOnTheServiceThenSignInWithTheNewPassword()
{
    const QString mail = QStringLiteral("mail.demo@example.com");
    const QString fresh = QStringLiteral("Fresh2Pass");
    // The reset e-mail is not set separately; opening the panel takes it from here.
    m_screen->setIdentifier(mail);
    m_screen->openResetPanel();
    m_screen->setNewPassword(fresh);
    m_screen->setConfirmPassword(fresh);
    m_screen->sendResetCode();
    QTRY_COMPARE(m_screen->resetStep(), 1);
    QCOMPARE(banner(), QStringLiteral("Verification code sent"));

    // Serves as the wrong code, which needs the service's own code to be a different one.
    m_screen->resetWithCode(QStringLiteral("000000"));
    QTRY_COMPARE(banner(), QStringLiteral("Invalid verification code"));
    QCOMPARE(m_screen->resetStep(), 1);
    QVERIFY(!m_stack.provider->isLoggedIn());

    // Nothing is scripted here, so the code has to be read from the service's book, as a user
    // would read it from a message.
    m_screen->resetWithCode(m_stack.api->book().verificationCode());
    QTRY_COMPARE(banner(), QStringLiteral("Password reset successfully"));
    QCOMPARE(m_router.calls, QStringList{"go /dashboard"});
    QVERIFY(m_stack.provider->isLoggedIn());
    // The banner and the route would look the same for another account, so the user's address is
    // compared too.
    QCOMPARE(m_stack.provider->user()->value(QStringLiteral("email")).toString(), mail);
    QCOMPARE(m_stack.service->currentDeviceId(), std::optional<QString>(QStringLiteral("d-2002")));

    // Signed out, the old password (any, for a demo account) no longer signs in; the new one does.
    run(m_stack.provider->logout(true));
    QVERIFY(!m_stack.provider->isLoggedIn());
    m_router.calls.clear();
    m_stack.clock->advance(1s);
    // The identifier is still the one entered before the reset, so a new password is enough for
    // each of the two attempts.
    m_screen->setPassword(QStringLiteral("whatever1"));
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Invalid email or password"));
    QVERIFY(!m_stack.provider->isLoggedIn());
    m_stack.clock->advance(1s);
    m_screen->setPassword(fresh);
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));
    QCOMPARE(m_stack.provider->user()->value(QStringLiteral("email")).toString(), mail);
}

void TstLoginScreenController::demoAccountsSignInByTheNamesTheyShow_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("member") << "member";
    QTest::newRow("administrator") << "admin";
}

void TstLoginScreenController::demoAccountsSignInByTheNamesTheyShow()
{
    QFETCH(QString, account);
    const Account *demo = m_stack.api->book().findDemo(account.toStdString());
    // The account is read through this pointer right below, so a name that the book does not know
    // has to stop the row here.
    QVERIFY(demo);
    // The user name the profile shows passes the form and signs in to that account.
    const QString name = QString::fromStdString(demo->username());
    QVERIFY(!name.isEmpty());
    // The screen would refuse a name outside 8 to 20 letters and digits before sending it, so the
    // demo accounts must keep to that rule.
    QCOMPARE(m_screen->validateIdentifier(name), QString());
    m_screen->setIdentifier(name);
    m_screen->setPassword(QStringLiteral("pw"));
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));
    // The welcome banner does not tell accounts apart; the id shows that the name led to this one.
    QCOMPARE(m_stack.provider->user()->value(QStringLiteral("id")).toInt(), demo->id);
    QCOMPARE(m_stack.provider->user()->value(QStringLiteral("username")).toString(), name);
}

void TstLoginScreenController::secretsStayOutOfLogsAndGoWithTheScreen()
{
    // The three secrets differ from each other and are unusual enough that finding one in a log
    // line is no coincidence.
    const QString password = QStringLiteral("Sign1nSecret");
    const QString newPassword = QStringLiteral("Fresh1Secret");
    const QString code = QStringLiteral("975310");
    m_screen->setIdentifier(QStringLiteral("demo@example.com"));
    m_screen->setPassword(password);
    m_screen->openResetPanel();
    m_screen->setNewPassword(newPassword);
    m_screen->setConfirmPassword(newPassword);

    // Another screen over this one keeps the form as it was.
    m_screen->createAccount();
    // The register screen is pushed, not gone to, so this one stays beneath it and its fields must
    // still be there on return.
    QCOMPARE(m_router.calls, QStringList{"push /register"});
    QCOMPARE(m_screen->password(), password);
    QCOMPARE(m_screen->newPassword(), newPassword);

    // The whole way through: code request, reset with the code, sign-in with the new password.
    m_stack.api->book().setVerificationCode(code);
    // Only the first request is scripted. The one with the code gets the service's own answer,
    // which is why the book was given a known code that the log search can look for.
    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(401, "Email verification required", "null", 401));
    m_screen->sendResetCode();
    QTRY_COMPARE(m_screen->resetStep(), 1);
    m_screen->resetWithCode(code);
    QTRY_COMPARE(banner(), QStringLiteral("Password reset successfully"));
    m_stack.clock->advance(1s);
    m_screen->setPassword(newPassword);
    m_screen->login();
    QTRY_COMPARE(banner(), QStringLiteral("Welcome back!"));
    // Without this check the search below would also pass if nothing had been captured.
    QVERIFY(!LogCapture::taken().isEmpty());
    const QString leak = LogCapture::lineWithAny({password, newPassword, code});
    // A failure prints the log line that holds the secret.
    QVERIFY2(leak.isEmpty(), qPrintable(leak));

    // Disposed with the screen: no password stays in its state.
    QSignalSpy cleared(m_screen, &LoginScreenController::clearCodeRequested);
    m_screen->dispose();
    QCOMPARE(m_screen->password(), QString());
    QCOMPARE(m_screen->newPassword(), QString());
    QCOMPARE(m_screen->confirmPassword(), QString());
    // The code is passed in as an argument and the passwords are kept as properties, so they are
    // cleared differently: the properties are emptied, and the signal asks the code field to empty
    // itself.
    QCOMPARE(cleared.count(), 1);
}

QTEST_MAIN(TstLoginScreenController)
#include "tst_loginscreencontroller.moc"
