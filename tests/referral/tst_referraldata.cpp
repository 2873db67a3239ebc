// The referral programme's data in ApiService and ApiProvider against the local service
// on virtual time: the cached reads and their wrappers, the affiliate code with its
// fall-backs, the downline, commissions and statistics with their persisted copies, the
// rules with the payout settings and the short-link domains, and answers of an earlier
// sign-in that arrive after the next one.

#include "tst_shop_support.h"

#include "pricingrule.h"

#include <QTest>

using namespace std::chrono_literals;

// Drives the referral calls of ApiService and ApiProvider against scripted replies and checks the
// results in the provider's fields, in the service's kept answers, in the store and in the number
// of requests sent. A test usually builds a world, scripts a reply for a method and route, runs a
// load and then compares. The reply has to be scripted before the load that uses it. Time comes
// from the world's clock, so cache ages and timeouts pass without real waiting. ScriptedReply is
// registered as a metatype so that a data row can carry one.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Builds a fresh world and its provider for one test. It is made with new and nothing here deletes
// it, so the references stay valid even for an answer that comes in after the test function has
// returned.
ShopWorld &world(bool signedIn = true)
{
    auto *w = new ShopWorld(signedIn);
    w->makeProvider();
    return *w;
}

// Puts the members into a rule object as they are: "a":1 becomes {"rule":{"id":1,"a":1}}. The
// caller supplies valid JSON members, and at least one, because a comma is already written before
// them.
QByteArray ruleJson(const QByteArray &members)
{
    return "{\"rule\":{\"id\":1," + members + "}}";
}

// The three lists belong together by index: position 1 gives a rate of 0.05, 10 members and a
// revenue of 10000. The comma ending the first literal joins it to the second.
const QByteArray kThreeTiers = R"("default_commission_rates":[0.1,0.05,0.02],"referral_requirements":[0,10,50],)"
                               R"("revenue_requirements":[0,10000,50000])";

} // namespace

// Groups the tests by what they load: plain reads, the affiliate code, the downline and
// commissions, the rules, and answers that come too late. A slot ending in _data supplies the rows
// for the slot of the same name without it. Every test makes its own world, so only state outside
// a world has to be reset between tests.
class TstReferralData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // PricingRule keeps its rule outside the world. Without this reset, a rule fetched by one test
    // could answer the next one, and the counts of rule requests would be wrong.
    void init() { PricingRule::resetForTests(); }
    void cleanup();

    void cachedReads_data();
    void cachedReads();
    void rateLimitedFallsBackInTheServiceOnly();
    void failureTextsOfTheService();

    void affiliateInfo_data();
    void affiliateInfo();
    void missingKeyFromAFilledSlot();
    void affiliateTimesOut();
    void referralCodeWhileLoading();

    void downlineShowsThePersistedCopyFirst();
    void downlineCounts();
    void commissionsAndForce();
    void referralStats();

    void rules_data();
    void rules();
    void persistedRulesAreTakenUntilSignOut();
    void shortDomains_data();
    void shortDomains();

    void answersOfAnEarlierSignInAreDropped_data();
    void answersOfAnEarlierSignInAreDropped();
    void lateAffiliateAnswerWritesNothingForTheNextAccount();
};

// Runs after each test and each data row. The shared HTTP client goes first, then the event loop
// gets 20 ms of real time for pending callbacks and deletions, and the clock is taken away last,
// so that this late work still finds it.
void TstReferralData::cleanup()
{
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

// method and route name the request to count, and call picks the service method. The rows that
// send again are those with a depth or a forced read, which must not be served from a kept answer.
void TstReferralData::cachedReads_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<bool>("sendsAgain"); // within 300 s of the first read

    QTest::newRow("affiliate information") << "affiliate" << QByteArray("GET") << QByteArray("/affiliate") << false;
    QTest::newRow("referral statistics (downline without depth)") << "stats" << QByteArray("POST") << QByteArray("/affiliate") << false;
    QTest::newRow("downline with a depth") << "downline" << QByteArray("POST") << QByteArray("/affiliate") << true;
    QTest::newRow("commission history") << "history" << QByteArray("POST") << QByteArray("/commission") << false;
    // The exclamation mark is this test's own sign for a forced read; it is turned into the force
    // argument.
    QTest::newRow("forced commission history") << "history!" << QByteArray("POST") << QByteArray("/commission") << true;
    QTest::newRow("forced commission stats") << "summary!" << QByteArray("GET") << QByteArray("/commission") << true;
}

