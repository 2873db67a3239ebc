// The support screen's controller against the local service on virtual time: the
// conversation built from a ticket (and its device footer), the status styles and time
// texts, loading that keeps the list on a failure, the 10 s refresh of the open ticket
// and what it takes over, seen times, the new-ticket form with the service's refusals,
// and the reply composer.

#include "accountbook.h"
#include "apitestsupport.h"
#include "appdatastore.h"
#include "haptics.h"
#include "localizationscope.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "sharedhttpclient.h"
#include "supporttestsupport.h"
#include "supportscreencontroller.h"
#include "zelmessenger.h"

#include <QSignalSpy>
#include <QTest>

// The data tables below pass ScriptedReply through addColumn and QFETCH, which store it in a
// QVariant, so Qt must know the type. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

namespace {

using Screen = SupportScreenController;

// Runs a JSON literal through the Json to QVariant conversion the tests share, so a ticket written
// here has the same value types as one parsed from an answer. Text whose top level is not an
// object gives an empty map, because toMap() does so on other values.
QVariantMap mapOf(const char *json)
{
    return json::toVariant(Json::parse(json)).toMap();
}

// Flattens each message to "from:txt" so a whole conversation compares as one string list. A
// message with no "from" key shows "-", which keeps it apart from one whose sender is an empty
// text: {"txt":"Thanks"} becomes "-:Thanks". Times are left out, so a test that cares about them
// checks them separately.
QStringList textsOf(const QVariantList &messages)
{
    QStringList out;
    for (const QVariant &m : messages) {
        const QVariantMap map = m.toMap();
        out << (map.contains("from") ? map.value("from").toString() : QStringLiteral("-")) + ":" + map.value("txt").toString();
    }
    return out;
}

// The argument is pasted in as text, so it must be a complete JSON array: "[]" gives
// {"tickets":[]}. Code 0 marks the envelope as a success.
ScriptedReply ticketsAnswer(const QByteArray &ticketsJson)
{
    return ScriptedReply::envelope(0, "ok", R"({"tickets":)" + ticketsJson + "}");
}

// Its conversation has two messages, the content and "first", and holds no support reply, so
// opening it stores the current time as seen. The reply test swaps the exact text "status":"open"
// in this literal for another status, so the spelling and spacing of that pair must stay as they
// are.
const QByteArray kOpenTicket =
    R"([{"id":7,"subject":"Slow","content":"Tokyo is slow","status":"open","created_at":"2025-12-31T00:00:00Z",
         "responses":[{"from":"user","time":"2025-12-31T01:00:00Z","txt":"first"}]}])";

// Each init moves monotonic time a day past the last, so the process-wide tap throttle
// never holds a tap of an earlier test against this one.
int g_days = 0;

} // namespace

// Each test runs in a fresh world that init() builds and cleanup() tears down: a virtual clock, a
// local service, a banner host, a store over in-memory preferences and a signed-in user. A test
// makes a screen, scripts the service's next answers, runs the screen's coroutines to their end,
// and then compares the screen, the store, the banner and the request log. Slots ending in _data
// fill the table for the slot of the same name, which runs once per row.
class TstSupportScreen : public SupportScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void conversation_data();
    void conversation();
    void diagnosticsQuoteNoTicketText();
    void status_data();
    void status();
    void times_data();
    void times();
    void loading_data();
    void loading();
    void loadingTimesOut();
    void outageShowsTheLastKnownList_data();
    void outageShowsTheLastKnownList();
    void refreshAskedForSaysItFailed_data();
    void refreshAskedForSaysItFailed();
    void openingMarksSeenAndGoingBackLeaves();
    void refresh_data();
    void refresh();
    void autoRefreshTicksWhileOpen();
    void lateRefreshAfterLeavingChangesNothing();
    void counters_data();
    void counters();
    void cuts_data();
    void cuts();
    void submit_data();
    void submit();
    void submitRefusals_data();
    void submitRefusals();
    void unansweredSendIsNeverSentTwice_data();
    void unansweredSendIsNeverSentTwice();
    void twoTapsSubmitOnce();
    void reply_data();
    void reply();
    void replyAppendsToTheTicket_data();
    void replyAppendsToTheTicket();
    void twoReturnsSendOneReply();
    void replyBoxBelongsToItsTicket();
    void replyAfterLeavingChangesNothing_data();
    void replyAfterLeavingChangesNothing();

private:
    // The screen gets m_root as its parent and plain pointers to the navigator, provider and
    // store, so it must go before they do. No load is started here: a caller runs loadTickets()
    // itself and can look at the state before it. Passing false leaves the provider null, the case
    // of a service that is not available.
    Screen *makeScreen(bool withProvider = true)
    {
        auto *screen = new Screen(m_root);
        screen->setNavigator(&m_navigator);
        screen->setApiProvider(withProvider ? m_provider : nullptr);
        screen->setAppDataStore(m_store);
        return screen;
    }
    // A screen whose list holds tickets (the service's answer) and whose first ticket is open.
    Screen *openScreen(const QByteArray &tickets)
    {
        Screen *screen = makeScreen();
        // Scripted before the load, so the screen receives these tickets and not the five the
        // service holds by itself.
        m_api->script("GET", "/ticket", ticketsAnswer(tickets));
        // The load must have ended before tickets() is read, or the list would still be empty and
        // no ticket would be opened.
        finish(screen->loadTickets());
        if (!screen->tickets().isEmpty())
            screen->openTicket(screen->tickets().first().toMap());
        return screen;
    }
    // Tests call this between two banner checks; without it the second check could still read the
    // first message and pass or fail for the wrong reason.
    void dismissBanner()
    {
        m_host->dismissCurrent();
        m_clock->runDue();
    }

    // The store is built on a reference to these preferences, so they must outlive it. Keeping the
    // two apart lets a test delete the store and build another on the same preferences, which is
    // how an app restart is played.
    InMemoryPreferencesStore *m_prefs = nullptr;
    AppDataStore *m_store = nullptr;
    // A navigator that goes nowhere and counts pops, so a test can tell leaving the page from
    // going back to the ticket list. canPop() answers true, so a Back on the list has somewhere to
    // go.
    struct : Navigator
    {
        void go(const QString &) override {}
        DialogResult *push(const QString &) override { return nullptr; }
        void pop(const QVariant & = QVariant()) override { ++pops; }
        bool canPop() const override { return true; }
        // Belongs to the test object, which lives through the whole run, so init() sets it back to
        // 0 for each test.
        int pops = 0;
    } m_navigator;
};

void TstSupportScreen::init()
{
    QVERIFY(openScreenWorld([](VirtualClock &clock) {
        // The first test moves the clock 24 hours, the second 48 and so on. The growing factor
        // matters when a clock starts from its beginning again: a fixed 24 hours would then put
        // each test at the same monotonic time, inside the throttle period of the one before.
        clock.advance(std::chrono::hours(24 * ++g_days));
        // Set after the jump, so each test starts at this exact instant whatever the jump did to
        // wall time. The relative times and the expected "seen" values below are worked out from
        // it.
        clock.setWallMicros(1767225600000000LL); // 2026-01-01T00:00:00Z
    }));
    m_prefs = new InMemoryPreferencesStore;
    // Starts on empty preferences, so a test sees no cached tickets and no seen times from the
    // test before.
    m_store = new AppDataStore(*m_prefs);
    m_navigator.pops = 0;
    signIn();
}

// The order follows who points to whom. The screens hold the store and use the clock, host and
// provider, so they close first; the store refers to the preferences, so it is deleted before
// them; the shared world goes last.
void TstSupportScreen::cleanup()
{
    closeScreens();
    delete m_store;
    delete m_prefs;
    closeScreenWorld();
}

