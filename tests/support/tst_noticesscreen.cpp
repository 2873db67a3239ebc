// The notices screen's controller and the composer's against the local service on
// virtual time: what the page shows by state, taps on cards, mark all read, the pull
// that meets a running load, the composer's rules and its cut of long content, and how
// notice times read.

#include "apitestsupport.h"
#include "haptics.h"
#include "localizationscope.h"
#include "localservice.h"
#include "networkmanager.h"
#include "noticecomposecontroller.h"
#include "noticeformat.h"
#include "noticesscreencontroller.h"
#include "sharedhttpclient.h"
#include "supporttestsupport.h"
#include "zelmessenger.h"

#include <QTest>

// Lets outageNeverReadsAsNoNotices keep a whole reply in a test data column, whose cells are
// stored by meta type. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

namespace {

// The screen gets this as its router and can't know the type, so it can reach pop only through the
// meta-object. Keep the method invokable, and its name and argument as they are.
class FakeRouter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void pop(const QVariant &) { ++pops; }
    int pops = 0;
};

// Flattens the cards to their ids, with ":read" added to the read ones, so one list comparison
// checks order, ids and read state together. A card with id 10 and isRead true gives "10:read"; an
// entry without isRead counts as unread.
QStringList idsOf(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &e : entries)
        out << e.toMap().value("id").toString() + (e.toMap().value("isRead").toBool() ? QStringLiteral(":read") : QString());
    return out;
}

} // namespace

// The notice tests sign in, build a screen with makeScreen and drive its flows, then compare three
// things: what the controller shows, which requests the service logged and which banner stands.
// The composer and time-format tests need no screen. Members used but not declared here, such as
// m_api, m_clock, m_provider and m_host, come from the base class.
class TstNoticesScreen : public SupportScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pageFollowsTheProvider_data();
    void pageFollowsTheProvider();
    void spinnerOnlyWhileTheListIsEmpty();
    void cardTaps();
    void markAllReadGoesAtZero();
    void marksOnAHeldServiceLand_data();
    void marksOnAHeldServiceLand();
    void firstLoadIsSilentPullIsNot();
    void pullDuringARunningLoadShowsTheFailure();
    void outageNeverReadsAsNoNotices_data();
    void outageNeverReadsAsNoNotices();
    void compose_data();
    void compose();
    void resultsAfterLeavingAreDropped();
    void composerRules_data();
    void composerRules();
    void composerCutsLongContent_data();
    void composerCutsLongContent();
    void noticeTimes_data();
    void noticeTimes();

private:
    NoticesScreenController *makeScreen(ApiProvider *provider)
    {
        auto *screen = new NoticesScreenController(m_root);
        screen->setRouter(&m_router);
        screen->setApiProvider(provider);
        // Plays the user's part in the composer dialog. Without a m_composeResult no dialog is
        // opened at all; with one, the screen is handed the dialog first and only then gets its
        // result, unless m_holdCompose leaves that to the test.
        connect(screen, &NoticesScreenController::composeDialogRequested, this, [this, screen]() {
            if (!m_composeResult.has_value())
                return;
            auto *dialog = new DialogResult(m_root);
            screen->dialogOpened(dialog);
            if (!m_holdCompose)
                dialog->complete(*m_composeResult);
            m_openDialog = dialog;
        });
        return screen;
    }
    // The caller's GET "/notices" as the local service answers it.
    ScriptedReply demoNotices()
    {
        // Built by hand so that a test can take the real content and alter how it is delivered,
        // for example with delayMs. The token is read at this moment, so call this after signIn.
        LoggedRequest request;
        request.method = "GET";
        request.route = "/notices";
        request.headers = {{"Authorization", "Bearer " + m_service->authToken().value_or(QString()).toUtf8()}};
        return *demoAnswer(m_api->book(), request);
    }

    FakeRouter m_router;
    // Three cases: an empty optional opens no dialog, an optional holding an invalid QVariant is a
    // cancelled dialog, and one holding a map is a notice to send.
    std::optional<QVariant> m_composeResult;
    bool m_holdCompose = false;
    // Becomes null if the dialog is destroyed, so a test can check it before completing the dialog
    // itself.
    QPointer<DialogResult> m_openDialog;
};

