// The devices and account screens' views under the offscreen platform, bound to their
// controllers over a provider whose state the test sets: each state the controllers
// drive shows, service texts stay plain text, the details dialog offers the right
// action and draws its rows apart at every size, the copy buttons draw no box of their
// own in either theme, and the deletion view shows its steps.

#include "accountviewtestsupport.h"
#include "accountscreencontroller.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "devicesscreencontroller.h"
#include "quicktestutil.h"
#include "restinglook.h"
#include "views/apptheme.h"
#include "views/toolkittexts.h"

#include <functional>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)

using namespace std::chrono_literals;

namespace {

constexpr int kPlainText = 0; // Text.PlainText

QVariantMap device(const QString &id, const QString &name, const QString &serial, const QString &system, bool current)
{
    return {{"id", id}, {"name", name}, {"serial", serial}, {"system", system}, {"is_current", current},
            {"created_at", "2024-03-01T10:00:00Z"}, {"updated_at", "2024-03-02T10:00:00Z"}};
}

} // namespace

class TstAccountViews : public AccountScreenViewTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void devicesStates();
    void devicesOutageSpeaksTheLocale_data();
    void devicesOutageSpeaksTheLocale();
    void deviceDetailsOfferTheRightAction_data();
    void deviceDetailsOfferTheRightAction();
    void deviceDetailsRowsStandApart_data();
    void deviceDetailsRowsStandApart();
    void copyButtonsShowWhatLiesUnder_data();
    void copyButtonsShowWhatLiesUnder();
    void retryShowsWhatLiesUnder_data();
    void retryShowsWhatLiesUnder();
    void devicesWithoutProvider();
    void accountView_data();
    void accountView();
    void screensSpeakTheLocale_data();
    void screensSpeakTheLocale();
    void deletionSteps();
    void deletionReadable_data();
    void deletionReadable();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_stack.clock, true));
    }
    void run(QCoro::Task<void> task) { valueOf(runToEnd(completion(std::move(task)), *m_stack.clock, true)); }
    // With banners, the screen inside a banner host as the root view holds every page.
    QQuickItem *load(const char *type, const QByteArray &locale = "en", QSize size = QSize(1000, 800),
                     bool banners = false)
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Account\n")
                               + (banners ? "BannerHost" : "Item") + R"( {
                // The page the screen's dialogs open over, as in the app.
                readonly property bool pageRoot: true
                )" + focuswalk::switchableLocale(locale) + R"(
                )" + type + R"( { objectName: "screen"; anchors.fill: parent }
            })";
        if (!m_scene->load(qml, size))
            return nullptr;
        return m_scene->find(QStringLiteral("screen"));
    }
    DevicesScreenController *loadDevices(ApiProvider *provider, const QByteArray &locale = "en",
                                         QSize size = QSize(1000, 800), bool banners = false)
    {
        QQuickItem *view = load("DevicesScreen", locale, size, banners);
        auto *controller = view ? view->property("controller").value<DevicesScreenController *>() : nullptr;
        if (controller && provider)
            controller->setApiProvider(provider);
        return controller;
    }
    AccountScreenController *loadAccount(ApiProvider *provider, const QByteArray &locale = "en")
    {
        QQuickItem *view = load("AccountScreen", locale);
        auto *controller = view ? view->property("controller").value<AccountScreenController *>() : nullptr;
        if (controller) {
            controller->setApiProvider(provider);
            controller->setNavigator(&m_navigator);
        }
        return controller;
    }
    QQuickItem *item(const char *name) const { return m_scene->find(QString::fromLatin1(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    QString text(const char *name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, centre.toPoint());
    }
    // Steps the app clock so the entrance runs and timers of the screens move on.
    void settle(std::chrono::milliseconds span = 1300ms)
    {
        for (auto t = 0ms; t < span; t += 100ms) {
            m_stack.clock->advance(100ms);
            QTest::qWait(5);
        }
    }

    FakeNavigator m_navigator;
};

void TstAccountViews::init()
{
    QVERIFY(openScene());
    m_navigator.calls.clear();
}

void TstAccountViews::cleanup()
{
    closeScene();
}

void TstAccountViews::devicesStates()
{
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}});
    DevicesScreenController *controller = loadDevices(&provider);
    QVERIFY(controller);

    // A list: the count against the account's limit, the current device marked.
    provider.setDeviceList({device("d-1", "<b>DEMO-PC</b>", "4C4C4544-0042-3510", "windows Windows 11 Pro", true),
                            device("d-2", "Pixel 8", "R5CT80ABCDE", "android", false)},
                           3);
    settle();
    QCOMPARE(text("devicesSummary"), QStringLiteral("2 / 3"));
    QTRY_VERIFY(shown("deviceCard0"));
    QVERIFY(shown("deviceCard1"));
    QVERIFY(!shown("devicesError"));
    QVERIFY(!shown("devicesEmpty"));
    QQuickItem *name = QuickScene::findIn(item("deviceCard0"), QStringLiteral("deviceName"));
    QVERIFY(name);
    QCOMPARE(name->property("text").toString(), QStringLiteral("<b>DEMO-PC</b>"));
    QCOMPARE(name->property("textFormat").toInt(), kPlainText);
    QVERIFY(QuickScene::findIn(item("deviceCard0"), QStringLiteral("currentBadge"))->isVisible());
    QVERIFY(!QuickScene::findIn(item("deviceCard1"), QStringLiteral("currentBadge"))->isVisible());
    QCOMPARE(item("deviceCard0")->opacity(), 1.0);

    // Loading: the spinner in the refresh button's place.
    QVERIFY(shown("devicesRefreshButton"));
    provider.setLoadingFlag(true);
    QVERIFY(shown("devicesSpinner"));
    QVERIFY(!shown("devicesRefreshButton"));
    provider.setLoadingFlag(false);

    // A failed listing, or another operation's error, leaves the known list in view.
    provider.setError(QStringLiteral("<i>Maintenance</i>"));
    LoadMark failed;
    failed.known = true;
    failed.failed = true;
    provider.setDevicesLoad(failed);
    settle();
    QVERIFY(shown("deviceCard0"));
    QVERIFY(!shown("devicesError"));
    QCOMPARE(text("devicesSummary"), QStringLiteral("2 / 3"));

    // No devices.
    provider.setError(std::nullopt);
    provider.setDeviceList({}, 5);
    QTRY_VERIFY(shown("devicesEmpty"));
    QCOMPARE(text("devicesSummary"), QStringLiteral("0 / 5"));
}