// Reads at 0, 299 and 301 seconds. A kept answer gives request counts of 1, 1 and 2; a read that
// bypasses it gives 1, 2 and 3. The second result must equal the first in both cases.
void TstReferralData::cachedReads()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, route);
    QFETCH(bool, sendsAgain);
    auto &w = world();
    // Every call name without a branch of its own falls through to the commission statistics.
    auto read = [&]() -> QVariantMap {
        if (call == "affiliate")
            return w.run(w.service->getReferralCode());
        if (call == "stats")
            return w.run(w.service->getReferralStats());
        if (call == "downline")
            return w.run(w.service->getDownlineData(2));
        if (call.startsWith("history"))
            return w.run(w.service->getCommissionHistory(call.endsWith('!')));
        return w.run(w.service->getCommissionStats(call.endsWith('!')));
    };
    const QVariantMap first = read();
    QCOMPARE(first.value("code").toInt(), 0);
    QVERIFY(first.value("data").toMap().size() > 0);
    QCOMPARE(w.api->count(method, route), 1);
    w.clock->advance(299s);
    QCOMPARE(read(), first);
    QCOMPARE(w.api->count(method, route), sendsAgain ? 2 : 1);
    // One filled time serves every slot: past 300 s everything is asked again.
    w.clock->advance(2s);
    read();
    QCOMPARE(w.api->count(method, route), sendsAgain ? 3 : 2);
    // Statistics and downline use the same method and route, so only the body shows which of them
    // was sent: "{}" or a depth of 2.
    if (method == "POST" && route == "/affiliate")
        QCOMPARE(w.last(method, route).body, call == "downline" ? QByteArray(R"({"depth":2})") : QByteArray("{}"));
}

// Fills the slot with a good answer, lets it age past 300 s and then has the service answer 429.
// It compares what fetchAffiliateInfo returns with what is left for the provider.
void TstReferralData::rateLimitedFallsBackInTheServiceOnly()
{
    auto &w = world();
    w.run(w.provider->loadAffiliateInfo());
    QCOMPARE(w.provider->affiliateCode(), QStringLiteral("DEMO42"));
    QCOMPARE(w.provider->affiliateTier(), 2);
    w.clock->advance(301s);
    // The 2 covers both requests that follow, the direct fetch and the provider's load; the first
    // failure must not count as a fresh answer for the second.
    w.api->script("GET", "/affiliate", ShopWorld::answer(429, "Too many requests", "null", 429), 2);
    const QVariantMap fetched = w.run(w.service->fetchAffiliateInfo());
    // The code stays 429 although data comes with it, so a caller can tell old data from a fresh
    // answer.
    QCOMPARE(fetched.value("code").toInt(), 429);
    QCOMPARE(fetched.value("message").toString(), QStringLiteral("Rate limit exceeded. Using cached data."));
    QCOMPARE(fetched.value("data").toMap().value("code").toString(), QStringLiteral("DEMO42"));
    // The wrapper passes the code without the data; the provider keeps its fields and,
    // without a code of the user's own, says it has none.
    w.run(w.provider->loadAffiliateInfo());
    QCOMPARE(w.provider->affiliateCode(), QStringLiteral("DEMO42"));
    QCOMPARE(w.provider->affiliateTier(), 2);
    QCOMPARE(w.provider->errorMessage().value_or(QString()), QStringLiteral("Failed to load referral code"));
}

// Takes the same failure through three states: with nothing kept the data is null, with a kept
// answer the old data comes along and the text says so, and through the get wrapper only the code
// is left.
void TstReferralData::failureTextsOfTheService()
{
    auto &w = world();
    w.raiseFor("/commission");
    const QVariantMap empty = w.run(w.service->fetchCommissionStats(true));
    QCOMPARE(empty.value("code").toInt(), 500);
    QCOMPARE(empty.value("message").toString(),
             QStringLiteral("Failed to fetch commission stats: interceptor refused /commission"));
    QVERIFY(empty.value("data").isNull());
    w.stopRaising();
    // This successful read between the two failures is what fills the slot for the fall-back.
    w.run(w.service->fetchCommissionStats(true));
    w.raiseFor("/commission");
    // Forced, because the slot was filled a moment ago and a plain read could be served from it
    // without meeting the failure.
    const QVariantMap cached = w.run(w.service->fetchCommissionStats(true));
    QCOMPARE(cached.value("message").toString(),
             QStringLiteral("Failed to fetch commission stats: interceptor refused /commission. Using cached data."));
    QCOMPARE(cached.value("data").toMap().value("this_month").toInt(), 2690);
    const QVariantMap wrapped = w.run(w.service->getCommissionStats(true));
    QCOMPARE(wrapped.value("code").toInt(), 500);
    QVERIFY(wrapped.value("data").isNull());

    // Signed out: no request.
    w.service->setAuthToken(std::nullopt);
    const QVariantMap out = w.run(w.service->getReferralCode());
    QCOMPARE(out.value("code").toInt(), 401);
    QCOMPARE(out.value("message").toString(), QStringLiteral("Authentication required"));
}