void TstNoticesScreen::init()
{
    // QTest runs every function and data row on the same object, so the members below must be set
    // back here or one row's dialog result and pops would reach the next.
    QVERIFY(openScreenWorld());
    m_router.pops = 0;
    m_composeResult.reset();
    m_holdCompose = false;
}

void TstNoticesScreen::cleanup()
{
    // QTest calls this after a failed row too, so the next init starts from a closed world.
    closeScreenWorld();
}

void TstNoticesScreen::pageFollowsTheProvider_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("member") << "member" << false;
}

void TstNoticesScreen::pageFollowsTheProvider()
{
    QFETCH(QString, account);
    QFETCH(bool, admin);
    signIn(account.toLatin1().constData());
    NoticesScreenController *screen = makeScreen(m_provider);
    QVERIFY(screen->hasProvider());
    QCOMPARE(screen->isAdmin(), admin);
    // No load has been started yet, and an idle page without notices counts as empty. A running
    // load, a failed one or a filled list each take that state away, as the later checks and tests
    // show.
    QVERIFY(screen->showEmpty());
    QVERIFY(!screen->showMarkAll());

    finish(screen->load(false));
    // The demo notices, as the service orders them, with the percent-encoded id.
    QCOMPARE(idsOf(screen->notices()), (QStringList{"14", "spring/2026 offer", "12", "10:read"}));
    // Four cards less the one already read, 10, leaves 3.
    QCOMPARE(screen->unreadCount(), 3);
    QVERIFY(screen->showMarkAll());
    QVERIFY(!screen->showEmpty());
    QVERIFY(!screen->showSpinner());
    const QVariantMap first = screen->notices().first().toMap();
    QCOMPARE(first.value("title").toString(), QStringLiteral("Singapore maintenance window"));
    // Only the separator between date and time is checked here; noticeTimes covers the formats
    // around it.
    QVERIFY(first.value("dateText").toString().contains(QStringLiteral(" \u00B7 ")));

    // A screen without a provider must still answer its getters, with an empty list.
    NoticesScreenController *bare = makeScreen(nullptr);
    QVERIFY(!bare->hasProvider());
    QVERIFY(bare->notices().isEmpty());
}

