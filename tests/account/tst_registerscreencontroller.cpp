// The registration screen's controller against the local service on virtual time: the
// input rules and validators, the agreement banners, registration with a user name,
// the e-mail code step with its resend countdown, the ways out through the app's router
// (a purchase awaiting the pushed page's result), and what a screen that went away
// leaves undone.

#include "accounttestsupport.h"
#include "approuter.h"
#include "dialogresultwait.h"
#include "enumtext.h"
#include "haptics.h"
#include "localizationscope.h"
#include "registerscreencontroller.h"
#include "zelmessenger.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// Qt Test runs init() before and cleanup() after each data row, so a row starts with a new router,
// controller and local service. Tests drive the controller through the calls its screen would
// make, then read back its properties, the banner, the router's path and the bodies the service
// received. Two kinds of time are in play: QTRY_ macros and qWait() let real time pass for answers
// to travel, while delays and countdowns move only when a test advances m_stack.clock. That split
// is what makes checks such as 299 ms against 300 ms exact.
class TstRegisterScreenController : public AccountScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void inputRules_data();
    void inputRules();
    void validators_data();
    void validators();
    void agreementBanners_data();
    void agreementBanners();
    void modesKeepTheirTexts();
    void userNameRegistrationSendsTheFormAsTyped_data();
    void userNameRegistrationSendsTheFormAsTyped();
    void userNameRefusals_data();
    void userNameRefusals();
    void referralHint_data();
    void referralHint();
    void codeStepOpensWithoutCountdown();
    void codeEntry();
    void rejectedCodeKeepsTheDigits();
    void resendCountsDown();
    void failedResendStartsNothing();
    void backToTheFormAndOnAgain();
    void leaving_data();
    void leaving();
    void twoSubmitTapsSendOneRequest_data();
    void twoSubmitTapsSendOneRequest();
    void disposedDuringAWait_data();
    void disposedDuringAWait();
    void secretsStayOutOfLogsAndGoWithTheScreen();
    void modeText_data();
    void modeText();

private:
    // Code requests, resends and final registrations all post to this one path, so the count
    // covers all three. After one resend in the code step it is 2.
    int registerRequests() const { return m_stack.api->count("POST", "/auth/register"); }
    // Needs at least one request already received, since last() must not be called on an empty
    // list. Callers first wait for a visible effect of the answer.
    QByteArray lastRegisterBody() const { return m_stack.requestsTo("/auth/register").last().body; }
    // The controller is built directly instead of by the router, so anything a route would pass
    // in, such as fromPurchase, has to be set by the test.
    void makeScreen(ApiProvider *provider)
    {
        m_screen = new RegisterScreenController(m_root);
        m_screen->setApiProvider(provider);
        m_screen->setNavigator(m_router);
    }
    // The form of an e-mail registration that passes every check.
    void fillEmailForm(const QString &address = QStringLiteral("new.user@example.com"))
    {
        // Switching from the initial user name mode records a selection click, which tests
        // comparing the haptics list have to count.
        m_screen->selectMode(SignupMode::Email);
        m_screen->setEmail(address);
        m_screen->setPassword(QStringLiteral("password1"));
        m_screen->setConfirmPassword(QStringLiteral("password1"));
    }
    // Leaves the mode alone: it relies on the controller starting in user name mode. The password
    // pair is shared by both modes, which lets agreementBanners() use this helper in either.
    void fillUserNameForm(const QString &name = QStringLiteral("newuser01"))
    {
        m_screen->setUsername(name);
        m_screen->setPassword(QStringLiteral("password1"));
        m_screen->setConfirmPassword(QStringLiteral("password1"));
    }
    // Submits the e-mail form and waits for the code step.
    void enterCodeStep()
    {
        // Costs one register request, so tests that start here count from 1.
        fillEmailForm();
        m_screen->submit();
        // The step opens only when the service has answered, which takes real time; the virtual
        // clock stands still meanwhile.
        QTRY_VERIFY(m_screen->showCodeStep());
        m_stack.clock->advance(1s);
    }

    // Both pointers are replaced in init(), so nothing may be kept from them between rows.
    AppRouter *m_router = nullptr;
    RegisterScreenController *m_screen = nullptr;
    // Lives as long as the test object, across all rows, which is why init() has to empty it.
    RecordingHaptics m_haptics;
};

