// The sign-in screen's view under the offscreen platform, bound to its controller and a
// provider on the local service: the form forwards what is typed and shows the field
// errors, the button goes while no provider is found, the reset panel shows its steps,
// their icons and its code boxes, the back tile keeps to the start side when mirrored, the form is
// at most 480 wide and centred, and Return in the password field signs in as the
// button does.

#include "accountviewtestsupport.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "restinglook.h"
#include "responsivescale.h"
#include "loginscreencontroller.h"

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)

using namespace std::chrono_literals;

class TstLoginScreenView : public AccountScreenViewTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void formForwardsTypingAndShowsFieldErrors();
    void signInButtonNeedsAProvider();
    void resetPanelShowsItsSteps();
    void backTileKeepsToTheStartSide_data();
    void backTileKeepsToTheStartSide();
    void formIsCentredAndAtMost480Wide_data();
    void formIsCentredAndAtMost480Wide();
    void returnInThePasswordSignsIn_data();
    void returnInThePasswordSignsIn();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    bool load(bool mirrored = false, QSize size = QSize(1000, 800))
    {
        m_controller = loadScreen<LoginScreenController>("LoginScreen", size, mirrored);
        return m_controller != nullptr;
    }

    LoginScreenController *m_controller = nullptr;
};

void TstLoginScreenView::init()
{
    QVERIFY(openScene());
}

void TstLoginScreenView::cleanup()
{
    closeScene();
}

void TstLoginScreenView::formForwardsTypingAndShowsFieldErrors()
{
    QVERIFY(load());
    m_controller->setApiProvider(m_stack.provider);
    QVERIFY(item("signInForm")->isVisible());
    QVERIFY(!item("resetPanel")->isVisible());

    typeInto("identifierFieldInput", QStringLiteral("abc"));
    QCOMPARE(m_controller->identifier(), QStringLiteral("abc"));
    QCOMPARE(item("passwordFieldInput")->property("echoMode").toInt(), 2); // TextInput.Password

    // Errors appear on the tap, not while typing.
    QVERIFY(!item("identifierFieldError")->isVisible());
    click("signInButton");
    QTRY_VERIFY(item("identifierFieldError")->isVisible());
    QCOMPARE(item("identifierFieldError")->property("text").toString(),
             QStringLiteral("Enter a valid email address, or a username of 8\u201320 letters and digits"));
    QCOMPARE(item("passwordFieldError")->property("text").toString(), QStringLiteral("Enter your password"));
    QCOMPARE(m_stack.api->count("POST", "/auth/login"), 0);

    m_controller->togglePasswordVisibility();
    QCOMPARE(item("passwordFieldInput")->property("echoMode").toInt(), 0); // TextInput.Normal
}

void TstLoginScreenView::signInButtonNeedsAProvider()
{
    QVERIFY(load());
    QVERIFY(!item("signInButton")->isVisible());
    m_controller->setApiProvider(m_stack.provider);
    QVERIFY(item("signInButton")->isVisible());
}

void TstLoginScreenView::resetPanelShowsItsSteps()
{
    QVERIFY(load());
    m_controller->setApiProvider(m_stack.provider);
    typeInto("identifierFieldInput", QStringLiteral("demo@example.com"));
    click("forgotPasswordButton");
    QTRY_VERIFY(item("resetPanel")->isVisible());
    QTRY_VERIFY(!item("signInForm")->isVisible());
    QCOMPARE(item("resetEmailFieldInput")->property("text").toString(), QStringLiteral("demo@example.com"));
    QCOMPARE(item("stepPill0")->width(), 24.0);
    QCOMPARE(item("stepPill1")->width(), 8.0);
    QVERIFY(!item("resetCodeInput"));
    // Each step's picture is one of our icons, not an emoji the system's fonts may lack.
    QCOMPARE(item("resetStepIcon")->property("source").toUrl(), QUrl(QStringLiteral("qrc:/assets/icons/lock.svg")));

    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(401, "Email verification required", "null", 401));
    typeInto("newPasswordFieldInput", QStringLiteral("newpass123"));
    typeInto("confirmPasswordFieldInput", QStringLiteral("newpass123"));
    click("resetActionButton");
    QTRY_COMPARE(m_controller->resetStep(), 1);

    // The code step: the second pill long, six empty boxes, the form fields gone.
    QTRY_COMPARE(item("stepPill1")->width(), 24.0);
    QCOMPARE(item("stepPill0")->width(), 8.0);
    QVERIFY(item("resetCodeInput"));
    QVERIFY(!item("newPasswordFieldInput")->isVisible());
    QCOMPARE(item("resetStepIcon")->property("source").toUrl(), QUrl(QStringLiteral("qrc:/assets/icons/envelope.svg")));
    QQuickItem *firstBox = item("codeBox0");
    QVERIFY(firstBox);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(m_scene->find(QStringLiteral("codeBox%1").arg(i))->property("text").toString(), QString());

    // The sixth digit resets at once, without the button.
    m_stack.api->script("POST", "/auth/reset", ScriptedReply::envelope(0, "ok", R"({"token":"tok-reset","id":"d-9"})"));
    firstBox->forceActiveFocus();
    QTRY_VERIFY(firstBox->hasActiveFocus());
    typeText(QStringLiteral("246810"));
    QTRY_COMPARE(m_stack.api->count("POST", "/auth/reset"), 2);
    QVERIFY(m_stack.requestsTo("/auth/reset").last().body.endsWith(R"("code":"246810"})"));
    QTRY_VERIFY(m_stack.provider->isLoggedIn());
}

