// The notice views under the offscreen platform: the bell's badge (also mirrored), the
// popup opened from the bell with its view-all way, the notices screen's cards, header
// buttons and empty state, the popup's and the screen's tool buttons without a box of
// their own in either theme, notice texts shown as plain text, and the composer sending
// through the screen; in German and Arabic the popup, the composer and the back button.

#include "applocalizations.h"
#include "applocalizationsdelegate.h"
#include "noticebellcontroller.h"
#include "noticeseenids.h"
#include "noticesscreencontroller.h"
#include "preferences.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "quicktestutil.h"
#include "responsivescale.h"
#include "restinglook.h"
#include "sharedhttpclient.h"
#include "supporttestsupport.h"
#include "views/apptheme.h"

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_SupportPlugin)

namespace {

class FakeRouter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void push(const QString &location) { pushed << location; }
    Q_INVOKABLE void pop(const QVariant &) {}
    QStringList pushed;
};

class CountProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    void setCount(int count)
    {
        m_unreadNoticeCount = count;
        notify();
    }
};

// Markup, a link and an image in an administrator's texts.
const QString kMarkupTitle = QStringLiteral("<b>Bold</b> & <i>x</i>");
const QString kMarkupContent = QStringLiteral("<a href='https:/" "/example.invalid'>link</a><img src='https:/" "/example.invalid/i.png'>");

QByteArray markupNotices()
{
    const Json notice = {{"id", "m1"}, {"title", kMarkupTitle.toStdString()}, {"content", kMarkupContent.toStdString()},
                         {"is_read", false}, {"created_at", "2026-01-01T08:00:00Z"}};
    return QByteArray::fromStdString(Json{{"notices", Json::array({notice})}}.dump());
}

} // namespace

class TstNoticeViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void badge_data();
    void badge();
    void popupFromTheBellLeadsToTheNotices();
    void screenShowsCardsAndHeaderButtons();
    void toolButtonsShowWhatLiesUnder_data();
    void toolButtonsShowWhatLiesUnder();
    void noticeTextsArePlainText();
    void emptyState();
    void failureIsNeverTheEmptyState_data();
    void failureIsNeverTheEmptyState();
    void composerSendsThroughTheScreen();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void popupButtonsScaleWithTheText_data();
    void popupButtonsScaleWithTheText();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    void signIn(const char *demoName) { QVERIFY(m_stack.signInDemo(demoName)); }
    bool load(const QByteArray &item, bool mirrored = false, QSize size = QSize(900, 800), const QByteArray &locale = "en")
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Support\n") + R"(
            Item {
                // The page the bell's and the screen's dialogs open over, as in the app.
                readonly property bool pageRoot: true
                )" + focuswalk::switchableLocale(locale, mirrored) + R"(
                )" + item + R"(
            })";
        return m_scene->load(qml, size) != nullptr;
    }
    QQuickItem *item(const QString &name) const { return m_scene->find(name); }
    void typeText(const QString &text) { m_scene->typeText(text); }
    void click(const QString &name) { QVERIFY2(m_scene->click(item(name)), qPrintable(name + " missing or hidden")); }
    NoticesScreenController *screenController() const
    {
        QQuickItem *screen = item(QStringLiteral("noticesScreen"));
        return screen ? screen->property("controller").value<NoticesScreenController *>() : nullptr;
    }
    // The bell on the provider, in the locale (mirrored in Arabic), once its popup shows.
    bool openPopup(const QByteArray &locale, QSize size = QSize(900, 800))
    {
        if (!load("NoticeBell { objectName: \"bell\"; x: 100; y: 100 }", locale == "ar", size, locale))
            return false;
        auto *bell = item(QStringLiteral("bell"))->property("controller").value<NoticeBellController *>();
        if (!bell)
            return false;
        bell->setRouter(&m_router);
        bell->setApiProvider(m_provider);
        bell->checkUnreadNotices();
        return QTest::qWaitFor([this] {
            QQuickItem *popup = item(QStringLiteral("notice-popup-dialog"));
            return popup && popup->isVisible();
        }, 10000);
    }
    // The screen on the provider, after its first load.
    NoticesScreenController *loadScreen(const QByteArray &locale = "en")
    {
        if (!load("NoticesScreen { objectName: \"noticesScreen\"; anchors.fill: parent }", locale == "ar",
                  QSize(900, 800), locale))
            return nullptr;
        NoticesScreenController *controller = screenController();
        if (!controller)
            return nullptr;
        controller->setRouter(&m_router);
        // The provider comes after the first frame here, so the first load is started by hand.
        controller->setApiProvider(m_provider);
        controller->load(false);
        const bool loaded = QTest::qWaitFor(
            [this] { return m_api->count("GET", "/notices") >= 1 && !m_provider->isLoadingNotices(); }, 10000);
        return loaded ? controller : nullptr;
    }

    // Left alive at the end: a load still waiting may resume into it.
    ApiStack m_stack{NetStack::End::leftAlive};
    LocalService *&m_api = m_stack.api;
    CountProvider *m_provider = nullptr;
    InMemoryPreferencesStore m_prefs;
    FakeRouter m_router;
    std::unique_ptr<QuickScene> m_scene;
};