void TstAccountViews::devicesOutageSpeaksTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("English") << QByteArray("en");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// Nothing known: the spinner while the listing is out, then the failure with its retry
// in the user's language; neither "No devices found" nor a count or a limit not read.
void TstAccountViews::devicesOutageSpeaksTheLocale()
{
    QFETCH(QByteArray, locale);
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}});
    LoadMark mark;
    mark.begin();
    provider.setDevicesLoad(mark);
    QVERIFY(loadDevices(&provider, locale));
    settle();
    QVERIFY(shown("devicesLoading"));
    QVERIFY(!shown("devicesEmpty"));
    QVERIFY(!shown("devicesError"));
    QCOMPARE(text("devicesSummary"), QStringLiteral("\u2014"));

    mark.end(false);
    provider.setDevicesLoad(mark);
    settle();
    QVERIFY(shown("devicesError"));
    QVERIFY(!shown("devicesLoading"));
    QVERIFY(!shown("devicesEmpty"));
    QCOMPARE(text("devicesRetryButton-message"), cat->unableToConnectToServer());
    QCOMPARE(text("devicesRetryButton"), cat->retry());
    QCOMPARE(text("devicesSummary"), QStringLiteral("\u2014"));
}

void TstAccountViews::deviceDetailsOfferTheRightAction_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("current");
    QTest::newRow("the current device: close only") << 0 << true;
    QTest::newRow("another device: remove") << 1 << false;
}