void TstReferralData::affiliateInfo_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // An invalid QVariant means that no user map is set for the row.
    QTest::addColumn<QVariant>("ownCode"); // the user map's "referral_code"
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("tier");
    QTest::addColumn<QString>("error");

    const ScriptedReply noTier = ShopWorld::answer(
        0, "ok", R"({"id":1,"code":"ZZ9","total_count":3,"total_commission":10,"status":"active","created_at":"2024-01-01T00:00:00Z"})");
    // The tier is the text "3". It is not converted, so the load fails and the tier stays at 1.
    const ScriptedReply stringTier = ShopWorld::answer(
        0, "ok", R"({"id":1,"code":"ZZ9","tier":"3","total_count":3,"total_commission":10,"status":"active","created_at":"2024-01-01T00:00:00Z"})");
    // This reply is never sent: the test recognises the row by its name and leaves the world's
    // demo answer in place.
    QTest::newRow("the service's code and tier") << ShopWorld::answer(0, "ok", "unused") << QVariant() << "DEMO42" << 2 << "";
    QTest::newRow("no tier: the user's own code") << noTier << QVariant("OWN1") << "OWN1" << 1 << "";
    QTest::newRow("no tier and no own code") << noTier << QVariant() << "" << 1 << "Failed to load referral code";
    QTest::newRow("a tier of the wrong type") << stringTier << QVariant() << "" << 1 << "Failed to load referral code";
    QTest::newRow("server error: the own code")
        << ShopWorld::answer(500, "boom", "null", 500) << QVariant("OWN1") << "OWN1" << 1 << "";
}

// Loads the affiliate information once and checks the code, the tier and the error together. With
// a usable answer the service's code wins; otherwise the user's own code is shown without an
// error, and only when both are missing does the error appear.
void TstReferralData::affiliateInfo()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QVariant, ownCode);
    QFETCH(QString, code);
    QFETCH(int, tier);
    QFETCH(QString, error);
    auto &w = world();
    if (ownCode.isValid())
        w.service->setCurrentUser(QVariantMap{{"id", 1001}, {"referral_code", ownCode}});
    if (QTest::currentDataTag() != QByteArray("the service's code and tier"))
        w.api->script("GET", "/affiliate", reply);
    // The user map was set without being published, so the test does not rely on the world's
    // provider having noticed it. A new provider is made afterwards and has to be given the store
    // by hand.
    auto &p = *new ApiProvider(*w.service);
    p.attachStore(w.store);
    w.run(p.loadAffiliateInfo());
    QCOMPARE(p.affiliateCode(), code);
    // Once nothing is loading, the shown code and the stored code are the same, including when
    // both are empty.
    QCOMPARE(p.referralCode(), code);
    QCOMPARE(p.affiliateTier(), tier);
    QCOMPARE(p.errorMessage().value_or(QString()), error);
    QVERIFY(!p.isLoading());
}

// Fills the slot by hand with an answer that lacks total_count. The code "X1" and tier 3 are
// present, yet neither may be taken: an incomplete answer changes no field.
void TstReferralData::missingKeyFromAFilledSlot()
{
    auto &w = world();
    // NET's reader never lets such an answer through; a kept result can still lack a key.
    w.service->cached().affiliateInfo =
        QVariantMap{{"code", 0}, {"message", "ok"}, {"data", QVariantMap{{"code", "X1"}, {"tier", 3}}}};
    // Without a fill time the slot would not count as fresh, and the load would send a request
    // instead of using the map.
    w.service->markCacheFilled();
    w.run(w.provider->loadAffiliateInfo());
    QCOMPARE(w.api->count("GET", "/affiliate"), 0);
    QCOMPARE(w.provider->errorMessage().value_or(QString()), QStringLiteral("API missing: total_count"));
    QCOMPARE(w.provider->affiliateCode(), QString());
    QCOMPARE(w.provider->affiliateTier(), 1);
}

