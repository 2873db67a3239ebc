// The notices and support tickets of ApiProvider and ApiService against the local service
// on virtual time: signed-out loads, the unread count from the list or the answer, one
// load at a time, the marks (a mark that ends after a load replaced the list finds its
// notice by id), publishing by administrators only, the ticket list that tells a failed
// load from an empty one, the ticket submit that raises, and the reply's error texts.

#include "apicallrunner.h"
#include "apistack.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The data tables carry a ScriptedReply per row inside a QVariant, which needs this declaration.
// It has to stand at global scope, before the first addColumn<ScriptedReply>.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Joins the text without escaping, so an id must hold no quote or backslash. The id also goes into
// title and content, which keeps both non-empty; the load drops an item that lacks either.
QByteArray notice(const char *id, bool read, const char *createdAt = "2026-01-01T00:00:00Z")
{
    return QByteArray(R"({"id":")") + id + R"(","title":"Title )" + id + R"(","content":"Content )" + id + R"(","is_read":)"
        + (read ? "true" : "false") + R"(,"created_at":")" + createdAt + R"("})";
}

// The extra text is pasted in after the closing bracket, so it has to bring its own leading comma:
// ,"unread_count":3 gives {"notices":[...],"unread_count":3}. Without it the answer carries no
// count.
QByteArray noticesData(const QList<QByteArray> &items, const QByteArray &extra = {})
{
    QByteArray out = "{\"notices\":[";
    for (int i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]" + extra + "}";
}

// Folds order, membership and read state into one comparable list: a read "a" before an unread "b"
// gives {"a:read", "b"}.
QStringList idsOf(const QList<Notice> &notices)
{
    QStringList out;
    for (const Notice &n : notices)
        out << n.id + (n.isRead ? QStringLiteral(":read") : QString());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for it from the slot of the same
// name ending in _data. Around every row it calls init() and cleanup().
class TstSupportProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void signedOutLoadAndCount();
    void loadTakesTheCount_data();
    void loadTakesTheCount();
    void failedLoadKeepsTheList_data();
    void failedLoadKeepsTheList();
    void secondLoadWhileOneRunsAnswersFalse();
    void loadOfAnEarlierSessionKeepsNothing();
    void refreshUnreadNoticeCount_data();
    void refreshUnreadNoticeCount();
    void markNoticeRead();
    void markEndingAfterAReplacingLoadFindsItsNotice();
    void markAllNoticesRead();
    void publishNotice_data();
    void publishNotice();
    void ticketList_data();
    void ticketList();
    void ticketListOfTheDemoAccount();
    void submitSupportTicket();
    void replyToTicket_data();
    void replyToTicket();

private:
    // For calls expected to end with a value; a test that wants the exception calls runToEnd
    // itself and reads the outcome. Pass false for advanceVirtual when another delayed call must
    // still be pending once this one has ended.
    template<typename T>
    T run(QCoro::Task<T> task, bool advanceVirtual = true)
    {
        // A QCoro task can only be moved, so the caller's task is handed over here and cannot be
        // awaited again.
        return valueOf(runToEnd(std::move(task), *m_clock, advanceVirtual));
    }
    // Has to return void, because QVERIFY expands to a bare return on failure.
    void signIn(const char *demoName) { QVERIFY(m_stack.signInDemo(demoName)); }
    // Clears the user and the token on the service, not through the provider. What the provider
    // held is therefore still there for the next load to deal with.
    void signOut()
    {
        m_service->setCurrentUser(std::nullopt);
        m_service->setAuthToken(std::nullopt);
    }
    // The provider holds these notices, loaded from a scripted answer.
    void holdNotices(const QList<QByteArray> &items, const QByteArray &extra = {})
    {
        // A script given no repeat count serves one request, so it is used up by the load on the
        // next line. That load also stays in the request log, which matters to tests that count
        // requests.
        m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", noticesData(items, extra)));
        QVERIFY(run(m_provider->loadNotices()));
    }
    int requests(const QByteArray &method, const QByteArray &route) const { return m_api->count(method, route); }

    // Left alive at the end: detached continuations of the call runner may still hold it.
    ApiStack m_stack{NetStack::End::leftAlive};
    // These are references to the stack's own pointers, not copies, so they show whatever open()
    // and makeProvider() put there for the current test. m_stack is declared first so that it
    // exists before they bind to it.
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_api = m_stack.api;
    NetworkManager *&m_network = m_stack.network;
    ApiService *&m_service = m_stack.service;
    ApiProvider *&m_provider = m_stack.provider;
};