// The first expected message is the ticket's own content, sent by "user"; the responses follow.
// The rows feed "responses" as a list, as a text holding JSON, and as values that are neither, and
// unusable ones must leave the ticket text standing alone.
void TstSupportScreen::conversation_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QStringList>("messages");

    // Left open on purpose: it ends in a comma, and each row adds "responses" and the closing
    // brace.
    const QByteArray base = R"({"id":1,"content":"Help","created_at":"2025-12-31T00:00:00Z",)";
    QTest::newRow("a list") << base + R"("responses":[{"from":"support","time":"t","txt":"Hi"},{"txt":"Thanks"}]})"
                            << QStringList{"user:Help", "support:Hi", "-:Thanks"};
    QTest::newRow("the text []") << base + R"("responses":"[]"})" << QStringList{"user:Help"};
    // One bad element does not spoil the rest: the 7 is skipped, and A and B around it stay in
    // order.
    QTest::newRow("a number between two messages")
        << base + R"("responses":"[{\"from\":\"support\",\"txt\":\"A\"},7,{\"from\":\"user\",\"txt\":\"B\"}]"})"
        << QStringList{"user:Help", "support:A", "user:B"};
    QTest::newRow("text that is no JSON") << base + R"("responses":"[{\"from\": oops"})" << QStringList{"user:Help"};
    QTest::newRow("JSON that is no list") << base + R"("responses":"{\"from\":\"support\"}"})" << QStringList{"user:Help"};
    QTest::newRow("a number") << base + R"("responses":5})" << QStringList{"user:Help"};
    // Without content the first message is still built, with an empty text, so the conversation
    // has at least one entry and first() is valid in the test.
    QTest::newRow("no responses, no content") << QByteArray(R"({"id":1})") << QStringList{"user:"};
    // The ticket text loses its footer; the responses are shown as they are.
    QTest::newRow("device footer")
        << QByteArray(R"j({"id":1,"content":"Slow\n\n---\nDevice: PC (Windows 11)",)j"
                      R"("responses":[{"from":"user","txt":"x\n\n---\nDevice: PC"}]})")
        << QStringList{"user:Slow", "user:x\n\n---\nDevice: PC"};
    // The footer is recognised where it is the end of the text. Anything after the device line,
    // even the single line break of the next row, means the whole text is shown unchanged.
    QTest::newRow("footer and one more line")
        << QByteArray(R"({"id":1,"content":"Slow\n\n---\nDevice: PC\nmore"})") << QStringList{"user:Slow\n\n---\nDevice: PC\nmore"};
    QTest::newRow("footer and a final line break")
        << QByteArray(R"({"id":1,"content":"Slow\n\n---\nDevice: PC\n"})") << QStringList{"user:Slow\n\n---\nDevice: PC\n"};
    QTest::newRow("footer in lower case") << QByteArray(R"({"id":1,"content":"Slow\n\n---\ndevice: PC"})")
                                          << QStringList{"user:Slow\n\n---\ndevice: PC"};
    // "A", footer X, footer Y becomes "A", footer X: the cut takes one footer from the end and
    // does not go on to the one before it.
    QTest::newRow("only the last footer goes")
        << QByteArray(R"({"id":1,"content":"A\n\n---\nDevice: X\n\n---\nDevice: Y"})") << QStringList{"user:A\n\n---\nDevice: X"};
}

void TstSupportScreen::conversation()
{
    QFETCH(QByteArray, ticket);
    QFETCH(QStringList, messages);
    const QVariantMap map = json::toVariant(Json::parse(ticket.toStdString())).toMap();
    const QVariantList built = Screen::conversationMessages(map, true);
    QCOMPARE(textsOf(built), messages);
    // The first message takes its time from the ticket's created_at. In the rows without that key
    // the right side is an invalid variant, so the message must carry no time either.
    QCOMPARE(built.first().toMap().value("time"), map.value("created_at"));
}

// What users write to support must not reach the log. The test feeds a broken text that contains
// recognisable words and then checks that none of them shows up in any captured line, while the
// useful diagnostics still do.
void TstSupportScreen::diagnosticsQuoteNoTicketText()
{
    LogCapture::start();
    // Debug output of this category has to be switched on, or there would be no lines to check and
    // the search for the secret words would pass without proving anything.
    QLoggingCategory::setFilterRules(QStringLiteral("SupportScreen.debug=true"));
    // The inner text breaks at oops, right after the user's words. A JSON parser's own message can
    // quote what it read last, so the log line is expected to hold just the error id and the byte
    // position.
    Screen::conversationMessages(mapOf(R"({"id":1,"content":"C","responses":"[{\"txt\": \"my secret pin 4711\" oops"})"), true);
    Screen::conversationMessages(mapOf(R"({"id":1,"content":"C","responses":[{"txt":"a"},{"txt":"b"}]})"), true);
    // Refreshes write nothing.
    Screen::conversationMessages(mapOf(R"({"id":1,"content":"C","responses":[]})"), false);
    // Put back before the checks, because a failing QVERIFY2 or QCOMPARE returns from the function
    // at once and would leave the rule on for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    LogCapture::stop();
    const QStringList lines = LogCapture::taken();
    QVERIFY2(LogCapture::lineWithAny({"secret", "4711", "oops"}).isEmpty(), qPrintable(lines.join('\n')));
    QCOMPARE(LogCapture::countContaining("[SUPPORT DEBUG] parse error: parse_error.101 at byte"), 1);
    QCOMPARE(LogCapture::count("[SUPPORT DEBUG] is List, count: 2"), 1);
    // Three messages: the content "C" plus the two responses "a" and "b".
    QCOMPARE(LogCapture::count("[SUPPORT DEBUG] total messages: 3"), 1);
    // Counted over all three calls, so a debug line added to this path, or one written by the
    // refresh call with false, changes the number.
    QCOMPARE(LogCapture::countContaining("[SUPPORT DEBUG]"), 4);
}

// The status value is matched without regard to case, as the CLOSED row shows. A value outside the
// known ones gets the grey style and its own text in capitals, so a status the service adds later
// still reads sensibly; a missing one becomes UNKNOWN.
void TstSupportScreen::status_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("label");

    QTest::newRow("open") << QVariant("open") << "#4CAF50" << "dot-circle" << "OPEN";
    QTest::newRow("answered by support") << QVariant("admin_responded") << "#2196F3" << "headset" << "RESPONDED";
    QTest::newRow("answered by the user") << QVariant("user_responded") << "#FF9800" << "hourglass" << "PENDING";
    QTest::newRow("closed in capitals") << QVariant("CLOSED") << "#E53935" << "close" << "CLOSED";
    QTest::newRow("unknown value") << QVariant("escalated") << "#9E9E9E" << "help-circle" << "ESCALATED";
    QTest::newRow("missing") << QVariant() << "#9E9E9E" << "help-circle" << "UNKNOWN";
}

void TstSupportScreen::status()
{
    QFETCH(QVariant, status);
    QFETCH(QString, color);
    QFETCH(QString, icon);
    QFETCH(QString, label);
    const Screen::StatusStyle style = Screen::statusStyle(status);
    QCOMPARE(style.color, color);
    QCOMPARE(style.icon, icon);
    // The label is looked up in the text catalogue, which is why it needs the root object; the
    // colour and the icon do not depend on the language.
    QCOMPARE(Screen::statusLabel(status, catalogueOf(m_root)), label);
}

// The card and the bubble use the same wording up to seven full days. From eight days on the card
// turns to a date, while the bubble keeps counting days.
void TstSupportScreen::times_data()
{
    QTest::addColumn<QVariant>("time"); // a text, or invalid for none
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("bubble");

    // Now is 2026-01-01T00:00:00Z; the tests run with TZ=UTC.
    QTest::newRow("none") << QVariant() << "" << "";
    // An empty text and no text are different inputs: the first counts as now, the second gives no
    // text at all.
    QTest::newRow("empty text is now") << QVariant("") << "Just now" << "Just now";
    QTest::newRow("59 seconds") << QVariant("2025-12-31T23:59:01Z") << "Just now" << "Just now";
    QTest::newRow("30 minutes") << QVariant("2025-12-31T23:30:00Z") << "30m ago" << "30m ago";
    QTest::newRow("3 hours, no zone") << QVariant("2025-12-31T21:00:00") << "3h ago" << "3h ago";
    // From 24 December 01:00 to 1 January 00:00 is 7 days and 23 hours. Full days are counted, so
    // it is still 7 and the card keeps the relative form; one hour more, in the next row, is 8 and
    // gives the date.
    QTest::newRow("7 days 23 hours") << QVariant("2025-12-24T01:00:00Z") << "7d ago" << "7d ago";
    QTest::newRow("8 days") << QVariant("2025-12-24T00:00:00Z") << "24/12/2025" << "8d ago";
    // 5 January 2025 10:00 lies 361 days less 10 hours back, so 360 full days. The card's date has
    // no leading zeros: 5/1/2025, day first.
    QTest::newRow("a year") << QVariant("2025-01-05T10:00:00Z") << "5/1/2025" << "360d ago";
    // Read as UTC, fraction cut to six digits.
    QTest::newRow("nine fraction digits, no zone") << QVariant("2025-12-31T23:58:59.999999999") << "1m ago" << "1m ago";
    // 01:00 at +02:00 is 23:00 UTC of the day before, one hour ago. If the offset were ignored the
    // time would lie in the future and read "Just now".
    QTest::newRow("an offset") << QVariant("2026-01-01T01:00:00+02:00") << "1h ago" << "1h ago";
    // A time ahead of the clock gives a negative age, which is shown as "Just now" and not as a
    // negative count. This can happen when the device clock runs behind the service's.
    QTest::newRow("in the future") << QVariant("2026-01-02T00:00:00Z") << "Just now" << "Just now";
    // Text that is not a usable time is shown as it came. A date without a time of day, in the
    // next row, is treated the same way.
    QTest::newRow("unparsable") << QVariant("yesterday") << "yesterday" << "yesterday";
    QTest::newRow("a date alone") << QVariant("2025-12-30") << "2025-12-30" << "2025-12-30";
}

void TstSupportScreen::times()
{
    QFETCH(QVariant, time);
    QFETCH(QString, card);
    QFETCH(QString, bubble);
    // An invalid variant stands for "none" in the table and becomes nullopt here. Converting it
    // with toString() alone would give an empty text, which is the "now" case.
    const std::optional<QString> text = time.isValid() ? std::optional<QString>(time.toString()) : std::nullopt;
    QCOMPARE(Screen::ticketDateText(text, catalogueOf(m_root)), card);
    QCOMPARE(Screen::messageTimeText(text, catalogueOf(m_root)), bubble);
}

// The rows set a failure against an empty success. Both bring no tickets, but a success with none
// must empty the list and the cache, while a failure must leave the five earlier tickets alone.
void TstSupportScreen::loading_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("banner");

    // A failed request keeps the list and the cache that the profile's dot reads.
    QTest::newRow("500") << ScriptedReply::envelope(500, "down", "null", 500) << QStringList{"41", "40", "39", "38", "37"}
                         << "Unable to connect to server";
    QTest::newRow("empty success") << ticketsAnswer("[]") << QStringList{} << "";
    QTest::newRow("one ticket") << ticketsAnswer(kOpenTicket) << QStringList{"7"} << "";
}