void TstRegisterScreenController::init()
{
    QVERIFY(openScreenWorld());
    m_router = new AppRouter(m_root);
    // Puts /register on top of a page that can be returned to. Tests that stay on the screen check
    // that the path is still /register.
    m_router->go(QStringLiteral("/login"));
    m_router->push(QStringLiteral("/register"));
    makeScreen(m_stack.provider);
    // Emptied before it is installed, so a test sees only the haptics of its own row.
    m_haptics.clear();
    setAppHaptics(&m_haptics);
    m_stack.passEarlierTaps();
    LogCapture::start();
}

void TstRegisterScreenController::cleanup()
{
    // Takes the global pointer to the recorder back before the rest is torn down, so no haptic is
    // sent to it between rows.
    setAppHaptics(nullptr);
    closeScreenWorld();
}

// The edits of a row are applied in turn and only the final text is compared. Length is handled in
// two ways: one character too many in a full field is refused, leaving the old text, while a long
// paste into an empty field is cut. In the last row 19 letters with 18 blanks make 37 characters;
// the first 32 hold the letters a to p, so 16 remain once the blanks go. Filtering first would
// have kept all 19.
void TstRegisterScreenController::inputRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("kept");

    const QString twenty = QStringLiteral("abcdefghij0123456789");
    // 10 + 1 + 10 + 1 + 10 characters: exactly the referral limit, with hyphens that must survive.
    const QString thirtyTwo = QStringLiteral("ABCDEFGHIJ-0123456789-ABCDEFGHIJ");
    QTest::newRow("user name: underscore and hyphen dropped") << "username" << QStringList{"ab_cd-ef12"} << "abcdef12";
    QTest::newRow("user name: non-ASCII letters dropped") << "username" << QStringList{"\u00e9t\u00e9abc"} << "tabc";
    QTest::newRow("user name: the 21st character refused") << "username" << QStringList{twenty, twenty + "x"} << twenty;
    // The second edit has 21 characters with the X in the middle. Cutting it would give
    // "abcXdefghij012345678", so getting the old text back proves that the edit was refused.
    QTest::newRow("user name: a character into a full name refused")
        << "username" << QStringList{twenty, "abcXdefghij0123456789"} << twenty;
    QTest::newRow("user name: a long paste cut to 20") << "username" << QStringList{twenty + "KLM"} << twenty;
    QTest::newRow("referral: upper-cased, the space dropped") << "referral" << QStringList{"ab c-12"} << "ABC-12";
    QTest::newRow("referral: the 33rd character refused") << "referral" << QStringList{thirtyTwo, thirtyTwo + "Z"} << thirtyTwo;
    // Cut before it is filtered: the blanks of a long paste still count.
    QTest::newRow("referral: a long paste cut, then filtered")
        << "referral" << QStringList{"a b c d e f g h i j k l m n o p q r s"} << "ABCDEFGHIJKLMNOP";
}

void TstRegisterScreenController::inputRules()
{
    QFETCH(QString, field);
    QFETCH(QStringList, edits);
    QFETCH(QString, kept);
    // Order matters: the first edit fills the field so that the second one meets the limit.
    for (const QString &edit : std::as_const(edits)) {
        if (field == "username")
            m_screen->setUsername(edit);
        else
            m_screen->setReferralCode(edit);
    }
    QCOMPARE(field == "username" ? m_screen->username() : m_screen->referralCode(), kept);
}

// An empty error means the value passes. The values go straight to the validators, past the
// filters in the setters, and the rows sit on the limits: 7 characters fail and 8 pass. Nothing is
// trimmed, so a trailing space spoils an address or a confirmation, yet eight spaces make a valid
// password because only its length counts.
void TstRegisterScreenController::validators_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    const QString rule = QStringLiteral("Use 8\u201320 characters: letters (A\u2013Z, a\u2013z) and digits (0\u20139) only");
    const QString badEmail = QStringLiteral("Please enter a valid email");
    const QString shortPassword = QStringLiteral("Password must be at least 8 characters");
    const QString mismatch = QStringLiteral("Passwords do not match");
    QTest::newRow("user name: empty") << "username" << "" << "Please enter a username";
    QTest::newRow("user name: seven") << "username" << "abc1234" << rule;
    QTest::newRow("user name: eight") << "username" << "abcd1234" << "";
    QTest::newRow("e-mail: empty") << "email" << "" << badEmail;
    QTest::newRow("e-mail: a trailing space") << "email" << "new.user@example.com " << badEmail;
    QTest::newRow("e-mail: as typed") << "email" << "new.user@example.com" << "";
    QTest::newRow("password: seven") << "password" << "1234567" << shortPassword;
    QTest::newRow("password: eight spaces") << "password" << "        " << "";
    QTest::newRow("password: empty") << "password" << "" << shortPassword;
    QTest::newRow("confirmation: a trailing space") << "confirm" << "password1 " << mismatch;
    QTest::newRow("confirmation: empty") << "confirm" << "" << mismatch;
    QTest::newRow("confirmation: equal") << "confirm" << "password1" << "";
}