// If the stack does not open, QVERIFY leaves before a provider is made, and Qt Test then skips the
// test function for that row.
void TstSupportProvider::init()
{
    QVERIFY(m_stack.open());
    m_stack.makeProvider();
}

void TstSupportProvider::cleanup()
{
    m_stack.end();
}

void TstSupportProvider::signedOutLoadAndCount()
{
    signIn("member");
    // Two unread notices and no count in the answer give a count of 2, so the zeros checked after
    // signing out can only come from clearing.
    holdNotices({notice("a", false), notice("b", false)});
    QCOMPARE(m_provider->unreadNoticeCount(), 2);
    signOut();

    // Created after the sign-out, so it hears only what the two calls below emit.
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    QVERIFY(!run(m_provider->loadNotices()));
    QVERIFY(m_provider->notices().isEmpty());
    QCOMPARE(m_provider->unreadNoticeCount(), 0);
    // Exactly one notification: the signed-out load reports the cleared list and does not announce
    // a start and an end as a real load does.
    QCOMPARE(changed.size(), 1);

    // The count is 0 already: no notification.
    QVERIFY(!run(m_provider->refreshUnreadNoticeCount()));
    QCOMPARE(changed.size(), 1);
    // The refresh answered false without asking the service.
    QCOMPARE(requests("GET", "/notices/unread-count"), 0);
}

void TstSupportProvider::loadTakesTheCount_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("ids");

    // Five unread notices against a stated count of 3 or 2 show which source the provider used,
    // since a count taken from the list would be 5.
    const QList<QByteArray> five{notice("1", false), notice("2", false), notice("3", false), notice("4", false), notice("5", false)};
    const QStringList fiveIds{"1", "2", "3", "4", "5"};
    QTest::newRow("the answer's count") << noticesData(five, R"(,"unread_count":3)") << 3 << fiveIds;
    QTest::newRow("no count: the unread in the list") << noticesData(five) << 5 << fiveIds;
    // A count in quotes is not converted; it is treated like a missing one, so the five unread
    // notices are counted instead.
    QTest::newRow("count as text: the unread in the list") << noticesData(five, R"(,"unread_count":"3")") << 5 << fiveIds;
    QTest::newRow("count as real") << noticesData(five, R"(,"unread_count":2.0)") << 2 << fiveIds;
    // Of five items, the number 7, "x" with its empty title and "y" without content are dropped.
    // "9" is read and "8" is not, which leaves two notices and a count of 1.
    QTest::newRow("invalid and non-map items dropped, order kept")
        << QByteArray(R"({"notices":[)" + notice("9", true) + R"(,7,{"id":"x","title":"","content":"c"},)" + notice("8", false)
                      + R"(,{"id":"y","title":"t"}]})")
        << 1 << QStringList{"9:read", "8"};
}

void TstSupportProvider::loadTakesTheCount()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QFETCH(QStringList, ids);
    signIn("member");
    m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", data));
    QVERIFY(run(m_provider->loadNotices()));
    QCOMPARE(idsOf(m_provider->notices()), ids);
    QCOMPARE(m_provider->unreadNoticeCount(), count);
    QVERIFY(!m_provider->isLoadingNotices());
}

