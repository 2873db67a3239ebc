// The support screen's views under the offscreen platform: the unseen-reply dot and the
// bold subject that go after opening a ticket and going back, a ticket without subject,
// the user's bubbles at the reading direction's end (also mirrored in Arabic), the
// counters' colours at their limits, a pasted content cut at 1,000, and ticket texts
// shown literally.

#include "apitestsupport.h"
#include "applocalizations.h"
#include "applocalizationsdelegate.h"
#include "appdatastore.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "quicktestutil.h"
#include "restinglook.h"
#include "sharedhttpclient.h"
#include "supporttestsupport.h"
#include "supportscreencontroller.h"

// A static QML plugin is linked in only when something refers to it. These two macros make that
// reference, so the imports Vantorel.L10n and Vantorel.Support in the QML built by loadScreen()
// can be resolved.
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_SupportPlugin)

namespace {

// Bold text, a link and an image in one string, so that any element reading it as rich text would
// change its look. Adjacent literals join, so the value holds the addresses unbroken.
const QString kMarkup = QStringLiteral("<b>Bold</b> <a href='https:/" "/example.invalid'>link</a><img src='https:/" "/example.invalid/i.png'>");

} // namespace

// Each test loads the real SupportScreen into an offscreen scene, finds its items by object name
// and drives them by clicks, keys or property writes. It then compares what is shown with the
// controller, the store or the requests the service counted. QtTest keeps one object for the whole
// run, so init() and cleanup() rebuild scene, store and preferences around every test and data
// row. The service, the provider and the sign-in come from SupportScreenTest.
class TstSupportViews : public SupportScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dotGoesAfterOpeningAndGoingBack();
    void ticketWithoutSubject();
    // QtTest pairs a slot with the one of the same name plus _data and runs it once per row, with
    // init() and cleanup() around each row.
    void ownBubblesAtTheEnd_data();
    void ownBubblesAtTheEnd();
    void countersChangeColour_data();
    void countersChangeColour();
    void pastedContentIsCut();
    void markupIsShownLiterally();
    void replyBoxFollowsTheOpenTicket();
    void outageNeverReadsAsNoTickets_data();
    void outageNeverReadsAsNoTickets();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();

private:
    // The screen on the provider and the store, after its first load.
    SupportScreenController *loadScreen(const QString &locale = QStringLiteral("en"), bool mirrored = false,
                                        bool throughTimeouts = false, QSize size = QSize(900, 800))
    {
        // The locale snippet stands inside the root Item ahead of the screen, which fills that
        // Item, so size decides the width and height the screen is laid out in.
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Support\nItem {\n")
            + focuswalk::switchableLocale(locale.toLatin1(), mirrored)
            + "SupportScreen { objectName: \"supportScreen\"; anchors.fill: parent }\n}\n";
        // Each failure in this helper, up to the timeout at its end, comes back as nullptr, so a
        // single QVERIFY(controller) in the test covers them all.
        if (!m_scene->load(qml, size))
            return nullptr;
        QQuickItem *screen = item(QStringLiteral("supportScreen"));
        // The cast gives null when the property is missing or holds another type, so a renamed
        // property ends in the check below and not in a crash.
        auto *controller = screen ? screen->property("controller").value<SupportScreenController *>() : nullptr;
        if (!controller)
            return nullptr;
        // Provider and store are both set before loadTickets(), so the first load already runs
        // with them. The controller gets a bare pointer to the store, while the fixture keeps the
        // ownership.
        controller->setApiProvider(m_provider);
        controller->setAppDataStore(m_store.get());
        // The provider comes after the first frame here, so the first load is started by hand.
        controller->loadTickets();
        // Loaded, and the page's fade-in over.
        const auto ready = [controller, screen] {
            // Both have to hold: the tickets can be in while the page is still fading, and a click
            // or a colour check would then meet a half-shown page. The exact compare with 1.0 is
            // met only at the end of the fade.
            return !controller->isLoadingTickets() && screen->property("fade").toReal() == 1.0;
        };
        // An outage test passes throughTimeouts and waits by waitAdvancing(); the others poll for
        // up to ten seconds of real time.
        const bool loaded = throughTimeouts ? waitAdvancing(ready) : QTest::qWaitFor(ready, 10000);
        return loaded ? controller : nullptr;
    }
    // The lookup is made afresh on each call and gives null while the item does not exist. That is
    // why tests wait with QTRY_VERIFY(item(...)) for cards and messages, which appear only once
    // the list has created them.
    QQuickItem *item(const QString &name) const { return m_scene->find(name); }
    // The macro returns from click() alone: after a missed click the test is marked failed but
    // runs on to its next line.
    void click(const QString &name) { QVERIFY2(m_scene->click(item(name)), qPrintable(name + " missing or hidden")); }
    QString colorOf(const QString &name) const { return item(name)->property("color").value<QColor>().name().toUpper(); }

    // Fresh for every test: a store keeps what the test before it wrote.
    std::unique_ptr<InMemoryPreferencesStore> m_prefs;
    // The store is built on *m_prefs, so it is declared after it. Members are destroyed in reverse
    // order: the scene, the store, then the preferences, the same order cleanup() follows.
    std::unique_ptr<AppDataStore> m_store;
    std::unique_ptr<QuickScene> m_scene;
};

