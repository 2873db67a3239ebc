// The reorder planner and validator: ranking, stages, urltest-only reordering of a deep
// copy, group promotion, the problem list and the validator's refusals.

#include "nodetestsupport.h"
#include "reorderplanner.h"

#include <QTest>

namespace {

// Checks latency-driven reordering of outbound groups, using small configs built in memory. Most
// tests follow one path: a config becomes a NodeGraph, the graph and a hand-made health snapshot
// go to planReorder, and applyReorderPlan turns the plan into a result that membersOf reads back.
// The graph has to exist before the snapshot, because health is stored under node keys that are
// looked up in the graph by tag. The problem list and the validator functions are also called
// directly on JSON, without a plan. The tests share no fields, so each one builds its own input.
HealthSnapshot healthOf(const NodeGraph &g, const QHash<QString, int> &latency, const QStringList &unreachable = {})
{
    HealthSnapshot h;
    // The looked-up node is dereferenced without a check, so every tag passed in must name a node
    // of this graph. A node left out of both arguments gets no entry at all, which is unmeasured
    // rather than unreachable.
    for (auto it = latency.cbegin(); it != latency.cend(); ++it)
        h.insert(g.node(it.key())->key(), NodeHealth{true, it.value()});
    for (const auto &t : unreachable)
        h.insert(g.node(t)->key(), NodeHealth{false, std::nullopt});
    return h;
}

// Returns the members of the first outbound with this tag, in stored order and with duplicates
// kept. An unknown tag gives an empty list, so comparing with a non-empty list also catches a
// group that vanished. The config is const, so operator[] cannot add missing keys: the outbounds
// that are visited need a tag, and the matching one needs a member list.
QStringList membersOf(const NodeJson &config, const std::string &tag)
{
    for (const auto &o : config["outbounds"]) {
        if (o["tag"] == tag) {
            QStringList out;
            for (const auto &m : o["outbounds"])
                out.append(QString::fromStdString(m.get<std::string>()));
            return out;
        }
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. Renaming one of a pair means renaming the other.
class TstReorderPlanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rankingTiesFallToPosition();
    void planOutcomes_data();
    void planOutcomes();
    void stagePromotesThreeSixOrNone_data();
    void stagePromotesThreeSixOrNone();
    void regionGroupsPromotedSelectorUntouched();
    void unchangedOrderIsTheSameObject();
    void duplicateMemberStaysAPermutation();
    void problems_data();
    void problems();
    void validatorRefusesOtherDifferences();
    void newProblemIsDeclined();
    void longGroupChainsNeedNoDeepStack();
};

void TstReorderPlanner::longGroupChainsNeedNoDeepStack()
{
    // 200,000 groups, each the only member of the one before, closed into a cycle: a
    // walk that recursed once per group would run the call stack out.
    constexpr int n = 200000;
    NodeJson outbounds = NodeJson::array();
    // n2 comes first here although it is the slower node, so the plan has to move g0 ahead of it
    // for the result to count as reordered.
    outbounds.push_back(groupOutbound("urltest", "auto", {"n2", "g0"}));
    // Stops one short of n: the last group, g199999, has no successor and is added below with the
    // link back to g0.
    for (int i = 0; i + 1 < n; ++i)
        outbounds.push_back(groupOutbound("urltest", "g" + std::to_string(i), {"g" + std::to_string(i + 1)}));
    outbounds.push_back(groupOutbound("urltest", "g" + std::to_string(n - 1), {"g0", "n1"}));
    outbounds.push_back(nodeOutbound("n1", "n1", 1));
    outbounds.push_back(nodeOutbound("n2", "n2", 1));
    const NodeJson config = {{"outbounds", std::move(outbounds)}};

    const QStringList problems = configProblems(config);
    QVERIFY(problems.contains("cycle:g0"));
    const auto graph = NodeGraph::fromConfig(config);
    QVERIFY(graph);
    const auto plan = planReorder("auto", {}, 0, *graph, healthOf(*graph, {{"n1", 10}, {"n2", 50}}));
    QVERIFY(plan.ok);
    // A cycle already present in the input does not block the plan. With g0 moved to the front,
    // the walk from auto still enters the loop at g0, so the problem keeps its name.
    const auto applied = applyReorderPlan(config, plan);
    QCOMPARE(applied.kind, AppliedPlan::Kind::reordered);
    // The chain leads to the fastest node, so it goes first.
    QCOMPARE(membersOf(applied.config, "auto"), (QStringList{"g0", "n2"}));
}

void TstReorderPlanner::newProblemIsDeclined()
{
    // The input reports its cycle as "cycle:JP"; with G1 promoted ahead of the locked
    // region the walk would meet it as "cycle:G1", a problem the input did not have.
    const NodeJson config = {{"outbounds",
                              {groupOutbound("urltest", "auto", {"JP", "G1"}), groupOutbound("selector", "G1", {"n1", "JP"}),
                               groupOutbound("selector", "JP", {"G1"}), nodeOutbound("n1", "n1", 1)}}};
    // A cycle is named after the group where the walk enters it: auto leads to JP, JP to G1, and
    // G1 back to JP.
    QCOMPARE(configProblems(config), QStringList{"cycle:JP"});
    const auto graph = NodeGraph::fromConfig(config);
    // Locking JP leaves n1 reachable through G1, so G1 is what gets promoted and auto would become
    // G1, JP.
    const auto plan = planReorder("auto", [](const QString &t) { return t == QLatin1String("JP"); }, 0, *graph,
                                  healthOf(*graph, {{"n1", 10}}));
    // Planning succeeds; the refusal comes only when the plan is applied.
    QVERIFY(plan.ok);
    QCOMPARE(applyReorderPlan(config, plan).kind, AppliedPlan::Kind::declined);
}

void TstReorderPlanner::rankingTiesFallToPosition()
{
    NodeJson outbounds = NodeJson::array();
    // n30b is listed before n30a, the reverse of their positions in the outbounds array, so a tie
    // broken by member order would fail the test.
    outbounds.push_back(groupOutbound("urltest", "auto", {"n80", "n30b", "n30a", "n120", "n50"}));
    // The direct outbounds take up array positions without being members of auto, which separates
    // a node's position from its place in the group.
    outbounds.push_back({{"type", "direct"}, {"tag", "d1"}});
    outbounds.push_back({{"type", "direct"}, {"tag", "d2"}});
    outbounds.push_back({{"type", "direct"}, {"tag", "d3"}});
    outbounds.push_back(nodeOutbound("n30a", "a", 1)); // position 4
    outbounds.push_back(nodeOutbound("n80", "b", 1));
    outbounds.push_back(nodeOutbound("n120", "c", 1));
    outbounds.push_back(nodeOutbound("n50", "d", 1));
    outbounds.push_back({{"type", "direct"}, {"tag", "d4"}});
    outbounds.push_back(nodeOutbound("n30b", "e", 1)); // position 9
    const auto graph = NodeGraph::fromConfig({{"outbounds", outbounds}});
    QVERIFY(graph);
    const auto health = healthOf(*graph, {{"n80", 80}, {"n30a", 30}, {"n30b", 30}, {"n120", 120}, {"n50", 50}});
    const auto plan = planReorder("auto", {}, 0, *graph, health);
    QVERIFY(plan.ok);
    // Ranked by latency and then position, the order is n30a (30, position 4), n30b (30, position
    // 9), n50, n80, n120. Stage 0 keeps the first three.
    QCOMPARE(plan.promoted, (QStringList{"n30a", "n30b", "n50"}));
}

void TstReorderPlanner::planOutcomes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("restricted");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<QString>("reason");
    QTest::newRow("entry missing") << "nope" << QStringList{} << true << "entry-not-a-group";
    QTest::newRow("entry locked") << "JP" << QStringList{"JP"} << true << "entry-locked";
    // The group called empty does have a member, but it is a direct outbound, which does not count
    // as a candidate.
    QTest::newRow("no candidates") << "empty" << QStringList{} << true << "no-candidates";
    // The group has candidates here but the snapshot is empty, so the reason differs from the row
    // above.
    QTest::newRow("nothing measured") << "auto" << QStringList{} << false << "nothing-reachable";
    QTest::newRow("restricted region skipped") << "auto" << QStringList{"JP"} << true << "ok";
}

void TstReorderPlanner::planOutcomes()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, restricted);
    QFETCH(bool, measured);
    QFETCH(QString, reason);
    const NodeJson config = {{"outbounds",
                              {groupOutbound("urltest", "auto", {"US", "JP"}), groupOutbound("urltest", "US", {"u1"}),
                               groupOutbound("urltest", "JP", {"j1"}), groupOutbound("selector", "empty", {"direct"}),
                               nodeOutbound("u1", "u", 1), nodeOutbound("j1", "j", 1),
                               {{"type", "direct"}, {"tag", "direct"}}}}};
    const auto graph = NodeGraph::fromConfig(config);
    const auto health = measured ? healthOf(*graph, {{"u1", 90}, {"j1", 10}}) : HealthSnapshot{};
    // An entry that is itself restricted is refused outright, while a restricted group below the
    // entry is only skipped and recorded in excludedGroups.
    const auto plan = planReorder(entry, [&](const QString &t) { return restricted.contains(t); }, 0, *graph, health);
    QCOMPARE(plan.reason, reason);
    if (plan.ok) {
        QCOMPARE(plan.promoted, QStringList{"u1"}); // the faster JP node is never a candidate
        QCOMPARE(plan.excludedGroups, QSet<QString>{"JP"});
        const auto applied = applyReorderPlan(config, plan);
        // Promoting u1 would put US first in auto, where it already stands, so the order remains
        // US, JP.
        QCOMPARE(applied.kind, AppliedPlan::Kind::unchanged); // JP is not promoted as a group
    } else {
        // A plan that is not ok must carry no node lists, whatever the reason for the refusal.
        QVERIFY(plan.promoted.isEmpty() && plan.failedLast.isEmpty());
    }
}