void TstSupportProvider::failedLoadKeepsTheList_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // The first three rows succeed at the envelope level with code 0, yet carry no usable list.
    // They must count as failed loads, not as an empty list that would wipe the notices held.
    QTest::newRow("no notices list") << ScriptedReply::envelope(0, "ok", R"({"items":[]})");
    QTest::newRow("notices not a list") << ScriptedReply::envelope(0, "ok", R"({"notices":{}})");
    QTest::newRow("data not a map") << ScriptedReply::envelope(0, "ok", R"([1,2])");
    QTest::newRow("refused") << ScriptedReply::envelope(500, "Server error", "null", 500);
    QTest::newRow("no answer") << ScriptedReply::hang();
}

void TstSupportProvider::failedLoadKeepsTheList()
{
    QFETCH(ScriptedReply, reply);
    signIn("member");
    // The count of 4 deliberately differs from the single unread notice. If a failed load
    // recounted the list, the result would be 1 and the test would notice.
    holdNotices({notice("a", false)}, R"(,"unread_count":4)");
    // The -1 keeps the script in force for every request, so the load meets the same failure
    // however many attempts it makes. clearScripts() at the end takes it away again.
    m_api->script("GET", "/notices", reply, -1);
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    QVERIFY(!run(m_provider->loadNotices()));
    QCOMPARE(idsOf(m_provider->notices()), QStringList{"a"});
    QCOMPARE(m_provider->unreadNoticeCount(), 4);
    QVERIFY(!m_provider->isLoadingNotices());
    // A failed notice load is told by its false result alone; even the time-out row leaves no
    // error message on the provider.
    QVERIFY(!m_provider->errorMessage());
    // Started and ended, both heard.
    QVERIFY(changed.size() >= 2);
    m_api->clearScripts();
}

void TstSupportProvider::secondLoadWhileOneRunsAnswersFalse()
{
    signIn("member");
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", noticesData({notice("a", false)}));
    // The delay keeps the first load in flight while the second is tried.
    slow.delayMs = 400;
    m_api->script("GET", "/notices", slow);
    auto first = std::make_shared<Outcome<bool>>();
    collect(m_provider->loadNotices(), first);
    // True straight after the call, because the task runs at once up to its first wait. No event
    // loop turn is needed for the flag to be set.
    QVERIFY(m_provider->isLoadingNotices());

    QSignalSpy changed(m_provider, &ApiProvider::changed);
    auto second = runToEnd(m_provider->loadNotices(), *m_clock);
    QVERIFY(second.done);
    QVERIFY(!valueOf(second));
    // The call that was turned away neither touches the loading flag nor notifies, so listeners
    // see just the first load's start and end.
    QCOMPARE(changed.size(), 0);

    // Spins the event loop until the delayed answer arrives; the 10 seconds are an upper limit,
    // not a wait.
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    QVERIFY(*first->value);
    // One request for two calls: the second was refused before it reached the network.
    QCOMPARE(requests("GET", "/notices"), 1);
    QVERIFY(!m_provider->isLoadingNotices());
}

void TstSupportProvider::loadOfAnEarlierSessionKeepsNothing()
{
    signIn("member");
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", noticesData({notice("old", false)}));
    slow.delayMs = 400;
    m_api->script("GET", "/notices", slow);
    auto first = std::make_shared<Outcome<bool>>();
    collect(m_provider->loadNotices(), first);
    // Another account signs in while the first account's answer is still on its way. The late
    // answer must then give false and leave the list empty, or "old" would appear in the wrong
    // session. The loading flag still has to be cleared.
    signIn("email");
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    QVERIFY(!*first->value);
    QVERIFY(m_provider->notices().isEmpty());
    QVERIFY(!m_provider->isLoadingNotices());
}

void TstSupportProvider::refreshUnreadNoticeCount_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // Stands for both the call's result and whether changed is emitted: a count that is taken
    // notifies once, a rejected one not at all.
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("count");

    QTest::newRow("count") << ScriptedReply::envelope(0, "ok", R"({"unread_count":7})") << true << 7;
    QTest::newRow("the same count notifies too") << ScriptedReply::envelope(0, "ok", R"({"unread_count":2})") << true << 2;
    QTest::newRow("another key") << ScriptedReply::envelope(0, "ok", R"({"count":1})") << false << 2;
    QTest::newRow("count as text") << ScriptedReply::envelope(0, "ok", R"({"unread_count":"9"})") << false << 2;
    QTest::newRow("refused") << ScriptedReply::envelope(401, "Unauthorized", "null", 401) << false << 2;
}

