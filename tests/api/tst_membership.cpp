// The member record and its time maths, the membership call of ApiService, and the
// membership and traffic-quota operations of ApiProvider against the local service on
// virtual time.

#include "membership.h"
#include "tst_membership_support.h"

#include <QSignalSpy>
#include <QTest>

#include <tuple>

using namespace std::chrono_literals;

// Lets addColumn() and QFETCH carry a ScriptedReply. It has to stand outside every namespace, so
// it comes before the unnamed one.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

Json parsed(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

// Each test's world stays alive (see the support header).
MemberWorld &signedInWorld()
{
    // Built on the heap and not deleted by the tests. A test that needs a world without a session,
    // or without a provider, makes its own MemberWorld instead of calling this.
    auto *w = new MemberWorld;
    // The session exists before the provider is made, so the provider starts out with a token.
    w->signIn();
    w->makeProvider();
    return *w;
}

} // namespace

// The first group checks the record and its helpers without a service. membershipCall() adds the
// service object, and the rest goes through the provider and its store. Tests without a world
// install a VirtualClock of their own; the others read the world's clock.
class TstMembership : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void recordReading_data();
    void recordReading();
    void recordWritesItsKeysInOrder();
    void timeMaths_data();
    void timeMaths();
    void activeTrial();
    void remainingFraction_data();
    void remainingFraction();
    void statusStyleAndIcon_data();
    void statusStyleAndIcon();
    void membershipDate();

    void membershipCall_data();
    void membershipCall();

    void refreshAppliesFreshMembership_data();
    void refreshAppliesFreshMembership();
    void refreshWithoutTokenSendsNothing();
    void refreshWithoutAnswer_data();
    void refreshWithoutAnswer();
    void overQuotaRefreshesConfiguration_data();
    void overQuotaRefreshesConfiguration();
    void lateAnswerOfPreviousSessionChangesNothing_data();
    void lateAnswerOfPreviousSessionChangesNothing();
    void cachedMembership_data();
    void cachedMembership();
    void trafficQuota_data();
    void trafficQuota();
    void expiryGetters_data();
    void expiryGetters();
    void storedExpiryWithoutStore();
    void zonelessExpiryIsLocalOnlyForTheExpiryCheck();
};

// Runs after every data row, also when a check failed and left the test early. The wait of 20 ms
// runs the event loop, so that work still queued after the HTTP client was reset can finish before
// the next row.
void TstMembership::cleanup()
{
    LogCapture::stop();
    resetSharedHttpClient();
    QTest::qWait(20);
    // Takes back the clock that the test installed, so the next row cannot read time from a clock
    // that belonged to this one.
    setAppClock(nullptr);
}

// Rows that do not fail compare the whole record as written back to JSON, so one text checks every
// field, the defaults and the key order together.
void TstMembership::recordReading_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QByteArray>("written");

    // The values are those of MemberWorld::memberJson(): 3221225472 is 3 GiB and 107374182400 is
    // 100 GiB, which does not fit in 32 bits. A change in that helper has to be repeated here.
    QTest::newRow("full record")
        << MemberWorld::memberJson("active", "2026-02-01T00:00:00Z") << false
        << QByteArray(R"({"id":"m-1","status":"active","expired_at":"2026-02-01T00:00:00Z","updated_at":"2025-12-01T00:00:00Z",)"
                      R"("paid":true,"usage":{"month_bytes":3221225472,"cap_bytes":107374182400,"show_warning":true,)"
                      R"("over_quota":false,"allowed_countries":["JP","US"],"resets_at":"2026-01-12T00:00:00Z"}})");
    // Shared by the rows in which nothing usable was given. An empty record is inactive, unpaid
    // and without an expiry, so it grants nothing.
    const QByteArray defaults(R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":)"
                              R"({"month_bytes":0,"cap_bytes":0,"show_warning":false,"over_quota":false,)"
                              R"("allowed_countries":[],"resets_at":""}})");
    QTest::newRow("empty object takes the defaults") << QByteArray("{}") << false << defaults;
    // At field level null counts the same as an absent key, also for status and paid, which reject
    // any other wrong type.
    QTest::newRow("nulls take the defaults")
        << QByteArray(R"({"id":null,"status":null,"paid":null,"usage":null})") << false << defaults;
    // Tolerated here, while the outer data must be an object or reading fails, as the last row
    // shows.
    QTest::newRow("usage that is not an object counts as empty")
        << QByteArray(R"({"usage":"lots"})") << false << defaults;
    // Text fields accept other kinds and keep their JSON spelling: 7 becomes "7" and true becomes
    // "true". Inside the country list even null becomes the text "null", while a field that is
    // null takes its default.
    QTest::newRow("any value in text form")
        << QByteArray(R"({"id":7,"expired_at":1767225600,"updated_at":true,"usage":{"resets_at":5,)"
                      R"("allowed_countries":[1,"JP",null]}})")
        << false
        << QByteArray(R"({"id":"7","status":"inactive","expired_at":"1767225600","updated_at":"true","paid":false,)"
                      R"("usage":{"month_bytes":0,"cap_bytes":0,"show_warning":false,"over_quota":false,)"
                      R"("allowed_countries":["1","JP","null"],"resets_at":"5"}})");
    // The fraction is cut off and not rounded: 1536.9 gives 1536. A number written as text is not
    // parsed, so "5" gives 0.
    QTest::newRow("byte counts keep their integer part; a text count is none")
        << QByteArray(R"({"usage":{"month_bytes":1536.9,"cap_bytes":"5"}})") << false
        << QByteArray(R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":)"
                      R"({"month_bytes":1536,"cap_bytes":0,"show_warning":false,"over_quota":false,)"
                      R"("allowed_countries":[],"resets_at":""}})");
    QTest::newRow("countries given as a text give none")
        << QByteArray(R"({"usage":{"allowed_countries":"JP"}})") << false << defaults;
    // 1e300 is far beyond 64 bits, and converting such a double directly to an integer is
    // undefined in C++. The expected result is the largest qint64, 2^63 - 1.
    QTest::newRow("huge byte count does not overflow")
        << QByteArray(R"({"usage":{"month_bytes":1e300}})") << false
        << QByteArray(R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":)"
                      R"({"month_bytes":9223372036854775807,"cap_bytes":0,"show_warning":false,"over_quota":false,)"
                      R"("allowed_countries":[],"resets_at":""}})");
    // The status and the three flags decide what the account may do, so a wrong type in them makes
    // the whole record unreadable instead of falling back to a default.
    QTest::newRow("status must be text") << QByteArray(R"({"status":1})") << true << QByteArray();
    QTest::newRow("paid must be a bool") << QByteArray(R"({"paid":"yes"})") << true << QByteArray();
    QTest::newRow("warning flag must be a bool") << QByteArray(R"({"usage":{"show_warning":1}})") << true << QByteArray();
    QTest::newRow("over-quota flag must be a bool") << QByteArray(R"({"usage":{"over_quota":"true"}})") << true
                                                    << QByteArray();
    QTest::newRow("data must be an object") << QByteArray("[]") << true << QByteArray();
}