// In the stage 0 and 1 rows only the promoted head of the order column is compared, plus the last
// member when bad is unreachable. The stage 2 row is compared in full.
void TstReorderPlanner::stagePromotesThreeSixOrNone_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("withUnreachable");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("stage 0") << 0 << true << "ok" << QStringList{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "bad"};
    QTest::newRow("stage 1") << 1 << false << "ok" << QStringList{"n1", "n2", "n3", "n4", "n5", "n6", "bad", "n7"};
    // Stage 2 promotes nothing. It only moves the unreachable node to the end, and the other
    // members keep their slowest-first order.
    QTest::newRow("stage 2, one unreachable") << 2 << true << "ok" << QStringList{"n7", "n6", "n5", "n4", "n3", "n2", "n1", "bad"};
    // With no promotion and no failed node to move, stage 2 has no work, so the plan is not ok and
    // the order column stays empty.
    QTest::newRow("stage 2, none unreachable") << 2 << false << "nothing-to-reorder" << QStringList{};
}

void TstReorderPlanner::stagePromotesThreeSixOrNone()
{
    QFETCH(int, stage);
    QFETCH(bool, withUnreachable);
    QFETCH(QString, reason);
    QFETCH(QStringList, order);
    // Members are listed slowest first with bad in the middle, so promoting the fast nodes or
    // moving bad to the end always changes the order.
    NodeJson outbounds = NodeJson::array({groupOutbound("urltest", "auto", {"n7", "n6", "n5", "bad", "n4", "n3", "n2", "n1"})});
    QHash<QString, int> latency;
    for (int i = 1; i <= 7; ++i) {
        const std::string tag = "n" + std::to_string(i);
        outbounds.push_back(nodeOutbound(tag, tag, 1));
        // Latencies run from 10 for n1 to 70 for n7, so the ranking is n1 to n7.
        latency.insert(QString::fromStdString(tag), i * 10);
    }
    // The node is in the config for every row. Without an unreachable entry it is simply
    // unmeasured, and it must still not be among the six promoted at stage 1.
    outbounds.push_back(nodeOutbound("bad", "bad", 1));
    const NodeJson config = {{"outbounds", outbounds}};
    const auto graph = NodeGraph::fromConfig(config);
    const auto plan = planReorder("auto", {}, stage, *graph, healthOf(*graph, latency, withUnreachable ? QStringList{"bad"} : QStringList{}));
    QCOMPARE(plan.reason, reason);
    if (!plan.ok)
        return;
    QCOMPARE(plan.promoted.size(), stage == 0 ? 3 : stage == 1 ? 6 : 0);
    const auto applied = applyReorderPlan(config, plan);
    QCOMPARE(applied.kind, AppliedPlan::Kind::reordered);
    // At stage 2 the promoted list is empty, so this head comparison is trivially true and the
    // full comparison below does the work.
    const QStringList expectedHead = order.mid(0, plan.promoted.size());
    QCOMPARE(membersOf(applied.config, "auto").mid(0, plan.promoted.size()), expectedHead);
    if (withUnreachable)
        QCOMPARE(membersOf(applied.config, "auto").last(), QStringLiteral("bad"));
    if (stage == 2)
        QCOMPARE(membersOf(applied.config, "auto"), order);
    // The input is untouched: the plan was applied to a copy.
    QCOMPARE(membersOf(config, "auto"), (QStringList{"n7", "n6", "n5", "bad", "n4", "n3", "n2", "n1"}));
}