void TstReferralData::affiliateTimesOut()
{
    auto &w = world();
    w.api->script("GET", "/affiliate", ScriptedReply::hang(), -1);
    const qint64 started = w.clock->monotonicMillis();
    // Nothing here advances the clock, so this run has to let virtual time pass by itself until
    // the limit of 30 s ends the load.
    w.run(w.provider->loadAffiliateInfo(), true);
    QCOMPARE(w.clock->monotonicMillis() - started, qint64(30000));
    QCOMPARE(w.provider->errorMessage().value_or(QString()), QStringLiteral("Request timed out. Please try again."));
    QVERIFY(!w.provider->isLoading());
}

// Follows the shown code through its states: empty while idle, "..." while loading, and the user's
// own code as soon as it is known, even though the load then fails.
void TstReferralData::referralCodeWhileLoading()
{
    auto &w = world();
    w.api->script("GET", "/affiliate", ShopWorld::delayed(ShopWorld::answer(500, "later", "null", 500), 150));
    auto *p = w.provider;
    QCOMPARE(p->referralCode(), QString());
    auto running = p->loadAffiliateInfo();
    QCOMPARE(p->referralCode(), QStringLiteral("..."));
    // The user's own code shows while loading too.
    const QVariantMap own{{"id", 1001}, {"referral_code", "OWN1"}};
    // Setting the user changes the service only; publishing is what tells the provider. The news
    // may need a turn of the event loop, hence the retrying comparison.
    w.service->setCurrentUser(own);
    w.service->publishUser(own);
    QTRY_COMPARE(p->referralCode(), QStringLiteral("OWN1"));
    w.run(std::move(running));
    QCOMPARE(p->referralCode(), QStringLiteral("OWN1"));
}

// The stored copy has levels 1 and the answer has levels 0, so each comparison shows which of the
// two the provider holds. The answer must also replace the copy in the store.
void TstReferralData::downlineShowsThePersistedCopyFirst()
{
    auto &w = world();
    const QVariantMap persisted{{"levels", 1}, {"downline", QVariantList{QVariantList{QVariantMap{{"id", 9}}}}}};
    w.store->setDownlineData(persisted);
    w.api->script("POST", "/affiliate", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"levels":0,"downline":[]})"), 100));
    // The load is started but not awaited, so the next check sees the copy while the delayed
    // answer is still out.
    auto running = w.provider->loadDownline();
    // Before the request is answered.
    QCOMPARE(w.provider->downlineData(), persisted);
    w.run(std::move(running));
    QCOMPARE(w.provider->downlineData().value("downline").toList().size(), 0);
    QCOMPARE(w.store->downline()->value("levels").toInt(), 0);
    // The depth is the tier.
    QCOMPARE(w.last("POST", "/affiliate").body, QByteArray(R"({"depth":1})"));
    // A provider that holds a downline ignores the copy.
    w.store->setDownlineData(persisted);
    w.api->script("POST", "/affiliate", ShopWorld::answer(500, "no", "null", 500));
    w.run(w.provider->loadDownline());
    QCOMPARE(w.provider->downlineData().value("levels").toInt(), 0);
    // A failed downline load leaves no error behind when there is data to show.
    QCOMPARE(w.provider->errorMessage(), std::nullopt);
}

// Compares two counts over the same stored downline: all entries per level, and those who joined
// since the start of the month.
void TstReferralData::downlineCounts()
{
    auto &w = world();
    // 14:00 UTC on 1 March 2024.
    w.clock->setWallMicros(parseDateTime(QStringLiteral("2024-03-01T14:00:00Z")).microsSinceEpoch());
    // At the month start; a second before; without a zone (UTC); unparsable; no time.
    // The service's reader refuses the unparsable one, so it comes from the stored copy.
    const QVariantList level1{QVariantMap{{"created_at", "2024-03-01T00:00:00Z"}},
                              QVariantMap{{"created_at", "2024-02-29T23:59:59Z"}}};
    const QVariantList level3{QVariantMap{{"created_at", "2024-03-01T00:00:00"}}, QVariantMap{{"created_at", "yesterday"}},
                              QVariantMap{{"id", 3}}, QVariant("not a member")};
    w.store->setDownlineData(QVariantMap{{"downline", QVariantList{level1, QVariant(), level3}}});
    // The failing answer leaves the stored copy as the data in use.
    w.api->script("POST", "/affiliate", ShopWorld::answer(500, "no", "null", 500));
    w.run(w.provider->loadDownline());
    // Plain list sizes: 2 entries, 0 for the null level and 4 for the last one, where even the
    // entry that is not a map counts.
    QCOMPARE(w.provider->downlineCountByLevel(), (QList<qint64>{2, 0, 4}));
    // In the first level only the entry at midnight on 1 March counts, as the other is a second
    // too early. In the third only the time without a zone counts; the unreadable time, the
    // missing time and the text are skipped without an error.
    QCOMPARE(w.provider->downlineMembers(), (QList<qint64>{1, 0, 1}));
}