void TstRegisterScreenController::validators()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, error);
    // validateConfirm() compares its argument with the password held by the controller, so that
    // has to be set first. The other validators need only their argument.
    m_screen->setPassword(QStringLiteral("password1"));
    const QString got = field == "username" ? m_screen->validateUsername(value)
                        : field == "email"  ? m_screen->validateEmail(value)
                        : field == "password" ? m_screen->validatePassword(value)
                                              : m_screen->validateConfirm(value);
    QCOMPARE(got, error);
}

void TstRegisterScreenController::agreementBanners_data()
{
    QTest::addColumn<bool>("age");
    QTest::addColumn<bool>("terms");
    QTest::addColumn<QString>("text");

    const QString ageText = QStringLiteral("Please confirm that you are at least 13 years old to continue");
    QTest::newRow("age unchecked") << false << true << ageText;
    QTest::newRow("both unchecked: the age first") << false << false << ageText;
    QTest::newRow("terms unchecked") << true << false << "Please accept the Terms of Use and Privacy Policy";
}

// The rest of the form is valid in both modes, so an unticked box is the only thing that can stop
// the submit.
void TstRegisterScreenController::agreementBanners()
{
    QFETCH(bool, age);
    QFETCH(bool, terms);
    QFETCH(QString, text);
    // Both boxes start out ticked; the rows untick them.
    QVERIFY(m_screen->ageConfirmed());
    QVERIFY(m_screen->termsAccepted());
    m_screen->setAgeChecked(age);
    m_screen->setTermsChecked(terms);
    for (SignupMode mode : {SignupMode::Username, SignupMode::Email}) {
        // Keeps the second mode's submit from being taken for a repeated tap of the first.
        m_stack.clock->advance(1s);
        m_screen->selectMode(mode);
        fillUserNameForm();
        m_screen->setEmail(QStringLiteral("new.user@example.com"));
        m_screen->submit();
        QCOMPARE(banner(), text);
        QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    }
    // Neither mode may reach the service while an agreement is missing.
    QCOMPARE(registerRequests(), 0);
}

// Shows that the modes share one set of texts and that switching neither clears nor validates
// them. The two passwords differ on purpose, so a mix-up between the fields would be noticed.
void TstRegisterScreenController::modesKeepTheirTexts()
{
    QCOMPARE(m_screen->mode(), SignupMode::Username);
    QCOMPARE(m_screen->submitLabel(), QStringLiteral("Create Account"));
    m_screen->setUsername(QStringLiteral("abc"));
    m_screen->setPassword(QStringLiteral("secret-1"));
    m_screen->setConfirmPassword(QStringLiteral("secret-2"));
    // "abc" is shorter than 8 characters, so this leaves an error under the user name for the end
    // of the test to look for.
    m_screen->submit();
    QVERIFY(!m_screen->usernameError().isEmpty());

    m_screen->selectMode(SignupMode::Email);
    m_screen->selectMode(SignupMode::Email);
    // One click for two calls: selecting the current mode again does nothing. The failed submit
    // before it added no haptic either.
    QCOMPARE(m_haptics.kinds(), QList<HapticKind>{HapticKind::SelectionClick});
    QCOMPARE(m_screen->submitLabel(), QStringLiteral("Send Verification Code"));
    m_screen->setEmail(QStringLiteral("a@b.cd"));

    m_screen->selectMode(SignupMode::Username);
    QCOMPARE(m_screen->username(), QStringLiteral("abc"));
    QCOMPARE(m_screen->email(), QStringLiteral("a@b.cd"));
    QCOMPARE(m_screen->password(), QStringLiteral("secret-1"));
    QCOMPARE(m_screen->confirmPassword(), QStringLiteral("secret-2"));
    // An error shown before the switch is still shown.
    QVERIFY(!m_screen->usernameError().isEmpty());
}