void TstReorderPlanner::regionGroupsPromotedSelectorUntouched()
{
    const NodeJson config = {{"outbounds",
                              {groupOutbound("urltest", "auto", {"US", "direct", "JP", "DE"}),
                               groupOutbound("selector", "pick", {"u1", "j1"}),
                               groupOutbound("urltest", "US", {"u1"}), groupOutbound("urltest", "JP", {"j1"}),
                               groupOutbound("urltest", "DE", {"d1"}), nodeOutbound("u1", "u", 1),
                               nodeOutbound("j1", "j", 1), nodeOutbound("d1", "d", 1),
                               {{"type", "direct"}, {"tag", "direct"}}}},
                             {"route", {{"final", "auto"}}}};
    const auto graph = NodeGraph::fromConfig(config);
    // d1 is given no health entry. The ranking is j1 at 20, then u1 at 50, which puts JP before
    // US, while direct and DE follow in their original relative order.
    const auto plan = planReorder("auto", {}, 0, *graph, healthOf(*graph, {{"u1", 50}, {"j1", 20}}));
    const auto applied = applyReorderPlan(config, plan);
    QCOMPARE(applied.kind, AppliedPlan::Kind::reordered);
    // JP holds the best node and moves first; DE has none and keeps its tier-1 place.
    QCOMPARE(membersOf(applied.config, "auto"), (QStringList{"JP", "US", "direct", "DE"}));
    // By latency this group would become j1, u1. It is a selector, and auto does not list it, so
    // its order must stay as written.
    QCOMPARE(membersOf(applied.config, "pick"), (QStringList{"u1", "j1"}));
    QCOMPARE(applied.config["route"].dump(), config["route"].dump());
}