// A commission load has two parts, GET for the statistics and POST for the history. Each unforced
// load within 300 s adds no request and each forced one adds two, so the sum of both counts goes
// 2, 2, 4.
void TstReferralData::commissionsAndForce()
{
    auto &w = world();
    w.store->setCommissionStats(QVariantMap{{"total_earned", 1}});
    w.store->setCommissionHistory(QVariantList{QVariantMap{{"id", 1}}});
    // Only the statistics are scripted and delayed. The history comes from the demo data, whose 12
    // entries are easily told from the single stored one.
    w.api->script("GET", "/commission", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"total_earned":5,"this_month":2,"total_count":1,"total_commission":5,"by_distance":{"1":5}})"), 100));
    auto running = w.provider->loadCommissions();
    QCOMPARE(w.provider->commissionStats().value("total_earned").toInt(), 1);
    QCOMPARE(w.provider->commissionHistory().size(), 1);
    w.run(std::move(running));
    QCOMPARE(w.provider->commissionStats().value("total_earned").toInt(), 5);
    QCOMPARE(w.provider->commissionHistory().size(), 12); // the demo member's
    QCOMPARE(w.store->commissionHistory()->size(), 12);
    QCOMPARE(w.store->commissionStats()->value("this_month").toInt(), 2);
    // Within 300 s: from the slots unless forced.
    w.run(w.provider->loadCommissions());
    QCOMPARE(w.api->count("GET", "/commission") + w.api->count("POST", "/commission"), 2);
    w.run(w.provider->loadCommissions(true));
    QCOMPARE(w.api->count("GET", "/commission") + w.api->count("POST", "/commission"), 4);
    // One part failing still counts as a load.
    w.api->script("POST", "/commission", ShopWorld::answer(500, "no", "null", 500));
    w.run(w.provider->loadCommissions(true));
    QCOMPARE(w.provider->errorMessage(), std::nullopt);
    QCOMPARE(w.provider->commissionHistory().size(), 12);
}

// The provider keeps the statistics twice: as typed fields and as a map of texts. An answer
// replaces the map as a whole but changes only those fields whose keys it has.
void TstReferralData::referralStats()
{
    auto &w = world();
    // The stored statistics first, while nothing is shown yet.
    w.store->setReferralStats(QVariantMap{{"total_referrals", 7}, {"current_tier", "Gold"}, {"conversion_rate", 0.25},
                                          {"next_tier", QVariant()}, {"levels", 1}});
    w.api->script("POST", "/affiliate", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"levels":3,"downline":[]})"), 100));
    auto running = w.provider->loadReferralStats();
    QCOMPARE(w.provider->totalReferrals(), 7);
    QCOMPARE(w.provider->currentTier(), QStringLiteral("Gold"));
    QCOMPARE(w.provider->conversionRate(), 0.25);
    // The stored null becomes an empty text, while numbers become their digits, such as "3" below.
    QCOMPARE(w.provider->referralStatsTexts().value("next_tier"), QString());
    // Then the answer: the downline document, whose absent keys keep the fields.
    w.run(std::move(running));
    QCOMPARE(w.provider->referralStatsTexts().value("levels"), QStringLiteral("3"));
    // The new answer has no total_referrals, so the text is gone while the field keeps its 7.
    QVERIFY(!w.provider->referralStatsTexts().contains("total_referrals"));
    QCOMPARE(w.provider->totalReferrals(), 7);
    QCOMPARE(w.store->referralStats()->value("levels").toInt(), 3);
    // A value of the wrong type changes nothing.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             w.provider->applyReferralStats(QVariantMap{{"total_referrals", 9}, {"current_tier", 3}}));
    QCOMPARE(w.provider->totalReferrals(), 7);
    QCOMPARE(w.provider->referralStatsTexts().value("levels"), QStringLiteral("3"));
}