void TstSupportScreen::loading()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QStringList, ids);
    QFETCH(QString, banner);
    Screen *screen = makeScreen();
    // A new screen counts as loading before any request has gone out, so the page does not show an
    // empty list for a moment.
    QVERIFY(screen->isLoadingTickets());
    finish(screen->loadTickets());
    QVERIFY(!screen->isLoadingTickets());
    QCOMPARE(screen->tickets().size(), 5);
    // Written with this-> because the fetched column is also called banner and hides the method.
    QCOMPARE(this->banner(), QString());

    // Scripted for several requests, so that a repeated attempt within one load meets the same
    // answer and does not fall through to the service's own list.
    m_api->script("GET", "/ticket", reply, 4);
    finish(screen->loadTickets());
    QStringList shown;
    for (const QVariant &t : screen->tickets())
        shown << t.toMap().value("id").toString();
    QCOMPARE(shown, ids);
    // The cached list must exist even in the empty case: a stored list with no entries differs
    // from no list at all, and the next line reads its size.
    QVERIFY(m_store->supportTickets());
    QCOMPARE(int(m_store->supportTickets()->size()), int(ids.size()));
    QCOMPARE(this->banner(), banner);
    QVERIFY(!screen->isLoadingTickets());

    // Without a provider the list ends at once, on the store's copy.
    Screen *bare = makeScreen(false);
    finish(bare->loadTickets());
    QVERIFY(!bare->isLoadingTickets());
    QCOMPARE(bare->tickets().size(), ids.size());
}

void TstSupportScreen::loadingTimesOut()
{
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    // The service accepts the request and gives no answer. The waiting happens on the virtual
    // clock, so the time-out comes without the test sitting through it.
    m_api->script("GET", "/ticket", ScriptedReply::hang(), 8);
    finish(screen->loadTickets());
    // The runner's banner alone; the list and the cache stay.
    QCOMPARE(banner(), QStringLiteral("Request timed out. Please try again."));
    QCOMPARE(screen->tickets().size(), 5);
    QCOMPARE(int(m_store->supportTickets()->size()), 5);
    QVERIFY(!screen->isLoadingTickets());
}

// The two halves differ in where the failure is told. With a cached copy the page keeps showing
// the list and a banner reports the failure; without one the page itself turns to the failed
// state, and a banner comes just for the time-out.
void TstSupportScreen::outageShowsTheLastKnownList_data()
{
    QTest::addColumn<bool>("copy"); // an earlier run loaded the list
    QTest::addColumn<ScriptedReply>("outage");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("banner");

    const ScriptedReply refused = ScriptedReply::envelope(500, "down", "null", 500);
    QTest::newRow("gone, with a copy") << true << ScriptedReply::reset() << "list" << "Unable to connect to server";
    QTest::newRow("refusing, with a copy") << true << refused << "list" << "Unable to connect to server";
    QTest::newRow("held, with a copy") << true << ScriptedReply::hang() << "list" << "Request timed out. Please try again.";
    // No list to show: the failure state says it, with its retry.
    QTest::newRow("gone, no copy") << false << ScriptedReply::reset() << "failed" << "";
    QTest::newRow("refusing, no copy") << false << refused << "failed" << "";
    QTest::newRow("held, no copy") << false << ScriptedReply::hang() << "failed" << "Request timed out. Please try again.";
}

void TstSupportScreen::outageShowsTheLastKnownList()
{
    QFETCH(bool, copy);
    QFETCH(ScriptedReply, outage);
    QFETCH(QString, state);
    QFETCH(QString, banner);
    if (copy) {
        finish(makeScreen()->loadTickets());
        // The first run's screens go before the store they point to is deleted. They hang on the
        // old root, so a new root is made for the screens of the second run.
        closeScreens();
        m_root = makeScreenRoot(m_host);
        // A restart: the store reads what the last run wrote.
        delete m_store;
        m_store = new AppDataStore(*m_prefs);
        QCOMPARE(int(m_store->supportTickets()->size()), 5);
    }
    // Scripted with -1, without a limit, so the outage lasts through each attempt until
    // clearScripts() ends it.
    m_api->script("GET", "/ticket", outage, -1);
    Screen *screen = makeScreen();
    // The task is kept and not finished yet. A QCoro task runs at once up to its first wait, so
    // the lines below see the state while the request is still open.
    QCoro::Task<> loading = screen->loadTickets();
    // The copy shows at once, while the service is asked.
    QCOMPARE(screen->tickets().size(), copy ? 5 : 0);
    QCOMPARE(screen->listState(), copy ? QStringLiteral("list") : QStringLiteral("loading"));
    QVERIFY(screen->refreshBusy());
    // Moved because a QCoro task cannot be copied.
    finish(std::move(loading));
    QCOMPARE(screen->listState(), state);
    QCOMPARE(this->banner(), banner);
    QVERIFY(!screen->refreshBusy());
    QCOMPARE(screen->tickets().size(), copy ? 5 : 0);
    // A failed first load must not store an empty list. Otherwise the next start would take it for
    // a real copy and show "no tickets" where it should show the failure.
    QCOMPARE(m_store->supportTickets().has_value(), copy);
    if (copy)
        QCOMPARE(int(m_store->supportTickets()->size()), 5);
    dismissBanner();

    // The retry, with the service back: the list.
    m_api->clearScripts();
    // A single ticket with a new id, so the list after the retry cannot be mistaken for the cached
    // five.
    m_api->script("GET", "/ticket", ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":9,"subject":"Back"}]})"));
    screen->retry();
    QVERIFY(screen->isLoadingTickets());
    // retry() hands back no task to wait on, so the test moves the clock along until the loading
    // flag drops.
    QVERIFY(waitAdvancing([screen] { return !screen->isLoadingTickets(); }));
    QCOMPARE(screen->listState(), QStringLiteral("list"));
    QCOMPARE(screen->tickets().size(), 1);
    QCOMPARE(int(m_store->supportTickets()->size()), 1);
    QCOMPARE(this->banner(), QString());
}

void TstSupportScreen::refreshAskedForSaysItFailed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the header, on the list") << "header";
    QTest::newRow("a pull") << "pull";
    QTest::newRow("the header, in a ticket") << "ticket";
}

// A refresh the user asked for must report a failure, wherever it was started, and must leave the
// tickets, the list state and the open conversation as they were.
void TstSupportScreen::refreshAskedForSaysItFailed()
{
    QFETCH(QString, how);
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    if (how == QLatin1String("ticket"))
        screen->openTicketAt(0);
    // Taken after the ticket may have been opened: in the "ticket" row it holds that conversation,
    // in the other rows it is empty, and the comparison below works for both.
    const QVariantList messages = screen->messages();
    m_api->script("GET", "/ticket", ScriptedReply::reset(), -1);
    if (how == QLatin1String("pull")) {
        // The pull gesture gets a handler that returns a task, so it can be run to its end
        // directly. The header's refresh() returns nothing and is followed through refreshBusy().
        finish(screen->refreshHandler()());
    } else {
        screen->refresh();
        QVERIFY(screen->refreshBusy());
        QVERIFY(waitAdvancing([screen] { return !screen->refreshBusy(); }));
    }
    QCOMPARE(banner(), QStringLiteral("Unable to connect to server"));
    QCOMPARE(screen->tickets().size(), 5);
    QCOMPARE(screen->listState(), QStringLiteral("list"));
    QCOMPARE(screen->messages(), messages);
    dismissBanner();

    // The open ticket's own 10 s refresh stays quiet.
    if (how == QLatin1String("ticket")) {
        // The same outage is still scripted. Passing false marks a refresh nobody asked for, so
        // the failure that raised a banner above must raise none here.
        finish(screen->refreshSelectedTicket(false));
        QCOMPARE(banner(), QString());
    }
}

