// The profile tab's view under the offscreen platform, bound to its controller over a
// provider whose state the test sets, with stand-ins in the notice-bell and rating-dialog
// slots: signed in, as a guest, signed out and with the login guide, each shows its
// header, entries and sections; service texts stay plain text; the logout and rating
// dialogs open; the unlock banner's action takes a click anywhere on its label.

#include "accountviewtestsupport.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "profilescreencontroller.h"
#include "quicktestutil.h"
#include "restinglook.h"

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_AccountPlugin)

using namespace std::chrono_literals;

namespace {

constexpr int kPlainText = 0; // Text.PlainText

} // namespace

class TstProfileViews : public AccountScreenViewTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void states_data();
    void states();
    void serviceTextsStayPlain();
    void slotsAndDialogsOpen();
    void withoutProvider();
    void readable_data();
    void readable();
    void unlockBannerActionTakesItsWholeLabel_data();
    void unlockBannerActionTakesItsWholeLabel();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void logoutButtonsScaleWithTheText_data();
    void logoutButtonsScaleWithTheText();
    void keyboard_data();
    void keyboard();
    void arrowsPointAheadOnTheFirstView();

private:
    // With banners, the screen inside a banner host as the root view holds every page.
    ProfileScreenController *load(ApiProvider *provider, bool guide, QSize size = QSize(1200, 1400),
                                  const QByteArray &locale = "en", bool banners = false)
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Account\n")
                               + (banners ? "BannerHost" : "Item") + R"( {
                // The page the screen's dialogs open over, as in the app.
                readonly property bool pageRoot: true
                )" + focuswalk::switchableLocale(locale) + R"(
                ProfileScreen {
                    objectName: "screen"
                    anchors.fill: parent
                    entry: ({ name: "profile", showLoginGuide: )" + (guide ? "true" : "false") + R"( })
                    noticeBell: Component { Rectangle { objectName: "bellStandIn"; implicitWidth: 30; implicitHeight: 30 } }
                    ratingDialog: Component { Rectangle { objectName: "ratingStandIn"; implicitWidth: 200; implicitHeight: 100 } }
                }
            })";
        if (!m_scene->load(qml, size))
            return nullptr;
        QQuickItem *view = m_scene->find(QStringLiteral("screen"));
        auto *controller = view ? view->property("controller").value<ProfileScreenController *>() : nullptr;
        if (controller) {
            controller->setApiProvider(provider);
            controller->setAppDataStore(m_stack.store);
            controller->setNavigator(&m_navigator);
        }
        QTest::qWait(20);
        return controller;
    }
    QQuickItem *item(const char *name) const { return m_scene->find(QString::fromLatin1(name)); }
    // Some keys name a view of either form; one of them on screen is enough.
    static bool anyShown(QQuickItem *at, const QString &name)
    {
        if (!at || !at->isVisible())
            return false;
        if (at->objectName() == name)
            return true;
        for (QQuickItem *child : at->childItems())
            if (anyShown(child, name))
                return true;
        return false;
    }
    bool shown(const char *name) const { return anyShown(m_scene->window.contentItem(), QString::fromLatin1(name)); }
    QString text(const char *name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QVERIFY2(target->isVisible(), name);
        QVERIFY(QMetaObject::invokeMethod(target, "clicked"));
    }

    FakeNavigator m_navigator;
};

void TstProfileViews::init()
{
    QVERIFY(openScene());
    m_navigator.calls.clear();
}

void TstProfileViews::cleanup()
{
    closeScene();
}

void TstProfileViews::states_data()
{
    QTest::addColumn<QString>("who"); // member, guest, signedOut
    QTest::addColumn<bool>("guide");
    QTest::addColumn<QString>("name");
    QTest::newRow("signed in") << "member" << false << "Demo User";
    QTest::newRow("guest") << "guest" << false << "Guest";
    QTest::newRow("signed out") << "signedOut" << false << "";
    QTest::newRow("signed out with the guide") << "signedOut" << true << "";
}