void TstLoginScreenView::backTileKeepsToTheStartSide_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TstLoginScreenView::backTileKeepsToTheStartSide()
{
    QFETCH(bool, mirrored);
    QVERIFY(load(mirrored));
    QQuickItem *back = item("loginBackButton");
    QVERIFY(back);
    const qreal x = back->mapToScene(QPointF(0, 0)).x();
    QCOMPARE(x, mirrored ? m_view->width() - back->width() - 16 : 16.0);
    // The field's icon side keeps its room for the icon.
    QQuickItem *input = item("identifierFieldInput");
    QVERIFY(mirrored ? input->property("rightPadding").toReal() > input->property("leftPadding").toReal()
                     : input->property("leftPadding").toReal() > input->property("rightPadding").toReal());
}

void TstLoginScreenView::formIsCentredAndAtMost480Wide_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("width");
    QTest::newRow("wide") << QSize(1600, 1000) << 480.0;
    QTest::newRow("desktop") << QSize(1200, 800) << 480.0;
    QTest::newRow("narrow: 24 on each side") << QSize(390, 844) << 342.0;
}

void TstLoginScreenView::formIsCentredAndAtMost480Wide()
{
    QFETCH(QSize, window);
    QFETCH(qreal, width);
    // The app's other views keep the metrics at the window's size.
    ResponsiveScale::instance().update(window.width(), window.height());
    QVERIFY(load(false, window));
    m_controller->setApiProvider(m_stack.provider);
    for (const char *name : {"identifierField", "passwordField", "signInButton"}) {
        QQuickItem *row = item(QLatin1String(name));
        QVERIFY2(row, name);
        const qreal left = row->mapToScene(QPointF(0, 0)).x();
        QCOMPARE(row->width(), width);
        QCOMPARE(left, (window.width() - width) / 2);
    }
}

void TstLoginScreenView::returnInThePasswordSignsIn_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("how"); // once, twice (at once), held (again while the first runs)
    QTest::addColumn<int>("requests");
    QTest::newRow("valid form") << "demo@example.com" << "once" << 1;
    QTest::newRow("invalid form: the field errors") << "abc" << "once" << 0;
    QTest::newRow("twice at once: the throttle") << "demo@example.com" << "twice" << 1;
    QTest::newRow("again while signing in") << "demo@example.com" << "held" << 1;
}

void TstLoginScreenView::returnInThePasswordSignsIn()
{
    QFETCH(QString, identifier);
    QFETCH(QString, how);
    QFETCH(int, requests);
    QVERIFY(load());
    m_controller->setApiProvider(m_stack.provider);
    if (how == QLatin1String("held")) {
        ScriptedReply slow = ScriptedReply::envelope(1, QStringLiteral("Login failed"));
        slow.held = true;
        m_stack.api->script("POST", "/auth/login", slow);
    }
    typeInto("identifierFieldInput", identifier);
    typeInto("passwordFieldInput", QStringLiteral("secret"));
    QTest::keyClick(&m_scene->window, Qt::Key_Return);
    if (how == QLatin1String("twice"))
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
    if (how == QLatin1String("held")) {
        QTRY_COMPARE(m_stack.api->heldCount(), 1);
        QVERIFY(m_controller->busy());
        // Past the throttle: only the running request keeps the second one back.
        m_stack.clock->advance(std::chrono::seconds(1));
        QTest::keyClick(&m_scene->window, Qt::Key_Return);
        QTest::qWait(50);
        m_stack.api->releaseHeld();
        QTRY_VERIFY(!m_controller->busy());
    }
    if (requests > 0)
        QTRY_COMPARE(m_stack.api->count("POST", "/auth/login"), requests);
    QTest::qWait(50);
    QCOMPARE(m_stack.api->count("POST", "/auth/login"), requests);
    QCOMPARE(shown("identifierFieldError"), requests == 0);
}

void TstLoginScreenView::readable_data()
{
    contrast::addRows({"sign-in form", "field errors", "password reset"});
}

// Every text and icon of the sign-in screen reads against what lies under it: the
// fields, their hints and errors, the buttons and links, the reset steps.
void TstLoginScreenView::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    m_controller = loadScreen<LoginScreenController>("LoginScreen", QSize(1200, 900), locale == "ar", locale);
    QVERIFY(m_controller);
    m_controller->setApiProvider(m_stack.provider);
    if (state == QLatin1String("field errors")) {
        click("signInButton");
        QTRY_VERIFY(item("identifierFieldError")->isVisible());
    } else if (state == QLatin1String("password reset")) {
        click("forgotPasswordButton");
        QTRY_VERIFY(item("resetPanel")->isVisible());
    }
    QTest::qWait(500);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstLoginScreenView::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the sign-in form and the reset panel reaches the back
// tile, the fields, the buttons and the links in reading order and marks each (a field by
// its border), in either theme and in Arabic, also after a live switch of either.
void TstLoginScreenView::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    m_controller = loadScreen<LoginScreenController>("LoginScreen", QSize(1200, 900), false, locale);
    QVERIFY(m_controller);
    m_controller->setApiProvider(m_stack.provider);
    QTest::qWait(500);
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    QVERIFY_KEYBOARD(*m_scene, m_view, mirrored,
                     (QStringList{"loginBackButton", "identifierFieldInput", "passwordFieldInput", "signInButton",
                                  "forgotPasswordButton", "createAccountButton"}));
    click("forgotPasswordButton");
    QTRY_VERIFY(item("resetPanel")->isVisible());
    QTest::qWait(500); // the panel's slide
    QVERIFY_KEYBOARD(*m_scene, item("resetPanel"), mirrored, (QStringList{"resetEmailFieldInput", "resetActionButton"}));
}

QTEST_MAIN(TstLoginScreenView)
#include "tst_loginscreenview.moc"