void TstSupportScreen::openingMarksSeenAndGoingBackLeaves()
{
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    const QVariantMap answered = screen->tickets().first().toMap();
    QCOMPARE(answered.value("status").toString(), QStringLiteral("admin_responded"));
    QVERIFY(screen->ticketCards().first().toMap().value("unseen").toBool());
    // The rule behind the unseen dot compares the cached tickets with the stored seen times, so
    // both sides must come from the store and not from the screen.
    QVERIFY(hasUnseenTicketReply(m_store->supportTickets(), m_store->ticketLastSeen()));

    // Connected before the ticket opens, since the request to scroll is sent during opening and
    // would otherwise be missed.
    QSignalSpy scrolls(screen, &Screen::scrollToBottomRequested);
    screen->openTicketAt(0);
    QVERIFY(screen->inConversation());
    QVERIFY(!screen->isLoadingMessages());
    QCOMPARE(screen->messages().size(), 3);
    QCOMPARE(screen->conversationHeader().value("title").toString(), QStringLiteral("#41"));
    QCOMPARE(screen->conversationHeader().value("subtitle").toString(), QStringLiteral("Cannot connect from the office"));
    QVERIFY(screen->autoRefreshActive());
    QCOMPARE(scrolls.size(), 1);
    QCOMPARE(m_haptics.kinds(), QList<HapticKind>{HapticKind::LightImpact});
    // The seen time is the latest support reply's, in UTC.
    const QString seen = m_store->ticketLastSeen().value("41");
    // The stored time comes from the reply itself, not from the clock. A reply that arrives later
    // therefore has a later time and counts as unseen again.
    QCOMPARE(parseUtcTimestamp(seen), latestSupportReplyTime(answered));
    QVERIFY(seen.endsWith('Z'));
    QVERIFY(!hasUnseenTicketReply(m_store->supportTickets(), m_store->ticketLastSeen()));

    // A ticket without a support reply is seen now.
    screen->onBack();
    QVERIFY(!screen->inConversation());
    QVERIFY(!screen->autoRefreshActive());
    QVERIFY(screen->messages().isEmpty());
    QVERIFY(!screen->ticketCards().first().toMap().value("unseen").toBool());
    // Back inside a conversation returns to the list. The navigator is not touched until Back is
    // pressed on the list itself, further down.
    QCOMPARE(m_navigator.pops, 0);
    screen->openTicket(screen->tickets().at(3).toMap());
    // An exact match is possible because the virtual clock stands still between opening the ticket
    // and this line.
    QCOMPARE(m_store->ticketLastSeen().value("38"), nowUtc().toIso8601());
    screen->onBack();
    // Back from the list leaves the page.
    screen->onBack();
    QCOMPARE(m_navigator.pops, 1);
    QCOMPARE(m_haptics.kinds().size(), 4);
}

// The columns are kept apart because the effects are. New messages replace the conversation, but a
// scroll is asked for when their number grew, and the status in the header follows the
// conversation while the one on the card follows the list.
void TstSupportScreen::refresh_data()
{
    QTest::addColumn<QByteArray>("refreshed");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<bool>("seenMoved");
    QTest::addColumn<QString>("statusShown");
    QTest::addColumn<QString>("statusListed");
    QTest::addColumn<QString>("banner");

    QTest::newRow("the same messages") << kOpenTicket << false << false << false << "OPEN" << "OPEN" << "";
    QTest::newRow("one message more")
        << QByteArray(R"([{"id":7,"subject":"Slow","content":"Tokyo is slow","status":"admin_responded","created_at":"2025-12-31T00:00:00Z",
               "responses":[{"from":"user","time":"2025-12-31T01:00:00Z","txt":"first"},
                            {"from":"support","time":"2026-01-01T00:00:05Z","txt":"Try JP_Auto"}]}])")
        << true << true << true << "RESPONDED" << "RESPONDED" << "";
    // The last message moves from 01:00 to 01:30 with the same count. Comparing counts alone would
    // miss it, so the conversation is replaced, but the view stays where the reader left it.
    QTest::newRow("only the last time changed")
        << QByteArray(R"([{"id":7,"subject":"Slow","content":"Tokyo is slow","status":"open","created_at":"2025-12-31T00:00:00Z",
               "responses":[{"from":"user","time":"2025-12-31T01:30:00Z","txt":"first"}]}])")
        << true << false << true << "OPEN" << "OPEN" << "";
    // Closed without a new message: the bar keeps the old status, the list shows the new.
    QTest::newRow("closed by support")
        << QByteArray(R"([{"id":7,"subject":"Slow","content":"Tokyo is slow","status":"closed","created_at":"2025-12-31T00:00:00Z",
               "responses":[{"from":"user","time":"2025-12-31T01:00:00Z","txt":"first"}]}])")
        << false << false << false << "OPEN" << "CLOSED" << "";
    // The answer is a success that lacks the open ticket. The conversation and its status stay,
    // and no banner appears.
    QTest::newRow("the ticket is gone") << QByteArray(R"([{"id":8,"content":"other"}])") << false << false << false << "OPEN" << "OPEN" << "";
    // Asked for with the spinner, a failure is told.
    QTest::newRow("the request fails") << QByteArray() << false << false << false << "OPEN" << "OPEN"
                                       << "Unable to connect to server";
}

void TstSupportScreen::refresh()
{
    QFETCH(QByteArray, refreshed);
    QFETCH(bool, replaced);
    QFETCH(bool, scrolled);
    QFETCH(bool, seenMoved);
    QFETCH(QString, statusShown);
    QFETCH(QString, statusListed);
    QFETCH(QString, banner);
    Screen *screen = openScreen(kOpenTicket);
    QVERIFY(screen->inConversation());
    const QVariantList before = screen->messages();
    const QString seen = m_store->ticketLastSeen().value("7");
    QVERIFY(!seen.isEmpty());
    // Opening stored the current time as seen. Without this second a new seen time taken from the
    // clock would equal the old one, and seenMoved could not be told from no change.
    m_clock->advance(1s);

    QSignalSpy changes(screen, &Screen::conversationChanged);
    QSignalSpy scrolls(screen, &Screen::scrollToBottomRequested);
    m_api->script("GET", "/ticket",
                  refreshed.isEmpty() ? ScriptedReply::envelope(500, "down", "null", 500) : ticketsAnswer(refreshed), 4);
    QSignalSpy flags(screen, &Screen::stateChanged);
    finish(screen->refreshSelectedTicket(true), false);
    // At least two changes: the spinner flag going up and coming down again. By now the refresh
    // has ended, so the flag alone could not show that the spinner had ever been on.
    QVERIFY(flags.size() >= 2);
    QVERIFY(!screen->isRefreshingTicket());
    // The signal is expected exactly when the conversation was replaced. An unchanged answer must
    // not make the view rebuild its messages.
    QCOMPARE(changes.isEmpty(), !replaced);
    QCOMPARE(screen->messages() != before, replaced);
    QCOMPARE(scrolls.size(), scrolled ? 1 : 0);
    QCOMPARE(m_store->ticketLastSeen().value("7") != seen, seenMoved);
    QCOMPARE(screen->conversationHeader().value("statusLabel").toString(), statusShown);
    QCOMPARE(this->banner(), banner);

    screen->closeTicket();
    // Read after closing, since the cards are built from the ticket list. In the "closed by
    // support" row the header above still said OPEN and the card now says CLOSED.
    const QVariantList cards = screen->ticketCards();
    QCOMPARE(cards.first().toMap().value("statusLabel").toString(), statusListed);
}

void TstSupportScreen::autoRefreshTicksWhileOpen()
{
    Screen *screen = openScreen(kOpenTicket);
    m_api->script("GET", "/ticket", ticketsAnswer(kOpenTicket), -1);
    // Opening the screen already read the list once. Clearing the log lets the counts below start
    // at 0 and mean ticks alone.
    m_api->clearLog();
    // Each tick's answer is taken in before the clock moves on: a jump while the request
    // is still being written would run out the client's connect limit and send it again.
    QSignalSpy refreshed(screen, &Screen::ticketsChanged);
    // One millisecond short of the period, then the missing one: together they pin the period to
    // 10 seconds exactly.
    m_clock->advance(9999ms);
    // Real time, because a request sent by mistake needs a moment to reach the service. Without
    // the pause the zero below would be counted too early to mean anything.
    QTest::qWait(100);
    QCOMPARE(m_api->count("GET", "/ticket"), 0);
    m_clock->advance(1ms);
    QTRY_COMPARE(m_api->count("GET", "/ticket"), 1);
    // The ticks refresh without the header's spinner.
    QVERIFY(!screen->isRefreshingTicket());
    QTRY_VERIFY(!refreshed.isEmpty());
    refreshed.clear();
    m_clock->advance(10s);
    QTRY_COMPARE(m_api->count("GET", "/ticket"), 2);
    QTRY_VERIFY(!refreshed.isEmpty());

    // Opening again starts the period anew; leaving stops it.
    m_clock->advance(5s);
    screen->openTicket(screen->tickets().first().toMap());
    // Five seconds before the second opening and five after make ten since the last tick. A timer
    // that had not been restarted would fire here and bring the count to 3.
    m_clock->advance(5s);
    QTest::qWait(100);
    QCOMPARE(m_api->count("GET", "/ticket"), 2);
    screen->closeTicket();
    // Three full periods, so a timer left running would show up in the count.
    m_clock->advance(30s);
    QTest::qWait(100);
    QCOMPARE(m_api->count("GET", "/ticket"), 2);

    // A page that goes stops it too.
    screen->openTicket(screen->tickets().first().toMap());
    screen->dispose();
    m_clock->advance(30s);
    QTest::qWait(100);
    QCOMPARE(m_api->count("GET", "/ticket"), 2);
}