void TstSupportProvider::refreshUnreadNoticeCount()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, taken);
    QFETCH(int, count);
    signIn("member");
    // Gives a starting count of 2. The rejected rows expect that same 2 back, and the "same count"
    // row answers with it to show that an equal value still notifies.
    holdNotices({notice("a", false), notice("b", false)});
    m_api->script("GET", "/notices/unread-count", reply);
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    QCOMPARE(run(m_provider->refreshUnreadNoticeCount()), taken);
    QCOMPARE(m_provider->unreadNoticeCount(), count);
    QCOMPARE(changed.size(), taken ? 1 : 0);
    // The list is not touched.
    QCOMPARE(m_provider->notices().size(), 2);
}

void TstSupportProvider::markNoticeRead()
{
    signIn("member");
    // The first id holds a slash and a space on purpose, for the path check below. The count of 2
    // matches the two unread notices.
    holdNotices({notice("spring/2026 offer", false), notice("r", true), notice("z", false)}, R"(,"unread_count":2)");

    // Not in the list, or read already: no request.
    QVERIFY(!run(m_provider->markNoticeRead(QStringLiteral("missing"))));
    // A notice that is already read counts as success, while an unknown id gives false.
    QVERIFY(run(m_provider->markNoticeRead(QStringLiteral("r"))));
    // The one request logged is the load made by holdNotices, so neither mark sent anything.
    QCOMPARE(m_api->requests().size(), 1);

    // The id travels as one percent-encoded segment.
    QVERIFY(run(m_provider->markNoticeRead(QStringLiteral("spring/2026 offer"))));
    // An unencoded slash would split the id into two path segments and miss the route; here it
    // becomes %2F and the space %20.
    QCOMPARE(requests("POST", "/notices/spring%2F2026%20offer/read"), 1);
    QCOMPARE(idsOf(m_provider->notices()), (QStringList{"spring/2026 offer:read", "r:read", "z"}));
    // The count goes from 2 to 1 with the mark, without another load or a request for the count.
    QCOMPARE(m_provider->unreadNoticeCount(), 1);

    // A refused mark leaves the notice unread.
    m_api->script("POST", "/notices/z/read", ScriptedReply::envelope(500, "no", "null", 500));
    QVERIFY(!run(m_provider->markNoticeRead(QStringLiteral("z"))));
    QCOMPARE(idsOf(m_provider->notices()).last(), QStringLiteral("z"));
    QCOMPARE(m_provider->unreadNoticeCount(), 1);

    // With the count at 0 a mark leaves it there.
    holdNotices({notice("z", false)}, R"(,"unread_count":0)");
    QVERIFY(run(m_provider->markNoticeRead(QStringLiteral("z"))));
    QCOMPARE(m_provider->unreadNoticeCount(), 0);
    QVERIFY(m_provider->notices().first().isRead);
}

void TstSupportProvider::markEndingAfterAReplacingLoadFindsItsNotice()
{
    signIn("member");
    holdNotices({notice("a", false), notice("b", false)});
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", R"({"id":"b","is_read":true})");
    // Long enough for the whole load below to fit in while the mark is pending.
    slow.delayMs = 1500;
    m_api->script("POST", "/notices/b/read", slow);
    auto mark = std::make_shared<Outcome<bool>>();
    collect(m_provider->markNoticeRead(QStringLiteral("b")), mark);

    // The new list has another notice where "b" was, and "b" further down.
    m_api->script("GET", "/notices", ScriptedReply::envelope(0, "ok", noticesData({notice("n", false), notice("b", false),
                                                                                   notice("a", false)})));
    // Virtual time must not be advanced here, or the mark's delayed answer could come due before
    // the load has replaced the list.
    QVERIFY(run(m_provider->loadNotices(), false));
    // Guards the premise of the test: had the mark already ended, the two calls would not have
    // overlapped.
    QVERIFY(!mark->done);
    QTRY_VERIFY_WITH_TIMEOUT(mark->done, 10000);
    QVERIFY(*mark->value);
    QCOMPARE(idsOf(m_provider->notices()), (QStringList{"n", "b:read", "a"}));
    // The new list has three unread notices and no count, so the load sets 3; the mark then ends
    // and takes one off, leaving 2.
    QCOMPARE(m_provider->unreadNoticeCount(), 2);
}