void TstNoticeViews::init()
{
    QVERIFY(m_stack.open());
    m_provider = &m_stack.makeProvider<CountProvider>();
    NoticeSeenIds::setPreferences(&m_prefs);
    NoticeBellShared::reset();
    m_router.pushed.clear();
    m_scene = std::make_unique<QuickScene>();
}

void TstNoticeViews::cleanup()
{
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    m_scene.reset();
    NoticeSeenIds::setPreferences(nullptr);
    m_stack.end();
}

void TstNoticeViews::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << false << "";
    QTest::newRow("99") << 99 << false << "99";
    QTest::newRow("100") << 100 << false << "99+";
    QTest::newRow("mirrored") << 5 << true << "5";
}

void TstNoticeViews::badge()
{
    QFETCH(int, count);
    QFETCH(bool, mirrored);
    QFETCH(QString, text);
    QVERIFY(load("NoticeBell { objectName: \"bell\"; x: 100; y: 100 }", mirrored));
    QQuickItem *bellItem = item(QStringLiteral("bell"));
    auto *bell = bellItem->property("controller").value<NoticeBellController *>();
    QVERIFY(bell);
    // No popup: every notice counts as seen.
    bell->setApiProvider(m_provider);
    m_provider->setCount(count);
    QQuickItem *badge = item(QStringLiteral("notice-unread-badge"));
    QCOMPARE(badge->isVisible(), count > 0);
    if (count == 0)
        return;
    QCOMPARE(item(QStringLiteral("notice-unread-badge-text"))->property("text").toString(), text);
    // Over the corner at the end side: right, or left when mirrored.
    const qreal badgeCentre = badge->mapToItem(bellItem, QPointF(badge->width() / 2, 0)).x();
    QVERIFY(mirrored ? badgeCentre < bellItem->width() / 2 : badgeCentre > bellItem->width() / 2);
    QVERIFY(badge->mapToItem(bellItem, QPointF(0, 0)).y() < 0);
}

void TstNoticeViews::popupFromTheBellLeadsToTheNotices()
{
    signIn("member");
    // The count of the member is 3; the popup check loads the notices.
    QVERIFY(load("NoticeBell { objectName: \"bell\"; x: 100; y: 100 }"));
    auto *bell = item(QStringLiteral("bell"))->property("controller").value<NoticeBellController *>();
    bell->setRouter(&m_router);
    bell->setApiProvider(m_provider);
    // The provider came after the first frame here: a tick refreshes the count.
    bell->checkUnreadNotices();
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("notice-popup-dialog")), 10000);
    QTRY_VERIFY(item(QStringLiteral("notice-popup-dialog"))->isVisible());
    // The newest unread notice, and the two more that wait.
    QVERIFY(item(QStringLiteral("notice-popup-item-14")));
    QCOMPARE(item(QStringLiteral("notice-popup-more-unread"))->property("text").toString(),
             QStringLiteral("2 more unread in your inbox"));
    QCOMPARE(m_prefs.getStringList(NoticeSeenIds::key(m_provider))->size(), 3);
    QCOMPARE(item(QStringLiteral("notice-popup-content"))->property("textFormat").toInt(), int(Qt::PlainText));

    click(QStringLiteral("notice-popup-view-all"));
    QTRY_COMPARE(m_router.pushed, QStringList{"/notices"});
    QTRY_VERIFY(!NoticeBellShared::instance().popupShowing);
    QTRY_VERIFY(!item(QStringLiteral("notice-popup-dialog")));

    // The bell leads to the notices too.
    click(QStringLiteral("notice-bell-button"));
    QTRY_COMPARE(m_router.pushed.size(), 2);
    QCOMPARE(m_router.pushed.last(), QStringLiteral("/notices"));
}