// A failed check here keeps the test itself from running. Preferences come before the store that
// is built on them, and the sign-in comes before any screen is loaded.
void TstSupportViews::init()
{
    QVERIFY(openScreenWorld());
    m_prefs = std::make_unique<InMemoryPreferencesStore>();
    m_store = std::make_unique<AppDataStore>(*m_prefs);
    m_scene = std::make_unique<QuickScene>();
    signIn();
}

void TstSupportViews::cleanup()
{
    // The scene is null when init() stopped early. Otherwise any QML warning gathered during the
    // test fails it here, so even a test that looks at one label also guards against binding
    // errors; the list has to be read before the scene goes.
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    // The screen goes first because its controller still points to the store and the provider; the
    // store follows, then the preferences under it, and the world with the service last.
    m_scene.reset();
    m_store.reset();
    m_prefs.reset();
    closeScreenWorld();
}

void TstSupportViews::dotGoesAfterOpeningAndGoingBack()
{
    // Nothing is scripted in this test, so the tickets 39, 40 and 41 are the ones the service
    // holds by itself.
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item(QStringLiteral("support-card-41")));
    QVERIFY(item(QStringLiteral("support-card-dot-41"))->isVisible());
    // An unread ticket differs by weight as well as by the dot: Bold here, DemiBold at the end of
    // the test.
    QCOMPARE(item(QStringLiteral("support-card-subject-41"))->property("font").value<QFont>().weight(), int(QFont::Bold));
    // Only the ticket support answered has one.
    QVERIFY(!item(QStringLiteral("support-card-dot-40"))->isVisible());
    // The card's text loses the device footer.
    QTRY_VERIFY(item(QStringLiteral("support-card-preview-39")));
    // The compare is exact, so a leftover line break or blank before the removed footer would fail
    // too.
    QCOMPARE(item(QStringLiteral("support-card-preview-39"))->property("text").toString(),
             QStringLiteral("Speeds drop to 1 Mbps every evening."));

    click(QStringLiteral("support-card-41"));
    QTRY_VERIFY(item(QStringLiteral("support-conversation"))->isVisible());
    // The conversation takes the place of the tabs, and the header changes from the screen's name
    // to the ticket's number and subject.
    QVERIFY(!item(QStringLiteral("support-tabs"))->isVisible());
    QCOMPARE(item(QStringLiteral("support-title"))->property("text").toString(), QStringLiteral("#41"));
    QCOMPARE(item(QStringLiteral("support-subtitle"))->property("text").toString(), QStringLiteral("Cannot connect from the office"));
    // Message names count from 0 with the ticket's opening text first, so support-message-2 is the
    // second response.
    QTRY_VERIFY(item(QStringLiteral("support-message-2")));

    click(QStringLiteral("support-back-button"));
    QTRY_VERIFY(item(QStringLiteral("support-tabs"))->isVisible());
    QTRY_VERIFY(!item(QStringLiteral("support-card-dot-41"))->isVisible());
    // Read without a wait of its own: once the dot is gone the subject must have lost its bold
    // weight as well, as both show the same unread state.
    QCOMPARE(item(QStringLiteral("support-card-subject-41"))->property("font").value<QFont>().weight(), int(QFont::DemiBold));
    QCOMPARE(item(QStringLiteral("support-title"))->property("text").toString(), QStringLiteral("Support"));
}