void TstReorderPlanner::unchangedOrderIsTheSameObject()
{
    const NodeJson config = {{"outbounds", {groupOutbound("urltest", "auto", {"a", "b"}), nodeOutbound("a", "a", 1),
                                            nodeOutbound("b", "b", 1)}}};
    const auto graph = NodeGraph::fromConfig(config);
    // The members already stand in latency order, so the plan is ok but applying it has nothing to
    // move. That outcome is unchanged, not declined.
    const auto plan = planReorder("auto", {}, 0, *graph, healthOf(*graph, {{"a", 10}, {"b", 20}}));
    QVERIFY(plan.ok);
    QCOMPARE(applyReorderPlan(config, plan).kind, AppliedPlan::Kind::unchanged);
}

void TstReorderPlanner::duplicateMemberStaysAPermutation()
{
    const NodeJson config = {{"outbounds", {groupOutbound("urltest", "auto", {"b", "a", "b"}), nodeOutbound("a", "a", 1),
                                            nodeOutbound("b", "b", 1)}}};
    const auto graph = NodeGraph::fromConfig(config);
    // The duplicate is reported as a problem of the input, yet the plan is still applied below
    // because the reordering does not introduce it.
    QVERIFY(configProblems(config).contains("duplicate-member:auto"));
    const auto plan = planReorder("auto", {}, 0, *graph, healthOf(*graph, {{"a", 10}, {"b", 20}}));
    const auto applied = applyReorderPlan(config, plan);
    QCOMPARE(applied.kind, AppliedPlan::Kind::reordered);
    // Three entries go in and three come out: a moves to the front and both copies of b survive.
    // Dropping the repeat would change the group's contents, not just its order.
    QCOMPARE(membersOf(applied.config, "auto"), (QStringList{"a", "b", "b"}));
}