void TstMembership::recordReading()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, fails);
    QFETCH(QByteArray, written);
    // A failing row has no expected text and ends after the exception check. Another exception
    // type than FormatError would also fail the row.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(FormatError, MembershipInfo::fromJson(parsed(data)));
        return;
    }
    // dump() writes without spaces, so the texts can be compared byte for byte.
    QCOMPARE(QByteArray::fromStdString(MembershipInfo::fromJson(parsed(data)).toJson().dump()), written);
}

void TstMembership::recordWritesItsKeysInOrder()
{
    // Keys in the record's own order whatever order the answer used; the provider's map
    // form reads back to the same record.
    const QByteArray shuffled(R"({"usage":{"resets_at":"r","allowed_countries":["SG"],"over_quota":true,)"
                              R"("show_warning":false,"cap_bytes":2,"month_bytes":1},"paid":false,)"
                              R"("updated_at":"u","expired_at":"e","status":"trial","id":"x"})");
    const MembershipInfo m = MembershipInfo::fromJson(parsed(shuffled));
    const QByteArray expected(R"({"id":"x","status":"trial","expired_at":"e","updated_at":"u","paid":false,)"
                              R"("usage":{"month_bytes":1,"cap_bytes":2,"show_warning":false,"over_quota":true,)"
                              R"("allowed_countries":["SG"],"resets_at":"r"}})");
    QCOMPARE(QByteArray::fromStdString(m.toJson().dump()), expected);
    // A QVariantMap sorts its keys, so the order is lost on the way through it. The second
    // comparison shows that toJson() restores the order from the record and that no field is
    // dropped in the map form.
    const MembershipInfo back = MembershipInfo::fromMap(json::toVariant(m.toJson()).toMap());
    QCOMPARE(QByteArray::fromStdString(back.toJson().dump()), expected);
}

// The three counts are totals, each cut down to whole units, and not parts that add up: two days
// and five hours are 2 days, or 53 hours, or 3180 minutes.
void TstMembership::timeMaths_data()
{
    QTest::addColumn<QString>("expiredAt");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<qint64>("days");
    QTest::addColumn<qint64>("hours");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("expiryMicros");

    // The virtual clock stands at 2026-01-01T00:00:00Z.
    const qint64 now = VirtualClock().wallMicros();
    const qint64 minute = 60'000'000;
    QTest::newRow("90 minutes") << "2026-01-01T01:30:00Z" << false << qint64(0) << qint64(1) << qint64(90)
                                << now + 90 * minute;
    // The text is one millisecond short of an hour, hence 60 minutes less 1000 microseconds. The
    // count stays at 59, as nothing is rounded up.
    QTest::newRow("59 minutes and 59 seconds") << "2026-01-01T00:59:59.999Z" << false << qint64(0) << qint64(0)
                                               << qint64(59) << now + 60 * minute - 1000;
    QTest::newRow("2 days 5 hours") << "2026-01-03T05:00:00Z" << false << qint64(2) << qint64(53) << qint64(3180)
                                    << now + (2 * 24 + 5) * 60 * minute;
    // The record reads a text without a zone as UTC, whatever zone the machine has. The provider's
    // expiry check differs; the last test of this class shows how.
    QTest::newRow("without zone the text is UTC") << "2026-01-01T01:30:00" << false << qint64(0) << qint64(1)
                                                  << qint64(90) << now + 90 * minute;
    // 10:30 at nine hours east of UTC is 01:30 UTC, which is 90 minutes ahead.
    QTest::newRow("with its own offset") << "2026-01-01T10:30:00+09:00" << false << qint64(0) << qint64(1)
                                         << qint64(90) << now + 90 * minute;
    // The comparison is strict: at the very instant of expiry the membership still counts, though
    // nothing is left of it.
    QTest::newRow("equal to now is not yet expired") << "2026-01-01T00:00:00Z" << false << qint64(0) << qint64(0)
                                                     << qint64(0) << now;
    // One microsecond later it is expired, and the counts stop at 0 instead of going negative.
    QTest::newRow("a microsecond ago") << "2025-12-31T23:59:59.999999Z" << true << qint64(0) << qint64(0) << qint64(0)
                                       << now - 1;
    // Without a readable text the expiry is the epoch, 0 microseconds, which lies in the past and
    // therefore counts as expired.
    QTest::newRow("empty") << "" << true << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("unreadable counts as expired") << "next week" << true << qint64(0) << qint64(0) << qint64(0)
                                                  << qint64(0);
}

void TstMembership::timeMaths()
{
    QFETCH(QString, expiredAt);
    QFETCH(bool, expired);
    QFETCH(qint64, days);
    QFETCH(qint64, hours);
    QFETCH(qint64, minutes);
    QFETCH(qint64, expiryMicros);
    VirtualClock clock;
    // The getters take the current time from the application clock, so it has to be installed
    // before the first of them is called.
    setAppClock(&clock);
    MembershipInfo m;
    m.expiredAt = expiredAt;
    QCOMPARE(m.isExpired(), expired);
    // The free function must give the same answer as the record's method for every text.
    QCOMPARE(isExpiredAt(expiredAt), expired);
    QCOMPARE(m.daysLeft(), days);
    QCOMPARE(m.hoursLeft(), hours);
    QCOMPARE(m.minutesLeft(), minutes);
    QCOMPARE(m.expiryTime().microsSinceEpoch(), expiryMicros);
    // Holds for every row, including the one given with an offset and the ones that fall back to
    // the epoch.
    QVERIFY(m.expiryTime().isUtc());
}