void TstSupportViews::ticketWithoutSubject()
{
    // The ticket lacks the subject key altogether, which is a harder case than an empty string:
    // the card must show an empty text and no word such as "undefined".
    m_api->script("GET", "/ticket",
                  ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":5,"content":"No subject here","status":"open"}]})"), -1);
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item(QStringLiteral("support-card-5")));
    QCOMPARE(item(QStringLiteral("support-card-subject-5"))->property("text").toString(), QString());
    click(QStringLiteral("support-card-5"));
    QTRY_VERIFY(item(QStringLiteral("support-conversation"))->isVisible());
    QCOMPARE(item(QStringLiteral("support-title"))->property("text").toString(), QStringLiteral("#5"));
    // With no subject the line under the title is hidden, not left standing empty; the number
    // alone names the ticket.
    QVERIFY(!item(QStringLiteral("support-subtitle"))->isVisible());
}

void TstSupportViews::ownBubblesAtTheEnd_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QString>("you");
    QTest::newRow("English") << "en" << false << "You";
    // The empty third column means that no Arabic word is fixed here; the test then asks only for
    // a sender that is neither empty nor the English "You".
    QTest::newRow("Arabic, mirrored") << "ar" << true << "";
}

void TstSupportViews::ownBubblesAtTheEnd()
{
    QFETCH(QString, locale);
    QFETCH(bool, mirrored);
    QFETCH(QString, you);
    SupportScreenController *controller = loadScreen(locale, mirrored);
    QVERIFY(controller);
    // A message without "from" is the user's own.
    controller->openTicket({{"id", 3}, {"content", "Mine"}, {"status", "open"},
                            {"responses", QVariantList{QVariantMap{{"txt", "also mine"}},
                                                       QVariantMap{{"from", "support"}, {"txt", "theirs"}}}}});
    // The opening text is message 0, the reply without "from" is 1 and support's answer is 2, so
    // waiting for 2 means all three are there.
    QTRY_VERIFY(item(QStringLiteral("support-message-2")));
    // Tells a bubble's side by its centre in the row's coordinates, which include any mirroring.
    // In a row 600 wide, a bubble 200 wide at x 380 has its centre at 480, beyond 300, so it is
    // "right". A bubble as wide as its row has its centre exactly in the middle and counts as
    // "left".
    const auto side = [this](int index) {
        QQuickItem *row = item(QStringLiteral("support-message-%1").arg(index));
        QQuickItem *bubble = m_scene->findIn(row, QStringLiteral("support-bubble"));
        const qreal centre = bubble->mapToItem(row, QPointF(bubble->width() / 2, 0)).x();
        return centre > row->width() / 2 ? QStringLiteral("right") : QStringLiteral("left");
    };
    // On screen, inside the conversation, once the scroll to its end is over.
    QQuickItem *list = item(QStringLiteral("support-message-list"));
    // Until the list has its height, the bounds checked below would mean nothing; the fixed wait
    // after it lets the scroll settle, since positions are read only once.
    QTRY_VERIFY(list->height() > 100);
    QTest::qWait(400);
    for (int i = 0; i < 3; ++i) {
        QQuickItem *bubble = m_scene->findIn(item(QStringLiteral("support-message-%1").arg(i)), QStringLiteral("support-bubble"));
        // Mapped to the list itself, not to its scrolled content, the rectangle is in viewport
        // coordinates: a top of at least 0 and a bottom within the height mean the whole bubble is
        // in view.
        const QRectF shown = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
        QVERIFY(bubble->isVisible() && shown.height() > 10 && shown.width() > 10);
        QVERIFY(shown.top() >= 0 && shown.bottom() <= list->height());
    }
    // The user's messages belong at the end of the reading direction and support's at its start,
    // so mirroring swaps both sides.
    const QString end = mirrored ? QStringLiteral("left") : QStringLiteral("right");
    const QString start = mirrored ? QStringLiteral("right") : QStringLiteral("left");
    QCOMPARE(side(0), end);
    QCOMPARE(side(1), end);
    QCOMPARE(side(2), start);
    // The square corner sits on the speaker's side.
    QQuickItem *row = item(QStringLiteral("support-message-1"));
    QQuickItem *corner = m_scene->findIn(row, QStringLiteral("support-bubble-corner"));
    QQuickItem *bubble = m_scene->findIn(row, QStringLiteral("support-bubble"));
    // The corner's left edge measured inside the bubble. Message 1 is the user's own, so the
    // corner lies in the right half when not mirrored and in the left half when mirrored.
    const qreal cornerX = corner->mapToItem(bubble, QPointF(0, 0)).x();
    QCOMPARE(cornerX > bubble->width() / 2, !mirrored);
    const QString sender = m_scene->findIn(row, QStringLiteral("support-bubble-sender"))->property("text").toString();
    if (!you.isEmpty())
        QCOMPARE(sender, you);
    else
        QVERIFY(sender != QStringLiteral("You") && !sender.isEmpty());
}