// The bodies are compared byte for byte, so the order of the keys counts too. The eight spaces
// must arrive untrimmed, the referral code goes out upper-cased as "referrer", and with no code
// that key is missing altogether instead of being empty.
void TstRegisterScreenController::userNameRegistrationSendsTheFormAsTyped_data()
{
    QTest::addColumn<QString>("referral");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("no referral code")
        << "" << QByteArray(R"({"username":"newuser01","password":"        ","name":"PC","serial":"S1","system":"windows 11"})");
    QTest::newRow("with a referral code")
        << "ab-12" << QByteArray(R"({"username":"newuser01","password":"        ","name":"PC","serial":"S1","system":"windows 11","referrer":"AB-12"})");
}

void TstRegisterScreenController::userNameRegistrationSendsTheFormAsTyped()
{
    QFETCH(QString, referral);
    QFETCH(QByteArray, body);
    m_screen->setUsername(QStringLiteral("newuser01"));
    m_screen->setPassword(QStringLiteral("        "));
    m_screen->setConfirmPassword(QStringLiteral("        "));
    m_screen->setReferralCode(referral);
    m_screen->submit();

    // The clock is not advanced here, so the screen is still in its pause before leaving when the
    // checks below run.
    QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
    QCOMPARE(m_host->kind(), ZelMessengerType::Success);
    QCOMPARE(registerRequests(), 1);
    QCOMPARE(lastRegisterBody(), body);
    QVERIFY(m_stack.provider->isLoggedIn());
    QCOMPARE(m_stack.provider->username(), QStringLiteral("newuser01"));
}

// An empty message stands for the service's own refusal of a duplicate name. For scripted messages
// the controller looks for "already taken" in any letter case and shows its own text; a different
// message reaches the banner unchanged.
void TstRegisterScreenController::userNameRefusals_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");

    const QString taken = QStringLiteral("This username is already taken. Please choose another.");
    QTest::newRow("the book's refusal") << QByteArray() << taken;
    QTest::newRow("any letter case") << QByteArray("Name ALREADY Taken!") << taken;
    QTest::newRow("another message, as it is") << QByteArray("Registration closed today") << "Registration closed today";
}

void TstRegisterScreenController::userNameRefusals()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    if (message.isEmpty()) {
        // The book refuses a name it holds already.
        fillUserNameForm();
        m_screen->submit();
        QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
        // Three seconds outlast the success banner, so the banner awaited below can only come from
        // the second attempt.
        m_stack.clock->advance(3s);
        QCOMPARE(banner(), QString());
    } else {
        m_stack.api->script("POST", "/auth/register", ScriptedReply::envelope(409, QString::fromUtf8(message), "null", 409));
    }
    // Already 1 in the row that registered the name first and 0 in the scripted rows, hence the
    // comparison with before + 1.
    const int before = registerRequests();
    fillUserNameForm();
    m_screen->submit();
    QTRY_COMPARE(banner(), text);
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    QCOMPARE(registerRequests(), before + 1);
    // The form keeps its texts for another try.
    QCOMPARE(m_screen->username(), QStringLiteral("newuser01"));
    QCOMPARE(m_screen->password(), QStringLiteral("password1"));
}

// Only entries named "refer_bonus" count, and the first one wins: 2 days, not the later 9. Days
// are cut to a whole number, so 7.5 reads 7 and not 8. Without such an entry the hint is empty.
void TstRegisterScreenController::referralHint_data()
{
    QTest::addColumn<QByteArray>("bonuses");
    QTest::addColumn<QString>("hint");

    QTest::newRow("7.5 days reads 7")
        << QByteArray(R"([{"name":"welcome_bonus","days":3},{"name":"refer_bonus","days":7.5}])") << "Get extra 7 days free";
    QTest::newRow("the first referral bonus")
        << QByteArray(R"([{"name":"refer_bonus","days":2},{"name":"refer_bonus","days":9}])") << "Get extra 2 days free";
    QTest::newRow("no referral bonus") << QByteArray(R"([{"name":"welcome_bonus","days":3}])") << "";
    QTest::newRow("no bonuses") << QByteArray("[]") << "";
}

void TstRegisterScreenController::referralHint()
{
    QFETCH(QByteArray, bonuses);
    QFETCH(QString, hint);
    QCOMPARE(m_screen->referralHint(), QString());
    // The spy has to exist before the load starts, or the signal would be missed.
    QSignalSpy changed(m_screen, &RegisterScreenController::referralHintChanged);
    m_stack.api->script("POST", "/public/bonus", ScriptedReply::envelope(0, "ok", bonuses));
    auto load = completion(m_stack.provider->loadBonuses());
    valueOf(runToEnd(std::move(load), *m_stack.clock));
    // Expected in all rows, also where the hint stays empty, so the signal does not promise a
    // different text.
    QVERIFY(changed.count() > 0);
    QCOMPARE(m_screen->referralHint(), hint);
}