void TstAccountViews::deviceDetailsOfferTheRightAction()
{
    QFETCH(int, card);
    QFETCH(bool, current);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}});
    QVERIFY(loadDevices(&provider));
    provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510", "windows Windows 11 Pro", true),
                            device("d-2", "Pixel 8", "R5CT80ABCDE", "android", false)});
    settle();
    QTRY_VERIFY(shown("deviceCard1"));

    click(item(card == 0 ? "deviceCard0" : "deviceCard1"));
    QTRY_VERIFY(shown("deviceDetails"));
    QCOMPARE(shown("deviceCloseButton"), current);
    QCOMPARE(shown("deviceRemoveButton"), !current);
    QCOMPARE(text("maskedSerial"), current ? QStringLiteral("4C4C4544\u2022\u2022\u2022\u20223510")
                                           : QStringLiteral("R5CT80AB\u2022\u2022\u2022\u2022BCDE"));
    QCOMPARE(item("maskedSerial")->property("textFormat").toInt(), kPlainText);
    QVERIFY(shown("copySerialButton"));
}

void TstAccountViews::deviceDetailsRowsStandApart_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("card");
    QTest::newRow("narrow, this device") << QSize(390, 844) << 0;
    QTest::newRow("1000, this device") << QSize(1000, 800) << 0;
    QTest::newRow("1600, this device") << QSize(1600, 1000) << 0;
    QTest::newRow("1000, another device") << QSize(1000, 800) << 1;
}

void TstAccountViews::deviceDetailsRowsStandApart()
{
    QFETCH(QSize, window);
    QFETCH(int, card);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}});
    QVERIFY(loadDevices(&provider, "en", window));
    provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510-8051-B7C04F4E3732", "windows Windows 11 Pro", true),
                            device("d-2", "Pixel 8", "R5CT80ABCDE", "android", false)});
    settle();
    QTRY_VERIFY(shown("deviceCard1"));
    click(item(card == 0 ? "deviceCard0" : "deviceCard1"));
    QTRY_VERIFY(shown("deviceDetails"));
    QTest::qWait(300); // the sheet's entrance
    QQuickItem *details = item("deviceDetails");
    QCOMPARE(QuickScene::overlappingTexts(details), QString());
    // The serial row, its copy button too, ends above the section below it.
    QQuickItem *serial = item("serialRow");
    const qreal serialBottom = QuickScene::sceneRect(serial).bottom();
    for (const auto &[text, rect] : QuickScene::drawnTexts(details)) {
        if (text->property("text").toString() == QLatin1String("Created"))
            QVERIFY2(rect.top() >= serialBottom, qPrintable(QStringLiteral("%1 < %2").arg(rect.top()).arg(serialBottom)));
    }
}

void TstAccountViews::copyButtonsShowWhatLiesUnder_data()
{
    addThemeRows();
}

// The copy buttons of the device details' serial and of the account's rows draw no box of
// their own: the sheet or the card shows around their icons, which stand out from it.
void TstAccountViews::copyButtonsShowWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}, {"referral_code", "ANN1"}});
    QVERIFY(loadDevices(&provider, locale));
    provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510", "windows Windows 11 Pro", true)});
    settle();
    QTRY_VERIFY(shown("deviceCard0"));
    click(item("deviceCard0"));
    QTRY_VERIFY(shown("copySerialButton"));
    QTest::qWait(300); // the sheet's entrance
    QString fault = restingLookFault(*m_scene, item("copySerialButton"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    QVERIFY(loadAccount(&provider, locale));
    settle();
    for (const char *name : {"account-row-uid-copy", "account-row-referral-copy"}) {
        fault = restingLookFault(*m_scene, item(name));
        QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(name) + QLatin1String(": ") + fault));
    }
}

void TstAccountViews::retryShowsWhatLiesUnder_data()
{
    addThemeRows();
}

