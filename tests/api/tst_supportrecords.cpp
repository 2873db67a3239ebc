// The notice and ticket records and the ticket helpers: lenient notices, strict ticket
// kinds (a wrong kind is an ordinary error, an unreadable time a format error), the
// forms a conversation comes in, the written form, and the unseen-reply test.

#include "clock.h"
#include "supportrecords.h"
#include "timeutil.h"

#include <QJsonDocument>
#include <QTest>

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// A text that does not parse, or that is no object, ends as an empty map here, since QJsonDocument
// then has no object to hand over. A typing slip in a literal would therefore look like a ticket
// without fields rather than stop the test.
QVariantMap mapOf(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).toVariant().toMap();
}

// Expected times go through parseDateTime as well, so the rows compare instants and not texts. A
// fraction of a second is added to the result by hand where a row needs one.
qint64 microsOf(const char *iso)
{
    return parseDateTime(QString::fromLatin1(iso)).microsSinceEpoch();
}

// What a failed read raises: "format" for FormatError, "other" for any other error.
QString failureKind(const Json &data)
{
    // Handlers are tried from top to bottom, so FormatError has to stand before std::exception,
    // which would otherwise take any error derived from it. The ticket itself is thrown away, as
    // what counts is whether reading it raises.
    try {
        SupportTicket::fromJson(data);
    } catch (const FormatError &) {
        return QStringLiteral("format");
    } catch (const std::exception &) {
        return QStringLiteral("other");
    }
    // Reached when fromJson returned normally, which is what the row with null fields expects.
    return QStringLiteral("none");
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as around each plain test, so
// the clock is installed anew for every row. A slot named with the suffix _data fills the table
// for the slot of the same name without it.
class TstSupportRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noticeFromJson_data();
    void noticeFromJson();
    void noticeMarkedReadLeavesTheOriginal();
    void ticketFromJson_data();
    void ticketFromJson();
    void ticketFailures_data();
    void ticketFailures();
    void ticketWrittenForm();
    void requestBodies();
    void parseTicketResponses_data();
    void parseTicketResponses();
    void unseenReply_data();
    void unseenReply();
    void hasUnseenTicketReplyScansInOrder();

private:
    // Installed by address, so it must outlive the span between init() and cleanup(). No test here
    // moves it, which is why a nowUtc() taken after a ticket was read can be compared for equality
    // with the time the reader filled in.
    VirtualClock m_clock;
};

void TstSupportRecords::init()
{
    setAppClock(&m_clock);
}

void TstSupportRecords::cleanup()
{
    // Takes the member clock out again before the fixture goes away, so that no pointer to it
    // stays behind.
    setAppClock(nullptr);
}

// Notices are lenient: none of these rows expects an error. A field that can't be used falls back
// to a default, and isValid() tells whether the notice is worth keeping.
void TstSupportRecords::noticeFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("createdAt");
    QTest::addColumn<bool>("createdUtc");
    QTest::addColumn<bool>("hasUpdatedAt");

    const qint64 epoch = 0;
    const qint64 may = microsOf("2024-05-01T10:00:00Z");
    QTest::newRow("bare notice: epoch, no update, published, unread")
        << QByteArray(R"({"id":"n1","title":"T","content":"C"})") << "n1" << "published" << true << false << epoch << true << false;
    // Besides the numeric id, which becomes the text 42, this is the row in which both the read
    // flag and the update time are present and usable.
    QTest::newRow("number id as text")
        << QByteArray(R"({"id":42,"title":"T","content":"C","is_read":true,"created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T11:00:00Z"})")
        << "42" << "published" << true << true << may << true << true;
    // A JSON true is what marks a notice as read. The number 1 here and the text in the next row
    // are not converted, so both leave it unread.
    QTest::newRow("is_read 1 is unread")
        << QByteArray(R"({"id":"n","title":"T","content":"C","is_read":1})") << "n" << "published" << true << false << epoch << true << false;
    QTest::newRow("is_read text true is unread")
        << QByteArray(R"({"id":"n","title":"T","content":"C","is_read":"true"})") << "n" << "published" << true << false << epoch << true << false;
    // Reading still succeeds and the other fields are filled. The empty title shows in isValid()
    // alone, so a caller has to ask for it.
    QTest::newRow("empty title is dropped")
        << QByteArray(R"({"id":"n","title":"","content":"C"})") << "n" << "published" << false << false << epoch << true << false;
    // A null id turns into an empty text, while the number and the flag are accepted as title and
    // content. The status is taken over as written, not checked against a list of known values.
    QTest::newRow("null id, other kinds as text")
        << QByteArray(R"({"id":null,"title":7,"content":true,"status":"draft"})") << "" << "draft" << false << false << epoch << true << false;
    // The two dates fail differently: created_at falls back to the epoch, whereas updated_at stays
    // without a value. The epoch thus also stands for a creation time that could not be read.
    QTest::newRow("unreadable dates")
        << QByteArray(R"({"id":"n","title":"T","content":"C","created_at":"yesterday","updated_at":5})") << "n" << "published"
        << true << false << epoch << true << false;
    // Notice times are read as written: without a zone they are local (the tests run in UTC).
    QTest::newRow("time without zone is local")
        << QByteArray(R"({"id":"n","title":"T","content":"C","created_at":"2024-05-01T10:00:00"})") << "n" << "published"
        << true << false << may << false << false;
}