void TstNoticeViews::screenShowsCardsAndHeaderButtons()
{
    signIn("admin");
    NoticesScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item(QStringLiteral("notice-card-14")));
    QVERIFY(item(QStringLiteral("notice-card-spring/2026 offer")));
    QVERIFY(item(QStringLiteral("notice-unread-14"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-unread-10"))->isVisible());
    QVERIFY(item(QStringLiteral("notice-compose-button"))->isVisible());
    QVERIFY(item(QStringLiteral("notice-mark-all-read"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-empty-state"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-loading"))->isVisible());

    // A tap on an unread card marks it read.
    click(QStringLiteral("notice-card-12"));
    QTRY_VERIFY(!item(QStringLiteral("notice-unread-12"))->isVisible());

    // Mark all read takes its own button away.
    click(QStringLiteral("notice-mark-all-read"));
    QTRY_VERIFY(!item(QStringLiteral("notice-mark-all-read"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-unread-14"))->isVisible());
}

void TstNoticeViews::toolButtonsShowWhatLiesUnder_data()
{
    addThemeRows();
}

// The popup's close and "View all" buttons and the screen's compose and mark-all buttons
// draw no box of their own: the popup or the page shows around their icons, which stand out from it.
void TstNoticeViews::toolButtonsShowWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    signIn("admin");
    QVERIFY(openPopup(locale));
    QTest::qWait(300); // the popup's entrance
    QString fault;
    // "View all" too: a flat text button, once drawn near-black on the dark popup.
    for (const QString name : {"notice-popup-close-icon", "notice-popup-view-all"}) {
        fault = restingLookFault(*m_scene, item(name));
        QVERIFY2(fault.isEmpty(), qPrintable(name + QLatin1String(": ") + fault));
    }

    QVERIFY(loadScreen(locale));
    for (const QString name : {"notice-compose-button", "notice-mark-all-read"}) {
        QTRY_VERIFY(item(name) && item(name)->isVisible());
        fault = restingLookFault(*m_scene, item(name));
        QVERIFY2(fault.isEmpty(), qPrintable(name + QLatin1String(": ") + fault));
    }
}

void TstNoticeViews::noticeTextsArePlainText()
{
    signIn("member");
    m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", markupNotices()), -1);
    QVERIFY(loadScreen());
    QTRY_VERIFY(item(QStringLiteral("notice-title-m1")));
    for (const char *name : {"notice-title-m1", "notice-content-m1"}) {
        QQuickItem *label = item(QString::fromLatin1(name));
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
    }
    QCOMPARE(item(QStringLiteral("notice-title-m1"))->property("text").toString(), kMarkupTitle);
    QCOMPARE(item(QStringLiteral("notice-content-m1"))->property("text").toString(), kMarkupContent);
}

void TstNoticeViews::emptyState()
{
    signIn("member");
    m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", R"({"notices":[]})"), -1);
    QVERIFY(loadScreen());
    QTRY_VERIFY(item(QStringLiteral("notice-empty-state"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-compose-button"))->isVisible());
    QVERIFY(!item(QStringLiteral("notice-mark-all-read"))->isVisible());
}

void TstNoticeViews::failureIsNeverTheEmptyState_data()
{
    QTest::addColumn<QByteArray>("locale");
    for (const char *locale : {"en", "de", "ar"})
        QTest::newRow(locale) << QByteArray(locale);
}

// No notice could be read: the failure in the user's language with its retry, which
// brings the notices once the service answers.
void TstNoticeViews::failureIsNeverTheEmptyState()
{
    QFETCH(QByteArray, locale);
    signIn("member");
    m_api->script("GET", "/notices", ScriptedReply::envelope(500, "Service unavailable"), -1);
    QVERIFY(loadScreen(locale));
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    QQuickItem *failed = item(QStringLiteral("notice-load-failed"));
    QTRY_VERIFY(failed->isVisible());
    QVERIFY(!item(QStringLiteral("notice-empty-state"))->isVisible());
    QCOMPARE(failed->property("message").toString(), cat->unableToRefreshNotices());
    QCOMPARE(item(QStringLiteral("notice-retry"))->property("text").toString(), cat->retry());

    m_api->clearScripts();
    click(QStringLiteral("notice-retry"));
    QTRY_VERIFY(item(QStringLiteral("notice-card-14")));
    QVERIFY(!failed->isVisible());
    QVERIFY(!item(QStringLiteral("notice-empty-state"))->isVisible());
}

void TstNoticeViews::composerSendsThroughTheScreen()
{
    signIn("admin");
    QVERIFY(loadScreen());
    click(QStringLiteral("notice-compose-button"));
    QTRY_VERIFY(item(QStringLiteral("notice-compose-dialog")));
    QQuickItem *title = item(QStringLiteral("notice-compose-title"));
    QQuickItem *content = item(QStringLiteral("notice-compose-content"));
    QVERIFY(title && content);
    QCOMPARE(title->property("maximumLength").toInt(), 100);

    // Too short: refused in place with the rule.
    title->forceActiveFocus();
    typeText(QStringLiteral("abcd"));
    content->forceActiveFocus();
    typeText(QStringLiteral("123456789"));
    click(QStringLiteral("notice-compose-submit"));
    QTRY_VERIFY(item(QStringLiteral("notice-compose-title-error"))->isVisible());
    QVERIFY(item(QStringLiteral("notice-compose-content-error"))->isVisible());
    QCOMPARE(m_api->count("POST", "/admin/notices"), 0);

    title->forceActiveFocus();
    typeText(QStringLiteral("e"));
    content->forceActiveFocus();
    typeText(QStringLiteral("0"));
    click(QStringLiteral("notice-compose-submit"));
    QTRY_COMPARE_WITH_TIMEOUT(m_api->count("POST", "/admin/notices"), 1, 10000);
    Json body;
    for (const LoggedRequest &r : m_api->requests())
        if (r.route == "/admin/notices")
            body = Json::parse(r.body.toStdString());
    QCOMPARE(body["title"].get<std::string>(), std::string("abcde"));
    QCOMPARE(body["content"].get<std::string>(), std::string("1234567890"));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("notice-card-15")), 10000);
}

void TstNoticeViews::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("composer"); // else the bell's popup
    for (const char *locale : {"de", "ar"}) {
        QTest::addRow("popup %s", locale) << QByteArray(locale) << false;
        QTest::addRow("composer %s", locale) << QByteArray(locale) << true;
    }
}

// Both open in the window's overlay; the composer's error is asked for once the user sends.
void TstNoticeViews::dialogsSpeakTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, composer);
    const std::unique_ptr<AppLocalizations> expected =
        catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    if (!composer) {
        signIn("member");
        QVERIFY(openPopup(locale));
        QCOMPARE(item(QStringLiteral("notice-popup-more-unread"))->property("text").toString(), expected->moreUnreadInInbox(2));
        QCOMPARE(item(QStringLiteral("notice-popup-view-all"))->property("text").toString(), expected->viewAll());
        return;
    }
    signIn("admin");
    QVERIFY(loadScreen(locale));
    // The back button's label, tooltip and name: the toolkit's own word for the locale.
    QQuickItem *back = item(QStringLiteral("notice-back-button"));
    QVERIFY(back);
    const QString word = locale == "de" ? QStringLiteral("Zurück") : QStringLiteral("عودة");
    QCOMPARE(back->property("label").toString(), word);
    QCOMPARE(accessibleName(back), word);
    const QObject *tip = nullptr;
    for (const QObject *child : back->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickToolTipAttached") == 0)
            tip = child;
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), word);
    click(QStringLiteral("notice-compose-button"));
    QTRY_VERIFY(item(QStringLiteral("notice-compose-dialog")));
    QCOMPARE(item(QStringLiteral("notice-compose-submit"))->property("text").toString(), expected->sendToAllUsers());
    click(QStringLiteral("notice-compose-submit"));
    QTRY_VERIFY(item(QStringLiteral("notice-compose-title-error"))->isVisible());
    QCOMPARE(item(QStringLiteral("notice-compose-title-error"))->property("text").toString(),
             expected->titleAndMessageLengthRule());
    QCOMPARE(item(QStringLiteral("notice-compose-content-error"))->property("text").toString(),
             expected->titleAndMessageLengthRule());
}

void TstNoticeViews::popupButtonsScaleWithTheText_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1200") << 1200;
    QTest::newRow("1600") << 1600;
}