// Both conditions are needed: the status is trial and the expiry lies ahead. The expired trial
// fails the second and the active membership fails the first.
void TstMembership::activeTrial()
{
    VirtualClock clock;
    setAppClock(&clock);
    MembershipInfo trial;
    trial.status = QStringLiteral("trial");
    trial.expiredAt = QStringLiteral("2026-01-02T00:00:00Z");
    QVERIFY(trial.isActiveTrial());
    trial.expiredAt = QStringLiteral("2025-12-31T00:00:00Z");
    QVERIFY(!trial.isActiveTrial());
    MembershipInfo active;
    active.status = QStringLiteral("active");
    active.expiredAt = QStringLiteral("2026-01-02T00:00:00Z");
    QVERIFY(!active.isActiveTrial());
}

// The fraction is the time left divided by the whole span, held between 0 and 1. From 31 December
// to 2 January the span is two days with one left, so 0.5.
void TstMembership::remainingFraction_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("fraction");

    // Now is 2026-01-01T00:00:00Z.
    QTest::newRow("start equal to end, now after both") << "2025-12-01T00:00:00Z" << "2025-12-01T00:00:00Z" << 0.0;
    // A span of zero length cannot be divided by. The answer then depends on which side now lies:
    // 1 before the instant, 0 after it.
    QTest::newRow("start equal to end, now before both") << "2026-02-01T00:00:00Z" << "2026-02-01T00:00:00Z" << 1.0;
    QTest::newRow("now before start") << "2026-01-02T00:00:00Z" << "2026-02-01T00:00:00Z" << 1.0;
    QTest::newRow("now at start") << "2026-01-01T00:00:00Z" << "2026-02-01T00:00:00Z" << 1.0;
    QTest::newRow("halfway") << "2025-12-31T00:00:00Z" << "2026-01-02T00:00:00Z" << 0.5;
    // Four days from 29 December to 2 January with one day left gives 0.25. Both texts are read as
    // UTC; a local reading would shift them against the clock.
    QTest::newRow("a quarter left, texts without zone") << "2025-12-29T00:00:00" << "2026-01-02T00:00:00" << 0.25;
    QTest::newRow("now at end") << "2025-12-01T00:00:00Z" << "2026-01-01T00:00:00Z" << 0.0;
    // If either end cannot be read the result is 0, so a display shows nothing left and not a full
    // period.
    QTest::newRow("empty start") << "" << "2026-02-01T00:00:00Z" << 0.0;
    QTest::newRow("empty end") << "2025-12-01T00:00:00Z" << "" << 0.0;
    QTest::newRow("unreadable end") << "2025-12-01T00:00:00Z" << "soon" << 0.0;
}

void TstMembership::remainingFraction()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(double, fraction);
    VirtualClock clock;
    setAppClock(&clock);
    QCOMPARE(membershipRemainingFraction(start, end), fraction);
}

// The style ignores the case of the status, so "Active" looks like "active". Membership itself
// does not: refreshAppliesFreshMembership_data() expects "Active" to grant nothing. The colours
// are texts with the alpha value first, so the gold FFD700 appears behind FF, 26 and 4D.
void TstMembership::statusStyleAndIcon_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("cardGradient");
    QTest::addColumn<QString>("shadow");
    QTest::addColumn<QString>("icon");

    QTest::newRow("active") << "active" << "#FFFFD700" << QStringList{"#26FFD700", "#1AFFA500"} << "#4DFFD700"
                            << "check-circle-outline";
    QTest::newRow("Active with a capital A") << "Active" << "#FFFFD700" << QStringList{"#26FFD700", "#1AFFA500"}
                                             << "#4DFFD700" << "check-circle-outline";
    QTest::newRow("trial") << "TRIAL" << "#FF2196F3" << QStringList{"#1A2196F3", "#0D03A9F4"} << "#262196F3"
                           << "history";
    QTest::newRow("expired") << "expired" << "#FF9E9E9E" << QStringList{"#1A9E9E9E", "#0D757575"} << "#1A000000"
                             << "cancel-outline";
    // An empty primary stands for no style at all. An icon is given even then.
    QTest::newRow("other status has no style") << "inactive" << "" << QStringList() << ""
                                               << "card-account-details-outline";
}

void TstMembership::statusStyleAndIcon()
{
    QFETCH(QString, status);
    QFETCH(QString, primary);
    QFETCH(QStringList, cardGradient);
    QFETCH(QString, shadow);
    QFETCH(QString, icon);
    QCOMPARE(membershipStatusIcon(status), icon);
    const auto style = membershipStatusStyle(status);
    QCOMPARE(style.has_value(), !primary.isEmpty());
    // Ends the row without a style here, since the lines below dereference it.
    if (!style)
        return;
    // The keys of the map come out sorted, so this list is alphabetical. It also fails when a key
    // is added, not just when one is lost.
    QCOMPARE(style->keys(), (QStringList{"border_color", "card_gradient", "gradient", "primary", "secondary",
                                         "shadow_color"}));
    QCOMPARE(style->value("primary").toString(), primary);
    // The gradient has no column of its own because it must be exactly the primary colour followed
    // by the secondary one.
    QCOMPARE(style->value("gradient").toStringList(),
             (QStringList{primary, style->value("secondary").toString()}));
    QCOMPARE(style->value("card_gradient").toStringList(), cardGradient);
    QCOMPARE(style->value("shadow_color").toString(), shadow);
}

// The day comes first and has no leading zeros. The first value is 10:10 UTC on 5 March. The
// second is midnight UTC, the first instant of 31 December, where a shift to the west would
// already give the 30th.
void TstMembership::membershipDate()
{
    QCOMPARE(formatMembershipDate(DateTime::fromMicros(1772705400000000LL)), QStringLiteral("5/3/2026"));
    QCOMPARE(formatMembershipDate(DateTime::fromMicros(1798675200000000LL)), QStringLiteral("31/12/2026"));
}

// An empty status column means that the result must carry no data at all.
void TstMembership::membershipCall_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");

    const QByteArray record = MemberWorld::memberJson("active", "2026-02-01T00:00:00Z");
    QTest::newRow("record") << true << ScriptedReply::envelope(0, "ok", record) << qint64(0)
                            << "Membership info retrieved" << "active";
    // Code 0 alone does not mean success: an envelope without a record keeps its 0 but gets a
    // failure message and null data. Callers have to look at the data.
    QTest::newRow("success without a record fails with code 0")
        << true << ScriptedReply::envelope(0, "") << qint64(0) << "Failed to get membership info" << "";
    QTest::newRow("service message passed on")
        << true << ScriptedReply::envelope(404, "No membership") << qint64(404) << "No membership" << "";
    // The service's own message wins whenever it has one; the fixed text replaces an empty one.
    QTest::newRow("empty message gets the fallback")
        << true << ScriptedReply::envelope(403, "") << qint64(403) << "Failed to get membership info" << "";
    QTest::newRow("record of the wrong shape")
        << true << ScriptedReply::envelope(0, "ok", R"({"status":false})") << qint64(500)
        << "Invalid response format from server" << "";
    // The scripted reply would succeed, so the 401 shows that the client refused before sending.
    // The test also expects no request in this row.
    QTest::newRow("no token: the client's 401") << false << ScriptedReply::envelope(0, "ok", record) << qint64(401)
                                                << "Authentication required" << "";
}