// There is one row per rate, five at most, and row i takes its thresholds from position i of the
// requirement lists, or 0 where a list is too short. The indirect rates are those after the first,
// in percent. The first percentage comes from first_commission_rates, or from the first default
// rate if that is absent.
void TstReferralData::rules_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("thresholds"); // [member, commission] per row
    QTest::addColumn<QVariantList>("indirect");
    QTest::addColumn<int>("firstPercent"); // -1: none
    QTest::addColumn<QString>("error");

    QTest::newRow("three rates, three rows")
        << kThreeTiers << QStringList{"Bronze", "Silver", "Gold"}
        << QVariantList{QVariantList{0, 0}, QVariantList{10, 10000}, QVariantList{50, 50000}} << QVariantList{5, 2} << 10 << "";
    // Rates are rounded but money is cut: 0.205 gives 21 and 0.005 gives 1, while 1999.9 gives
    // 1999. All six indirect rates stay although there are only five rows.
    QTest::newRow("seven rates: five rows, short requirement lists, a fraction cut")
        << QByteArray(R"("default_commission_rates":[0.1,0.05,0.04,0.03,0.02,0.01,0.005],"referral_requirements":[0,10],)"
                      R"("revenue_requirements":[0,1999.9],"first_commission_rates":[0.205])")
        << QStringList{"Bronze", "Silver", "Gold", "Platinum", "Diamond"}
        << QVariantList{QVariantList{0, 0}, QVariantList{10, 1999}, QVariantList{0, 0}, QVariantList{0, 0}, QVariantList{0, 0}}
        << QVariantList{5, 4, 3, 2, 1, 1} << 21 << "";
    // 12.5 percent rounds up to 13. Empty requirement lists are accepted and give zero thresholds,
    // unlike the missing list in the next row.
    QTest::newRow("one rate: one row, no indirect rates")
        << QByteArray(R"("default_commission_rates":[0.125],"referral_requirements":[],"revenue_requirements":[])")
        << QStringList{"Bronze"} << QVariantList{QVariantList{0, 0}} << QVariantList{} << 13 << "";
    QTest::newRow("missing requirements")
        << QByteArray(R"("default_commission_rates":[0.1],"revenue_requirements":[])") << QStringList{} << QVariantList{}
        << QVariantList{} << -1 << "API missing: referral_requirements";
    // The rate is a text that looks like a number. It is not converted, and the whole rule is
    // refused.
    QTest::newRow("a rate that is no number")
        << QByteArray(R"("default_commission_rates":["0.1"],"referral_requirements":[],"revenue_requirements":[])")
        << QStringList{} << QVariantList{} << QVariantList{} << -1 << "Invalid data format received from server.";
}

// Loads one rule and compares the rows built from it. A refused rule must leave no rows, no first
// percentage and nothing in the store.
void TstReferralData::rules()
{
    QFETCH(QByteArray, rule);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, thresholds);
    QFETCH(QVariantList, indirect);
    QFETCH(int, firstPercent);
    QFETCH(QString, error);
    auto &w = world();
    w.api->script("GET", "/public/rule", ShopWorld::answer(0, "ok", ruleJson(rule)));
    w.run(w.provider->loadReferralRules());
    QCOMPARE(w.provider->errorMessage().value_or(QString()), error);
    const QVariantList rows = w.provider->rewards();
    QStringList gotNames;
    QVariantList gotThresholds;
    for (const QVariant &r : rows) {
        const QVariantMap row = r.toMap();
        gotNames << row.value("name").toString();
        const QVariantMap t = row.value("threshold").toMap();
        gotThresholds << QVariant(QVariantList{t.value("member").toInt(), t.value("commission").toInt()});
        // The expected value is derived from the rule's text: one row has a first rate of 0.125
        // and gives 13, the others start at 0.1 and give 10.
        QCOMPARE(row.value("direct_commission").toInt(), rows.isEmpty() ? 0 : qRound(rule.contains("0.125") ? 12.5 : 10.0));
        // Every row carries the same full list of indirect rates, whatever its position.
        QCOMPARE(row.value("indirect_commission").toList().size(), indirect.size());
        for (int i = 0; i < indirect.size(); ++i)
            QCOMPARE(row.value("indirect_commission").toList()[i].toInt(), indirect[i].toInt());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotThresholds, thresholds);
    QCOMPARE(w.provider->firstCommissionPercent().value_or(-1), firstPercent);
    QCOMPARE(w.store->referralRules().has_value(), !rows.isEmpty());
    // The checks below hold only for an accepted rule, so the rows that expect an error end here.
    if (rows.isEmpty())
        return;
    // No payout keys: the defaults.
    const QVariantMap payout = w.provider->payoutSettings();
    QCOMPARE(payout.value("min_withdraw_config").toInt(), 50000);
    QCOMPARE(payout.value("withdrawal_fee_config").toInt(), 200);
    QCOMPARE(payout.value("rate_fee_config").toMap(), QVariantMap());
    QCOMPARE(payout.value("supported_currencies").toStringList(), (QStringList{"HKD", "AUD", "CNY"}));
    QCOMPARE(w.provider->serverCountPerRegionOffset(), 50);
    // The statistics follow the rules.
    QCOMPARE(w.api->count("GET", "/commission"), 1);
}