// The refresh answer arrives after the user has gone. It must then be dropped as a whole: tickets,
// messages and seen times stay, and the spinner flag must still be cleared.
void TstSupportScreen::lateRefreshAfterLeavingChangesNothing()
{
    Screen *screen = openScreen(kOpenTicket);
    ScriptedReply slow = ticketsAnswer(R"([{"id":7,"content":"x","status":"closed","responses":[{"from":"support","txt":"late"}]},
                                          {"id":9,"content":"new"}])");
    // The delay keeps the answer on its way while the test leaves the conversation or disposes of
    // the page. An immediate answer would not test that order.
    slow.delayMs = 400;
    // Two answers, one for each half of the test.
    m_api->script("GET", "/ticket", slow, 2);
    const QMap<QString, QString> seen = m_store->ticketLastSeen();

    // The user leaves the conversation while the answer is on its way...
    auto left = std::make_shared<Outcome<bool>>();
    collect(completion(screen->refreshSelectedTicket(true)), left);
    screen->closeTicket();
    QTRY_VERIFY_WITH_TIMEOUT(left->done, 10000);
    // The late answer carries two tickets, so a size of 1 shows that not even the list took it
    // over.
    QCOMPARE(screen->tickets().size(), 1);
    QVERIFY(!screen->inConversation());
    QCOMPARE(m_store->ticketLastSeen(), seen);
    QCOMPARE(int(m_store->supportTickets()->size()), 1);
    QVERIFY(!screen->isRefreshingTicket());

    // ... or the page goes.
    screen->openTicket(screen->tickets().first().toMap());
    auto gone = std::make_shared<Outcome<bool>>();
    collect(completion(screen->refreshSelectedTicket(false)), gone);
    screen->dispose();
    QTRY_VERIFY_WITH_TIMEOUT(gone->done, 10000);
    QCOMPARE(screen->tickets().size(), 1);
    // Still the content and "first". The page was disposed of with its conversation open, so the
    // messages stay and the text "late" is not among them.
    QCOMPARE(screen->messages().size(), 2);
}

// The colour depends on how many characters are left. The subject turns orange below 20; the
// content orange below 100 and red below 50; the reply orange below 50 and red below 20. Each
// limit has a row on it and one just past it: 950 of 1000 leaves 50 and is still orange, 951
// leaves 49 and is red.
void TstSupportScreen::counters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("color");

    QTest::newRow("subject, 20 left") << "subject" << 80 << "80/100" << "";
    QTest::newRow("subject, 19 left") << "subject" << 81 << "81/100" << "#FF9800";
    QTest::newRow("content, 100 left") << "content" << 900 << "900/1000" << "";
    QTest::newRow("content, 99 left") << "content" << 901 << "901/1000" << "#FF9800";
    QTest::newRow("content, 50 left") << "content" << 950 << "950/1000" << "#FF9800";
    QTest::newRow("content, 49 left") << "content" << 951 << "951/1000" << "#F44336";
    QTest::newRow("reply, empty") << "reply" << 0 << "" << "";
    QTest::newRow("reply, 50 left") << "reply" << 450 << "450/500" << "";
    QTest::newRow("reply, 49 left") << "reply" << 451 << "451/500" << "#FF9800";
    QTest::newRow("reply, 20 left") << "reply" << 480 << "480/500" << "#FF9800";
    QTest::newRow("reply, 19 left") << "reply" << 481 << "481/500" << "#F44336";
}

void TstSupportScreen::counters()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, counter);
    QFETCH(QString, color);
    // Made without a root, provider or store: typing and counting have to work with none of them
    // set.
    Screen screen;
    const QString text(length, QLatin1Char('a'));
    if (field == "subject") {
        screen.setSubject(text);
        QCOMPARE(screen.subjectCounter(), counter);
        QCOMPARE(screen.subjectCounterColor(), color);
    } else if (field == "content") {
        screen.editContent(text, length);
        QCOMPARE(screen.contentCounter(), counter);
        QCOMPARE(screen.contentCounterColor(), color);
    } else {
        screen.editReply(text, length);
        // The reply counter is hidden while the box is empty, so its text is compared for longer
        // replies alone.
        QCOMPARE(screen.replyCounterVisible(), length > 0);
        if (length > 0)
            QCOMPARE(screen.replyCounter(), counter);
        QCOMPARE(screen.replyCounterColor(), color);
    }
}

// Lengths are counted in UTF-16 units, as QString does. The emoji takes two, so 499 letters and
// one emoji make 501; a cut at 500 would keep half of the pair, and the text goes back to 499.
void TstSupportScreen::cuts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("keptLength");
    QTest::addColumn<int>("keptCursor");

    QTest::newRow("content pasted past 1000") << "content" << QString(1200, 'a') << 1200 << 1000 << 1000;
    QTest::newRow("content cursor inside stays") << "content" << QString(1200, 'a') << 300 << 1000 << 300;
    QTest::newRow("content within") << "content" << QString(1000, 'a') << 1000 << 1000 << 1000;
    QTest::newRow("reply pasted past 500") << "reply" << QString(700, 'a') << 700 << 500 << 500;
    // An emoji across the limit is not split in half.
    QTest::newRow("reply surrogate pair at the limit") << "reply" << QString(499, 'a') + QStringLiteral("\U0001F600") << 501
                                                       << 499 << 499;
}

void TstSupportScreen::cuts()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, keptLength);
    QFETCH(int, keptCursor);
    Screen screen;
    // The edit methods return where the cursor belongs after the cut. A cursor at 1200 moves to
    // 1000, the new end, while one at 300 stays, so typing in the middle of a long text does not
    // throw the cursor to its end.
    const int at = field == "content" ? screen.editContent(text, cursor) : screen.editReply(text, cursor);
    const QString kept = field == "content" ? screen.content() : screen.reply();
    QCOMPARE(at, keptCursor);
    QCOMPARE(int(kept.size()), keptLength);
    // The kept text must be the beginning of what was typed: the cut takes from the end and
    // changes nothing else.
    QVERIFY(text.startsWith(kept));
    // The subject field caps itself; the controller holds it to the same limit.
    screen.setSubject(QString(150, 's'));
    QCOMPARE(screen.subject().size(), 100);
}

// Lengths count after trimming. Five spaces are an empty subject, and "abcd" with four spaces is
// eight characters but counts as four, one below the minimum. " abcde " with a content of one
// character is the shortest form that goes through.
void TstSupportScreen::submit_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<int>("posts");

    QTest::newRow("a subject of spaces") << "     " << "Help me" << "Please fill in all required fields" << 0;
    QTest::newRow("no content") << "Slow speeds" << " \n " << "Please fill in all required fields" << 0;
    QTest::newRow("four characters and spaces") << "abcd    " << "Help me" << "Subject must be at least 5 characters" << 0;
    QTest::newRow("five and one") << " abcde " << "x" << "Your support request has been submitted successfully" << 1;
}

void TstSupportScreen::submit()
{
    QFETCH(QString, subject);
    QFETCH(QString, content);
    QFETCH(QString, banner);
    QFETCH(int, posts);
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    screen->setTabIndex(1);
    screen->setSubject(subject);
    screen->editContent(content, 0);
    // Loading the list left requests in the log; cleared so that the count below covers the submit
    // alone.
    m_api->clearLog();
    finish(screen->submitTicket());
    QCOMPARE(this->banner(), banner);
    QCOMPARE(m_api->count("POST", "/ticket"), posts);
    QVERIFY(!screen->isSubmitting());
    // No POST means the form was refused before anything was sent; the rest of the test needs a
    // ticket that was created.
    if (!posts) {
        // A refusal keeps what was typed.
        QCOMPARE(screen->subject(), subject);
        QCOMPARE(screen->tabIndex(), 1);
        return;
    }
    // Sent trimmed, with nothing appended.
    const Json body = Json::parse(m_api->requests().last().body.toStdString());
    QVERIFY(body["subject"] == "abcde");
    QVERIFY(body["content"] == "x");
    // The new ticket heads the list and the cache; the form is cleared and the list shown.
    QCOMPARE(screen->tickets().size(), 6);
    QCOMPARE(screen->tickets().first().toMap().value("subject").toString(), QStringLiteral("abcde"));
    QCOMPARE(m_store->supportTickets()->first().toMap().value("subject").toString(), QStringLiteral("abcde"));
    QVERIFY(screen->subject().isEmpty());
    QVERIFY(screen->content().isEmpty());
    QCOMPARE(screen->tabIndex(), 0);

    // The service's second ticket of the run asks to wait; the form keeps its texts.
    dismissBanner();
    // Moves past the tap throttle, which would otherwise swallow the next submit and leave no
    // banner to check.
    m_clock->advance(2s);
    screen->setSubject(QStringLiteral("Another one"));
    screen->editContent(QStringLiteral("Still slow"), 0);
    finish(screen->submitTicket());
    QCOMPARE(this->banner(), QStringLiteral("Please wait 15 minutes before sending another message"));
    QCOMPARE(screen->subject(), QStringLiteral("Another one"));
    QCOMPARE(screen->tickets().size(), 6);

    // Without a provider: the service is unavailable.
    dismissBanner();
    m_clock->advance(2s);
    Screen *bare = makeScreen(false);
    bare->setSubject(QStringLiteral("Slow speeds"));
    bare->editContent(QStringLiteral("Help"), 0);
    finish(bare->submitTicket());
    QCOMPARE(this->banner(), QStringLiteral("Service unavailable"));
}