void TstMembership::membershipCall()
{
    QFETCH(bool, signedIn);
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QString, status);
    // No provider is made, because the service object is called directly.
    auto &w = *new MemberWorld;
    if (signedIn)
        w.signIn();
    w.api->script("GET", "/member", reply);

    const QVariantMap result = w.run(w.service->getMembershipInfo());
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("message").toString(), message);
    QCOMPARE(result.value("data").toMap().value("status").toString(), status);
    if (status.isEmpty()) {
        QVERIFY(result.value("data").isNull());
    } else {
        // The cap is above the 32-bit range, so this also shows that the conversion into the
        // result map keeps all of the number.
        QCOMPARE(result.value("data").toMap().value("usage").toMap().value("cap_bytes").toLongLong(), 107374182400LL);
    }
    QCOMPARE(w.api->count("GET", "/member"), signedIn ? 1 : 0);
    if (signedIn)
        QCOMPARE(w.api->requests().last().header("Authorization"), QByteArray("Bearer tok"));
}

// Membership and expiry are judged separately, and the rows cover all four combinations. An active
// record without an expiry is a member and yet counts as expired; "Active" is not a member
// although its expiry lies ahead.
void TstMembership::refreshAppliesFreshMembership_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("expiresInSeconds"); // 0: no expiry
    QTest::addColumn<bool>("isMember");
    QTest::addColumn<bool>("expired");

    QTest::newRow("active") << "active" << qint64(30 * 86400) << true << false;
    QTest::newRow("expired") << "expired" << qint64(-86400) << false << true;
    QTest::newRow("active without expiry") << "active" << qint64(0) << true << true;
    QTest::newRow("Active with a capital A is no membership") << "Active" << qint64(86400) << false << false;
}

void TstMembership::refreshAppliesFreshMembership()
{
    QFETCH(QString, status);
    QFETCH(qint64, expiresInSeconds);
    QFETCH(bool, isMember);
    QFETCH(bool, expired);
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    // Zero seconds stands for no expiry, which reaches the record as an empty text.
    const QString expiry = expiresInSeconds ? w.isoIn(expiresInSeconds) : QString();
    w.scriptMember(MemberWorld::memberJson(status, expiry));
    QSignalSpy changed(&p, &ApiProvider::changed);
    // Notes the loading flag at each notification. Reading it after the call would not show
    // whether listeners ever saw it set.
    QList<bool> loadingSeen;
    connect(&p, &ApiProvider::changed, this, [&] { loadingSeen.append(p.isMembershipLoading()); });

    w.run(p.refreshMembership());

    // Listeners hear the start and the end (the store's own changes notify in between).
    QVERIFY(loadingSeen.size() >= 2);
    QCOMPARE(loadingSeen.first(), true);
    QCOMPARE(loadingSeen.last(), false);
    QVERIFY(p.membership());
    const QVariantMap m = *p.membership();
    // The provider's map has created_at in addition to the keys that MembershipInfo writes.
    QCOMPARE(m.keys(), (QStringList{"created_at", "expired_at", "id", "paid", "status", "updated_at", "usage"}));
    QCOMPARE(m.value("id").toString(), QStringLiteral("m-1"));
    QCOMPARE(m.value("status").toString(), status);
    QCOMPARE(m.value("expired_at").toString(), expiry);
    QCOMPARE(m.value("updated_at").toString(), QStringLiteral("2025-12-01T00:00:00Z"));
    QCOMPARE(m.value("paid").toBool(), true);
    // The usage in the record and the quota getters must come from the same answer and not drift
    // apart.
    QCOMPARE(m.value("usage").toMap(), p.trafficQuotaJson());
    QCOMPARE(p.membershipExpiry().has_value(), !expiry.isEmpty());
    if (!expiry.isEmpty())
        QCOMPARE(p.membershipExpiry()->microsSinceEpoch(), w.clock->wallMicros() + expiresInSeconds * 1'000'000);
    QCOMPARE(p.isMember(), isMember);
    // The expiry is copied into the user record as well, as an empty text when there is none.
    QCOMPARE(p.user()->value("expired_at").toString(), expiry);
    QCOMPARE(p.isMembershipExpired(), expired);
    QCOMPARE(p.capBytes(), 107374182400LL);
    QCOMPARE(p.allowedCountries(), (QStringList{"JP", "US"}));
    QVERIFY(p.showQuotaWarning());
    // The cache holds what the provider holds.
    QCOMPARE(w.store->cachedMembership().value_or(QVariantMap()).value("status").toString(), status);
    QCOMPARE(w.store->membershipExpiredAt().value_or(QString()), expiry);
}

// Without a session the refresh must end quietly: no request, no loading flag left on, and the
// membership loaded from the cache still in place.
void TstMembership::refreshWithoutTokenSendsNothing()
{
    auto &w = *new MemberWorld;
    ApiProvider &p = w.makeProvider();
    w.store->setCachedMembership({{"status", "active"}, {"expired_at", w.isoIn(3600)}});
    // Writing to the store does not by itself fill the provider; this call loads the cached
    // membership into it.
    p.applyCachedMembership();
    w.run(p.refreshMembership());
    QCOMPARE(w.api->count("GET", "/member"), 0);
    QVERIFY(p.membership());
    QVERIFY(w.store->cachedMembership());
    QVERIFY(!p.isMembershipLoading());
}