void TstNoticesScreen::spinnerOnlyWhileTheListIsEmpty()
{
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    ScriptedReply slow = demoNotices();
    // The delay keeps the load running while the state in between is checked.
    slow.delayMs = 300;
    m_api->script("GET", "/notices", slow);
    // Held by a shared pointer because a failed check returns from this function while the load
    // may still be running, and its result must not be written into a dead local.
    auto load = std::make_shared<Outcome<bool>>();
    collect(completion(screen->load(false)), load);
    // Checked before the event loop runs again, so load() has to set the loading state before it
    // first waits.
    QVERIFY(screen->loading());
    QVERIFY(screen->showSpinner());
    QVERIFY(!screen->showEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(load->done, 10000);
    QVERIFY(!screen->showSpinner());

    // A load with the list shown keeps the list.
    m_api->script("GET", "/notices", slow);
    // A fresh outcome is needed: the first one is already done, and the wait at the end would pass
    // at once.
    load = std::make_shared<Outcome<bool>>();
    collect(completion(screen->load(false)), load);
    QVERIFY(screen->loading());
    QVERIFY(!screen->showSpinner());
    QCOMPARE(screen->notices().size(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(load->done, 10000);
}

void TstNoticesScreen::cardTaps()
{
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    finish(screen->load(false));
    m_api->clearLog();

    // A read card sends nothing.
    finish(screen->openNoticeFlow(QStringLiteral("10")));
    // The log was cleared after the load, so anything in it now would come from the tap. Checking
    // the whole log rules out a reload as well as a mark.
    QVERIFY(m_api->requests().isEmpty());

    // An unread one sends one mark; the card turns read and the count drops.
    finish(screen->openNoticeFlow(QStringLiteral("spring/2026 offer")));
    // The slash and the blank in the id are sent as %2F and %20, which keeps the id a single path
    // segment. Sent raw, the slash would split it in two and address another route.
    QCOMPARE(m_api->count("POST", "/notices/spring%2F2026%20offer/read"), 1);
    QCOMPARE(idsOf(screen->notices()), (QStringList{"14", "spring/2026 offer:read", "12", "10:read"}));
    QCOMPARE(screen->unreadCount(), 2);

    // A refused mark is silent and leaves the card unread.
    m_api->script("POST", "/notices/14/read", ScriptedReply::envelope(500, "no", "null", 500));
    // The card still reads "14" without ":read" afterwards, so the read state must not be set
    // ahead of the service's answer and then left standing.
    finish(screen->openNoticeFlow(QStringLiteral("14")));
    QCOMPARE(idsOf(screen->notices()).first(), QStringLiteral("14"));
    QCOMPARE(banner(), QString());

    // The handlers give tap feedback first.
    screen->openNotice(QStringLiteral("10"));
    screen->back();
    // One for openNotice and one for back. The flows called directly above add none, so feedback
    // belongs to the handlers and not to the flows. Notice 10 is already read, so its handler
    // leaves no request running.
    QCOMPARE(m_haptics.kinds().size(), 2);
    QCOMPARE(m_router.pops, 1);
}

void TstNoticesScreen::markAllReadGoesAtZero()
{
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    finish(screen->load(false));
    QVERIFY(screen->showMarkAll());
    finish(screen->markAllReadFlow());
    // The button goes by the unread count, not by the cards.
    QVERIFY(!screen->showMarkAll());
    QCOMPARE(idsOf(screen->notices()), (QStringList{"14:read", "spring/2026 offer:read", "12:read", "10:read"}));
    QCOMPARE(banner(), QString());

    // A refresh that reports new unread notices brings it back, one reporting 0 takes it.
    m_api->script("GET", "/notices/unread-count", ScriptedReply::envelope(0, "ok", R"({"unread_count":2})"));
    // The cards were all read just before and only the count is asked for, so the button's return
    // shows that it follows the provider's count.
    QVERIFY(run(m_provider->refreshUnreadNoticeCount()));
    QVERIFY(screen->showMarkAll());
    m_api->script("GET", "/notices/unread-count", ScriptedReply::envelope(0, "ok", R"({"unread_count":0})"));
    QVERIFY(run(m_provider->refreshUnreadNoticeCount()));
    QVERIFY(!screen->showMarkAll());
}

void TstNoticesScreen::marksOnAHeldServiceLand_data()
{
    QTest::addColumn<bool>("all");
    // Virtual seconds the service stays paused after the mark has arrived.
    QTest::addColumn<int>("heldFor");
    for (bool all : {false, true}) {
        const QString what = all ? QStringLiteral("mark all") : QStringLiteral("one mark");
        QTest::newRow(qPrintable(what + QStringLiteral(", answered past the time-out"))) << all << 45;
        QTest::newRow(qPrintable(what + QStringLiteral(", answered once the client had given up"))) << all << 140;
    }
}

// The service carries out a mark but answers only later, past the time-out, or after the
// client gave up (then the list read again says it): the cards and the bell's count are
// right without a refresh, and nothing reads as a failure.
void TstNoticesScreen::marksOnAHeldServiceLand()
{
    QFETCH(bool, all);
    QFETCH(int, heldFor);
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    finish(screen->load(false));
    QCOMPARE(screen->unreadCount(), 3);
    // Paused before the mark is sent, so that its answer is the one held back.
    m_api->pause();
    auto marking = std::make_shared<Outcome<bool>>();
    collect(completion(all ? screen->markAllReadFlow() : screen->openNoticeFlow(QStringLiteral("14"))), marking);
    // The clock may move only once the request has reached the service; otherwise virtual time
    // would run out on a mark that was never delivered.
    QTRY_COMPARE(m_api->count("POST", all ? "/notices/read-all" : "/notices/14/read"), 1);
    // Virtual time goes in steps of one second with a short real wait after each, so that timers
    // and sockets are served in between and a timer started by an earlier time-out gets its own
    // turn. One big jump would skip that. The longest row costs about 140 times 2 ms, or 280 ms.
    for (int s = 0; s < heldFor; ++s) {
        m_clock->advance(1s);
        QTest::qWait(2);
    }
    // While the answer is outstanding the count stays at 3; it isn't lowered on the mere sending.
    QCOMPARE(m_provider->unreadNoticeCount(), 3);
    m_api->resume();
    // The clock has to keep moving after the resume, since the client may still be waiting on a
    // timer before it reads again. One mark takes 3 to 2, mark all takes it to 0.
    QVERIFY(waitAdvancing([&] { return marking->done && m_provider->unreadNoticeCount() == (all ? 0 : 2); }));
    // The provider's count and the screen's are waited for separately, as the screen may follow a
    // little later.
    QVERIFY(waitAdvancing([&] { return screen->unreadCount() == (all ? 0 : 2); }));
    QCOMPARE(idsOf(screen->notices()), all ? (QStringList{"14:read", "spring/2026 offer:read", "12:read", "10:read"})
                                           : (QStringList{"14:read", "spring/2026 offer", "12", "10:read"}));
    QCOMPARE(banner(), QString());
}

void TstNoticesScreen::firstLoadIsSilentPullIsNot()
{
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    // Two failures, one for the silent load and one for the pull.
    m_api->script("GET", "/notices", ScriptedReply::envelope(500, "down", "null", 500), 2);
    finish(screen->load(false));
    QCOMPARE(banner(), QString());
    // The argument tells a load the user asked for from one the page started, and only the former
    // reports its failure.
    finish(screen->load(true));
    QCOMPARE(banner(), QStringLiteral("Unable to refresh notices."));
    QCOMPARE(m_host->kind(), ZelMessengerType::Error);

    // Signed out a pull fails too.
    m_host->dismissCurrent();
    m_service->setCurrentUser(std::nullopt);
    auto pull = screen->refreshHandler();
    run(completion(pull()));
    // The text is the same as before, so this proves a new banner only because the old one was
    // dismissed first.
    QCOMPARE(banner(), QStringLiteral("Unable to refresh notices."));
}

void TstNoticesScreen::pullDuringARunningLoadShowsTheFailure()
{
    signIn("member");
    NoticesScreenController *screen = makeScreen(m_provider);
    ScriptedReply slow = demoNotices();
    slow.delayMs = 300;
    m_api->script("GET", "/notices", slow);
    screen->viewShown();
    // Showing the page has started the load by now; without that the pull below would be an
    // ordinary one and meet nothing.
    QVERIFY(m_provider->isLoadingNotices());
    finish(screen->load(true), false);
    QCOMPARE(banner(), QStringLiteral("Unable to refresh notices."));
    QTRY_VERIFY_WITH_TIMEOUT(!m_provider->isLoadingNotices(), 10000);
    QCOMPARE(screen->notices().size(), 4);
    // The pull joins no queue and sends no request of its own: the one GET is the page's, which
    // still fills the list.
    QCOMPARE(m_api->count("GET", "/notices"), 1);
}

void TstNoticesScreen::outageNeverReadsAsNoNotices_data()
{
    QTest::addColumn<bool>("loadedBefore"); // this run read the notices once
    QTest::addColumn<ScriptedReply>("outage");

    // Two starting points times three kinds of outage give six rows. In the held rows no answer
    // comes, so the load ends only by the client's own time-out.
    for (bool before : {true, false}) {
        const char *when = before ? "after a load" : "from the start";
        QTest::newRow(qPrintable(QStringLiteral("gone %1").arg(QLatin1String(when)))) << before << ScriptedReply::reset();
        QTest::newRow(qPrintable(QStringLiteral("refusing %1").arg(QLatin1String(when))))
            << before << ScriptedReply::envelope(500, "down", "null", 500);
        QTest::newRow(qPrintable(QStringLiteral("held %1").arg(QLatin1String(when)))) << before << ScriptedReply::hang();
    }
}

void TstNoticesScreen::outageNeverReadsAsNoNotices()
{
    QFETCH(bool, loadedBefore);
    QFETCH(ScriptedReply, outage);
    signIn("member");
    // Read through the provider before the screen exists, so the screen starts with notices it
    // never loaded itself.
    if (loadedBefore)
        QVERIFY(run(m_provider->loadNotices()));
    NoticesScreenController *screen = makeScreen(m_provider);
    // The -1 keeps the outage up through the first load and the pull, until the scripts are
    // cleared.
    m_api->script("GET", "/notices", outage, -1);
    finish(screen->load(false));
    QCOMPARE(banner(), QString());
    QVERIFY(!screen->showEmpty());
    // The failed state stands in only when there is nothing to show. After an earlier load the 4
    // cards stay and showFailed is false; without one there are 0 cards and it is true. The empty
    // state is wrong in both.
    QCOMPARE(screen->showFailed(), !loadedBefore);
    QCOMPARE(screen->notices().size(), loadedBefore ? 4 : 0);

    // Asked for, the failure is told; the notices of this run stay.
    finish(screen->refreshHandler()());
    QCOMPARE(banner(), QStringLiteral("Unable to refresh notices."));
    m_host->dismissCurrent();
    QVERIFY(!screen->showEmpty());
    QCOMPARE(screen->notices().size(), loadedBefore ? 4 : 0);

    // The retry with the service back brings the list.
    m_api->clearScripts();
    screen->retry();
    // retry() hands back nothing to wait on, so the loading flag must be up as soon as it returns;
    // the next line polls it until it drops.
    QVERIFY(screen->loading());
    QVERIFY(waitAdvancing([screen] { return !screen->loading(); }));
    QCOMPARE(screen->notices().size(), 4);
    QVERIFY(!screen->showFailed());
    QCOMPARE(banner(), QString());
}

void TstNoticesScreen::compose_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("published");
    QTest::addColumn<QString>("banner");

    // Handed over as the dialog's finished result, so the composer's own length rules play no part
    // here.
    const QVariant notice = QVariantMap{{"title", "Weekend upgrade"}, {"content", "All regions get faster nodes."}};
    QTest::newRow("cancelled") << "admin" << QVariant() << 0 << "";
    QTest::newRow("sent") << "admin" << notice << 1 << "Notice sent to all users.";
    // Zero means that no POST was logged at all: a member's notice fails before a request is made.
    QTest::newRow("not an administrator") << "member" << notice << 0 << "Unable to send notice.";
}

void TstNoticesScreen::compose()
{
    QFETCH(QString, account);
    QFETCH(QVariant, result);
    QFETCH(int, published);
    QFETCH(QString, banner);
    signIn(account.toLatin1().constData());
    NoticesScreenController *screen = makeScreen(m_provider);
    m_composeResult = result;
    finish(screen->composeFlow());
    QCOMPARE(m_api->count("POST", "/admin/notices"), published);
    // The fetched column hides the method of the same name, hence the explicit this.
    QCOMPARE(this->banner(), banner);
    // Checked only when something was sent: in the other rows no list was loaded, and first() must
    // not be called on an empty one. The new notice leads the list without the test asking for a
    // load.
    if (published)
        QCOMPARE(screen->notices().first().toMap().value("title").toString(), QStringLiteral("Weekend upgrade"));
}

void TstNoticesScreen::resultsAfterLeavingAreDropped()
{
    signIn("admin");
    NoticesScreenController *screen = makeScreen(m_provider);
    m_composeResult = QVariantMap{{"title", "Weekend upgrade"}, {"content", "All regions get faster nodes."}};
    m_holdCompose = true;
    auto flow = std::make_shared<Outcome<bool>>();
    collect(completion(screen->composeFlow()), flow);
    // Makes sure the flow is really waiting on an open dialog before the page goes.
    QVERIFY(m_openDialog);
    // The page goes while the composer is open; its result publishes nothing.
    screen->dispose();
    m_openDialog->complete(*m_composeResult);
    // The flow has to end even though its page is gone. Waiting for that first makes the zero
    // below a final count and not one taken too early.
    QTRY_VERIFY(flow->done);
    QCOMPARE(m_api->count("POST", "/admin/notices"), 0);
    QCOMPARE(banner(), QString());
}

void TstNoticesScreen::composerRules_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("titleValid");
    QTest::addColumn<bool>("contentValid");

    // Exactly the shortest content allowed, so rows using it fail on the title alone.
    const QString ten = QStringLiteral("0123456789");
    // Lengths count after trimming: this title has 8 characters as typed but 4 without the blanks,
    // one short of 5. The content in the next row likewise drops from 11 to 9, one short of 10.
    QTest::newRow("title of four with blanks") << "  abcd  " << ten << false << true;
    QTest::newRow("content of nine") << "Title" << " 012345678 " << true << false;
    QTest::newRow("both empty") << "" << "" << false << false;
    QTest::newRow("title of 101") << QString(101, QLatin1Char('t')) << ten << false << true;
    QTest::newRow("five and ten with blanks") << " Title " << "\n" + ten + "\n" << true << true;
}

void TstNoticesScreen::composerRules()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, titleValid);
    QFETCH(bool, contentValid);
    NoticeComposeController composer(m_root);
    composer.setTitle(title);
    composer.editContent(content, 0);
    // Nothing is checked before the send.
    QVERIFY(composer.titleError().isEmpty());
    // Both fields are checked even when the first fails, as the row with both empty expects two
    // errors. The result is valid only when both pass.
    const QVariant result = composer.submit();
    // One sentence covers both limits, so either field shows the same text.
    const QString rule = QStringLiteral("Use 5\u2013100 characters for the title and at least 10 for the message.");
    QCOMPARE(composer.titleError(), titleValid ? QString() : rule);
    QCOMPARE(composer.contentError(), contentValid ? QString() : rule);
    QCOMPARE(result.isValid(), titleValid && contentValid);
    if (result.isValid()) {
        // The result carries the trimmed texts, the same ones the lengths were measured on.
        QCOMPARE(result.toMap().value("title").toString(), title.trimmed());
        QCOMPARE(result.toMap().value("content").toString(), content.trimmed());
    }
}