void TstSupportViews::countersChangeColour_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("color"); // empty: the text colour at half opacity

    // The subject and content rows sit on both sides of a limit: 80 is still plain and 81 orange,
    // 900 plain and 901 orange, with red shown at 951. The reply has rows for its coloured lengths
    // only.
    QTest::newRow("subject 80") << "subject" << 80 << "";
    QTest::newRow("subject 81") << "subject" << 81 << "#FF9800";
    QTest::newRow("content 900") << "content" << 900 << "";
    QTest::newRow("content 901") << "content" << 901 << "#FF9800";
    QTest::newRow("content 951") << "content" << 951 << "#F44336";
    QTest::newRow("reply 451") << "reply" << 451 << "#FF9800";
    QTest::newRow("reply 481") << "reply" << 481 << "#F44336";
}

void TstSupportViews::countersChangeColour()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, color);
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    // The reply box exists in an open conversation, the subject and content fields in the form of
    // the second tab, so the field decides where the test has to go first.
    if (field == QLatin1String("reply")) {
        controller->openTicket(controller->tickets().first().toMap());
        QTRY_VERIFY(item(QStringLiteral("support-conversation"))->isVisible());
        // With nothing typed the reply counter stays hidden, so the wait for it further down
        // proves that the text brought it up.
        QVERIFY(!item(QStringLiteral("support-reply-counter"))->isVisible());
    } else {
        controller->setTabIndex(1);
    }
    // Typed into the field, as the user would.
    QQuickItem *input = item(QStringLiteral("support-") + field);
    QVERIFY(input);
    input->setProperty("text", QString(length, QLatin1Char('a')));
    QQuickItem *counter = item(QStringLiteral("support-%1-counter").arg(field));
    QTRY_VERIFY(counter->isVisible());
    // The slash belongs to the check: without it a counter starting "800/" would pass for a length
    // of 80.
    QVERIFY(counter->property("text").toString().startsWith(QString::number(length) + QLatin1Char('/')));
    const QColor shown = counter->property("color").value<QColor>();
    // A range around one half, because the stored alpha need not be exactly 0.5.
    if (color.isEmpty())
        QVERIFY2(shown.alphaF() < 0.6 && shown.alphaF() > 0.4, qPrintable(shown.name(QColor::HexArgb)));
    else
        // The counter's warning colour, deepened where it would not read on the page.
        QCOMPARE(shown.name().toUpper(),
                 AppTheme::instance()->readableOnPage(QColor(color), AppTheme::instance()->background()).name().toUpper());
}