// Opening the step is not a resend: the countdown stays at 0 and the link can be used at once. The
// user is not signed in until the code has been accepted.
void TstRegisterScreenController::codeStepOpensWithoutCountdown()
{
    QSignalSpy focus(m_screen, &RegisterScreenController::focusCodeRequested);
    fillEmailForm(QStringLiteral("new.user@example.com"));
    // Set only to prove that it is left out of the code request.
    m_screen->setReferralCode(QStringLiteral("ref-1"));
    m_screen->submit();
    QTRY_VERIFY(m_screen->showCodeStep());
    // showCodeStep() tells whether the step is on the screen, codeStepOpen() whether it is meant
    // to be open. They differ only while it slides out, as backToTheFormAndOnAgain() shows.
    QVERIFY(m_screen->codeStepOpen());
    QCOMPARE(registerRequests(), 1);
    // The code request carries the address and the password only.
    QCOMPARE(lastRegisterBody(),
             QByteArray(R"({"email":"new.user@example.com","password":"password1","name":"PC","serial":"S1","system":"windows 11"})"));
    QCOMPARE(m_screen->resendSeconds(), 0);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code"));
    QCOMPARE(m_screen->codeError(), QString());
    QVERIFY(!m_stack.provider->isLoggedIn());

    // The first box takes the focus 300 ms after the step opened.
    m_stack.clock->advance(299ms);
    // The clock has not moved since the submit, so 299 ms is measured exactly from the opening of
    // the step.
    QCOMPARE(focus.count(), 0);
    m_stack.clock->advance(1ms);
    QTRY_COMPARE(focus.count(), 1);
}

void TstRegisterScreenController::codeEntry()
{
    enterCodeStep();
    // Five digits: the text under the boxes, nothing sent; the next edit clears it.
    m_screen->codeEdited(QStringLiteral("12345"));
    // The button's way to submit: it checks the length and shows the error without sending
    // anything.
    m_screen->verifyTapped();
    QCOMPARE(m_screen->codeError(), QStringLiteral("Enter verification code"));
    QCOMPARE(registerRequests(), 1);
    m_screen->codeEdited(QStringLiteral("1234"));
    QCOMPARE(m_screen->codeError(), QString());

    // The sixth digit (or a paste of six) completes the boxes, which submit unthrottled.
    m_screen->codeEdited(QStringLiteral("123456"));
    // Comes at the same virtual moment as the button tap above, so a guard against repeated taps
    // on this path would swallow it and the test would fail.
    m_screen->submitCode();
    QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
    // The code request and the registration. The second repeats the whole form and adds "code" as
    // its last key.
    QCOMPARE(registerRequests(), 2);
    QCOMPARE(lastRegisterBody(),
             QByteArray(R"({"email":"new.user@example.com","password":"password1","name":"PC","serial":"S1","system":"windows 11","code":"123456"})"));
    QVERIFY(m_stack.provider->isLoggedIn());
    QCOMPARE(m_stack.provider->email(), QStringLiteral("new.user@example.com"));
}

// A wrong code is reported twice, in the banner and under the boxes, and the digits stay so that
// one of them can be corrected. The next edit clears only the text under the boxes.
void TstRegisterScreenController::rejectedCodeKeepsTheDigits()
{
    enterCodeStep();
    m_screen->codeEdited(QStringLiteral("654321"));
    m_screen->submitCode();
    QTRY_COMPARE(banner(), QStringLiteral("Invalid verification code"));
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    QCOMPARE(m_screen->codeError(), QStringLiteral("Invalid verification code"));
    QCOMPARE(m_screen->enteredCode(), QStringLiteral("654321"));
    QVERIFY(m_screen->showCodeStep());
    QVERIFY(!m_stack.provider->isLoggedIn());

    m_screen->codeEdited(QStringLiteral("65432"));
    QCOMPARE(m_screen->codeError(), QString());

    // Another failure is a banner only; the step stays as it is.
    m_stack.clock->advance(1s);
    // The scripted answer takes the place of the service's own, which would accept 123456. A
    // failure that says nothing about the code must not put an error under the boxes.
    m_stack.api->script("POST", "/auth/register", ScriptedReply::envelope(503, "Service busy", "null", 503));
    m_screen->codeEdited(QStringLiteral("123456"));
    m_screen->verifyTapped();
    QTRY_COMPARE(banner(), QStringLiteral("Service busy"));
    QCOMPARE(m_screen->codeError(), QString());
    QVERIFY(m_screen->showCodeStep());
}