// Counts the rule requests over three providers that share one store: the first asks, the second
// finds the stored copy, and the third asks again because the copy was cleared. The count goes 1,
// 1, 2.
void TstReferralData::persistedRulesAreTakenUntilSignOut()
{
    auto &w = world();
    // The demo rule, with its payout keys.
    w.run(w.provider->loadReferralRules());
    QCOMPARE(w.api->count("GET", "/public/rule"), 1);
    QCOMPARE(w.provider->rewards().size(), 3);
    QCOMPARE(w.provider->payoutSettings().value("rate_fee_config").toMap().value("CNY").toDouble(), 0.97);
    const QVariantMap persisted = *w.store->referralRules();
    QCOMPARE(persisted.value("server_count_offset").toInt(), 50);
    QCOMPARE(persisted.value("first_commission_rates").toList().size(), 3);

    // A new provider of the same store: the copy, no request (not even the kept rule).
    PricingRule::resetForTests();
    auto &fresh = *new ApiProvider(*w.service);
    fresh.attachStore(w.store);
    w.run(fresh.loadReferralRules());
    QCOMPARE(w.api->count("GET", "/public/rule"), 1);
    QCOMPARE(fresh.rewards(), w.provider->rewards());
    QCOMPARE(fresh.firstCommissionPercent(), std::optional<int>(20));

    // This removes the stored rules. PricingRule has held nothing since its reset either, as the
    // second provider sent no request, so the next load has to go to the service.
    w.store->clearUserData();
    // A new service is used as well, so that no answer kept by the old one can stand in for the
    // request.
    auto &after = *new ApiProvider(*new ApiService(*w.client));
    after.attachStore(w.store);
    w.service->setAuthToken(QStringLiteral("tok"));
    w.run(after.loadReferralRules());
    QCOMPARE(w.api->count("GET", "/public/rule"), 2);
}

// before is the list the provider starts with and after is what the load must leave. notified
// tells whether the changed signal is expected.
void TstReferralData::shortDomains_data()
{
    QTest::addColumn<QByteArray>("domains");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("notified");

    // The text is trimmed, the object gives its "domain" value, and the number and the empty text
    // are dropped without failing the others.
    QTest::newRow("padded text, object, number, empty text")
        << QByteArray(R"([" go.example ",{"domain":"vtrl.example"},42,""])") << QStringList{} << QStringList{"go.example", "vtrl.example"}
        << true;
    // A single text is not split into lines. It counts as an empty list, and that still replaces
    // the old one. The \n stays an escape for the JSON reader, because the literal is raw.
    QTest::newRow("one text of lines: empty, replacing a list")
        << QByteArray(R"("a.example\nb.example")") << QStringList{"old.example"} << QStringList{} << true;
    QTest::newRow("unchanged: no notification")
        << QByteArray(R"(["go.example"])") << QStringList{"go.example"} << QStringList{"go.example"} << false;
}

void TstReferralData::shortDomains()
{
    QFETCH(QByteArray, domains);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, notified);
    // The list is a member that derived classes can reach, so this small subclass lets a test
    // start from a list without a load.
    struct Seeded : ApiProvider
    {
        using ApiProvider::ApiProvider;
        void seed(const QStringList &d) { m_referralShortDomains = d; }
    };
    auto &w = world();
    auto &p = *new Seeded(*w.service);
    p.seed(before);
    int changes = 0;
    // Connected after the seeding, so only changes made by the load are counted.
    QObject::connect(&p, &ApiProvider::changed, [&changes] { ++changes; });
    w.api->script("GET", "/public/rule", ShopWorld::answer(0, "ok", ruleJson(R"("referral_short_domains":)" + domains)));
    w.run(p.loadReferralShortDomains());
    QCOMPARE(p.referralShortDomains(), after);
    // Only whether the signal came matters; one load may send it more than once.
    QCOMPARE(changes > 0, notified);
    // A failing rule keeps them.
    PricingRule::resetForTests();
    w.api->script("GET", "/public/rule", ShopWorld::answer(500, "no", "null", 500));
    w.run(p.loadReferralShortDomains());
    QCOMPARE(p.referralShortDomains(), after);
}

void TstReferralData::answersOfAnEarlierSignInAreDropped_data()
{
    QTest::addColumn<QString>("load");
    QTest::newRow("affiliate") << "affiliate";
    QTest::newRow("downline") << "downline";
    QTest::newRow("commissions") << "commissions";
}