void TstSupportViews::pastedContentIsCut()
{
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    controller->setTabIndex(1);
    QQuickItem *content = item(QStringLiteral("support-content"));
    // 1,200 characters arrive in one write, as a paste would bring them. The box is cut back in
    // answer to the change, hence the retrying compare for 1,000.
    content->setProperty("text", QString(1200, QLatin1Char('x')));
    QTRY_COMPARE(content->property("text").toString().size(), 1000);
    // The controller's copy has to be cut too; a box cut only on the surface would leave 1,200
    // characters behind it.
    QCOMPARE(controller->content().size(), 1000);
    QCOMPARE(item(QStringLiteral("support-content-counter"))->property("text").toString(), QStringLiteral("1000/1000"));
    // The subject takes another way: the field's own maximumLength of 100 holds it, so there is
    // nothing to cut afterwards.
    QCOMPARE(item(QStringLiteral("support-subject"))->property("maximumLength").toInt(), 100);
}

void TstSupportViews::markupIsShownLiterally()
{
    // Every free text of the ticket carries the markup, and the status is an unknown one with
    // tags. The status is not compared, but a QML warning it causes would still fail cleanup().
    const Json ticket = {{"id", 9},
                         {"subject", kMarkup.toStdString()},
                         {"content", kMarkup.toStdString()},
                         {"status", "<i>odd</i>"},
                         {"responses", Json::array({{{"from", "support"}, {"txt", kMarkup.toStdString()}}})}};
    m_api->script("GET", "/ticket",
                  ScriptedReply::envelope(0, "ok", QByteArray::fromStdString(Json{{"tickets", Json::array({ticket})}}.dump())), -1);
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item(QStringLiteral("support-card-9")));
    for (const QString &name : {QStringLiteral("support-card-subject-9"), QStringLiteral("support-card-preview-9")}) {
        // The text property gives back what was assigned in any format, so this compare alone
        // would pass for rendered markup. The PlainText check after it is what shows that the tags
        // stay visible.
        QCOMPARE(item(name)->property("text").toString(), kMarkup);
        QCOMPARE(item(name)->property("textFormat").toInt(), int(Qt::PlainText));
    }
    click(QStringLiteral("support-card-9"));
    QTRY_VERIFY(item(QStringLiteral("support-message-1")));
    QQuickItem *text = m_scene->findIn(item(QStringLiteral("support-message-1")), QStringLiteral("support-bubble-text"));
    QCOMPARE(text->property("text").toString(), kMarkup);
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(item(QStringLiteral("support-subtitle"))->property("textFormat").toInt(), int(Qt::PlainText));
}