void TstSupportRecords::noticeFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, status);
    QFETCH(bool, valid);
    QFETCH(bool, read);
    QFETCH(qint64, createdAt);
    QFETCH(bool, createdUtc);
    QFETCH(bool, hasUpdatedAt);

    // The same bytes take two routes, once through Json and once through Qt's variant map. Both
    // must give the same notice, so a rule changed in one reader has to be changed in the other.
    const Notice fromJson = Notice::fromJson(Json::parse(json.toStdString()));
    const Notice fromMap = Notice::fromMap(QJsonDocument::fromJson(json).toVariant().toMap());
    for (const Notice &n : {fromJson, fromMap}) {
        QCOMPARE(n.id, id);
        QCOMPARE(n.status, status);
        QCOMPARE(n.isValid(), valid);
        QCOMPARE(n.isRead, read);
        // Guards against the two accessors drifting apart, as isUnread() must be the exact
        // opposite of isRead.
        QCOMPARE(n.isUnread(), !read);
        QCOMPARE(n.createdAt.microsSinceEpoch(), createdAt);
        // The instant alone would not tell local time from UTC when the machine runs in UTC, so
        // the kind of time is checked separately.
        QCOMPARE(n.createdAt.isUtc(), createdUtc);
        QCOMPARE(n.updatedAt.has_value(), hasUpdatedAt);
    }
}

void TstSupportRecords::noticeMarkedReadLeavesTheOriginal()
{
    const Notice unread = Notice::fromJson(parsed(R"({"id":"n","title":"T","content":"C","created_at":"2024-05-01T10:00:00Z"})"));
    // markedRead() works on a const notice and returns a changed copy. Code that holds the old one
    // keeps seeing it unread until it takes the returned value.
    const Notice read = unread.markedRead();
    QVERIFY(read.isRead);
    QVERIFY(!unread.isRead);
    QCOMPARE(read.id, unread.id);
    QCOMPARE(read.title, unread.title);
    QCOMPARE(read.content, unread.content);
    QCOMPARE(read.createdAt, unread.createdAt);
}