// Sorts every kind of answer into what it says about the account. The rule that matters is that a
// failure to ask must not look like an answer of no membership.
void TstMembership::refreshWithoutAnswer_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("withEndpoint");
    QTest::addColumn<bool>("known"); // a membership was known before the read
    // "record", "none" (a record without a membership), "cleared" (the service refused:
    // the account has none) or "failed"
    QTest::addColumn<QString>("outcome");

    // A record, or the service's refusal about this account, says what the account has.
    // The service saying it cannot answer now (5xx), a rate limit, and any failure the
    // client makes say nothing about the membership: the one known stays, and the read
    // counts as failed.
    const QList<std::tuple<const char *, ScriptedReply, bool, const char *>> reads{
        {"a record", ScriptedReply::envelope(0, "ok", MemberWorld::memberJson("active", "2099-01-01T00:00:00Z")), true,
         "record"},
        {"no membership: a record without a status", ScriptedReply::envelope(0, "ok", "{}"), true, "none"},
        {"no membership: inactive", ScriptedReply::envelope(0, "ok", R"({"status":"inactive","expired_at":""})"), true,
         "none"},
        {"maintenance: 503 envelope", ScriptedReply::envelope(503, "Maintenance", "null", 503), true, "failed"},
        {"503 envelope on HTTP 200", ScriptedReply::envelope(503, "Maintenance"), true, "failed"},
        {"envelope code 404", ScriptedReply::envelope(404, "No membership"), true, "cleared"},
        {"envelope code 1", ScriptedReply::envelope(1, "Expired"), true, "cleared"},
        {"envelope code 500 on HTTP 500", ScriptedReply::envelope(500, "Internal error", "null", 500), true, "failed"},
        {"envelope code 401", ScriptedReply::envelope(401, "Unauthorized", "null", 401), true, "cleared"},
        {"malformed expiry", ScriptedReply::envelope(0, "ok", MemberWorld::memberJson("active", "someday")), true,
         "failed"},
        {"network error", ScriptedReply::reset(), true, "failed"},
        {"rate limited", ScriptedReply::envelope(429, "Too many requests", "null", 429), true, "failed"},
        {"rate limit in words", ScriptedReply::envelope(7, "Rate limit reached"), true, "failed"},
        {"held past 30 s", ScriptedReply::hang(), true, "failed"},
        {"a proxy's error page", ScriptedReply::raw(502, "<html><body>502 Bad Gateway</body></html>", "text/html"),
         true, "failed"},
        {"HTML with status 200", ScriptedReply::raw(200, "<html>captive portal</html>", "text/html"), true, "failed"},
        {"a record of the wrong shape", ScriptedReply::envelope(0, "ok", R"({"status":5})"), true, "failed"},
        {"a success without a record", ScriptedReply::envelope(0, "ok"), true, "failed"},
        {"no endpoint", ScriptedReply::envelope(1, "never asked"), false, "failed"},
    };
    // Each read is tried with and without an earlier membership. For the answers that say
    // something the result is the same both times; for the failed ones it differs, as an old
    // record is kept or nothing is known.
    for (const auto &[name, reply, withEndpoint, outcome] : reads) {
        for (const bool known : {true, false})
            QTest::newRow(qPrintable(QString::fromLatin1(name) + (known ? ", known before" : ", nothing known")))
                << reply << withEndpoint << known << QString::fromLatin1(outcome);
    }
}

void TstMembership::refreshWithoutAnswer()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, withEndpoint);
    QFETCH(bool, known);
    QFETCH(QString, outcome);
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    const QString cachedExpiry = w.isoIn(7 * 86400);
    // The cached values differ from those of a fresh record: id "cached" instead of "m-1" and a
    // cap of 5. The checks below can thus tell whose membership the provider holds.
    if (known) {
        w.store->setCachedMembership({{"id", "cached"}, {"status", "active"}, {"expired_at", cachedExpiry},
                                      {"usage", QVariantMap{{"cap_bytes", 5}, {"over_quota", false}}}});
        p.applyCachedMembership();
        QVERIFY(p.isMember());
    }
    w.api->script("GET", "/member", reply, -1);
    // Taken away after the world is complete, so the earlier setup is not affected. The read must
    // then fail without a request.
    if (!withEndpoint)
        w.network->setBaseUrl(std::nullopt);

    w.run(p.refreshMembership(), true);
    if (!withEndpoint)
        QCOMPARE(w.api->count("GET", "/member"), 0);

    QVERIFY(!p.isMembershipLoading());
    // The mark has two independent parts: known says that something about the membership is held,
    // failed says that the last read gave no answer. Both are true when an old record outlives a
    // failed read.
    const LoadMark &mark = p.membershipLoad();
    QVERIFY(!mark.loading());
    if (outcome == "record") {
        QCOMPARE(p.membership().value_or(QVariantMap()).value("id").toString(), QStringLiteral("m-1"));
        QVERIFY(p.isMember());
        QVERIFY(!p.isMembershipExpired());
        QVERIFY(mark.known && !mark.failed);
        QVERIFY(!p.isMembershipUnknown());
    } else if (outcome == "none") {
        // What the service said replaces what was known, in the cache too.
        QCOMPARE(p.membership().value_or(QVariantMap()).value("status").toString(), QStringLiteral("inactive"));
        QCOMPARE(w.store->cachedMembership().value_or(QVariantMap()).value("status").toString(),
                 QStringLiteral("inactive"));
        QVERIFY(!p.isMember());
        QVERIFY(p.isMembershipExpired());
        // The usage goes with the old record: the answer had none, so the cached cap of 5 must not
        // remain.
        QCOMPARE(p.capBytes(), 0);
        QVERIFY(mark.known && !mark.failed);
        QVERIFY(!p.isMembershipUnknown());
    } else if (outcome == "cleared") {
        // The account has none: what was known goes, in the cache and the user too.
        QVERIFY(!p.membership());
        QVERIFY(!w.store->cachedMembership());
        QVERIFY(!p.isMember());
        // A refusal is written down as false. After a failed read with nothing known the key is
        // absent instead, and the last branch checks for that.
        QCOMPARE(p.user()->value("is_membership").toBool(), false);
        QCOMPARE(p.capBytes(), 0);
        QVERIFY(mark.known && !mark.failed);
        QVERIFY(!p.isMembershipUnknown());
    } else if (known) {
        QCOMPARE(p.membership().value_or(QVariantMap()).value("id").toString(), QStringLiteral("cached"));
        QCOMPARE(w.store->cachedMembership().value_or(QVariantMap()).value("id").toString(), QStringLiteral("cached"));
        QCOMPARE(p.capBytes(), 5);
        QVERIFY(p.isMember());
        QVERIFY(!p.isMembershipExpired());
        // The text is exactly the cached one, so the failed read did not rewrite it either.
        QCOMPARE(p.membershipExpiresAt().value_or(QString()), cachedExpiry);
        QVERIFY(mark.known && mark.failed);
        QVERIFY(!p.isMembershipUnknown());
    } else {
        // Nothing known and nothing learnt: no record stands in, and the screens can tell
        // that from an account without a membership.
        QVERIFY(!p.membership());
        QVERIFY(!w.store->cachedMembership());
        QVERIFY(!p.isMember());
        QVERIFY(!p.user()->contains("is_membership"));
        QVERIFY(!mark.known && mark.failed);
        // Known and failed together make this out: it is true when nothing is known and the read
        // failed. After a refusal it is false, although there is no membership in either case.
        QVERIFY(p.isMembershipUnknown());
    }
}