// The devices list's retry is an outline on the page, in either theme: the style's button
// filled a light grey box on the dark page.
void TstAccountViews::retryShowsWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"status", "active"}});
    QVERIFY(loadDevices(&provider, locale));
    LoadMark failed;
    failed.failed = true;
    provider.setDevicesLoad(failed);
    settle();
    QTRY_VERIFY(shown("devicesRetryButton"));
    QTest::qWait(300);
    const QString fault = restingLookFault(*m_scene, item("devicesRetryButton"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstAccountViews::devicesWithoutProvider()
{
    QVERIFY(loadDevices(nullptr));
    QVERIFY(shown("devicesUnavailable"));
    QVERIFY(!shown("devicesSummary"));
}

void TstAccountViews::accountView_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("guestIcon");
    QTest::addColumn<bool>("referral");

    QTest::newRow("active member with a code")
        << QVariantMap{{"uuid", "a-b-c-d-e"}, {"email", "ann@example.com"}, {"name", "<b>Ann</b>"}, {"status", "active"},
                       {"referral_code", "ANN1"}}
        << "active" << true << false << true;
    QTest::newRow("trial without a code")
        << QVariantMap{{"id", 7}, {"username", "bob_name"}, {"status", "active"}} << "trial" << false << false << false;
    QTest::newRow("guest, active") << QVariantMap{{"id", 9}, {"status", "guest"}} << "active" << false << true << false;
}

void TstAccountViews::accountView()
{
    QFETCH(QVariantMap, user);
    QFETCH(QString, status);
    QFETCH(bool, badge);
    QFETCH(bool, guestIcon);
    QFETCH(bool, referral);
    StateProvider provider(*m_stack.service);
    provider.signIn(user);
    provider.setMembership(QVariantMap{{"status", status}});
    AccountScreenController *controller = loadAccount(&provider);
    QVERIFY(controller);
    settle();

    QVERIFY(shown("accountView"));
    QVERIFY(!shown("deletionView"));
    QCOMPARE(shown("memberBadge"), badge);
    QCOMPARE(shown("avatarGuestIcon"), guestIcon);
    QCOMPARE(shown("avatarLetter"), !guestIcon);
    QCOMPARE(shown("account-row-referral"), referral);
    QCOMPARE(text("account-row-uid-value"), controller->maskedUserId());
    QCOMPARE(text("account-row-name-value"), controller->name());
    QCOMPARE(item("account-row-name-value")->property("textFormat").toInt(), kPlainText);
    QCOMPARE(item("accountName")->property("textFormat").toInt(), kPlainText);
    QCOMPARE(shown("account-row-uid-copy"), true);
    QCOMPARE(m_navigator.calls, QStringList());
    // The list damps a drag past its edges rather than stopping at them.
    QVERIFY(item("accountList")->property("physics").value<QObject *>());
    QCOMPARE(item("accountList")->property("boundsBehavior").toInt(), 1); // Flickable.DragOverBounds

    // The deletion view in place of the account view; a user-name account sees its notice.
    if (!guestIcon) {
        controller->openDeletion();
        QTRY_VERIFY(shown("deletionView"));
        QVERIFY(!shown("accountView"));
        QCOMPARE(shown("delete-username-notice"), controller->usernameAccount());
        QCOMPARE(text("deletionContinueButton"), controller->continueLabel());
        controller->closeDeletion();
        QTRY_VERIFY(shown("accountView"));
    }

    // Signed out: the page empties and leaves for the login guide.
    provider.signOutHere();
    QTRY_VERIFY(!shown("accountView"));
    QTRY_COMPARE(m_navigator.calls, QStringList{"go /profile?showLoginGuide=true"});
}

void TstAccountViews::screensSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// The device details sheet keeps its title and mirrors its rows; the back buttons carry
// the toolkit's own word; the account card's header is the profile's account message.
void TstAccountViews::screensSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    const bool mirrored = locale == "ar";
    const QString code = QString::fromLatin1(locale);
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(code));
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"name", "Ann"}, {"status", "active"}});
    // A desktop-wide window, where the sheet's first section once kept the other direction.
    QVERIFY(loadDevices(&provider, locale, QSize(1200, 800), true));
    provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510", "windows Windows 11 Pro", true)});
    settle();
    QTRY_VERIFY(shown("deviceCard0"));
    QCOMPARE(item("devicesBackButton")->property("label").toString(), toolkittexts::back(code));
    QCOMPARE(accessibleName(item("devicesBackButton")), toolkittexts::back(code));

    click(item("deviceCard0"));
    QTRY_VERIFY(shown("deviceDetails"));
    QTRY_COMPARE(text("dialogTitle"), expected->deviceDetails());
    QVERIFY(item("dialogTitle")->width() > 0);
    // A row: its label at the start, its value towards the end.
    std::function<QQuickItem *(QQuickItem *, const QString &)> withText = [&](QQuickItem *at, const QString &t) {
        if (at->property("text").toString() == t)
            return at;
        for (QQuickItem *child : at->childItems())
            if (QQuickItem *found = withText(child, t))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *label = withText(item("deviceDetails"), expected->nameLabel());
    QQuickItem *value = withText(item("deviceDetails"), QStringLiteral("DEMO-PC"));
    QVERIFY(label && value);
    const qreal labelX = label->mapToScene(QPointF(label->width() / 2, 0)).x();
    const qreal valueX = value->mapToScene(QPointF(value->width() / 2, 0)).x();
    QVERIFY2(mirrored ? labelX > valueX : labelX < valueX, qPrintable(QStringLiteral("%1 %2").arg(labelX).arg(valueX)));
    QCOMPARE(label->property("effectiveHorizontalAlignment").toInt(), int(mirrored ? Qt::AlignRight : Qt::AlignLeft));
    QCOMPARE(value->property("effectiveHorizontalAlignment").toInt(), int(mirrored ? Qt::AlignLeft : Qt::AlignRight));
    // The serial's row and both section titles too.
    QQuickItem *serialLabel = withText(item("deviceDetails"), expected->serialNumber());
    QVERIFY(serialLabel);
    QTRY_VERIFY(onStartSide(serialLabel, item("serialRow"), mirrored));
    QVERIFY(!onStartSide(item("copySerialButton"), item("serialRow"), mirrored));
    for (const QString &title : {expected->deviceInformation(), expected->activityHistory()}) {
        QQuickItem *heading = withText(item("deviceDetails"), title);
        QVERIFY(heading);
        // The title's text, not its box (which may span the section), lies at the start.
        const bool right = heading->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
        const qreal ink = heading->property("contentWidth").toReal();
        const qreal inkCentre = heading->mapToScene(QPointF(right ? heading->width() - ink / 2 : ink / 2, 0)).x();
        const QQuickItem *sheet = item("deviceDetails");
        const qreal middle = sheet->mapToScene(QPointF(sheet->width() / 2, 0)).x();
        QVERIFY2(mirrored ? inkCentre > middle : inkCentre < middle, qPrintable(title));
    }
    if (QString shots = qEnvironmentVariable("VANTOREL_SHOTS"); !shots.isEmpty())
        QVERIFY(m_scene->window.grabWindow().save(shots + QStringLiteral("/device-details-") + code + QStringLiteral(".png")));
    // The sheet's copy: the screen's controller tells it once the serial is copied.
    click(item("copySerialButton"));
    QTRY_COMPARE(text("bannerMessage"), expected->copiedToClipboard());

    AccountScreenController *account = loadAccount(&provider, locale);
    QVERIFY(account);
    settle();
    QCOMPARE(item("accountCardHeader")->property("title").toString(), expected->accountService());
    QCOMPARE(item("accountBackButton")->property("label").toString(), toolkittexts::back(code));
}