// The responses field carries most of the cases. It may be a list or a JSON text holding a list,
// and the result tells "no list" (-1 in the table) from "an empty list" (0).
void TstSupportRecords::ticketFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("messages"); // -1: no list at all
    QTest::addColumn<QString>("firstFrom");
    QTest::addColumn<QString>("firstTxt");
    QTest::addColumn<qint64>("firstTime"); // -1: the current time

    const qint64 march = microsOf("2024-03-01T10:00:00Z");
    // With no responses field at all the ticket still gets an empty list, not a missing one. The
    // rows with -1 have a field of an unusable kind or an empty text.
    QTest::newRow("defaults") << QByteArray("{}") << qint64(0) << "" << "open" << 0 << "" << "" << qint64(0);
    // The conversation is JSON inside a JSON string and needs a second parse. The numeric user_id
    // 1001 is stored as text, while the id itself stays a number.
    QTest::newRow("responses as JSON text")
        << QByteArray(R"({"id":7,"user_id":1001,"status":"admin_responded","responses":"[{\"from\":\"admin\",\"txt\":\"Hi\",\"time\":\"2024-03-01T10:00:00Z\"}]"})")
        << qint64(7) << "1001" << "admin_responded" << 1 << "admin" << "Hi" << march;
    // An empty text means no list, but a text that fails to parse, as in the next row, means an
    // empty one. The two must not be merged.
    QTest::newRow("empty text: no list") << QByteArray(R"({"responses":""})") << qint64(0) << "" << "open" << -1 << "" << "" << qint64(0);
    QTest::newRow("text that is no JSON: empty") << QByteArray(R"({"responses":"[oops"})") << qint64(0) << "" << "open" << 0 << "" << "" << qint64(0);
    // The text form is all or nothing: the number 1 beside a good map costs the whole list. The
    // next row has the same mix as a real list, where the number is skipped and the map survives.
    QTest::newRow("text holding a number item: empty")
        << QByteArray(R"({"responses":"[1,{\"txt\":\"x\"}]"})") << qint64(0) << "" << "open" << 0 << "" << "" << qint64(0);
    // A message without a sender counts as the user's, and one without a time gets the current
    // time, written as -1 in the last column.
    QTest::newRow("list skips what is no map; defaults of a message")
        << QByteArray(R"({"responses":[1,{"txt":"only text"}]})") << qint64(0) << "" << "open" << 1 << "user" << "only text" << qint64(-1);
    // A sender of 5 is a wrong kind inside a message. It empties the conversation, but the error
    // does not spread to the ticket, whose id 3 is still read.
    QTest::newRow("message of a wrong kind empties only the list")
        << QByteArray(R"({"id":3,"responses":[{"from":5,"txt":"x"}]})") << qint64(3) << "" << "open" << 0 << "" << "" << qint64(0);
    QTest::newRow("number: no list") << QByteArray(R"({"responses":5})") << qint64(0) << "" << "open" << -1 << "" << "" << qint64(0);
    QTest::newRow("map: no list") << QByteArray(R"({"responses":{"a":1}})") << qint64(0) << "" << "open" << -1 << "" << "" << qint64(0);
    // The 200000 brackets sit inside a string, so the outer parse meets no nesting. The depth
    // appears in the second parse, which has to end in an empty list and not exhaust the stack.
    QTest::newRow("text nested too deep: empty")
        << QByteArray("{\"responses\":\"" + QByteArray(200000, '[') + "\"}") << qint64(0) << "" << "open" << 0 << "" << "" << qint64(0);
    // Cut and not rounded: .123456789 s is 123456.789 microseconds, so the result is march +
    // 123456, where rounding would give 123457.
    QTest::newRow("nine fraction digits cut to six")
        << QByteArray(R"({"responses":[{"from":"admin","time":"2024-03-01T10:00:00.123456789Z"}]})") << qint64(0) << "" << "open" << 1
        << "admin" << "" << march + 123456;
}

void TstSupportRecords::ticketFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    QFETCH(QString, userId);
    QFETCH(QString, status);
    QFETCH(int, messages);
    QFETCH(QString, firstFrom);
    QFETCH(QString, firstTxt);
    QFETCH(qint64, firstTime);

    const SupportTicket t = SupportTicket::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(t.id, id);
    QCOMPARE(t.userId, userId);
    QCOMPARE(t.status, status);
    // Absent times are now.
    QCOMPARE(t.createdAt, nowUtc());
    QCOMPARE(t.responses.has_value(), messages >= 0);
    // The list is dereferenced below, so rows that expect none must leave here. The same holds for
    // empty lists after the size check, since front() needs an element.
    if (messages < 0)
        return;
    QCOMPARE(int(t.responses->size()), messages);
    if (messages == 0)
        return;
    const TicketMessage &m = t.responses->front();
    QCOMPARE(m.from, firstFrom);
    QCOMPARE(m.txt, firstTxt);
    // A negative firstTime is the table's mark for the current time, which is looked up now
    // because the table is built apart from the row's run.
    QCOMPARE(m.time.microsSinceEpoch(), firstTime < 0 ? nowUtc().microsSinceEpoch() : firstTime);
}

// Tickets are strict where notices are lenient. A caller can tell a wrong kind from a bad time by
// the error type, and these rows fix which input leads to which.
void TstSupportRecords::ticketFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("kind");

    // A whole value is not enough: 7.0 is a floating-point number in JSON and is refused, just
    // like the text "7".
    QTest::newRow("id 7.0") << QByteArray(R"({"id":7.0})") << "other";
    QTest::newRow("id text") << QByteArray(R"({"id":"7"})") << "other";
    QTest::newRow("subject number") << QByteArray(R"({"subject":5})") << "other";
    QTest::newRow("content flag") << QByteArray(R"({"content":false})") << "other";
    QTest::newRow("status list") << QByteArray(R"({"status":[]})") << "other";
    QTest::newRow("not an object") << QByteArray(R"([1])") << "other";
    QTest::newRow("bad created_at") << QByteArray(R"({"created_at":"yesterday"})") << "format";
    // The text has the right shape but names month 13, so the check has to cover the calendar and
    // not just the pattern.
    QTest::newRow("bad updated_at") << QByteArray(R"({"updated_at":"2024-13-01T00:00:00"})") << "format";
    // Null is treated like an absent field, even for a date that would raise a format error if it
    // held bad text.
    QTest::newRow("null fields take defaults") << QByteArray(R"({"id":null,"subject":null,"created_at":null})") << "none";
}