void TstRegisterScreenController::resendCountsDown()
{
    enterCodeStep();
    // Two taps at the same moment may send only one request: with the first code request the count
    // below is 2, not 3.
    m_screen->resendCode();
    m_screen->resendCode();
    QTRY_COMPARE(banner(), QStringLiteral("Verification code sent"));
    QCOMPARE(m_host->kind(), ZelMessengerType::Info);
    QCOMPARE(registerRequests(), 2);
    // A resend is the code request again, without any code.
    QVERIFY(!lastRegisterBody().contains("\"code\""));
    QCOMPARE(m_screen->resendSeconds(), 60);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code in 60s"));
    // The click comes from the mode switch in fillEmailForm(), the impact from the resend. The
    // ignored second tap adds nothing.
    QCOMPARE(m_haptics.kinds(), (QList<HapticKind>{HapticKind::SelectionClick, HapticKind::MediumImpact}));

    // While it counts the link does nothing.
    m_stack.clock->advance(2s);
    m_screen->resendCode();
    QCOMPARE(registerRequests(), 2);
    QCOMPARE(m_screen->resendSeconds(), 58);

    // 58 - 57 = 1: the last second is still shown and still blocks the link, which comes back at
    // 0.
    m_stack.clock->advance(57s);
    QCOMPARE(m_screen->resendSeconds(), 1);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code in 1s"));
    m_stack.clock->advance(1s);
    QCOMPARE(m_screen->resendSeconds(), 0);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code"));

    m_screen->resendCode();
    // The request is counted before its answer arrives, and the countdown starts only with the
    // answer, so each needs its own wait.
    QTRY_COMPARE(registerRequests(), 3);
    QTRY_COMPARE(m_screen->resendSeconds(), 60);
}

// The countdown belongs to a code that was really sent. After a refusal the link stays usable, so
// the user can try again straight away.
void TstRegisterScreenController::failedResendStartsNothing()
{
    enterCodeStep();
    m_stack.api->script("POST", "/auth/register", ScriptedReply::envelope(429, "Too many requests", "null", 429));
    m_screen->resendCode();
    QTRY_COMPARE(banner(), QStringLiteral("Too many requests"));
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    QCOMPARE(m_screen->resendSeconds(), 0);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code"));
}

void TstRegisterScreenController::backToTheFormAndOnAgain()
{
    enterCodeStep();
    // Set while the step covers the form, to show that it survives the way back.
    m_screen->setReferralCode(QStringLiteral("FRIEND"));
    m_screen->resendCode();
    QTRY_COMPARE(m_screen->resendSeconds(), 60);
    m_screen->codeEdited(QStringLiteral("12"));

    // Back slides the step out for 600 ms, then the form is back with its texts and the
    // boxes are emptied.
    QSignalSpy cleared(m_screen, &RegisterScreenController::clearCodeRequested);
    // Inside the code step, back returns to the form and stays on the route; on the form itself it
    // leaves the screen, as leaving() shows.
    m_screen->onBack();
    QVERIFY(!m_screen->codeStepOpen());
    QVERIFY(m_screen->showCodeStep());
    m_stack.clock->advance(599ms);
    QVERIFY(m_screen->showCodeStep());
    m_stack.clock->advance(1ms);
    QTRY_VERIFY(!m_screen->showCodeStep());
    // The boxes are told once to empty themselves, and the controller's own copy of the digits
    // goes as well.
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_screen->enteredCode(), QString());
    QCOMPARE(m_screen->email(), QStringLiteral("new.user@example.com"));
    QCOMPARE(m_screen->password(), QStringLiteral("password1"));
    QCOMPARE(m_screen->confirmPassword(), QStringLiteral("password1"));
    QCOMPARE(m_screen->referralCode(), QStringLiteral("FRIEND"));
    QCOMPARE(m_router->currentPath(), QStringLiteral("/register"));

    // The countdown runs on behind the form; continuing asks for a new code and shows
    // the seconds left.
    m_stack.clock->advance(10s);
    // The slide and this wait add up to 10.6 s since the resend. Ten whole seconds have been
    // counted off, so 60 - 10 = 50.
    QCOMPARE(m_screen->resendSeconds(), 50);
    m_screen->submit();
    QTRY_VERIFY(m_screen->showCodeStep());
    // First code, resend and this submit. A code requested through the form neither restarts nor
    // clears the running countdown.
    QCOMPARE(registerRequests(), 3);
    QCOMPARE(m_screen->resendSeconds(), 50);
    QCOMPARE(m_screen->resendLabel(), QStringLiteral("Resend code in 50s"));
}