void TstReorderPlanner::problems_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no outbounds") << R"({"route":{}})" << QStringList{"outbounds-missing"};
    // A tag defined under endpoints counts as known, both as a member and as the default.
    QTest::newRow("clean, endpoint known")
        << R"({"outbounds":[{"type":"urltest","tag":"auto","outbounds":["wg"],"default":"wg"}],"endpoints":[{"tag":"wg"}],"route":{"final":"auto"}})"
        << QStringList{};
    // The number 5 and the object with a numeric tag are each reported, so the same text appears
    // twice.
    QTest::newRow("malformed, duplicate, empty")
        << R"({"outbounds":[5,{"tag":1},{"type":"direct","tag":"d"},{"type":"direct","tag":"d"},{"type":"selector","tag":"s","outbounds":[]}]})"
        << QStringList{"outbound-malformed", "outbound-malformed", "duplicate-tag:d", "empty-group:s"};
    // Only x is reported as a missing member, since d exists. The default y is reported for not
    // being in the member list, and the detour z for naming no outbound.
    QTest::newRow("members, default, detour")
        << R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["x","d"],"default":"y","detour":"z"},{"type":"direct","tag":"d"}]})"
        << QStringList{"missing-member:s->x", "default-not-a-member:s->y", "missing-detour:s->z"};
    // A and B lie on the same loop, but it is reported once, under the group where the walk
    // started.
    QTest::newRow("cycle")
        << R"({"outbounds":[{"type":"urltest","tag":"A","outbounds":["B"]},{"type":"urltest","tag":"B","outbounds":["A"]}]})"
        << QStringList{"cycle:A"};
    // The nested rule's r2 is reported under the same path as the outer r1. The ntp detour names
    // d, which exists, so it adds no entry.
    QTest::newRow("dangling references")
        << R"({"outbounds":[{"type":"direct","tag":"d"}],"route":{"final":"gone","rules":[{"outbound":"r1","rules":[{"outbound":"r2"}]}],"rule_set":[{"download_detour":"rs"}]},"dns":{"servers":[{"detour":"ds"}],"rules":[{"outbound":"dr"}]},"inbounds":[{"detour":"in"}],"ntp":{"detour":"d"}})"
        << QStringList{"dangling:route.final->gone", "dangling:route.rules.outbound->r1", "dangling:route.rules.outbound->r2",
                       "dangling:route.rule_set.download_detour->rs", "dangling:dns.servers->ds",
                       "dangling:dns.rules.outbound->dr", "dangling:inbounds->in"};
}

void TstReorderPlanner::problems()
{
    QFETCH(QString, json);
    QFETCH(QStringList, expected);
    // The whole list is compared, so the order of the problems and any repeats are part of the
    // contract.
    QCOMPARE(configProblems(NodeJson::parse(json.toStdString())), expected);
}

void TstReorderPlanner::validatorRefusesOtherDifferences()
{
    const NodeJson input = {{"outbounds", {groupOutbound("urltest", "auto", {"a", "b"}), groupOutbound("selector", "s", {"a", "b"})}},
                            {"log", {{"level", "info"}}}};
    NodeJson reordered = input;
    reordered["outbounds"][0]["outbounds"] = {"b", "a"};
    // The two checks split the work: this one ignores the outbounds, and the next one looks at the
    // outbounds and allows only a new member order in a urltest group.
    QVERIFY(sameSectionsExceptOutbounds(input, reordered));
    QVERIFY(sameOutboundsExceptOrder(input, reordered));

    // Each variant below starts from a fresh copy of the input and differs from it in one way, so
    // a refusal can be traced to that change. The same swap that passed for the urltest group is
    // refused for a selector.
    NodeJson selectorMoved = input;
    selectorMoved["outbounds"][1]["outbounds"] = {"b", "a"};
    QVERIFY(!sameOutboundsExceptOrder(input, selectorMoved));
    NodeJson memberSwapped = input;
    // The member count is unchanged, so comparing sizes alone would miss that b became c.
    memberSwapped["outbounds"][0]["outbounds"] = {"a", "c"};
    QVERIFY(!sameOutboundsExceptOrder(input, memberSwapped));
    NodeJson sectionChanged = input;
    sectionChanged["log"]["level"] = "debug";
    QVERIFY(!sameSectionsExceptOutbounds(input, sectionChanged));
    NodeJson keyAdded = input;
    // The members keep their order here; an extra key in the group is enough for a refusal.
    keyAdded["outbounds"][0]["interval"] = "1m";
    QVERIFY(!sameOutboundsExceptOrder(input, keyAdded));
}

// Runs the tests under a QCoreApplication, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TstReorderPlanner)
#include "tst_reorderplanner.moc"