void TstAccountViews::deletionSteps()
{
    QVERIFY(run(m_stack.provider->login(QStringLiteral("mail.demo@example.com"), QStringLiteral("pw"),
                                        QStringLiteral("Login failed"), QString(), ApiProvider::LoginUnavailableTexts{})));
    QTRY_VERIFY(m_stack.provider->user().has_value());
    AccountScreenController *controller = loadAccount(m_stack.provider);
    QVERIFY(controller);
    settle();

    click(item("account-delete-entry"));
    QTRY_VERIFY(shown("deletionView"));
    settle(700ms);
    QVERIFY(!shown("accountView"));
    QVERIFY(shown("passwordStep"));
    QVERIFY(!shown("delete-username-notice"));
    QVERIFY(!item("deletionContinueButton")->isEnabled());

    QQuickItem *input = item("deletionPasswordFieldInput");
    QVERIFY(input);
    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    QTest::keyClick(&m_scene->window, 'p');
    QTest::keyClick(&m_scene->window, 'w');
    QCOMPARE(controller->password(), QStringLiteral("pw"));
    QVERIFY(item("deletionContinueButton")->isEnabled());

    click(item("deletionContinueButton"));
    QTRY_VERIFY(shown("codeStep"));
    QVERIFY(!shown("passwordStep"));
    QCOMPARE(text("codeAddress"), QStringLiteral("mail.demo@example.com"));
    QVERIFY(item("deletionCodeInput"));
    QVERIFY(shown("resendCodeLink"));
    QVERIFY(!shown("resendCountdown"));
    settle(700ms);

    // A short code shows the inline error under the cells.
    click(item("deletionVerifyButton"));
    QTRY_VERIFY(shown("codeError"));
    QCOMPARE(text("codeError"), QStringLiteral("Enter verification code"));

    // Back: the password step returns and the code cells are gone.
    click(item("deletionBackButton"));
    settle(700ms);
    QTRY_VERIFY(shown("passwordStep"));
    QVERIFY(!item("deletionCodeInput"));
    QCOMPARE(controller->password(), QStringLiteral("pw"));

    // Again to the code step: the sixth digit typed deletes the account at once.
    click(item("deletionContinueButton"));
    QTRY_VERIFY(shown("codeStep"));
    settle(700ms);
    // The first cell takes the keys without a click.
    QTRY_VERIFY(item("codeBox0")->hasActiveFocus());
    for (char c : QByteArray("123456"))
        QTest::keyClick(&m_scene->window, c);
    QTRY_VERIFY(!m_stack.provider->isLoggedIn());
    QCOMPARE(m_stack.requestsTo("/auth/delete").size(), 3);
    QTRY_VERIFY(!shown("deletionView"));
    QVERIFY(!shown("accountView"));
    QTRY_COMPARE(m_navigator.calls.value(0), QStringLiteral("go /profile?showLoginGuide=true"));
}