// Only a purchase with a page beneath goes back to its opener, carrying true or false. Otherwise
// the screen goes to a fixed place: /dashboard after registering, /profile on back. The guest
// banner row shows this: it was opened from /dashboard, yet back lands on /profile.
void TstRegisterScreenController::leaving_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("registers");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("landing");

    const QString purchase = QStringLiteral("/register?from=purchase");
    QTest::newRow("purchase: registered") << "/shop" << purchase << true << QVariant(true) << "/shop";
    QTest::newRow("purchase: back") << "/shop" << purchase << false << QVariant(false) << "/shop";
    QTest::newRow("purchase on a one-page stack: registered") << "" << purchase << true << QVariant() << "/dashboard";
    QTest::newRow("purchase on a one-page stack: back") << "" << purchase << false << QVariant() << "/profile";
    QTest::newRow("sign-in's create account: registered") << "/login" << "/register" << true << QVariant() << "/dashboard";
    QTest::newRow("guest banner: back") << "/dashboard" << "/register" << false << QVariant() << "/profile";
}

void TstRegisterScreenController::leaving()
{
    QFETCH(QString, opener);
    QFETCH(QString, location);
    QFETCH(bool, registers);
    QFETCH(QVariant, result);
    QFETCH(QString, landing);

    // The page as the router builds it, and its result as its opener awaits it.
    std::shared_ptr<DialogResultWait> wait;
    // go() leaves /register as the only page, so there is no opener to return to and no result to
    // wait for.
    if (opener.isEmpty()) {
        m_router->go(location);
    } else {
        m_router->go(opener);
        wait = awaitResult(m_router->push(location));
    }
    QCOMPARE(m_router->currentPath(), QStringLiteral("/register"));
    // Copies by hand what the route would hand to its page; the check after it ties the flag to
    // the query in the location.
    m_screen->setFromPurchase(m_router->top().value(QStringLiteral("fromPurchase")).toBool());
    QCOMPARE(m_screen->fromPurchase(), location.contains(QLatin1String("purchase")));

    if (registers) {
        fillUserNameForm();
        m_screen->submit();
        QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
        // Half a second after the banner.
        m_stack.clock->advance(499ms);
        QCOMPARE(m_router->currentPath(), QStringLiteral("/register"));
        m_stack.clock->advance(1ms);
        QTRY_COMPARE(m_router->currentPath(), landing);
    } else {
        m_screen->onBack();
        // Back leaves at once, without the pause that follows a registration.
        QCOMPARE(m_router->currentPath(), landing);
        QCOMPARE(registerRequests(), 0);
    }
    // Empty in the one-page rows, whose result column is therefore not compared.
    if (wait) {
        QTRY_VERIFY(wait->resumed);
        QCOMPARE(wait->value, result);
    }
}

void TstRegisterScreenController::twoSubmitTapsSendOneRequest_data()
{
    QTest::addColumn<bool>("email");
    QTest::newRow("user name") << false;
    QTest::newRow("e-mail") << true;
}

void TstRegisterScreenController::twoSubmitTapsSendOneRequest()
{
    QFETCH(bool, email);
    if (email)
        fillEmailForm();
    else
        fillUserNameForm();
    m_screen->submit();
    // Virtual time, so the second tap falls within half a second of the first however slowly the
    // test runs.
    m_stack.clock->advance(499ms);
    m_screen->submit();
    QTRY_VERIFY(email ? m_screen->showCodeStep() : m_stack.provider->isLoggedIn());
    // Gives a wrongly sent second request real time to reach the service before the count is read.
    QTest::qWait(50);
    QCOMPARE(registerRequests(), 1);
}

// Each row names the wait that is pending when the screen goes. Call, code and resend wait for an
// answer in real time; pause, focus and slide wait for the virtual clock.
void TstRegisterScreenController::disposedDuringAWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("the registration call") << "call";
    QTest::newRow("the pause after the banner") << "pause";
    QTest::newRow("the code request") << "code";
    QTest::newRow("the focus delay") << "focus";
    QTest::newRow("the resend") << "resend";
    QTest::newRow("the step's slide back") << "slide";
}