void TstSupportProvider::markAllNoticesRead()
{
    signIn("member");
    // The list holds the unread "a" while the count says 0, which shows that the count alone
    // decides whether a request is sent.
    holdNotices({notice("a", false), notice("b", true)}, R"(,"unread_count":0)");
    // Nothing counted unread: no request, whatever the list holds.
    QVERIFY(run(m_provider->markAllNoticesRead()));
    QCOMPARE(requests("POST", "/notices/read-all"), 0);

    holdNotices({notice("a", false), notice("b", true), notice("c", false)});
    // Serves just the first of the two calls below. The second finds no script and gets the local
    // service's own answer.
    m_api->script("POST", "/notices/read-all", ScriptedReply::envelope(403, "Forbidden", "null", 403));
    QVERIFY(!run(m_provider->markAllNoticesRead()));
    // A refusal changes nothing: the count is still the 2 derived from "a" and "c".
    QCOMPARE(m_provider->unreadNoticeCount(), 2);

    QVERIFY(run(m_provider->markAllNoticesRead()));
    QCOMPARE(idsOf(m_provider->notices()), (QStringList{"a:read", "b:read", "c:read"}));
    QCOMPARE(m_provider->unreadNoticeCount(), 0);
}

void TstSupportProvider::publishNotice_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("sent");

    // Content of exactly ten characters, the shortest that is accepted. The rows pin the limits
    // after trimming: 5 to 100 characters for the title, 10 to 5000 for the content.
    const QString ten = QStringLiteral("0123456789");
    // Eight characters as typed but four once trimmed, so this row fails only if the length is
    // measured after trimming.
    QTest::newRow("title of four after trimming") << "admin" << "  abcd  " << ten << false;
    QTest::newRow("content of 5001") << "admin" << "Title" << QString(5001, QLatin1Char('x')) << false;
    QTest::newRow("title of 101") << "admin" << QString(101, QLatin1Char('t')) << ten << false;
    QTest::newRow("content of nine after trimming") << "admin" << "Title" << " 012345678 " << false;
    // Title and content are both valid here, so the account is the only reason for the refusal.
    QTest::newRow("not an administrator") << "member" << "Title" << ten << false;
    QTest::newRow("exactly 5 and 10, trimmed") << "admin" << " Title\n" << "\t" + ten + " " << true;
    QTest::newRow("100 and 5000") << "admin" << QString(100, QLatin1Char('t')) << QString(5000, QLatin1Char('c')) << true;
}

void TstSupportProvider::publishNotice()
{
    QFETCH(QString, account);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, sent);
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // throughout signIn.
    signIn(account.toLatin1().constData());
    // Empties the log after the sign-in so that the first entry is the publishing POST, whose body
    // is parsed below.
    m_api->clearLog();
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    QCOMPARE(run(m_provider->publishNotice(title, content)), sent);
    QCOMPARE(requests("POST", "/admin/notices"), sent ? 1 : 0);
    if (!sent) {
        // A refused notice is stopped before any request and without a notification.
        QCOMPARE(changed.size(), 0);
        return;
    }
    const Json body = Json::parse(m_api->requests().first().body.toStdString());
    QCOMPARE(QString::fromStdString(body["title"].get<std::string>()), title.trimmed());
    QCOMPARE(QString::fromStdString(body["content"].get<std::string>()), content.trimmed());
    // The list is loaded again and holds the new notice first.
    QCOMPARE(requests("GET", "/notices"), 1);
    QCOMPARE(m_provider->notices().first().title, title.trimmed());
}