// Each message is sorted by its wording, in any mix of capitals. A daily limit wins over a number
// of minutes, and a wait without a number gets the short text. A validation message shows what
// follows its last separator, and the general text when there is no separator or nothing after it.
void TstSupportScreen::submitRefusals_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rateLimit");
    QTest::addColumn<bool>("daily");
    QTest::addColumn<int>("minutes"); // -1: none
    QTest::addColumn<bool>("validation");
    QTest::addColumn<QString>("banner");

    QTest::newRow("too many requests with minutes")
        << "TooManyRequests: Please wait 15 minutes before creating another ticket" << true << false << 15 << false
        << "Please wait 15 minutes before sending another message";
    QTest::newRow("wait and minutes further on") << "Slow down, wait for 3   minutes" << true << false << 3 << false
                                                 << "Please wait 3 minutes before sending another message";
    // The 30 is found in the text but not shown: trying again in half an hour would fail, so the
    // text about the day takes its place.
    QTest::newRow("one ticket per day beats minutes") << "Only one ticket per day; retry in 30 minutes" << true << true << 30
                                                      << false << "You can only create one ticket per day. Please try again tomorrow";
    QTest::newRow("try again tomorrow") << "Limit reached. Try again tomorrow" << true << true << -1 << false
                                        << "You can only create one ticket per day. Please try again tomorrow";
    QTest::newRow("too many requests alone") << "TOOMANYREQUESTS" << true << false << -1 << false << "Please wait";
    QTest::newRow("wait a minute") << "Please wait a minute" << true << false << -1 << false << "Please wait";
    QTest::newRow("bad request with two separators")
        << "BadRequest: validation: Subject must be between 5 and 100 characters" << false << false << -1 << true
        << "Subject must be between 5 and 100 characters";
    QTest::newRow("bad request with one separator") << "bAdReQuEsT: Content is required" << false << false << -1 << true
                                                    << "Content is required";
    QTest::newRow("validation without a separator") << "Content must be at least 10 characters" << false << false << -1 << true
                                                    << "Something went wrong";
    QTest::newRow("validation with nothing after it") << "BadRequest: " << false << false << -1 << true << "Something went wrong";
    QTest::newRow("the runner's time-out") << "Request timed out. Please try again." << false << false << -1 << false
                                           << "Something went wrong";
    QTest::newRow("the runner's server text") << "Server error occurred. Please try again later." << false << false << -1
                                              << false << "Something went wrong";
}

void TstSupportScreen::submitRefusals()
{
    QFETCH(QString, message);
    QFETCH(bool, rateLimit);
    QFETCH(bool, daily);
    QFETCH(int, minutes);
    QFETCH(bool, validation);
    QFETCH(QString, banner);
    // The sorting helpers are checked on the plain message first, then the same message travels
    // through a real request. A failure thus shows whether the wording rule or the path to the
    // banner is at fault.
    QCOMPARE(Screen::isRateLimitMessage(message), rateLimit);
    QCOMPARE(Screen::isDailyLimitMessage(message), daily);
    QCOMPARE(Screen::waitMinutesIn(message).value_or(-1), minutes);
    QCOMPARE(Screen::isValidationMessage(message), validation);

    // The service's refusal reaches the banner as the runner passes it on: bare.
    Screen *screen = makeScreen();
    screen->setSubject(QStringLiteral("Slow speeds"));
    screen->editContent(QStringLiteral("Help"), 0);
    m_api->script("POST", "/ticket", ScriptedReply::envelope(400, message, "null", 400));
    finish(screen->submitTicket());
    // A refusal is an answer, so the ticket must not be sent again on its own.
    QCOMPARE(m_api->count("POST", "/ticket"), 1);
    QCOMPARE(this->banner(), banner);
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);
    QCOMPARE(screen->subject(), QStringLiteral("Slow speeds"));
    QVERIFY(!screen->isSubmitting());
}

void TstSupportScreen::unansweredSendIsNeverSentTwice_data()
{
    QTest::addColumn<bool>("reply");        // a reply in an open ticket, else a new ticket
    QTest::addColumn<ScriptedReply>("answer");
    QTest::addColumn<bool>("made");         // the service made it, whatever its answer
    QTest::addColumn<bool>("unreadable");   // the list cannot be read either, for a while
    QTest::addColumn<int>("late");          // seconds from its arrival until the service books it
    QTest::addColumn<bool>("sent");         // the outcome: it stands, and the text goes
    QTest::addColumn<QString>("told");      // the banner at the end

    const ScriptedReply refusal = ScriptedReply::envelope(500, "boom", "null", 500);
    // A status of 0 is the table's mark for "do not script": the test below reads it and lets the
    // service answer by itself.
    ScriptedReply demo; // the demo service's own answer
    demo.status = 0;
    const QString wrong = QStringLiteral("Something went wrong");
    for (bool reply : {false, true}) {
        const QString kind = reply ? QStringLiteral("reply: ") : QStringLiteral("ticket: ");
        const QString success = reply ? QString() : QStringLiteral("Your support request has been submitted successfully");
        // The reference in the return type is needed: without it the lambda would return QTestData
        // by value, and the columns streamed after the call have to reach the row that newRow
        // made.
        const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(kind + QLatin1String(name))); };
        row("answered") << reply << demo << true << false << 0 << true << success;
        row("refused") << reply << refusal << false << false << 0 << false << wrong;
        row("held, made, the list shows it") << reply << ScriptedReply::hang() << true << false << 0 << true << success;
        row("held, not made, the list lacks it") << reply << ScriptedReply::hang() << false << false << 0 << false << wrong;
        row("dropped, made, the list shows it") << reply << ScriptedReply::reset() << true << false << 0 << true << success;
        row("dropped, not made, the list lacks it") << reply << ScriptedReply::reset() << false << false << 0 << false
                                                    << wrong;
        row("held, made, the list read only later") << reply << ScriptedReply::hang() << true << true << 0 << true
                                                    << success;
        row("dropped, not made, the list read only later") << reply << ScriptedReply::reset() << false << true << 0
                                                           << false << wrong;
    }
    // The wait for the answer gives up after 30 s; the service books the ticket 40 s later.
    QTest::newRow("ticket: held, booked 40 s after the wait gave up")
        << false << ScriptedReply::hang() << true << false << 70 << true
        << QStringLiteral("Your support request has been submitted successfully");
}