// Going over the quota calls for a new service configuration, but the refresh does not fetch it
// while the tunnel is started or starting. It is then kept as pending.
void TstMembership::overQuotaRefreshesConfiguration_data()
{
    QTest::addColumn<QString>("tunnel");
    QTest::addColumn<int>("configRequests");

    QTest::newRow("tunnel started: owed to the next connect") << "STARTED" << 0;
    QTest::newRow("tunnel starting: owed to the next connect") << "STARTING" << 0;
    QTest::newRow("tunnel stopped: refreshed now") << "STOPPED" << 1;
}

void TstMembership::overQuotaRefreshesConfiguration()
{
    QFETCH(QString, tunnel);
    QFETCH(int, configRequests);
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    w.tunnel.status = tunnel;
    // Scripted in every row, also where no request is expected, so that an unwanted fetch would
    // succeed and show up in the count.
    w.scriptConfig(QStringLiteral("bmV3"), -1);
    LogCapture::start();
    const QString line = "[ApiProvider] over-quota config refresh skipped: tunnel is " + tunnel;

    // Within quota first: nothing owed.
    w.scriptMember(MemberWorld::memberJson("active", w.isoIn(86400), false));
    // Sets the over-quota flag to false first, so that the second refresh is a real change from
    // false to true.
    w.run(p.refreshMembership());
    QVERIFY(!p.overQuota());

    w.scriptMember(MemberWorld::memberJson("active", w.isoIn(86400), true));
    w.run(p.refreshMembership());
    QVERIFY(p.overQuota());
    // The configuration may be fetched after the refresh has returned, so the count is polled.
    // Where 0 is expected this passes at once; the wait further down catches a late request.
    QTRY_COMPARE(w.api->count("POST", "/member"), configRequests);
    QCOMPARE(LogCapture::count(line), configRequests ? 0 : 1);
    // Either the fetch was made or it is owed, but not both.
    QCOMPARE(p.overQuotaRefreshPending(), configRequests == 0);
    if (configRequests)
        QTRY_COMPARE(w.store->encodedConfig().value_or(QString()), QStringLiteral("bmV3"));

    // Still over quota on the next refresh: it was already, so nothing more happens.
    w.scriptMember(MemberWorld::memberJson("active", w.isoIn(86400), true));
    w.run(p.refreshMembership());
    // The count already has its final value, so polling would pass immediately. The fixed wait
    // gives an unwanted second request time to arrive.
    QTest::qWait(50);
    QCOMPARE(w.api->count("POST", "/member"), configRequests);
    QCOMPARE(LogCapture::count(line), configRequests ? 0 : 1);
}

// The second row is the hard one: the token is "tok" again, so comparing tokens could not tell the
// old session from the new one.
void TstMembership::lateAnswerOfPreviousSessionChangesNothing_data()
{
    QTest::addColumn<QString>("nextToken"); // empty: signed out only

    QTest::newRow("signed out") << "";
    QTest::newRow("signed in again, the same token back") << "tok";
    QTest::newRow("another account signed in") << "tok-next";
}

void TstMembership::lateAnswerOfPreviousSessionChangesNothing()
{
    QFETCH(QString, nextToken);
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    // The first session's answer: a running membership over its quota, which would also
    // fetch a new service configuration; held back while the session changes.
    ScriptedReply late =
        ScriptedReply::envelope(0, QStringLiteral("ok"), MemberWorld::memberJson("active", w.isoIn(30 * 86400), true));
    // Long enough to outlast the logout and the sign-in below; a later check makes sure that it
    // was.
    late.delayMs = 2500;
    w.api->script("GET", "/member", late);
    w.scriptConfig(QStringLiteral("bGF0ZQ=="), -1);
    auto first = std::make_shared<Outcome<bool>>();
    // Starts the refresh without waiting for it. The outcome is shared so that it can be filled in
    // while the test goes on.
    collect(completion(p.refreshMembership()), first);
    // The session may change once the service has the request. An earlier logout could keep it
    // from being sent and leave nothing to test.
    QTRY_COMPARE(w.api->count("GET", "/member"), 1);

    // Virtual time stands still throughout, so no time-out ends the first call early.
    w.run(p.logout());
    // A day in the past, against 30 days ahead in the held answer, so the two sessions cannot be
    // confused.
    const QString nextExpiry = w.isoIn(-86400);
    if (!nextToken.isEmpty()) {
        // The new session gets the token of the row, which may be the old one.
        w.api->script("POST", "/auth/login",
                      ScriptedReply::envelope(0, QStringLiteral("Login successful"),
                                              R"({"id":"2","token":")" + nextToken.toUtf8() + R"("})"));
        w.api->script("POST", "/user",
                      ScriptedReply::envelope(0, QStringLiteral("ok"), R"({"id":2,"email":"next@example.com","status":"active"})"));
        // The sign-in loads the account data, then refreshes the membership: two reads.
        w.scriptMember(MemberWorld::memberJson("expired", nextExpiry), 2);
        QVERIFY(w.run(p.login(QStringLiteral("next@example.com"), QStringLiteral("pw"), QStringLiteral("Login failed"),
                              std::nullopt, {})));
        // One read of the first session and two of the sign-in.
        QCOMPARE(w.api->count("GET", "/member"), 3);
        QCOMPARE(p.membership().value_or(QVariantMap()).value("status").toString(), QStringLiteral("expired"));
    }
    // If the held answer came too early, the checks below would pass without having tested
    // anything.
    QVERIFY2(!first->done, "the first session's answer came back before the session changed");

    // An absent value becomes an invalid QVariant, which stays distinct from an empty text or map.
    auto opt = [](const auto &value) { return value ? QVariant(*value) : QVariant(); };
    // Gathers what a membership answer can touch: the provider's fields, the user, the store and
    // the error text.
    auto seen = [&] {
        return QVariantMap{
            {"membership", opt(p.membership())},
            {"expiry", p.membershipExpiry() ? QVariant(p.membershipExpiry()->microsSinceEpoch()) : QVariant()},
            {"user", opt(p.user())},
            {"cached membership", opt(w.store->cachedMembership())},
            {"stored expiry", opt(w.store->membershipExpiredAt())},
            {"error", opt(p.errorMessage())},
            {"over quota", p.overQuota()},
            {"cap", p.capBytes()},
            {"allowed countries", p.allowedCountries()},
        };
    };
    const QVariantMap before = seen();
    // This wait is in real time, like the delay of 2.5 seconds, and leaves a wide margin for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 15000);
    // The overtaken call ends normally; it must not throw because its session is gone.
    QVERIFY(!first->error);
    QTest::qWait(50);
    const QVariantMap after = seen();
    // Compared key by key, so that a failure names the value that changed.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(!p.isMembershipLoading());
    // The late record was over its quota, so applying it would have asked for a new configuration.
    QCOMPARE(w.api->count("POST", "/member"), 0);
    QCOMPARE(p.authToken(), nextToken.isEmpty() ? std::nullopt : std::optional<QString>(nextToken));
}