void TstAccountViews::deletionReadable_data()
{
    addThemeRows();
}

// Every text and icon of both steps reads against what lies under it: the buttons'
// labels on their error fill (faded while no password is typed), the warnings on their
// tints, the code step's address and links.
void TstAccountViews::deletionReadable()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    QVERIFY(run(m_stack.provider->login(QStringLiteral("mail.demo@example.com"), QStringLiteral("pw"),
                                        QStringLiteral("Login failed"), QString(), ApiProvider::LoginUnavailableTexts{})));
    QTRY_VERIFY(m_stack.provider->user().has_value());
    QQuickItem *view = load("AccountScreen", locale, QSize(1000, 1100));
    auto *controller = view ? view->property("controller").value<AccountScreenController *>() : nullptr;
    QVERIFY(controller);
    controller->setApiProvider(m_stack.provider);
    controller->setNavigator(&m_navigator);
    settle();
    click(item("account-delete-entry"));
    QTRY_VERIFY(shown("passwordStep"));
    settle(700ms);
    QVERIFY_READABLE(*m_scene, item("deletionView"));

    controller->setPassword(QStringLiteral("pw"));
    QTRY_VERIFY(item("deletionContinueButton")->isEnabled());
    QVERIFY_READABLE(*m_scene, item("deletionView"));

    click(item("deletionContinueButton"));
    QTRY_VERIFY(shown("codeStep"));
    settle(700ms);
    click(item("deletionVerifyButton"));
    QTRY_VERIFY(shown("codeError"));
    QVERIFY_READABLE(*m_scene, item("deletionView"));
}

void TstAccountViews::readable_data()
{
    contrast::addRows({"account", "devices", "this device's details", "another device's details", "devices failed",
                       "no devices"});
}