// A new ticket or a reply whose answer did not come is no failure: the text stays, the
// send takes no tap, and the list is read (again, with a growing pause) until it shows
// the send stands, or the window has gone by without a trace of it. Never two tickets or
// replies for one send.
void TstSupportScreen::unansweredSendIsNeverSentTwice()
{
    QFETCH(bool, reply);
    QFETCH(ScriptedReply, answer);
    QFETCH(bool, made);
    QFETCH(bool, unreadable);
    QFETCH(int, late);
    QFETCH(bool, sent);
    QFETCH(QString, told);
    if (late > 0) {
        // A local copy of the pointer, so the function handed to the account book captures the
        // clock and not the test object.
        VirtualClock *clock = m_clock;
        // The book works in milliseconds and must follow the virtual clock, or the late booking
        // would wait for real time to pass.
        m_api->book().setClock([clock] { return clock->wallMicros() / 1000; });
        // For the late row 70 seconds become 70000 ms, counted from the arrival of the request: 30
        // seconds until the wait gives up and 40 more.
        m_api->book().bookNextLate(LateKind::ticket, late * 1000, LateEnd::booked);
    }
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    QCOMPARE(screen->tickets().size(), 5);
    QString route = QStringLiteral("/ticket");
    const QString subject = QStringLiteral("Slow speeds in Tokyo");
    const QString text = QStringLiteral("Every evening the speed drops.");
    if (reply) {
        // Looks for the first ticket that is not closed, since a reply to a closed one is turned
        // away before any request goes out.
        for (const QVariant &ticket : screen->tickets()) {
            if (ticket.toMap().value("status").toString().toLower() != QLatin1String("closed")) {
                screen->openTicket(ticket.toMap());
                break;
            }
        }
        QVERIFY(screen->selectedTicket());
        route += QStringLiteral("/") + screen->selectedTicket()->value("id").toString();
        screen->editReply(text, 0);
    } else {
        screen->setSubject(subject);
        screen->editContent(text, 0);
    }
    const QByteArray method = reply ? "PUT" : "POST";
    const QByteArray path = route.toUtf8();
    // These small functions hide whether the row sends a ticket or a reply, so the steps below are
    // written once and hold both to the same rules.
    const auto sends = [&] { return m_api->count(method, path); };
    const auto blocked = [&] { return reply ? screen->replyBlocked() : screen->submitBlocked(); };
    const auto outcome = [&] { return reply ? screen->replyOutcome() : screen->ticketOutcome(); };
    const auto boxText = [&] { return reply ? screen->reply().trimmed() : screen->content().trimmed(); };
    const auto send = [&] { return reply ? screen->sendReply() : screen->submitTicket(); };

    // The service makes it as the request arrives, whatever it answers then.
    LocalService *api = m_api;
    const bool scripted = answer.status != 0;
    const QMetaObject::Connection making =
        connect(api, &LocalService::requestReceived, this, [api, method, path, made, scripted](const LoggedRequest &r) {
            // A scripted answer takes the place of the service's own handling, so nothing would be
            // booked; this does it by hand for the rows where the service made the ticket or
            // reply. Unscripted rows are left out, as the service books those itself and a second
            // booking would spoil the count of one.
            if (scripted && made && r.method == method && r.route == path)
                (void)demoAnswer(api->book(), r);
        });
    if (scripted)
        api->script(method, path, answer);
    if (unreadable)
        api->script("GET", "/ticket", ScriptedReply::reset(), -1);
    QStringList banners;
    // Collects each new banner text while it is showing, because a later check wants the last one
    // told and the host may have dismissed it by then. On an empty list value(-1) gives an empty
    // text, so the first banner needs no special case.
    connect(m_host, &BannerHostModel::bannerChanged, this, [&] {
        if (m_host->active() && !m_host->leaving() && !m_host->message().isEmpty() && banners.value(banners.size() - 1) != m_host->message())
            banners << m_host->message();
    });
    m_api->clearLog();
    m_clock->advance(2s);
    // Monotonic time, taken right before the send; the waits below are measured from here.
    const qint64 sentAt = m_clock->monotonicMicros();
    finish(send());
    QCOMPARE(sends(), 1);
    if (late > 0) {
        // The wait gave up before the booking: the outcome is open, and a tap sends nothing.
        QVERIFY(m_clock->monotonicMicros() - sentAt <= std::chrono::microseconds(30s).count());
        QVERIFY(blocked());
        QCOMPARE(boxText(), text);
        m_clock->advance(2s);
        finish(send());
        QCOMPARE(sends(), 1);
    }

    if (unreadable) {
        // Neither answered nor readable: the outcome is not known yet, and said so; a
        // second tap sends nothing.
        QVERIFY(waitAdvancing([&] { return outcome() == QLatin1String("unknown"); }));
        QVERIFY(blocked());
        QCOMPARE(boxText(), text);
        QCOMPARE(screen->outcomeUnknownText(),
                 QStringLiteral("We could not confirm whether this was sent. We will check again once the server can be reached."));
        m_clock->advance(2s);
        finish(send());
        QCOMPARE(sends(), 1);
        // The service is back: the next read, 10 s on, tells.
        api->clearScripts();
    }
    // (Shorter real steps: the window is minutes of reads.)
    QVERIFY(advanceUntil(*m_clock, [&] { return outcome().isEmpty() && !blocked(); }, 50));
    disconnect(making);
    // Not made only once the window has gone by with no trace of it; a late one once booked.
    const qint64 waited = m_clock->monotonicMicros() - sentAt;
    // Holds for sends that got no answer. A refusal is an answer and settles at once, so it is
    // left out. For the others, telling the user too early that it failed would invite a second
    // send while the first might still be booked.
    if (!sent && answer.kind != ScriptedReply::Kind::respond)
        QVERIFY(waited >= std::chrono::microseconds(MoneySettlement::kSupportWindow).count());
    if (late > 0)
        QVERIFY(waited >= std::chrono::microseconds(std::chrono::seconds(late)).count());
    QCOMPARE(sends(), 1);
    QCOMPARE(boxText(), sent ? QString() : text);
    // For a reply that went through no banner is expected; value() on an empty list then gives the
    // empty text that the table holds.
    QCOMPARE(banners.value(banners.size() - 1), told);
    if (!reply) {
        // One ticket of that subject in the list, or none.
        int same = 0;
        // The sum adds one for each match, so a ticket listed twice, once from the local copy and
        // once from the service, would give 2 and fail.
        for (const QVariant &ticket : screen->tickets())
            same += ticket.toMap().value("subject").toString() == subject;
        QCOMPARE(same, sent ? 1 : 0);
    } else {
        int same = 0;
        for (const QVariant &message : screen->messages())
            same += message.toMap().value("txt").toString() == text;
        QCOMPARE(same, sent ? 1 : 0);
    }
    // Offered again only once it is known not to stand: a tap now sends.
    if (!sent) {
        m_clock->advance(2s);
        // Scripted as a refusal so that this second send gets a plain answer and ends at once,
        // without another round of reading the list.
        api->script(method, path, ScriptedReply::envelope(500, "boom", "null", 500));
        finish(send());
        QCOMPARE(sends(), 2);
    }
}

void TstSupportScreen::twoTapsSubmitOnce()
{
    Screen *screen = makeScreen();
    screen->setSubject(QStringLiteral("Slow speeds"));
    screen->editContent(QStringLiteral("Help"), 0);
    m_api->clearLog();
    // Both taps come before the event loop runs again, so the second meets the first still under
    // way. submit() returns no task, and the end is seen through isSubmitting().
    screen->submit();
    screen->submit();
    QVERIFY(screen->isSubmitting());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isSubmitting(), 10000);
    QCOMPARE(m_api->count("POST", "/ticket"), 1);
    // A second later the throttle lets the next one through (the service then refuses it).
    screen->setSubject(QStringLiteral("Slow again"));
    screen->editContent(QStringLiteral("Help"), 0);
    // The first submit has ended, so the throttle alone holds this tap: no virtual time has been
    // moved since. After one second more the same form goes out.
    screen->submit();
    QTest::qWait(50);
    QCOMPARE(m_api->count("POST", "/ticket"), 1);
    m_clock->advance(1s);
    finish(screen->submitTicket());
    QCOMPARE(m_api->count("POST", "/ticket"), 2);
}

void TstSupportScreen::reply_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("puts");
    QTest::addColumn<QString>("banner");

    // The answer does not contain the new message, so what the screen shows after a success is
    // what it built itself.
    const ScriptedReply ok = ScriptedReply::envelope(0, "ok", R"({"id":7,"status":"user_responded"})");
    QTest::newRow("sent") << "open" << ok << 1 << "";
    // The status is compared without regard to case, and the closed ticket is recognised on the
    // device, so no request is made. The next row gets the same banner from the service's refusal,
    // for a ticket closed after the list was read.
    QTest::newRow("closed in capitals") << "CLOSED" << ok << 0 << "This ticket is closed. Please open a new one.";
    QTest::newRow("refused as closed") << "open" << ScriptedReply::envelope(400, "Ticket is Closed", "null", 400) << 1
                                       << "This ticket is closed. Please open a new one.";
    QTest::newRow("refused with a wait") << "open"
                                         << ScriptedReply::envelope(429, "TooManyRequests: wait 2 minutes", "null", 429) << 1
                                         << "Please wait 2 minutes before sending another message";
    QTest::newRow("refused without a message") << "open" << ScriptedReply::envelope(403, "", "null", 403) << 1
                                               << "Something went wrong";
    QTest::newRow("refused otherwise") << "open" << ScriptedReply::envelope(500, "boom", "null", 500) << 1
                                       << "Something went wrong";
}