void TstSupportRecords::ticketFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, kind);
    QCOMPARE(failureKind(Json::parse(json.toStdString())), kind);
}

void TstSupportRecords::ticketWrittenForm()
{
    // The members arrive in a shuffled order, both in the ticket and in its message, so that the
    // order in the output can't be inherited from the input.
    const SupportTicket t = SupportTicket::fromJson(parsed(
        R"({"updated_at":"2024-05-01T10:00:00.123456Z","status":"open","responses":[{"txt":"a","time":"2024-05-01T09:00:00Z","from":"user"}],)"
        R"("content":"C","subject":"S","user_id":"u","id":9,"created_at":"2024-05-01T08:00:00"})"));
    // Comparing the whole text fixes the member order and the time format. Whole seconds get three
    // fraction digits (.000Z), while .123456 keeps all six. The created_at given without a zone is
    // written with Z.
    QCOMPARE(QString::fromStdString(t.toJson().dump()),
             QStringLiteral(R"({"id":9,"user_id":"u","subject":"S","content":"C","status":"open",)"
                            R"("responses":[{"from":"user","time":"2024-05-01T09:00:00.000Z","txt":"a"}],)"
                            R"("created_at":"2024-05-01T08:00:00.000Z","updated_at":"2024-05-01T10:00:00.123456Z"})"));
    // A ticket without a conversation writes an empty one.
    QCOMPARE(SupportTicket::fromJson(parsed(R"({"responses":7})")).toJson()["responses"].dump(), std::string("[]"));
}

// Exact texts again, so renaming or reordering a member shows up. Note that the reply text travels
// under the key "response".
void TstSupportRecords::requestBodies()
{
    // Aggregate initialization goes by position, so the subject has to stay declared before the
    // content.
    const TicketCreateRequest create{QStringLiteral("S"), QStringLiteral("C")};
    QCOMPARE(create.toJson().dump(), std::string(R"({"subject":"S","content":"C"})"));
    const TicketReplyRequest reply{QStringLiteral("R")};
    QCOMPARE(reply.toJson().dump(), std::string(R"({"response":"R"})"));
}

void TstSupportRecords::parseTicketResponses_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<int>("messages");

    // This helper is more forgiving than SupportTicket::fromJson: the number 3 inside the text is
    // skipped and both maps are kept, where the ticket reader would give up the whole list.
    QTest::newRow("text of two maps and a number") << QByteArray(R"({"responses":"[{\"from\":\"a\"},{\"from\":\"b\"},3]"})") << 2;
    QTest::newRow("list of a map and a text") << QByteArray(R"({"responses":[{"from":"a"},"x"]})") << 1;
    QTest::newRow("text oops") << QByteArray(R"({"responses":"oops"})") << 0;
    QTest::newRow("blank text") << QByteArray(R"({"responses":"  \n"})") << 0;
    // Valid JSON, but a map at the top level and not a list, so it yields no messages.
    QTest::newRow("text of a map") << QByteArray(R"({"responses":"{\"from\":\"a\"}"})") << 0;
    QTest::newRow("absent") << QByteArray(R"({})") << 0;
    // Unlike the deep row of the ticket table, the brackets are closed here. The text is well
    // formed apart from its depth, so a syntax error cannot be what stops the parse.
    QTest::newRow("text nested too deep")
        << QByteArray("{\"responses\":\"" + QByteArray(200000, '[') + QByteArray(200000, ']') + "\"}") << 0;
}

void TstSupportRecords::parseTicketResponses()
{
    QFETCH(QByteArray, ticket);
    QFETCH(int, messages);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    QCOMPARE(int(::parseTicketResponses(mapOf(ticket.constData())).size()), messages);
}