void TstNoticesScreen::composerCutsLongContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    // Lengths are in UTF-16 units, at most 5000. In the surrogate row the text is 4999 letters, an
    // emoji of two units and a "b", 5002 in all. A cut at 5000 would keep half the emoji, so it
    // moves back to 4999 and takes the cursor with it.
    QTest::addColumn<int>("keptLength");
    QTest::addColumn<int>("keptCursor");

    QTest::newRow("within the limit") << QString(4999, QLatin1Char('a')) << 10 << 4999 << 10;
    QTest::newRow("a paste past it, cursor at the end") << QString(5200, QLatin1Char('a')) << 5200 << 5000 << 5000;
    QTest::newRow("cursor inside stays") << QString(5200, QLatin1Char('a')) << 120 << 5000 << 120;
    // An emoji across the limit is not split in half.
    QTest::newRow("surrogate pair at the limit") << QString(4999, QLatin1Char('a')) + QStringLiteral("\U0001F600b") << 5002
                                                 << 4999 << 4999;
}

void TstNoticesScreen::composerCutsLongContent()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, keptLength);
    QFETCH(int, keptCursor);
    NoticeComposeController composer;
    // The return value is where the cursor belongs after the cut: unchanged inside the kept text,
    // otherwise at its end.
    QCOMPARE(composer.editContent(text, cursor), keptCursor);
    QCOMPARE(int(composer.content().size()), keptLength);
    // Text is dropped only from the end, wherever the cursor stands.
    QVERIFY(text.startsWith(composer.content()));
}