void TstProfileViews::states()
{
    QFETCH(QString, who);
    QFETCH(bool, guide);
    QFETCH(QString, name);
    StateProvider provider(*m_stack.service);
    if (who == QLatin1String("member"))
        provider.signIn({{"uuid", "a-b-c-d-e"}, {"name", "Demo User"}, {"username", "demomember"}, {"status", "active"}});
    else if (who == QLatin1String("guest"))
        provider.signIn({{"id", 1003}, {"status", "guest"}});
    provider.setMembership(QVariantMap{{"status", "active"}});
    ProfileScreenController *controller = load(&provider, guide);
    QVERIFY(controller);
    const bool signedIn = who != QLatin1String("signedOut");

    QVERIFY(shown("profileHeader"));
    QVERIFY(shown("bellStandIn"));
    QCOMPARE(shown("profile-membership-card"), signedIn);
    QCOMPARE(shown("profileSignInCard"), !signedIn);
    QCOMPARE(shown("profileAccountEntries"), !signedIn);
    for (const char *entry : {"profile-wallet-entry", "profile-orders-entry", "profile-devices-entry",
                              "profile-referral-entry"})
        QVERIFY2(shown(entry), entry);
    QCOMPARE(shown("profileLogoutTile"), signedIn);
    QCOMPARE(shown("profile-rate-speed-entry"), signedIn);
    QVERIFY(shown("profile-homepage-entry"));
    QVERIFY(shown("profile-about-entry"));
    QVERIFY(shown("profile-terms-entry"));
    QVERIFY(shown("profile-privacy-entry"));
    QVERIFY(shown("profile-theme-switch"));
    QVERIFY(shown("profileLanguageTile"));
    if (signedIn) {
        QCOMPARE(text("profileName"), name);
        QCOMPARE(text("profileStatusText"), QStringLiteral("MEMBER"));
    }
    // The pulse: the ring and the border only with the guide, moving on the app clock.
    QCOMPARE(shown("profileGuideRing"), guide && !signedIn);
    QCOMPARE(controller->guideRunning(), guide);
    if (guide) {
        m_stack.clock->advance(600ms);
        QTest::qWait(10);
        const double phase = item("profileGuideRing")->property("phase").toDouble();
        QVERIFY(phase > 0.3 && phase < 0.7);
        click("profileSignInCard");
        QCOMPARE(m_navigator.calls, QStringList{"push /login"});
        QVERIFY(!controller->guideRunning());
    }
}

void TstProfileViews::serviceTextsStayPlain()
{
    StateProvider provider(*m_stack.service);
    provider.signIn({{"uuid", "<b>a</b>-b-c-d-e"}, {"name", "<i>Ann</i>"}, {"email", "<u>ann@example.com</u>"},
                     {"status", "active"}, {"referral_code", "<b>CODE</b>"}});
    QVERIFY(load(&provider, false));
    for (const char *name : {"profileName", "profileIdentifier", "profileUserId", "profileRegistered"}) {
        QQuickItem *i = item(name);
        QVERIFY2(i, name);
        QCOMPARE(i->property("textFormat").toInt(), kPlainText);
    }
    QCOMPARE(text("profileName"), QStringLiteral("<i>Ann</i>"));
}

void TstProfileViews::slotsAndDialogsOpen()
{
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 7}, {"name", "Ann"}, {"status", "active"}});
    provider.setDeviceList({QVariantMap{{"id", "d1"}}, QVariantMap{{"id", "d2"}}, QVariantMap{{"id", "d3"}}});
    ProfileScreenController *controller = load(&provider, false);
    QVERIFY(controller);
    QCOMPARE(item("profile-devices-entry")->property("subtitle").toString(), QStringLiteral("3"));

    click("profile-rate-speed-entry");
    QTRY_VERIFY(shown("ratingStandIn"));

    m_stack.clock->advance(1s);
    click("profileLogoutTile");
    QTRY_VERIFY(shown("profileLogoutDialog"));
    QCOMPARE(text("profileLogoutText"), QStringLiteral("Are you sure you want to logout?"));
    click("profileLogoutCancel");
    QTRY_VERIFY(!item("profileLogoutDialog"));

    // The About entry unfolds with its description.
    QVERIFY(!item("profile-about-entry")->property("expanded").toBool());
    controller->aboutTapped();
    QVERIFY(item("profile-about-entry")->property("expanded").toBool());

    // The language picker lists the system row and the 27 languages.
    click("profileLanguageTile");
    QTRY_VERIFY(item("language-ja"));
    QVERIFY(item("language-system"));
    QVERIFY(QMetaObject::invokeMethod(item("language-ja"), "clicked"));
    QTRY_VERIFY(!item("language-ja"));
    QCOMPARE(m_stack.store->localeTag(), QStringLiteral("ja"));
    QCOMPARE(text("profileLanguageName"), QStringLiteral("日本語"));
}