// The popup's buttons scale as its heading and notice do: on a wide window their labels
// are not left at the style's size under a larger notice.
void TstNoticeViews::popupButtonsScaleWithTheText()
{
    QFETCH(int, width);
    signIn("member");
    // The page the bell sits on sets the scale in the app.
    ResponsiveScale::instance().update(width, 1000);
    QVERIFY(openPopup("en", QSize(width, 1000)));
    const qreal notice = QuickScene::drawnFontPixels(item(QStringLiteral("notice-popup-content")));
    QVERIFY(notice > 0);
    for (const QString name : {"notice-popup-view-all", "notice-popup-close-button"}) {
        const qreal label = QuickScene::drawnFontPixels(item(name));
        QVERIFY2(label >= notice, qPrintable(QStringLiteral("%1: %2 px under a %3 px notice").arg(name).arg(label).arg(notice)));
    }
}

void TstNoticeViews::readable_data()
{
    contrast::addRows({"popup", "notices", "composer", "no notices", "notices failed"});
}

// Every text and icon of the bell's popup, the notices screen and the composer reads
// against what lies under it: unread marks, dates, the header's buttons, the empty and
// failed states.
void TstNoticeViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    if (state == QLatin1String("popup")) {
        signIn("member");
        QVERIFY(openPopup(locale, QSize(1200, 900)));
    } else {
        signIn("admin");
        if (state == QLatin1String("no notices"))
            m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", R"({"notices":[]})"), -1);
        if (state == QLatin1String("notices failed"))
            m_api->script("GET", "/notices", ScriptedReply::envelope(500, "Service unavailable"), -1);
        QVERIFY(loadScreen(locale));
        if (state == QLatin1String("composer")) {
            click(QStringLiteral("notice-compose-button"));
            QTRY_VERIFY(item(QStringLiteral("notice-compose-dialog")));
        }
    }
    QTest::qWait(600);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstNoticeViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the notices (back, compose, mark all read, the cards),
// the composer and the bell's popup reaches each in reading order and marks it (a field by
// its border), in either theme and in Arabic, also after a live switch of either.
void TstNoticeViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    signIn("admin");
    QVERIFY(loadScreen(locale));
    QTest::qWait(600);
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item(QStringLiteral("noticesScreen")), mirrored,
                     (QStringList{"notice-back-button", "notice-compose-button"}));
    click(QStringLiteral("notice-compose-button"));
    QTRY_VERIFY(item(QStringLiteral("notice-compose-dialog")));
    QTest::qWait(600); // the dialog's entrance
    QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored,
                     (QStringList{"notice-compose-title", "notice-compose-content", "notice-compose-cancel",
                                  "notice-compose-submit"}));
}

QTEST_MAIN(TstNoticeViews)
#include "tst_noticeviews.moc"