// The cache has two separate effects. The quota is taken over in every row, while the expiry
// changes the provider when it can be read and lies ahead.
void TstMembership::cachedMembership_data()
{
    QTest::addColumn<QString>("cachedExpiry"); // "past", "future", "unreadable" or ""
    QTest::addColumn<bool>("expiryReplaced");
    QTest::addColumn<bool>("isMember");

    QTest::newRow("running") << "future" << true << true;
    QTest::newRow("passed: the earlier expiry stays, no longer a member") << "past" << false << false;
    // The member flag stays true here because the earlier refresh set it; the cached status alone
    // would not end or grant it in this row.
    QTest::newRow("unreadable: nothing changes past the quota") << "unreadable" << false << true;
    QTest::newRow("none: nothing changes past the quota") << "" << false << true;
}

void TstMembership::cachedMembership()
{
    QFETCH(QString, cachedExpiry);
    QFETCH(bool, expiryReplaced);
    QFETCH(bool, isMember);
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    // A fresh membership sets the expiry the cache may or may not replace.
    const QString earlier = w.isoIn(3 * 86400);
    w.scriptMember(MemberWorld::memberJson("active", earlier));
    w.run(p.refreshMembership());
    QVERIFY(p.isMember());
    const DateTime earlierExpiry = *p.membershipExpiry();

    const QString text = cachedExpiry == "future" ? w.isoIn(9 * 86400)
        : cachedExpiry == "past"                  ? w.isoIn(-86400)
        : cachedExpiry == "unreadable"            ? QStringLiteral("soon")
                                                  : QString();
    QVariantMap cached{{"id", "c-1"}, {"status", "active"}, {"expired_at", text},
                       {"usage", QVariantMap{{"month_bytes", 42}, {"over_quota", true}}}};
    // Cleared first, so that the stored expiry checked below can come from the cached map alone
    // and not from the refresh.
    w.store->clearMembership();
    w.store->setCachedMembership(cached);
    // The store keeps the expiry text of the cached map on its own when there is one, without
    // judging whether it can be read.
    QCOMPARE(w.store->membershipExpiredAt().has_value(), !text.isEmpty());

    p.applyCachedMembership();
    QCOMPARE(p.membership().value_or(QVariantMap()).value("id").toString(), QStringLiteral("c-1"));
    QCOMPARE(p.monthBytes(), 42);
    QVERIFY(p.overQuota());
    QCOMPARE(p.isMember(), isMember);
    if (expiryReplaced)
        QCOMPARE(p.membershipExpiry()->microsSinceEpoch(), w.clock->wallMicros() + 9LL * 86400 * 1'000'000);
    else
        QCOMPARE(*p.membershipExpiry(), earlierExpiry);
    const QString userExpiry = p.user()->value("expired_at").toString();
    // The user's text follows a past expiry although membershipExpiry() does not: for "past" the
    // provider keeps the earlier instant and the user shows the new text.
    QCOMPARE(userExpiry, cachedExpiry == "future" || cachedExpiry == "past" ? text : earlier);
}

// The returned value is the over-quota flag from before the call, so a caller can detect the
// change. For "only over quota" it is false while the new flag is true.
void TstMembership::trafficQuota_data()
{
    QTest::addColumn<bool>("overBefore");
    // A QVariant because a column has to tell no usage from an empty usage map.
    QTest::addColumn<QVariant>("usage"); // invalid: none
    QTest::addColumn<bool>("returned");
    QTest::addColumn<QVariantMap>("json");

    const QVariantMap cleared{{"month_bytes", 0}, {"cap_bytes", 0}, {"show_warning", false}, {"over_quota", false},
                              {"allowed_countries", QVariantList()}, {"resets_at", ""}};
    QVariantMap onlyOver = cleared;
    onlyOver["over_quota"] = true;
    // 10.7 is cut to 10, and the country 5 becomes the text "5", the same conversions as in the
    // record.
    const QVariantMap full{{"month_bytes", 10.7}, {"cap_bytes", 20}, {"show_warning", true}, {"over_quota", true},
                           {"allowed_countries", QVariantList{"JP", 5}}, {"resets_at", "2026-02-01"}};
    const QVariantMap fullJson{{"month_bytes", 10}, {"cap_bytes", 20}, {"show_warning", true}, {"over_quota", true},
                               {"allowed_countries", QVariantList{"JP", "5"}}, {"resets_at", "2026-02-01"}};
    // Unlike MembershipInfo::fromJson(), which throws for a flag that is not a bool, this path
    // falls back to the default and goes on.
    QVariantMap wrongKinds{{"month_bytes", "many"}, {"show_warning", "yes"}, {"allowed_countries", "JP"}};

    QTest::newRow("none clears all and answers the previous flag") << true << QVariant() << true << cleared;
    QTest::newRow("only over quota") << false << QVariant(QVariantMap{{"over_quota", true}}) << false << onlyOver;
    // Covers both forms of null that a map can hold: a QVariant with a null pointer and an invalid
    // QVariant.
    QTest::newRow("nulls take their fallbacks")
        << true << QVariant(QVariantMap{{"over_quota", QVariant::fromValue(nullptr)}, {"resets_at", QVariant()}}) << true
        << cleared;
    QTest::newRow("every field") << false << QVariant(full) << false << fullJson;
    QTest::newRow("values of the wrong kind take their fallbacks") << false << QVariant(wrongKinds) << false << cleared;
}