void TstProfileViews::unlockBannerActionTakesItsWholeLabel_data()
{
    QTest::addColumn<qreal>("at"); // across the label as drawn, 0 to 1
    QTest::newRow("its start") << 0.1;
    QTest::newRow("its middle") << 0.5;
    QTest::newRow("its end") << 0.92;
}

// The fifth About tap shows the banner with "Go to Dashboard"; a click anywhere on that
// label leads to the dashboard and none reaches the About entry under the banner.
void TstProfileViews::unlockBannerActionTakesItsWholeLabel()
{
    QFETCH(qreal, at);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"uuid", "a-b-c-d-e"}, {"name", "Demo User"}, {"username", "demo"}, {"status", "active"}});
    ProfileScreenController *controller = load(&provider, false, QSize(900, 700), "en", true);
    QVERIFY(controller);
    for (int i = 0; i < 5; ++i)
        controller->aboutTapped();
    QTRY_VERIFY(shown("bannerAction"));
    QQuickItem *action = item("bannerAction");
    QTRY_COMPARE(item("banner")->opacity(), 1.0);
    const bool expanded = controller->aboutExpanded();
    auto *label = action->property("contentItem").value<QQuickItem *>();
    QVERIFY(label);
    QCOMPARE(label->property("text").toString(), QStringLiteral("Go to Dashboard"));
    const QRectF drawn = QuickScene::sceneRect(label);
    const qreal inkWidth = label->property("contentWidth").toReal();
    const bool mirrored = label->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
    const qreal x = mirrored ? drawn.right() - inkWidth * at : drawn.left() + inkWidth * at;
    m_navigator.calls.clear();
    QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, QPointF(x, drawn.center().y()).toPoint());
    QTRY_COMPARE(m_navigator.calls, QStringList{QStringLiteral("go /dashboard")});
    QCOMPARE(controller->aboutExpanded(), expanded);
}