// Typed in one ticket, the text stays there: the next ticket's box is empty, and a
// Return in it sends nothing.
void TstSupportViews::replyBoxFollowsTheOpenTicket()
{
    SupportScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item(QStringLiteral("support-card-41")));
    click(QStringLiteral("support-card-41"));
    QTRY_VERIFY(item(QStringLiteral("support-reply"))->isVisible());
    // Keys go to the item with focus, so focus is forced and awaited before typing; otherwise the
    // text would not reach the box.
    item(QStringLiteral("support-reply"))->forceActiveFocus();
    QTRY_VERIFY(item(QStringLiteral("support-reply"))->hasActiveFocus());
    m_scene->typeText(QStringLiteral("port blocked"));
    QCOMPARE(controller->reply(), QStringLiteral("port blocked"));

    click(QStringLiteral("support-back-button"));
    QTRY_VERIFY(item(QStringLiteral("support-card-40")));
    click(QStringLiteral("support-card-40"));
    QTRY_VERIFY(item(QStringLiteral("support-reply"))->isVisible());
    // The box must not carry over the other ticket's draft: with "port blocked" still in it, the
    // Return below would send it to ticket 40.
    QCOMPARE(item(QStringLiteral("support-reply"))->property("text").toString(), QString());
    item(QStringLiteral("support-reply"))->forceActiveFocus();
    QTRY_VERIFY(item(QStringLiteral("support-reply"))->hasActiveFocus());
    QTest::keyClick(&m_scene->window, Qt::Key_Return);
    // That nothing is sent cannot be waited for, so a wrongly sent reply gets 100 ms to reach the
    // service before the requests of both tickets are counted.
    QTest::qWait(100);
    QCOMPARE(m_api->count("PUT", "/ticket/40") + m_api->count("PUT", "/ticket/41"), 0);

    click(QStringLiteral("support-back-button"));
    QTRY_VERIFY(item(QStringLiteral("support-card-41")));
    click(QStringLiteral("support-card-41"));
    // The draft was kept for ticket 41 while 40 was open and is put back on reopening, so it is
    // neither lost nor shared.
    QTRY_COMPARE(item(QStringLiteral("support-reply"))->property("text").toString(), QStringLiteral("port blocked"));
}

void TstSupportViews::outageNeverReadsAsNoTickets_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("copy");
    // Two rows for each language, one with and one without a stored copy of the tickets, make six.
    for (const char *locale : {"en", "de", "ar"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, no copy").arg(QLatin1String(locale)))) << QString::fromLatin1(locale) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, a copy").arg(QLatin1String(locale)))) << QString::fromLatin1(locale) << true;
    }
}

// The service gone: the last run's tickets, or the failure in the user's language with
// its retry, which brings the list once the service is back. Never "No tickets yet".
void TstSupportViews::outageNeverReadsAsNoTickets()
{
    QFETCH(QString, locale);
    QFETCH(bool, copy);
    // Written before loadScreen(), so the copy is already in the store when the controller gets
    // it, as after an earlier run.
    if (copy)
        m_store->setCachedSupportTickets({QVariantMap{{"id", 3}, {"subject", "Kept"}, {"status", "open"}}});
    m_api->script("GET", "/ticket", ScriptedReply::reset(), -1);
    SupportScreenController *controller = loadScreen(locale, locale == QLatin1String("ar"), true);
    QVERIFY(controller);
    // The expected wording comes from the same catalogue as the screen's, so a changed translation
    // does not break the test, while a message in the wrong language does.
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(locale));
    QVERIFY(!item(QStringLiteral("support-empty-state"))->isVisible());
    // With a copy the old tickets stay usable and the failure is not shown at all; without one the
    // failure takes the list's place.
    if (copy) {
        QTRY_VERIFY(item(QStringLiteral("support-card-3")));
        QVERIFY(item(QStringLiteral("support-card-3"))->isVisible());
        QVERIFY(!item(QStringLiteral("support-load-failed"))->isVisible());
        return;
    }
    QQuickItem *failed = item(QStringLiteral("support-load-failed"));
    QVERIFY(failed->isVisible());
    QVERIFY(!item(QStringLiteral("support-list-spinner"))->isVisible());
    QCOMPARE(failed->property("message").toString(), cat->unableToConnectToServer());
    QCOMPARE(item(QStringLiteral("support-retry"))->property("text").toString(), cat->retry());

    // With the scripts gone the service answers with its own tickets again, so ticket 41 can only
    // come from the retry.
    m_api->clearScripts();
    click(QStringLiteral("support-retry"));
    QVERIFY(waitAdvancing([controller] { return !controller->isLoadingTickets(); }));
    QTRY_VERIFY(item(QStringLiteral("support-card-41")));
    // The pointer taken before the retry is used again, so the view has to hide this item and must
    // not destroy it.
    QVERIFY(!failed->isVisible());
    QVERIFY(!item(QStringLiteral("support-empty-state"))->isVisible());
}