// Holds the answer back, signs out, signs another account in and only then lets the answer go.
// Nothing of it may be left in the provider's fields, in the service's slots or in the store.
void TstReferralData::answersOfAnEarlierSignInAreDropped()
{
    QFETCH(QString, load);
    auto &w = world();
    const QByteArray method = load == "affiliate" || load == "commissions" ? "GET" : "POST";
    const QByteArray route = load == "commissions" ? "/commission" : "/affiliate";
    // Each late answer is well formed and differs from the defaults, such as code "OLD1" and tier
    // 4, so it would show up if it were taken.
    const QByteArray late = load == "affiliate"
                                ? R"({"id":1,"code":"OLD1","tier":4,"total_count":9,"total_commission":99,"status":"active","created_at":"2024-01-01T00:00:00Z"})"
                            : load == "downline" ? R"({"levels":1,"downline":[[{"id":1,"code":"OLD1"}]]})"
                                                 : R"({"total_earned":99,"this_month":9,"total_count":1,"total_commission":99,"by_distance":{}})";
    w.api->script(method, route, ShopWorld::held(ShopWorld::answer(0, "ok", late)));
    auto running = load == "affiliate" ? w.provider->loadAffiliateInfo()
                   : load == "downline" ? w.provider->loadDownline()
                                        : w.provider->loadCommissions();
    // Waits until the request has really reached the service. Signing out earlier could stop it
    // from being sent, and the test would prove nothing.
    QTRY_COMPARE(w.api->heldCount(), 1);
    // Sign-out, and another account signs in while the answer is on its way.
    w.run(w.provider->logout(true));
    w.service->setCurrentUser(QVariantMap{{"id", 1002}, {"referral_code", "MAIL77"}});
    w.service->setAuthToken(QStringLiteral("other-token"));
    // Exactly one answer is released, which shows that the sign-out did not remove it and that it
    // really arrives late.
    QCOMPARE(w.api->releaseHeld(), 1);
    w.run(std::move(running));
    // Real time for anything still queued, so that a late write would be seen by the checks below.
    QTest::qWait(50);
    // Empty means that neither the old code nor the next account's own "MAIL77" was taken.
    QCOMPARE(w.provider->affiliateCode(), QString());
    QCOMPARE(w.provider->affiliateTier(), 1);
    QCOMPARE(w.provider->downlineData(), QVariantMap());
    QCOMPARE(w.provider->commissionStats(), QVariantMap());
    QVERIFY(!w.service->cached().affiliateInfo && !w.service->cached().downline && !w.service->cached().commissionStats);
    QVERIFY(!w.store->downline() && !w.store->commissionStats());
    // Dropping the answer must still end the loading state, or the next account would see a load
    // that never finishes.
    QVERIFY(!w.provider->isLoading());
}

// The earlier account's affiliate load, answered once the next account is signed in
// and shown, keeps nothing: not even the fall-back to the next account's own code, set
// behind its screens without a notification.
void TstReferralData::lateAffiliateAnswerWritesNothingForTheNextAccount()
{
    auto &w = world();
    w.api->script("GET", "/affiliate",
                  ShopWorld::held(ShopWorld::answer(
                      0, "ok",
                      R"({"id":1,"code":"OLD1","tier":4,"total_count":9,"total_commission":99,"status":"active","created_at":"2024-01-01T00:00:00Z"})")));
    auto running = w.provider->loadAffiliateInfo();
    QTRY_COMPARE(w.api->heldCount(), 1);
    w.run(w.provider->logout(true));
    const QVariantMap next{{"id", 1002}, {"email", "next@example.com"}, {"referral_code", "MAIL77"}};
    w.service->setCurrentUser(next);
    w.service->setAuthToken(QStringLiteral("other-token"));
    // Unlike the test above, the new user is also published, so the provider already shows the
    // next account when the old answer arrives.
    w.service->publishUser(next);
    // The user has to have reached the provider before the answer is released; otherwise the order
    // under test would not be certain.
    QTRY_COMPARE(w.provider->user().value_or(QVariantMap()).value("email").toString(), QStringLiteral("next@example.com"));
    QCOMPARE(w.api->releaseHeld(), 1);
    w.run(std::move(running));
    QTest::qWait(50);
    QCOMPARE(w.provider->affiliateCode(), QString());
    QCOMPARE(w.provider->affiliateTier(), 1);
    // The old load may not leave its failure text for the next account either.
    QVERIFY(!w.provider->errorMessage());
}

QTEST_MAIN(TstReferralData)
#include "tst_referraldata.moc"