void TstSupportRecords::unseenReply_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QString>("lastSeen"); // empty: no entry
    QTest::addColumn<bool>("unseen");

    // The staff reply at 10:00 is the time that counts. The user's own message at 09:30 must not
    // influence the answer.
    const QByteArray replied =
        R"({"id":5,"status":"admin_responded","responses":[{"from":"user","time":"2024-03-01T09:30:00"},{"from":"support","time":"2024-03-01T10:00:00"}]})";
    QTest::newRow("reply, never seen") << replied << "" << true;
    // The comparison is strict: a last-seen time equal to the reply counts as seen, and one
    // microsecond less, as in the next row, does not.
    QTest::newRow("seen at the reply") << replied << "2024-03-01T10:00:00Z" << false;
    QTest::newRow("seen a microsecond before") << replied << "2024-03-01T09:59:59.999999Z" << true;
    QTest::newRow("seen an hour before") << replied << "2024-03-01T09:00:00" << true;
    QTest::newRow("seen after") << replied << "2024-03-01T11:00:00Z" << false;
    // A stored time that can't be read is handled as if there were none, so the user is told once
    // too often rather than not at all.
    QTest::newRow("unreadable last-seen") << replied << "soon" << true;
    QTest::newRow("status in other letter case")
        << QByteArray(R"({"id":5,"status":"ADMIN_Responded","responses":[{"from":"support","time":"2024-03-01T10:00:00"}]})")
        << "2024-03-01T09:00:00" << true;
    // The status is the first gate. An open ticket reports nothing even though it holds a staff
    // reply and has never been seen.
    QTest::newRow("open ticket with a reply")
        << QByteArray(R"({"id":5,"status":"open","responses":[{"from":"support","time":"2024-03-01T10:00:00"}]})") << "" << false;
    // Without a last-seen entry the status alone is enough, and no staff message is needed. Once
    // there is an entry, a staff time must be found that is later, as the next two rows show.
    QTest::newRow("answered, no staff message, never seen")
        << QByteArray(R"({"id":5,"status":"admin_responded","responses":[]})") << "" << true;
    // Neither message counts as staff: USER is matched whatever its letter case, and a message
    // without a sender is taken as the user's.
    QTest::newRow("only the user's messages, seen")
        << QByteArray(R"({"id":5,"status":"admin_responded","responses":[{"from":"USER","time":"2024-03-01T10:00:00"},{"time":"2024-03-01T11:00:00"}]})")
        << "2024-03-01T09:00:00" << false;
    // The offset +02:00 is not accepted by this reader, so the reply has no usable time and cannot
    // be later than the last-seen one.
    QTest::newRow("staff time unreadable, seen")
        << QByteArray(R"({"id":5,"status":"admin_responded","responses":[{"from":"support","time":"2024-03-01T10:00:00+02:00"}]})")
        << "2024-03-01T09:00:00" << false;
    // The latest time wins, not the last position. The reply of 12:00 comes first in the list and
    // is later than 11:00, while the final one of 10:00 is not.
    QTest::newRow("latest of several replies, in text form")
        << QByteArray(R"({"id":5,"status":"admin_responded","responses":"[{\"from\":\"support\",\"time\":\"2024-03-01T12:00:00\"},{\"from\":\"support\",\"time\":\"2024-03-01T10:00:00\"}]"})")
        << "2024-03-01T11:00:00Z" << true;
    // With no id there is no key to look up, and the answer is false even for an answered ticket.
    QTest::newRow("no id") << QByteArray(R"({"status":"admin_responded"})") << "" << false;
}

void TstSupportRecords::unseenReply()
{
    QFETCH(QByteArray, ticket);
    QFETCH(QString, lastSeen);
    QFETCH(bool, unseen);
    QMap<QString, QString> seen;
    // The map is keyed by the ticket id as text, although the id is a number in the ticket. An
    // empty column adds no entry, which keeps "never seen" apart from an entry that can't be read.
    if (!lastSeen.isEmpty())
        seen.insert(QStringLiteral("5"), lastSeen);
    QCOMPARE(ticketHasUnseenReply(mapOf(ticket.constData()), seen), unseen);
}

void TstSupportRecords::hasUnseenTicketReplyScansInOrder()
{
    const QVariantMap open = mapOf(R"({"id":1,"status":"open"})");
    const QVariantMap replied = mapOf(R"({"id":2,"status":"admin_responded","responses":[{"from":"support","time":"2024-03-01T10:00:00"}]})");
    const QMap<QString, QString> seen{{QStringLiteral("2"), QStringLiteral("2024-03-01T10:00:00Z")}};
    // A list that was never loaded and one that is empty both mean that nothing is unseen.
    QVERIFY(!hasUnseenTicketReply(std::nullopt, {}));
    QVERIFY(!hasUnseenTicketReply(QVariantList(), {}));
    QVERIFY(!hasUnseenTicketReply(QVariantList{open, replied}, seen));
    // The open ticket stands first on purpose: it must be passed over without ending the scan, so
    // that the second one is still found.
    QVERIFY(hasUnseenTicketReply(QVariantList{open, replied}, {}));
    QCOMPARE(latestSupportReplyTime(replied)->microsSinceEpoch(), microsOf("2024-03-01T10:00:00Z"));
    // With no staff message the result holds no value, so callers have to test it before they
    // dereference it.
    QVERIFY(!latestSupportReplyTime(open));
}

QTEST_GUILESS_MAIN(TstSupportRecords)
#include "tst_supportrecords.moc"