void TstSupportViews::readable_data()
{
    // These names are compared as text in readable(). Any name it does not know falls through to
    // the new ticket form with near-limit counters, so a rename has to be made in both places.
    contrast::addRows({"tickets", "conversation", "new ticket", "counters near the limit", "counters at the limit"});
}

// Every text and icon of the support screen reads against what lies under it: the
// tickets with their status chips, the conversation's bubbles and reply box, the new
// ticket's form, its counters in their warning colours too.
void TstSupportViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    // Chosen before the screen is loaded and held until the test ends, so the page is built and
    // measured in one theme.
    const ThemeInForce theme(dark);
    SupportScreenController *controller = loadScreen(QString::fromLatin1(locale), locale == "ar", false, QSize(1200, 900));
    QVERIFY(controller);
    if (state == QLatin1String("conversation")) {
        controller->openTicket(controller->tickets().first().toMap());
        QTRY_VERIFY(item(QStringLiteral("support-conversation"))->isVisible());
    } else if (state != QLatin1String("tickets")) {
        controller->setTabIndex(1);
        if (state != QLatin1String("new ticket")) {
            const bool limit = state == QLatin1String("counters at the limit");
            // 81 and 901 are the first lengths whose counters turn orange in
            // countersChangeColour(); 100 and 1,000 are the most the two fields hold.
            item(QStringLiteral("support-subject"))->setProperty("text", QString(limit ? 100 : 81, QLatin1Char('a')));
            item(QStringLiteral("support-content"))->setProperty("text", QString(limit ? 1000 : 901, QLatin1Char('a')));
            QTRY_VERIFY(item(QStringLiteral("support-content-counter"))->isVisible());
        }
    }
    // Fades and colour changes need to be over, as a text caught halfway would be measured with a
    // contrast it does not keep.
    QTest::qWait(500);
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstSupportViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the support screen's tickets, its form and a
// conversation reaches the back and refresh buttons, the tabs, the tickets, the fields and
// the send buttons in reading order and marks each (a field by its border), in either theme
// and in Arabic, also after a live switch of either.
void TstSupportViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    // The walk is expected right to left as soon as the row starts in Arabic or switches to it:
    // "en" with a switch to "ar" gives true.
    const bool mirrored = locale == "ar" || switchTo == "ar";
    SupportScreenController *controller = loadScreen(QString::fromLatin1(locale), false, false, QSize(1200, 900));
    QVERIFY(controller);
    QTest::qWait(500);
    // The switch is made on a screen that is already loaded, so its existing items have to follow
    // it; all three walks below run after it.
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QQuickItem *screen = item(QStringLiteral("supportScreen"));
    QVERIFY_KEYBOARD(*m_scene, screen, mirrored,
                     (QStringList{"support-back-button", "support-refresh-button", "support-tab-0", "support-tab-1"}));
    // The same screen is walked again with the form showing, then once more inside an open
    // conversation. Each stop names the items that must be reached there.
    controller->setTabIndex(1);
    QTest::qWait(500);
    QVERIFY_KEYBOARD(*m_scene, screen, mirrored, (QStringList{"support-subject", "support-content", "support-submit"}));
    controller->openTicket(controller->tickets().first().toMap());
    QTRY_VERIFY(item(QStringLiteral("support-conversation"))->isVisible());
    QTest::qWait(500);
    QVERIFY_KEYBOARD(*m_scene, item(QStringLiteral("support-conversation")), mirrored,
                     (QStringList{"support-reply", "support-send"}));
}

// Qt Quick windows need a GUI application object, which this main creates. The moc include after
// it is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstSupportViews)
#include "tst_supportviews.moc"
