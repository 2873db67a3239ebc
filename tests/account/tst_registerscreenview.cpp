// The registration screen's view under the offscreen platform, bound to its controller
// and a provider on the local service: both modes with their notices and labels, the
// input rules seen in the fields, the code step with its boxes (typed and pasted
// codes register without a tap), the legal dialog from the form's link, the back
// tile mirrored for right-to-left, the form at most 480 wide and centred, and Return in
// the last field submitting as the button does.

#include "accountviewtestsupport.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "restinglook.h"
#include "responsivescale.h"
#include "legaldocumentdialog.h"
#include "registerscreencontroller.h"

#include <QClipboard>
#include <QGuiApplication>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)

using namespace std::chrono_literals;

class TstRegisterScreenView : public AccountScreenViewTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void userNameMode();
    void emailModeAndItsCodeStep_data();
    void emailModeAndItsCodeStep();
    void termsLinkOpensTheDocument();
    void backTileKeepsToTheStartSide_data();
    void backTileKeepsToTheStartSide();
    void formIsCentredAndAtMost480Wide_data();
    void formIsCentredAndAtMost480Wide();
    void returnInTheLastFieldSubmits_data();
    void returnInTheLastFieldSubmits();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    bool load(bool mirrored = false, QSize size = QSize(1000, 1400))
    {
        m_controller = loadScreen<RegisterScreenController>("RegisterScreen", size, mirrored);
        if (!m_controller)
            return false;
        m_controller->setApiProvider(m_stack.provider);
        return true;
    }

    RegisterScreenController *m_controller = nullptr;
};

void TstRegisterScreenView::init()
{
    QVERIFY(openScene());
}

void TstRegisterScreenView::cleanup()
{
    closeScene();
}

void TstRegisterScreenView::userNameMode()
{
    QVERIFY(load());
    QVERIFY(shown("registerForm"));
    QVERIFY(!shown("registerCodeStep"));
    QVERIFY(shown("register-mode-username"));
    QVERIFY(shown("register-mode-email"));
    QVERIFY(shown("register-notice-username"));
    QVERIFY(textOf("registerNoticeText").startsWith(QStringLiteral("We keep no readable copy")));
    QVERIFY(shown("registerUsernameFieldInput"));
    QVERIFY(!shown("registerEmailFieldInput"));
    QCOMPARE(textOf("register-submit"), QStringLiteral("Create Account"));
    QVERIFY(item("registerAgeCheckbox")->property("checked").toBool());
    QVERIFY(item("registerTermsCheckbox")->property("checked").toBool());

    // The fields show what the rules kept, not what was typed.
    typeInto(QStringLiteral("registerUsernameFieldInput"), QStringLiteral("ab_c-d12"));
    QCOMPARE(textOf("registerUsernameFieldInput"), QStringLiteral("abcd12"));
    QCOMPARE(m_controller->username(), QStringLiteral("abcd12"));
    typeInto(QStringLiteral("registerReferralFieldInput"), QStringLiteral("ab c-1"));
    QCOMPARE(textOf("registerReferralFieldInput"), QStringLiteral("ABC-1"));

    // Errors show on the tap, not while typing.
    QVERIFY(!shown("registerUsernameFieldError"));
    click(QStringLiteral("register-submit"));
    QTRY_VERIFY(shown("registerUsernameFieldError"));
    QCOMPARE(textOf("registerPasswordFieldError"), QStringLiteral("Password must be at least 8 characters"));
    QCOMPARE(m_stack.api->count("POST", "/auth/register"), 0);

    m_controller->setAgeChecked(false);
    QVERIFY(!item("registerAgeCheckbox")->property("checked").toBool());
}

void TstRegisterScreenView::emailModeAndItsCodeStep_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("the sixth digit typed") << false;
    QTest::newRow("a pasted code") << true;
}