void TstSupportScreen::reply()
{
    QFETCH(QString, status);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, puts);
    QFETCH(QString, banner);
    QByteArray tickets = kOpenTicket;
    // Puts the row's status into the ticket's text, so "CLOSED" reaches the screen through the
    // same loading path as a real answer.
    tickets.replace(R"("status":"open")", QByteArray(R"("status":")") + status.toUtf8() + "\"");
    Screen *screen = openScreen(tickets);
    QSignalSpy scrolls(screen, &Screen::scrollToBottomRequested);

    // A blank reply sends nothing.
    screen->editReply(QStringLiteral("  \n "), 0);
    finish(screen->sendReply());
    QCOMPARE(m_api->count("PUT", "/ticket/7"), 0);

    screen->editReply(QStringLiteral("  Still slow  "), 0);
    m_api->script("PUT", "/ticket/7", reply);
    finish(screen->sendReply(), false);
    QCOMPARE(m_api->count("PUT", "/ticket/7"), puts);
    QCOMPARE(this->banner(), banner);
    QVERIFY(!screen->isSendingReply());
    // An empty banner in the table stands for success. After a failure the box keeps its text
    // exactly as typed, spaces included, so the user can send it again.
    if (!banner.isEmpty()) {
        QCOMPARE(screen->reply(), QStringLiteral("  Still slow  "));
        QCOMPARE(screen->messages().size(), 2);
        return;
    }
    QVERIFY(Json::parse(m_api->requests().last().body.toStdString())["response"] == "Still slow");
    QVERIFY(screen->reply().isEmpty());
    QCOMPARE(scrolls.size(), 1);
    const QVariantMap sent = screen->messages().last().toMap();
    QCOMPARE(sent.value("from").toString(), QStringLiteral("user"));
    QCOMPARE(sent.value("txt").toString(), QStringLiteral("Still slow"));
    QCOMPARE(sent.value("time").toString(), nowUtc().toIso8601());
    QVERIFY(sent.value("time").toString().endsWith('Z'));
    const QVariantList responses = screen->tickets().first().toMap().value("responses").toList();
    // The new reply must reach three places: the ticket in the list, the selected ticket and the
    // stored copy. If one were left out, the message would vanish on going back or after a
    // restart.
    QCOMPARE(textsOf(responses), (QStringList{"user:first", "user:Still slow"}));
    QCOMPARE(screen->selectedTicket()->value("responses").toList().size(), 2);
    QCOMPARE(textsOf(m_store->supportTickets()->first().toMap().value("responses").toList()),
             (QStringList{"user:first", "user:Still slow"}));
}

// Old responses are kept as far as they can be read. The two rows with a 3 differ: in a real list
// the number is dropped and "Hi" stays, while a JSON text holding a number is given up as a whole
// and the new reply stands alone.
void TstSupportScreen::replyAppendsToTheTicket_data()
{
    QTest::addColumn<QByteArray>("responses");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("a JSON text") << QByteArray(R"("[{\"from\":\"support\",\"txt\":\"Hi\"}]")")
                                 << QStringList{"support:Hi", "user:R"};
    QTest::newRow("a JSON text holding a number") << QByteArray(R"("[{\"txt\":\"Hi\"},3]")") << QStringList{"user:R"};
    QTest::newRow("text that is no JSON") << QByteArray(R"("[oops")") << QStringList{"user:R"};
    QTest::newRow("a list holding a number") << QByteArray(R"([{"from":"support","txt":"Hi"},3])")
                                             << QStringList{"support:Hi", "user:R"};
    QTest::newRow("missing") << QByteArray("null") << QStringList{"user:R"};
}

void TstSupportScreen::replyAppendsToTheTicket()
{
    QFETCH(QByteArray, responses);
    QFETCH(QStringList, after);
    // The ticket with id 6 stands in front so the search has to pass it; it must come out
    // unchanged.
    QVariantList tickets{mapOf(R"({"id":6})"), json::toVariant(Json::parse(R"({"id":7,"responses":)" + responses.toStdString() + "}"))};
    const QVariantMap message{{"from", "user"}, {"txt", "R"}};
    const std::optional<QVariantMap> updated = Screen::appendReplyToTicket(tickets, QStringLiteral("7"), message);
    QVERIFY(updated);
    // Whatever form the responses had, text, null or list, they are a list afterwards, so later
    // code can append to them directly.
    QCOMPARE(updated->value("responses").typeId(), QMetaType::QVariantList);
    QCOMPARE(textsOf(updated->value("responses").toList()), after);
    // The list handed in is changed in place and the changed ticket is returned as well; both must
    // be the same, as the caller needs one for the list and one for the open conversation.
    QCOMPARE(tickets.at(1).toMap(), *updated);
    QCOMPARE(tickets.at(0).toMap(), mapOf(R"({"id":6})"));
    // With no ticket of that id there is nothing to append to, and the result is empty; no ticket
    // is made up for it.
    QVERIFY(!Screen::appendReplyToTicket(tickets, QStringLiteral("8"), message));
}

void TstSupportScreen::twoReturnsSendOneReply()
{
    Screen *screen = openScreen(kOpenTicket);
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"id":7})");
    // The delay keeps the first reply under way while the second Return comes.
    slow.delayMs = 300;
    m_api->script("PUT", "/ticket/7", slow, 2);
    screen->editReply(QStringLiteral("Any news?"), 0);
    screen->send();
    QVERIFY(screen->isSendingReply());
    screen->send();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isSendingReply(), 10000);
    QCOMPARE(m_api->count("PUT", "/ticket/7"), 1);
    // The content, "first" and the new reply once.
    QCOMPARE(screen->messages().size(), 3);
}

// Unsent text is kept per ticket. Leaving a ticket empties the box and puts the text aside, and
// opening that ticket brings it back, so a reply meant for one ticket cannot be sent to another.
void TstSupportScreen::replyBoxBelongsToItsTicket()
{
    Screen *screen = makeScreen();
    finish(screen->loadTickets());
    QCOMPARE(screen->tickets().size(), 5);
    m_api->script("PUT", "/ticket/41", ScriptedReply::envelope(0, "ok", R"({"id":41})"));
    screen->openTicketAt(0);
    screen->editReply(QStringLiteral("The office blocks port 443"), 0);
    // Connected after the typing, so the signal it records comes from leaving the ticket; the view
    // needs it to redraw the emptied box.
    QSignalSpy form(screen, &Screen::formChanged);
    screen->onBack();
    QVERIFY(screen->reply().isEmpty());
    QVERIFY(!form.isEmpty());

    // The next ticket opens with an empty box: Return there sends nothing anywhere.
    screen->openTicketAt(1);
    QCOMPARE(ticketIdText(*screen->selectedTicket()), QStringLiteral("40"));
    QVERIFY(screen->reply().isEmpty());
    finish(screen->sendReply());
    QCOMPARE(m_api->count("PUT", "/ticket/40"), 0);
    QCOMPARE(m_api->count("PUT", "/ticket/41"), 0);
    screen->editReply(QStringLiteral("Thanks"), 0);
    screen->onBack();

    // Each ticket gets its own text back, and it goes to that ticket.
    screen->openTicketAt(0);
    QCOMPARE(screen->reply(), QStringLiteral("The office blocks port 443"));
    finish(screen->sendReply());
    QCOMPARE(m_api->count("PUT", "/ticket/41"), 1);
    QVERIFY(Json::parse(m_api->requests().last().body.toStdString())["response"] == "The office blocks port 443");
    QVERIFY(screen->reply().isEmpty());
    screen->onBack();
    screen->openTicketAt(1);
    QCOMPARE(screen->reply(), QStringLiteral("Thanks"));
    screen->onBack();
    screen->openTicketAt(0);
    // A text that was sent must not come back as a draft when its ticket is opened again.
    QVERIFY(screen->reply().isEmpty());
}

void TstSupportScreen::replyAfterLeavingChangesNothing_data()
{
    QTest::addColumn<bool>("cameBack");
    QTest::newRow("left") << false;
    QTest::newRow("left and came back") << true;
}

// The reply is still on its way when the user closes the ticket. Its success must not touch the
// list, the store or a conversation opened since, but it must clear the kept draft.
void TstSupportScreen::replyAfterLeavingChangesNothing()
{
    QFETCH(bool, cameBack);
    Screen *screen = openScreen(kOpenTicket);
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"id":7})");
    slow.delayMs = 300;
    m_api->script("PUT", "/ticket/7", slow);
    screen->editReply(QStringLiteral("Any news?"), 0);
    auto sent = std::make_shared<Outcome<bool>>();
    collect(completion(screen->sendReply()), sent);
    screen->closeTicket();
    QVERIFY(screen->reply().isEmpty());
    if (cameBack) {
        screen->openTicketAt(0);
        // While no answer has come, the text counts as unsent and returns to the box with its
        // ticket.
        QCOMPARE(screen->reply(), QStringLiteral("Any news?"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(sent->done, 10000);
    QCOMPARE(m_api->count("PUT", "/ticket/7"), 1);
    QCOMPARE(screen->inConversation(), cameBack);
    // Still "first" alone: after leaving, the reply is not added to the local copies, even if the
    // same ticket is open again. The PUT counted above shows that it did reach the service.
    QCOMPARE(screen->tickets().first().toMap().value("responses").toList().size(), 1);
    QCOMPARE(m_store->supportTickets()->first().toMap().value("responses").toList().size(), 1);
    QCOMPARE(screen->messages().size(), cameBack ? 2 : 0);
    // The service took it: it waits in no box, so a Return cannot send it twice.
    QVERIFY(screen->reply().isEmpty());
    if (!cameBack) {
        screen->openTicketAt(0);
        QVERIFY(screen->reply().isEmpty());
    }
    QVERIFY(!screen->isSendingReply());
    QCOMPARE(banner(), QString());
}

// Supplies main() and runs the private slots in order, with init() and cleanup() around each row.
// The class with Q_OBJECT lives in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TstSupportScreen)
#include "tst_supportscreen.moc"