// Every text and icon of the account and devices screens and their sheets reads against
// what lies under it: the avatar and its badge, the rows and their copy buttons, the
// device cards with the current one marked, the sheet's remove action, the error.
void TstAccountViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"name", "Ann"}, {"username", "ann01"}, {"code", "DEMO42"}, {"status", "active"}});
    provider.setMembership(QVariantMap{{"status", "active"}});
    if (state == QLatin1String("account")) {
        QVERIFY(loadAccount(&provider, locale));
        settle();
        QTRY_VERIFY(shown("accountView"));
    } else if (state == QLatin1String("devices failed")) {
        // A known list stays through a failure: the failure shows when nothing is known.
        LoadMark mark;
        mark.begin();
        mark.end(false);
        provider.setDevicesLoad(mark);
        QVERIFY(loadDevices(&provider, locale, QSize(1200, 900)));
        settle();
        QTRY_VERIFY(shown("devicesError"));
    } else {
        QVERIFY(loadDevices(&provider, locale, QSize(1200, 900)));
        provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510", "windows Windows 11 Pro", true),
                                device("d-2", "Pixel 8", "R5CT80ABCDE", "android", false)});
        settle();
        QTRY_VERIFY(shown("deviceCard1"));
        if (state == QLatin1String("no devices")) {
            provider.setDeviceList({}, 5);
            QTRY_VERIFY(shown("devicesEmpty"));
        } else if (state != QLatin1String("devices")) {
            click(item(state.startsWith(QLatin1String("this")) ? "deviceCard0" : "deviceCard1"));
            QTRY_VERIFY(shown("deviceDetails"));
        }
    }
    settle(700ms);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstAccountViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the account screen, its deletion step, the devices
// list and a device's sheet reaches their controls in reading order and marks each, in
// either theme and in Arabic, also after a live switch of either.
void TstAccountViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    QVERIFY(run(m_stack.provider->login(QStringLiteral("mail.demo@example.com"), QStringLiteral("pw"),
                                        QStringLiteral("Login failed"), QString(), ApiProvider::LoginUnavailableTexts{})));
    QTRY_VERIFY(m_stack.provider->user().has_value());
    QQuickItem *view = load("AccountScreen", locale, QSize(1000, 1100));
    auto *account = view ? view->property("controller").value<AccountScreenController *>() : nullptr;
    QVERIFY(account);
    account->setApiProvider(m_stack.provider);
    account->setNavigator(&m_navigator);
    settle();
    QTRY_VERIFY(shown("accountView"));
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, view, mirrored, (QStringList{"accountBackButton", "account-row-uid-copy", "account-delete-entry"}));
    click(item("account-delete-entry"));
    QTRY_VERIFY(shown("passwordStep"));
    settle(700ms);
    QVERIFY_KEYBOARD(*m_scene, item("deletionView"), mirrored,
                     (QStringList{"deletionBackButton", "deletionPasswordFieldInput", "deletionCancelButton"}));

    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 1}, {"name", "Ann"}, {"username", "ann01"}, {"code", "DEMO42"}, {"status", "active"}});
    QVERIFY(loadDevices(&provider, locale, QSize(1200, 900)));
    provider.setDeviceList({device("d-1", "DEMO-PC", "4C4C4544-0042-3510", "windows Windows 11 Pro", true),
                            device("d-2", "Pixel 8", "R5CT80ABCDE", "android", false)});
    settle();
    QTRY_VERIFY(shown("deviceCard1"));
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item("screen"), mirrored,
                     (QStringList{"devicesBackButton", "devicesRefreshButton", "deviceCard0", "deviceCard1"}));
    // Return on a card opens its sheet, as a click does.
    item("deviceCard1")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&m_scene->window, Qt::Key_Return);
    QTRY_VERIFY(shown("deviceDetails"));
    settle(700ms);
    QTest::qWait(500); // the sheet's slide
    QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored,
                     (QStringList{"copySerialButton", "deviceRemoveButton"}));
}

QTEST_MAIN(TstAccountViews)
#include "tst_accountviews.moc"