void TstRegisterScreenView::emailModeAndItsCodeStep()
{
    QFETCH(bool, paste);
    QVERIFY(load());
    click(QStringLiteral("register-mode-email"));
    QTRY_VERIFY(shown("register-notice-email"));
    QVERIFY(!item("register-notice-username"));
    QVERIFY(shown("registerEmailFieldInput"));
    QVERIFY(!shown("registerUsernameFieldInput"));
    QCOMPARE(textOf("register-submit"), QStringLiteral("Send Verification Code"));

    typeInto(QStringLiteral("registerEmailFieldInput"), QStringLiteral("view.user@example.com"));
    typeInto(QStringLiteral("registerPasswordFieldInput"), QStringLiteral("password1"));
    typeInto(QStringLiteral("registerConfirmFieldInput"), QStringLiteral("password1"));
    click(QStringLiteral("register-submit"));

    // The code step: the address as typed, six empty boxes, the resend link at once.
    QTRY_VERIFY(shown("registerCodeStep"));
    QTRY_VERIFY(!shown("registerForm"));
    QCOMPARE(textOf("registerCodeAddress"), QStringLiteral("view.user@example.com"));
    QCOMPARE(textOf("register-resend"), QStringLiteral("Resend code"));
    QVERIFY(shown("register-verify"));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(textOf(QStringLiteral("codeBox%1").arg(i)), QString());
    m_stack.clock->advance(300ms);
    QTRY_VERIFY(item(QStringLiteral("codeBox0"))->hasActiveFocus());

    // Five digits and the button: the text under the boxes, nothing sent.
    typeText(QStringLiteral("12345"));
    click(QStringLiteral("register-verify"));
    QTRY_COMPARE(textOf("registerCodeError"), QStringLiteral("Enter verification code"));
    QVERIFY(shown("registerCodeError"));
    QCOMPARE(m_stack.api->count("POST", "/auth/register"), 1);

    QQuickItem *last = item(QStringLiteral("codeBox5"));
    if (paste) {
        // A paste into the first box fills all six and registers.
        item(QStringLiteral("codeBox0"))->forceActiveFocus();
        QTRY_VERIFY(item(QStringLiteral("codeBox0"))->hasActiveFocus());
        QTest::keyClick(&m_scene->window, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
        QTest::keyClick(&m_scene->window, Qt::Key_V, Qt::ControlModifier);
    } else {
        last->forceActiveFocus();
        QTRY_VERIFY(last->hasActiveFocus());
        QTest::keyClick(&m_scene->window, '6');
    }
    // The edit cleared the text under the boxes; the full boxes register without a tap.
    QTRY_COMPARE(m_stack.api->count("POST", "/auth/register"), 2);
    QVERIFY(!shown("registerCodeError"));
    const QByteArray body = m_stack.requestsTo("/auth/register").last().body;
    QVERIFY2(body.endsWith(R"("code":"123456"})"), body.constData());
    QTRY_VERIFY(m_stack.provider->isLoggedIn());
}

void TstRegisterScreenView::termsLinkOpensTheDocument()
{
    QVERIFY(load());
    click(QStringLiteral("register-terms-entry"));
    QTRY_VERIFY(item(QStringLiteral("legalDocumentText")));
    // Plain text: the heading sign of the service's text shows as it stands.
    QCOMPARE(textOf("legalDocumentText"), QStringLiteral("# User agreement\n\nDemo terms of use."));
    QCOMPARE(item(QStringLiteral("legalDocumentText"))->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(textOf("dialogTitle"), QStringLiteral("Terms of Use"));
    QCOMPARE(textOf("legalDocumentClose"), QStringLiteral("Close"));
    click(QStringLiteral("legalDocumentClose"));
    QTRY_VERIFY(!item(QStringLiteral("legalDocumentText")));
}

void TstRegisterScreenView::backTileKeepsToTheStartSide_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TstRegisterScreenView::backTileKeepsToTheStartSide()
{
    QFETCH(bool, mirrored);
    QVERIFY(load(mirrored));
    QQuickItem *back = item(QStringLiteral("registerBackButton"));
    QVERIFY(back);
    const qreal x = back->mapToScene(QPointF(0, 0)).x();
    QVERIFY(mirrored ? x > m_view->width() / 2 : x < m_view->width() / 2);
    // The username tile keeps to the start side as well.
    const qreal tile = item(QStringLiteral("register-mode-username"))->mapToScene(QPointF(0, 0)).x();
    const qreal other = item(QStringLiteral("register-mode-email"))->mapToScene(QPointF(0, 0)).x();
    QVERIFY(mirrored ? tile > other : tile < other);
}

void TstRegisterScreenView::formIsCentredAndAtMost480Wide_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("width");
    QTest::newRow("wide") << QSize(1600, 1000) << 480.0;
    QTest::newRow("desktop") << QSize(1200, 800) << 480.0;
    QTest::newRow("narrow: 24 on each side") << QSize(390, 844) << 342.0;
}

void TstRegisterScreenView::formIsCentredAndAtMost480Wide()
{
    QFETCH(QSize, window);
    QFETCH(qreal, width);
    // The app's other views keep the metrics at the window's size.
    ResponsiveScale::instance().update(window.width(), window.height());
    QVERIFY(load(false, window));
    for (const char *name : {"registerUsernameField", "registerReferralField", "register-submit"}) {
        QQuickItem *row = item(QLatin1String(name));
        QVERIFY2(row, name);
        QCOMPARE(row->width(), width);
        QCOMPARE(row->mapToScene(QPointF(0, 0)).x(), (window.width() - width) / 2);
    }
}

void TstRegisterScreenView::returnInTheLastFieldSubmits_data()
{
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("how"); // once, twice (at once), held (again while the first runs)
    QTest::addColumn<int>("requests");
    QTest::newRow("valid form") << "password1" << "once" << 1;
    QTest::newRow("invalid form: the field errors") << "password2" << "once" << 0;
    QTest::newRow("twice at once: the throttle") << "password1" << "twice" << 1;
    QTest::newRow("again while registering") << "password1" << "held" << 1;
}

void TstRegisterScreenView::returnInTheLastFieldSubmits()
{
    QFETCH(QString, confirm);
    QFETCH(QString, how);
    QFETCH(int, requests);
    QVERIFY(load());
    if (how == QLatin1String("held")) {
        ScriptedReply slow = ScriptedReply::envelope(1, QStringLiteral("Registration failed"));
        slow.held = true;
        m_stack.api->script("POST", "/auth/register", slow);
    }
    typeInto(QStringLiteral("registerUsernameFieldInput"), QStringLiteral("newuser123"));
    typeInto(QStringLiteral("registerPasswordFieldInput"), QStringLiteral("password1"));
    typeInto(QStringLiteral("registerConfirmFieldInput"), confirm);
    typeInto(QStringLiteral("registerReferralFieldInput"), QStringLiteral("DEMO42"));
    QTest::keyClick(&m_scene->window, Qt::Key_Return);
    if (how == QLatin1String("twice"))
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
    if (how == QLatin1String("held")) {
        QTRY_COMPARE(m_stack.api->heldCount(), 1);
        QVERIFY(m_controller->submitLoading());
        // Past the throttle: only the running request keeps the second one back.
        m_stack.clock->advance(std::chrono::seconds(1));
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
        QTest::qWait(50);
        m_stack.api->releaseHeld();
        QTRY_VERIFY(!m_controller->submitLoading());
    }
    if (requests > 0)
        QTRY_COMPARE(m_stack.api->count("POST", "/auth/register"), requests);
    QTest::qWait(50);
    QCOMPARE(m_stack.api->count("POST", "/auth/register"), requests);
    QCOMPARE(shown("registerConfirmFieldError"), requests == 0);
}

void TstRegisterScreenView::readable_data()
{
    contrast::addRows({"user-name form", "field errors", "e-mail form", "code step"});
}

// Every text and icon of the registration screen reads against what lies under it: the
// two mode tiles, the selected one included, the notices, fields, hints and errors, the
// check boxes and links, the code step.
void TstRegisterScreenView::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    m_controller = loadScreen<RegisterScreenController>("RegisterScreen", QSize(1200, 1400), locale == "ar", locale);
    QVERIFY(m_controller);
    m_controller->setApiProvider(m_stack.provider);
    m_stack.clock->advance(1s); // the form's entrance: until it ran, nothing of the form shows
    if (state == QLatin1String("field errors")) {
        click(QStringLiteral("register-submit"));
        QTRY_VERIFY(shown("registerUsernameFieldError"));
    } else if (state != QLatin1String("user-name form")) {
        click(QStringLiteral("register-mode-email"));
        QTRY_VERIFY(shown("register-notice-email"));
        if (state == QLatin1String("code step")) {
            typeInto(QStringLiteral("registerEmailFieldInput"), QStringLiteral("view.user@example.com"));
            typeInto(QStringLiteral("registerPasswordFieldInput"), QStringLiteral("password1"));
            typeInto(QStringLiteral("registerConfirmFieldInput"), QStringLiteral("password1"));
            click(QStringLiteral("register-submit"));
            QTRY_VERIFY(shown("registerCodeStep"));
        }
    }
    QTest::qWait(500);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstRegisterScreenView::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the registration form (e-mail mode) and its code step
// reaches the back tile, the mode tiles, the fields, the check boxes, the links and the
// buttons in reading order and marks each, in either theme and in Arabic, also after a
// live switch of either.
void TstRegisterScreenView::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    m_controller = loadScreen<RegisterScreenController>("RegisterScreen", QSize(1200, 1400), false, locale);
    QVERIFY(m_controller);
    m_controller->setApiProvider(m_stack.provider);
    m_stack.clock->advance(1s); // the form's entrance
    click(QStringLiteral("register-mode-email"));
    QTRY_VERIFY(shown("register-notice-email"));
    QTest::qWait(500);
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    QVERIFY_KEYBOARD(*m_scene, m_view, mirrored,
                     (QStringList{"registerBackButton", "register-mode-username", "register-mode-email",
                                  "registerEmailFieldInput", "registerPasswordFieldInput", "registerConfirmFieldInput",
                                  "registerAgeCheckbox", "registerTermsCheckbox", "register-terms-entry",
                                  "register-privacy-entry", "register-submit", "registerSignInLink"}));
    typeInto(QStringLiteral("registerEmailFieldInput"), QStringLiteral("view.user@example.com"));
    typeInto(QStringLiteral("registerPasswordFieldInput"), QStringLiteral("password1"));
    typeInto(QStringLiteral("registerConfirmFieldInput"), QStringLiteral("password1"));
    click(QStringLiteral("register-submit"));
    QTRY_VERIFY(shown("registerCodeStep"));
    QTest::qWait(500); // the step's slide
    QVERIFY_KEYBOARD(*m_scene, item(QStringLiteral("registerCodeStep")), mirrored,
                     (QStringList{"register-verify", "register-resend"}));
}

QTEST_MAIN(TstRegisterScreenView)
#include "tst_registerscreenview.moc"