void TstProfileViews::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// The About tile, the logout confirmation and the language sheet keep their titles and
// follow the page's direction; the logout's banner is the locale's.
void TstProfileViews::dialogsSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    const bool mirrored = locale == "ar";
    const std::unique_ptr<AppLocalizations> expected =
        catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 7}, {"name", "Ann"}, {"status", "active"}});
    ProfileScreenController *controller = load(&provider, false, QSize(1200, 1400), locale, true);
    QVERIFY(controller);
    // The icon box at the start, the title beside it.
    QQuickItem *about = item("profile-about-entry");
    QQuickItem *aboutTitle = QuickScene::findIn(about, QStringLiteral("menuTileTitle"));
    QVERIFY(aboutTitle);
    QVERIFY(aboutTitle->isVisible() && aboutTitle->width() > 0);
    QVERIFY(onStartSide(item("profile-about-icon-box"), about, mirrored));

    m_stack.clock->advance(1s);
    click("profileLogoutTile");
    QTRY_VERIFY(shown("profileLogoutDialog"));
    QCOMPARE(text("profileLogoutText"), expected->areYouSureYouWantToLogout());
    QCOMPARE(text("profileLogoutCancel"), expected->cancel());
    click("profileLogoutCancel");
    QTRY_VERIFY(!item("profileLogoutDialog"));

    click("profileLanguageTile");
    QTRY_VERIFY(item("language-ja"));
    QCOMPARE(text("dialogTitle"), expected->selectLanguage());
    QTRY_VERIFY(item("dialogTitle")->width() > 0);
    QVERIFY(onStartSide(item("dialogIcon"), item("dialogContent"), mirrored));
    if (QString shots = qEnvironmentVariable("VANTOREL_SHOTS"); !shots.isEmpty())
        QVERIFY(m_scene->window.grabWindow().save(shots + QStringLiteral("/language-sheet-") + QString::fromLatin1(locale)
                                                  + QStringLiteral(".png")));
    QCOMPARE(text("profileLanguageClose"), expected->close());
    click("profileLanguageClose");
    QTRY_VERIFY(!item("language-ja"));

    // The privacy policy from the service, in its sheet.
    click("profile-privacy-entry");
    QTRY_VERIFY_WITH_TIMEOUT(shown("legalDocumentClose"), 10000);
    QCOMPARE(text("dialogTitle"), expected->privacyPolicy());
    QCOMPARE(text("legalDocumentClose"), expected->close());
    click("legalDocumentClose");
    QTRY_VERIFY(!item("legalDocumentClose"));

    // The logout confirmed: the screen's controller tells it once the session has ended.
    m_stack.clock->advance(1s);
    click("profileLogoutTile");
    QTRY_VERIFY(shown("profileLogoutConfirm"));
    click("profileLogoutConfirm");
    QTRY_VERIFY(!provider.isLoggedIn());
    m_stack.clock->advance(1s); // the banner waits for the dialog to have gone
    QTRY_COMPARE(text("bannerMessage"), expected->loggedOutSuccessfully());
}

void TstProfileViews::withoutProvider()
{
    QVERIFY(load(nullptr, false));
    QVERIFY(shown("profileUnavailable"));
    QVERIFY(!shown("profileFrame"));
}

void TstProfileViews::readable_data()
{
    contrast::addRows({"signed in", "guest", "signed out", "the logout dialog", "the language sheet"});
}

// Every text and icon of the page reads against what lies under it: the header's cards,
// the entry tiles (the signed-out ones in the accents of their own), the settings and
// the sections; and the page's two dialogs.
void TstProfileViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    StateProvider provider(*m_stack.service);
    if (state == QLatin1String("guest"))
        provider.signIn({{"id", 1003}, {"status", "guest"}});
    else if (state != QLatin1String("signed out"))
        provider.signIn({{"uuid", "a-b-c-d-e"}, {"name", "Demo User"}, {"username", "demomember"}, {"status", "active"},
                         {"referral_code", "DEMO42"}});
    provider.setMembership(QVariantMap{{"status", "active"}});
    QVERIFY(load(&provider, false, QSize(1200, 1400), locale));
    QTest::qWait(600); // the entrance
    QQuickItem *root = item("screen");
    if (state == QLatin1String("the logout dialog")) {
        m_stack.clock->advance(1s);
        click("profileLogoutTile");
        QTRY_VERIFY(shown("profileLogoutDialog"));
        root = item("profileLogoutDialog");
    } else if (state == QLatin1String("the language sheet")) {
        click("profileLanguageTile");
        QTRY_VERIFY(item("language-ja"));
        root = item("dialogContent")->parentItem();
    }
    QTest::qWait(400); // a dialog's entrance
    QVERIFY_READABLE(*m_scene, root);
}

void TstProfileViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the profile, signed in and signed out, reaches its
// header, entries, settings and sections in reading order and marks each, in either theme
// and in Arabic, also after the theme or the language is switched while it is shown (its
// chevrons take the new theme, its arrows the new direction).
void TstProfileViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    for (const bool signedIn : {true, false}) {
        StateProvider provider(*m_stack.service);
        if (signedIn)
            provider.signIn({{"uuid", "a-b-c-d-e"}, {"name", "Demo User"}, {"username", "demomember"}, {"status", "active"},
                             {"referral_code", "DEMO42"}});
        provider.setMembership(QVariantMap{{"status", "active"}});
        QVERIFY(load(&provider, false, QSize(1200, 1400), locale));
        QTest::qWait(600); // the entrance
        focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
        // The account pane, then the settings pane beside it, each from its top.
        const QStringList order = signedIn ? QStringList{"profileRefresh", "profileAccountButton", "profile-wallet-entry",
                                                         "profile-orders-entry", "profile-devices-entry",
                                                         "profile-referral-entry", "profileLogoutTile", "profileThemeToggle",
                                                         "profileLanguageTile", "profile-terms-entry", "profile-about-entry"}
                                           : QStringList{"profileRefresh", "profileSignInCard", "profile-wallet-entry",
                                                         "profile-referral-entry", "profileThemeToggle",
                                                         "profileLanguageTile", "profile-about-entry"};
        QVERIFY_KEYBOARD(*m_scene, item("screen"), mirrored, order);
        if (!signedIn) {
            // The language sheet, from its tile.
            click("profileLanguageTile");
            QTRY_VERIFY(item("language-ja"));
            QTest::qWait(400); // the sheet's entrance
            QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored, QStringList{"language-en", "language-ja"});
        }
        closeScene();
        QVERIFY(openScene());
    }
}

// The arrows of the entries and rows point ahead on the profile's first view in Arabic:
// the page made by a loader in a window already right to left, as the app's tabs are;
// signed out, signed in, and signed out after it was shown signed in (the signed-out
// entries and sign-in card first shown then).
void TstProfileViews::arrowsPointAheadOnTheFirstView()
{
    StateProvider provider(*m_stack.service);
    for (const int pass : {0, 1, 2}) {
        if (pass == 1)
            provider.signIn({{"uuid", "a-b-c-d-e"}, {"name", "Demo User"}, {"username", "demomember"}, {"status", "active"}});
        QVERIFY(m_scene->load(R"(
            import Vantorel.L10n
            import Vantorel.Account
            Item {
                readonly property bool pageRoot: true
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                LocalizationScope { locale: 'ar' }
                Loader {
                    objectName: "tab"
                    anchors.fill: parent
                    active: false
                    sourceComponent: ProfileScreen { objectName: "screen" }
                }
            })", QSize(1200, 1400)));
        item("tab")->setProperty("active", true);
        QTRY_VERIFY(item("screen"));
        auto *controller = item("screen")->property("controller").value<ProfileScreenController *>();
        QVERIFY(controller);
        controller->setApiProvider(&provider);
        controller->setAppDataStore(m_stack.store);
        controller->setNavigator(&m_navigator);
        QTest::qWait(100);
        if (pass == 2) {
            provider.signOutHere();
            QTRY_VERIFY(shown("profileAccountEntries"));
        }
        const QString faults = focuswalk::arrowFaults(item("screen"), true);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
}

void TstProfileViews::logoutButtonsScaleWithTheText_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1200") << 1200;
    QTest::newRow("1600") << 1600;
}

// The logout confirmation's buttons scale as its title and text do: on a wide window
// their labels are not left at the style's size under a larger question.
void TstProfileViews::logoutButtonsScaleWithTheText()
{
    QFETCH(int, width);
    StateProvider provider(*m_stack.service);
    provider.signIn({{"id", 7}, {"name", "Ann"}, {"status", "active"}});
    QVERIFY(load(&provider, false, QSize(width, 1000)));
    click("profileLogoutTile");
    QTRY_VERIFY(shown("profileLogoutDialog"));
    const qreal question = QuickScene::drawnFontPixels(item("profileLogoutText"));
    QVERIFY(question > 0);
    for (const char *name : {"profileLogoutCancel", "profileLogoutConfirm"}) {
        const qreal label = QuickScene::drawnFontPixels(item(name));
        QVERIFY2(label >= question,
                 qPrintable(QStringLiteral("%1: %2 px under a %3 px question").arg(QLatin1String(name)).arg(label).arg(question)));
    }
}

QTEST_MAIN(TstProfileViews)
#include "tst_profileviews.moc"