void TstNoticesScreen::noticeTimes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("use24Hour");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // The written time is 14:05:09, and the seconds are dropped. The clock setting changes only
    // the time: both English rows have the same date.
    QTest::newRow("English, 24-hour") << "en" << true << "3/24/26" << "14:05";
    QTest::newRow("English, 12-hour") << "en" << false << "3/24/26" << "2:05 PM";
    QTest::newRow("German") << "de" << true << "24.03.26" << "14:05";
}

void TstNoticesScreen::noticeTimes()
{
    QFETCH(QString, locale);
    QFETCH(bool, use24Hour);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The tests run in UTC, so local time is the written one.
    const DateTime at = parseDateTime(QStringLiteral("2026-03-24T14:05:09Z"));
    QCOMPARE(formatNoticeDate(at, locale), date);
    QCOMPARE(formatNoticeTime(at, locale, use24Hour), time);

    // Locales with digits of their own still give ASCII digits.
    for (const char *tag : {"ar", "fa", "bn"}) {
        // 24 is the day of the month, and 14:05 can't supply it, so the date and the time must
        // each come out in ASCII digits.
        const QString text = formatNoticeDate(at, QString::fromLatin1(tag)) + formatNoticeTime(at, QString::fromLatin1(tag), true);
        QVERIFY2(text.contains(QStringLiteral("24")) && text.contains(QStringLiteral("14:05")), qPrintable(text));
    }
}

// The classes with Q_OBJECT are defined in this source file, so the generated meta-object code has
// to be included after them.
QTEST_MAIN(TstNoticesScreen)
#include "tst_noticesscreen.moc"