void TstSupportProvider::ticketList_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("baseUrl");
    // Keeps "failed" apart from "empty": -1 expects no list at all, 0 expects a list without
    // tickets.
    QTest::addColumn<int>("tickets"); // -1: none
    QTest::addColumn<QString>("serviceMessage");
    QTest::addColumn<QString>("errorMessage");

    const QString timedOut = ApiCallRunner::kTimeoutText;
    QTest::newRow("empty list") << ScriptedReply::envelope(0, "ok", R"({"tickets":[]})") << true << 0 << "Support tickets retrieved" << "";
    // The tickets are accepted as a bare array as well as under the "tickets" key.
    QTest::newRow("bare list") << ScriptedReply::envelope(0, "ok", R"([{"id":1},{"id":2}])") << true << 2 << "Support tickets retrieved" << "";
    // Success without data counts as an empty list, not as a failure.
    QTest::newRow("no data") << ScriptedReply::envelope(0, "ok") << true << 0 << "Support tickets retrieved" << "";
    QTest::newRow("500") << ScriptedReply::envelope(500, "Server error", "null", 500) << true << -1 << "Server error" << "";
    QTest::newRow("refused without a message") << ScriptedReply::envelope(403, "", "null", 403) << true << -1
                                               << "Failed to get support tickets" << "";
    // The id must be an integer in the JSON. One ticket with a real number fails the whole answer,
    // although the ticket before it is valid.
    QTest::newRow("id 7.0") << ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":1},{"id":7.0}]})") << true << -1
                            << "Unexpected error: " << "";
    QTest::newRow("id as text") << ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":"7"}]})") << true << -1
                                << "Unexpected error: " << "";
    QTest::newRow("subject 5") << ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":1,"subject":5}]})") << true << -1
                               << "Unexpected error: " << "";
    QTest::newRow("bad created_at") << ScriptedReply::envelope(0, "ok", R"({"tickets":[{"id":1,"created_at":"nope"}]})") << true
                                    << -1 << "Invalid response format from server" << "";
    // The only row that expects an error message on the provider. Its empty service message makes
    // the test skip the direct service call.
    QTest::newRow("time-out") << ScriptedReply::hang() << true << -1 << "" << timedOut;
    QTest::newRow("raised by the request layer") << ScriptedReply::hang() << false << -1
                                                 << "Failed to get support tickets: Vantorel client not initialized" << "";
}

void TstSupportProvider::ticketList()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, baseUrl);
    QFETCH(int, tickets);
    QFETCH(QString, serviceMessage);
    QFETCH(QString, errorMessage);
    signIn("member");
    if (!baseUrl)
        m_network->setBaseUrl(QString());
    // Repeats without end because most rows ask twice, once through the service and once through
    // the provider.
    m_api->script("GET", "/ticket", reply, -1);

    if (!serviceMessage.isEmpty()) {
        const QVariantMap result = run(m_service->getSupportTickets());
        // Compares just the beginning, since the rows with "Unexpected error: " leave open the
        // text that follows it.
        QVERIFY2(result.value("message").toString().startsWith(serviceMessage), qPrintable(result.value("message").toString()));
        // Code 0 has to go with a list, even an empty one, and any other code with none.
        QCOMPARE(result.value("code").toLongLong() == 0, tickets >= 0);
    }
    const std::optional<QVariantList> list = run(m_provider->loadSupportTickets());
    QCOMPARE(list.has_value(), tickets >= 0);
    if (list)
        QCOMPARE(int(list->size()), tickets);
    // An unset message and an empty one both compare as "", so an empty column means that no text
    // is shown.
    QCOMPARE(m_provider->errorMessage().value_or(QString()), errorMessage);
    m_api->clearScripts();
}