void TstRegisterScreenController::disposedDuringAWait()
{
    QFETCH(QString, wait);
    QSignalSpy focus(m_screen, &RegisterScreenController::focusCodeRequested);
    // Answers that take a moment of real time, so the screen goes while they travel.
    auto slow = [](ScriptedReply reply) {
        reply.delayMs = 200;
        return reply;
    };
    // The service answers a code request with a 401 and this message, so here an error status is
    // the normal way into the code step.
    const ScriptedReply codeSent = slow(ScriptedReply::envelope(401, "Email verification required", "null", 401));
    const ScriptedReply registered = slow(ScriptedReply::envelope(0, "ok", R"({"token":"tok-slow","id":"7"})"));

    if (wait == "call") {
        m_stack.api->script("POST", "/auth/register", registered);
        fillUserNameForm();
        m_screen->submit();
        // Waits until the request has arrived, so that dispose() really falls between the request
        // and its delayed answer.
        QTRY_COMPARE(registerRequests(), 1);
    } else if (wait == "pause") {
        fillUserNameForm();
        m_screen->submit();
        QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
    } else if (wait == "code") {
        m_stack.api->script("POST", "/auth/register", codeSent);
        fillEmailForm();
        m_screen->submit();
        QTRY_COMPARE(registerRequests(), 1);
    } else if (wait == "focus") {
        fillEmailForm();
        m_screen->submit();
        // The clock stays where it is, which leaves the 300 ms focus delay pending.
        QTRY_VERIFY(m_screen->showCodeStep());
    } else {
        enterCodeStep();
        // enterCodeStep() moved the clock past the focus delay, so the signal from that opening
        // must not be counted below.
        focus.clear();
        if (wait == "resend") {
            // Scripted only after the step has opened; any earlier and the first code request
            // would use up the slow answer.
            m_stack.api->script("POST", "/auth/register", codeSent);
            m_screen->resendCode();
            QTRY_COMPARE(registerRequests(), 2);
        } else {
            m_screen->onBack();
        }
    }
    // In the pause row the success banner is already up, so only the other rows can demand that no
    // banner appears.
    const bool bannerBefore = !banner().isEmpty();
    const bool stepBefore = m_screen->showCodeStep();

    m_screen->dispose();
    // Every answer arrives, then every wait runs out.
    QTest::qWait(500);
    if (!bannerBefore)
        QCOMPARE(banner(), QString());
    // Outlasts the 300 ms focus delay, the 500 ms pause and the 600 ms slide, so a wait that
    // survived dispose() would show its effect now.
    m_stack.clock->advance(3s);
    QTest::qWait(50);
    QCOMPARE(m_router->currentPath(), QStringLiteral("/register"));
    QCOMPARE(focus.count(), 0);
    // A late answer to the resend must not start the countdown.
    QCOMPARE(m_screen->resendSeconds(), 0);
    // The step stays as it was: still shown in the slide row, never opened in the code row.
    QCOMPARE(m_screen->showCodeStep(), stepBefore);
}

void TstRegisterScreenController::secretsStayOutOfLogsAndGoWithTheScreen()
{
    const QString password = QStringLiteral("Regist3rSecret");
    const QString code = QStringLiteral("123456");
    fillEmailForm();
    // Replaces the helper's password with a distinctive one, so that a match in the log can only
    // be the secret itself.
    m_screen->setPassword(password);
    m_screen->setConfirmPassword(password);
    m_screen->submit();
    QTRY_VERIFY(m_screen->showCodeStep());

    m_screen->codeEdited(code);
    m_screen->submitCode();
    QTRY_COMPARE(banner(), QStringLiteral("Registration successful!"));
    // Without captured lines the search below would pass without proving anything.
    QVERIFY(!LogCapture::taken().isEmpty());
    const QString leak = LogCapture::lineWithAny({password, code});
    // Prints the offending log line when the check fails.
    QVERIFY2(leak.isEmpty(), qPrintable(leak));

    // The secrets are still held after a successful registration; dispose() is what empties them.
    m_screen->dispose();
    QCOMPARE(m_screen->password(), QString());
    QCOMPARE(m_screen->confirmPassword(), QString());
    QCOMPARE(m_screen->enteredCode(), QString());
}

// The mode travels as an int and is cast back in modeText(). The expected texts are exact, leading
// underscore included.
void TstRegisterScreenController::modeText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("user name") << int(SignupMode::Username) << "_SignupMode.username";
    QTest::newRow("e-mail") << int(SignupMode::Email) << "_SignupMode.email";
}

void TstRegisterScreenController::modeText()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QCOMPARE(enumText(SignupMode(mode)), text);
}

// Supplies main() for this test program. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstRegisterScreenController)
#include "tst_registerscreencontroller.moc"