void TstMembership::trafficQuota()
{
    QFETCH(bool, overBefore);
    QFETCH(QVariant, usage);
    QFETCH(bool, returned);
    QFETCH(QVariantMap, json);
    auto &w = *new MemberWorld;
    ApiProvider &p = w.makeProvider();
    // Starts from values that are not the defaults. A field the row leaves out must return to its
    // default, so neither the 99 nor "DE" may survive.
    p.applyTrafficQuota(QVariantMap{{"month_bytes", 99}, {"over_quota", overBefore}, {"allowed_countries", QVariantList{"DE"}}});
    QSignalSpy changed(&p, &ApiProvider::changed);

    const std::optional<QVariantMap> arg = usage.isValid() ? std::optional<QVariantMap>(usage.toMap()) : std::nullopt;
    QCOMPARE(p.applyTrafficQuota(arg), returned);
    QCOMPARE(p.trafficQuotaJson(), json);
    // Applying the quota is silent. The caller has to notify, which lets it change several things
    // first.
    QCOMPARE(changed.count(), 0);

    p.clearTrafficQuota();
    QCOMPARE(p.trafficQuotaJson(), (QVariantMap{{"month_bytes", 0}, {"cap_bytes", 0}, {"show_warning", false},
                                                {"over_quota", false}, {"allowed_countries", QVariantList()},
                                                {"resets_at", ""}}));
}

// The user's expired_at wins as soon as the key is present, even when its text is empty or
// unreadable. The kept expiry is used when there is no user or no such key.
void TstMembership::expiryGetters_data()
{
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<QVariant>("userExpiry"); // invalid: key absent
    QTest::addColumn<bool>("withExpiry");
    QTest::addColumn<QVariant>("expiresAt"); // invalid: none
    QTest::addColumn<bool>("expired");

    QTest::newRow("user's text wins") << true << QVariant("2026-01-05T00:00:00Z") << true
                                      << QVariant("2026-01-05T00:00:00Z") << false;
    QTest::newRow("user's past text") << true << QVariant("2025-12-05T00:00:00Z") << false
                                      << QVariant("2025-12-05T00:00:00Z") << true;
    // A kept expiry in the future exists in this row and still does not help: the empty text
    // decides.
    QTest::newRow("user's empty text is expired") << true << QVariant("") << true << QVariant("") << true;
    QTest::newRow("user's unreadable text is expired") << true << QVariant("soon") << false << QVariant("soon") << true;
    // The kept expiry is an instant and not the given text, so it comes back formatted in UTC with
    // milliseconds.
    QTest::newRow("user without it: the kept expiry in UTC") << true << QVariant() << true
                                                             << QVariant("2026-01-02T00:00:00.000Z") << false;
    QTest::newRow("no user: the kept expiry") << false << QVariant() << true << QVariant("2026-01-02T00:00:00.000Z")
                                              << false;
    QTest::newRow("nothing known") << false << QVariant() << false << QVariant() << true;
}

void TstMembership::expiryGetters()
{
    QFETCH(bool, withUser);
    QFETCH(QVariant, userExpiry);
    QFETCH(bool, withExpiry);
    QFETCH(QVariant, expiresAt);
    QFETCH(bool, expired);
    auto &w = *new MemberWorld;
    ApiProvider &p = w.makeProvider();
    if (withExpiry)
        w.run(p.applyMemberStatus({{"status", "active"}, {"expired_at", "2026-01-02T00:00:00"}}));
    if (withUser) {
        QVariantMap user{{"id", 1}};
        if (userExpiry.isValid())
            user.insert("expired_at", userExpiry);
        // Raises the service's signal directly, so the provider gets this user without a sign-in
        // or a request.
        Q_EMIT w.service->userChanged(user);
    }
    const std::optional<QString> actual = p.membershipExpiresAt();
    QCOMPARE(actual ? QVariant(*actual) : QVariant(), expiresAt);
    QCOMPARE(p.isMembershipExpired(), expired);
    // Expiry alone grants nothing: no row makes the account a member, although some have a status
    // of active and time left.
    QCOMPARE(p.isMember(), false);
}

// The store's expiry is an hour ahead at first. With the store detached there is nothing to ask,
// and the answer must be the cautious one, expired.
void TstMembership::storedExpiryWithoutStore()
{
    auto &w = *new MemberWorld;
    ApiProvider &p = w.makeProvider();
    w.store->setCachedMembership({{"status", "active"}, {"expired_at", w.isoIn(3600)}});
    QVERIFY(!p.isStoredMembershipExpired());
    p.attachStore(nullptr);
    QVERIFY(p.isStoredMembershipExpired());
}

void TstMembership::zonelessExpiryIsLocalOnlyForTheExpiryCheck()
{
    // Needs a zone east of UTC: the test entry of this case runs with TZ=Asia/Tokyo.
    if (qgetenv("TZ") != "Asia/Tokyo")
        QSKIP("runs under TZ=Asia/Tokyo");
    auto &w = signedInWorld();
    ApiProvider &p = *w.provider;
    // Five hours ahead as UTC, four hours past as Tokyo's wall clock.
    const QString zoneless = QStringLiteral("2026-01-01T05:00:00");
    w.scriptMember(MemberWorld::memberJson("active", zoneless));
    w.run(p.refreshMembership());

    // The provider keeps the instant from the UTC reading, five hours ahead.
    QCOMPARE(p.membershipExpiry()->microsSinceEpoch(), w.clock->wallMicros() + 5LL * 3600 * 1'000'000);
    QVERIFY(!MembershipInfo::fromMap(*p.membership()).isExpired());
    QVERIFY(p.isMember());
    QCOMPARE(p.membershipExpiresAt().value_or(QString()), zoneless);
    // The check reads the text "2026-01-01T05:00:00" in the local zone. In Tokyo that is 20:00 UTC
    // of the day before, four hours ago, so the account is a member and expired at the same time.
    QVERIFY(p.isMembershipExpired());
    // With a zone the check agrees with the record.
    QVariantMap user = *p.user();
    // The same digits with a Z leave no room for the local zone: both readings give five hours
    // ahead.
    user["expired_at"] = QStringLiteral("2026-01-01T05:00:00Z");
    Q_EMIT w.service->userChanged(user);
    QVERIFY(!p.isMembershipExpired());
}

// Needs an event loop for the local service but no GUI. The .moc include comes last because it
// refers to the class defined above.
QTEST_GUILESS_MAIN(TstMembership)
#include "tst_membership.moc"