void TstSupportProvider::ticketListOfTheDemoAccount()
{
    signIn("member");
    // Nothing is scripted, so the answer is the local service's own set of tickets for this
    // account.
    const std::optional<QVariantList> list = run(m_provider->loadSupportTickets());
    QVERIFY(list);
    QCOMPARE(list->size(), 5);
    // Every conversation, as a list, as JSON text, as "[]" and as text that is no JSON,
    // arrives in the map form; the unreadable one empty.
    QStringList counts;
    for (const QVariant &ticket : *list) {
        const QVariantMap map = ticket.toMap();
        // Checks the type as well as the size, because toList() on a value that is not a list also
        // gives an empty one and would hide an unconverted conversation.
        QCOMPARE(map.value("responses").typeId(), QMetaType::QVariantList);
        counts << map.value("id").toString() + ":" + QString::number(map.value("responses").toList().size());
        QVERIFY(map.value("created_at").toString().endsWith(QLatin1Char('Z')));
    }
    QCOMPARE(counts, (QStringList{"41:2", "40:1", "39:2", "38:0", "37:0"}));
    QVERIFY(hasUnseenTicketReply(list, {}));
}

void TstSupportProvider::submitSupportTicket()
{
    signIn("member");
    const std::optional<QVariantMap> created =
        run(m_provider->submitSupportTicket(QStringLiteral("Slow in Tokyo"), QStringLiteral("Since this morning")));
    QVERIFY(created);
    QCOMPARE(created->value("subject").toString(), QStringLiteral("Slow in Tokyo"));
    QCOMPARE(created->value("status").toString(), QStringLiteral("open"));

    // A refusal raises with the service's message, which the runner shows bare; sent once.
    m_api->clearLog();
    m_api->script("POST", "/ticket", ScriptedReply::envelope(429, "One ticket a day", "null", 429));
    // Uses runToEnd directly because the raised exception is the expected result and has to be
    // read from the outcome.
    const auto refused = runToEnd(m_provider->submitSupportTicket(QStringLiteral("S"), QStringLiteral("C")), *m_clock, true);
    QVERIFY(refused.error);
    QCOMPARE(ApiCallRunner::userMessageFor(refused.error), QStringLiteral("One ticket a day"));
    QCOMPARE(requests("POST", "/ticket"), 1);
    // The refusal reaches the caller through the exception alone; the provider's error message
    // stays unset.
    QVERIFY(!m_provider->errorMessage());
}

void TstSupportProvider::replyToTicket_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    // Unlike the submit, a failed reply does not raise: the result map carries success as false
    // together with this text.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("errorMessage");

    QTest::newRow("sent") << ScriptedReply::envelope(0, "ok", R"({"id":41,"status":"user_responded"})") << true << "" << "";
    QTest::newRow("403 with a message") << ScriptedReply::envelope(403, "Ticket closed", "null", 403) << false << "Ticket closed" << "";
    // An empty message from the service is replaced by a fixed text, so the caller has something
    // to show.
    QTest::newRow("403 without one") << ScriptedReply::envelope(403, "", "null", 403) << false << "Failed to reply to ticket" << "";
    // The client gives up on the one attempt at 30 s, as a failed answer.
    QTest::newRow("time-out") << ScriptedReply::hang() << false << "Request timeout" << "";
}

void TstSupportProvider::replyToTicket()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, error);
    QFETCH(QString, errorMessage);
    signIn("member");
    m_api->script("PUT", "/ticket/41", reply);
    const QVariantMap result = run(m_provider->replyToTicket(41, QStringLiteral("Thanks")));
    QCOMPARE(result.value("success").toBool(), success);
    QCOMPARE(result.value("error").toString(), error);
    // Empty in each row, the time-out included: the error text travels in the result map and not
    // through the provider.
    QCOMPARE(m_provider->errorMessage().value_or(QString()), errorMessage);
    // A reply is never resent, not even after a time-out.
    QCOMPARE(requests("PUT", "/ticket/41"), 1);
    m_api->clearScripts();
}

// Supplies a main() with a QCoreApplication, which gives the tests an event loop without needing a
// display. The moc file is included after it because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TstSupportProvider)
#include "tst_supportprovider.moc"
