/*
 * Turns probe results into a new member order for the urltest groups of a configuration.
 * planReorder reads the graph and the health snapshot and lists the tags to move to the front and
 * those to move to the back. applyReorderPlan sorts each urltest group of a copy by that plan,
 * then hands the copy out only when the two comparisons find no difference but member order and
 * configProblems finds no new problem. The input is never written and no state is kept between
 * calls, so a plan can be applied to any configuration; tags that are not nodes there are ignored.
 */
#include "reorderplanner.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

// Larger than any index in the promoted list, so std::min drops it as soon as a real rank turns
// up. It also stands in for a missing latency.
constexpr int unranked = 1 << 30; // 1,073,741,824

// get throws on a value that is not a string, so the type has to be settled before the call.
QString text(const NodeJson &value) { return QString::fromStdString(value.get<std::string>()); }

// Null both for a missing key and for a value that is not an object, so callers can chain lookups
// without checking first. The pointer leads into the object and lasts only as long as it is left
// unmodified.
const NodeJson *member(const NodeJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing key, a value that is not text and an empty string all read as "no reference", so none
// of them is reported as dangling.
std::optional<QString> nonEmptyText(const NodeJson &object, const char *key)
{
    const NodeJson *v = member(object, key);
    if (!v || !v->is_string() || v->get<std::string>().empty())
        return std::nullopt;
    return text(*v);
}

// 0 is reachable, 1 has no result, 2 failed its probe. An unmeasured node sits in the middle, so
// it is neither promoted nor sent to the back.
int tierOf(const ProxyNode &node, const HealthSnapshot &health)
{
    const auto it = health.constFind(node.key());
    if (it == health.constEnd())
        return 1;
    return it->reachable ? 0 : 2;
}

} // namespace

// Sorts a copy by tier, then latency, then position. With A reachable at 80 ms, B reachable
// without a latency, C unmeasured and D failed, the result is A, B, C, D wherever they stood
// before.
QList<ProxyNode> rankCandidates(const QList<ProxyNode> &nodes, const HealthSnapshot &health)
{
    QList<ProxyNode> ranked = nodes;
    std::stable_sort(ranked.begin(), ranked.end(), [&](const ProxyNode &a, const ProxyNode &b) {
        const int ta = tierOf(a, health);
        const int tb = tierOf(b, health);
        if (ta != tb)
            return ta < tb;
        // Latency counts between reachable nodes only; one recorded with a failed probe has no
        // say.
        if (ta == 0) {
            const int la = health.value(a.key()).latencyMs.value_or(unranked);
            const int lb = health.value(b.key()).latencyMs.value_or(unranked);
            if (la != lb)
                return la < lb;
        }
        return a.position < b.position;
    });
    return ranked;
}

// The checks run in order and the first that fails names the reason. An ok plan holds at least one
// promoted or one failed tag.
ReorderPlan planReorder(const QString &entryTag, const NodeGraph::GroupFilter &filter, int stage,
                        const NodeGraph &graph, const HealthSnapshot &health)
{
    if (!graph.isGroup(entryTag))
        return ReorderPlan::failed(QStringLiteral("entry-not-a-group"), stage);
    // The filter is asked once per group and its answers are kept: the entry check, the expansion
    // and, through the plan, the later ranking of nested groups all use this one set. An empty
    // filter excludes nothing.
    QSet<QString> excluded;
    if (filter) {
        for (auto it = graph.groupsByTag().cbegin(); it != graph.groupsByTag().cend(); ++it) {
            if (filter(it.key()))
                excluded.insert(it.key());
        }
    }
    if (excluded.contains(entryTag))
        return ReorderPlan::failed(QStringLiteral("entry-locked"), stage);
    const auto candidates = graph.expandGroup(entryTag, [&](const QString &tag) { return excluded.contains(tag); });
    if (candidates.isEmpty())
        return ReorderPlan::failed(QStringLiteral("no-candidates"), stage);

    // Keeps the ranked order, so the fastest node comes first and its index becomes its rank.
    QList<ProxyNode> reachable;
    for (const auto &node : rankCandidates(candidates, health)) {
        if (tierOf(node, health) == 0)
            reachable.append(node);
    }
    // Failed nodes alone do not make a plan: without a reachable candidate it ends here, even if
    // there are nodes to move back.
    if (reachable.isEmpty())
        return ReorderPlan::failed(QStringLiteral("nothing-reachable"), stage);

    // Stage 0 promotes up to 3 nodes, stage 1 up to 6, and later stages none, which leaves only
    // the failed nodes to move. With 4 reachable nodes at stage 1 the loop stops at 4.
    const int count = stage <= 0 ? 3 : stage == 1 ? 6 : 0;
    ReorderPlan plan;
    plan.stage = stage;
    for (int i = 0; i < count && i < reachable.size(); ++i)
        plan.promoted.append(reachable.at(i).tag);
    // Runs over the nodes of the graph, not just the candidates, because the plan is applied to
    // urltest groups outside the entry group too.
    for (const auto &node : graph.nodes()) {
        if (tierOf(node, health) == 2)
            plan.failedLast.append(node.tag);
    }
    // Only a stage of 2 or more gets here, when no node has failed; lower stages have promoted at
    // least one by now.
    if (plan.promoted.isEmpty() && plan.failedLast.isEmpty())
        return ReorderPlan::failed(QStringLiteral("nothing-to-reorder"), stage);
    plan.ok = true;
    plan.reason = QStringLiteral("ok");
    plan.excludedGroups = excluded;
    return plan;
}

namespace {

// Finds the best promoted rank beneath a group. If G1 holds G2 and n5, G2 holds n1, and the ranks
// are n1 = 0 and n5 = 2, both groups rank 0. The references must outlive the ranker. memo is kept
// across calls, so a group is walked once however many groups contain it; path holds the groups
// now on the stack.
struct GroupRanker
{
    const NodeGraph &graph;
    const ReorderPlan &plan;
    const QHash<QString, int> &promotedRank;
    QHash<QString, int> memo;
    QSet<QString> path;

    // The rank of a tag that needs no walk of its own; none for a group still to walk.
    std::optional<int> settled(const QString &tag) const
    {
        if (graph.node(tag))
            return promotedRank.value(tag, unranked);
        // Unknown tags, excluded groups and groups already on the path add nothing. The path test
        // is what ends the walk when groups contain each other.
        if (!graph.group(tag) || plan.excludedGroups.contains(tag) || path.contains(tag))
            return unranked;
        const auto it = memo.constFind(tag);
        if (it != memo.constEnd())
            return *it;
        return std::nullopt;
    }

    // Depth first over group members with a stack of its own: a chain of groups as long
    // as the configuration is must not run the call stack out.
    int rank(const QString &tag)
    {
        if (const auto v = settled(tag))
            return *v;
        // members points into the graph's own lists, so it stays valid while the stack grows and
        // moves its frames.
        struct Frame
        {
            QString tag;
            const QStringList *members;
            qsizetype next;
            int best;
        };
        std::vector<Frame> stack;
        path.insert(tag);
        stack.push_back({tag, &graph.group(tag)->members, 0, unranked});
        int result = unranked;
        while (!stack.empty()) {
            // This reference dies with the next push_back or pop_back, so next is advanced before
            // either, and the loop fetches the top anew.
            Frame &top = stack.back();
            if (top.next < top.members->size()) {
                const QString member = top.members->at(top.next++);
                if (const auto v = settled(member)) {
                    top.best = std::min(top.best, *v);
                    continue;
                }
                path.insert(member);
                // settled had no answer, so member is a group and the pointer is not null.
                stack.push_back({member, &graph.group(member)->members, 0, unranked});
                continue;
            }
            const Frame done = std::move(stack.back());
            stack.pop_back();
            // Must leave the path when done: settled looks at path before memo, and a tag left
            // there would read as unranked from then on.
            path.remove(done.tag);
            memo.insert(done.tag, done.best);
            if (stack.empty())
                result = done.best;
            else
                stack.back().best = std::min(stack.back().best, done.best);
        }
        return result;
    }
};

} // namespace

// Gives the kind "unchanged" when no member would move, and "reordered" with the new document on
// success. A plan that is not ok, a configuration without a graph or a failed check returns the
// result as it was constructed.
AppliedPlan applyReorderPlan(const NodeJson &config, const ReorderPlan &plan)
{
    AppliedPlan out;
    if (!plan.ok)
        return out;
    const auto graph = NodeGraph::fromConfig(config);
    if (!graph)
        return out;

    // Tags that are not nodes of this configuration are skipped but the others keep their index:
    // promoted a, gone, c gives a = 0 and c = 2. Only the order of ranks matters, so gaps do no
    // harm. A repeated tag keeps its first, better rank.
    QHash<QString, int> promotedRank;
    for (int i = 0; i < plan.promoted.size(); ++i) {
        if (graph->node(plan.promoted.at(i)) && !promotedRank.contains(plan.promoted.at(i)))
            promotedRank.insert(plan.promoted.at(i), i);
    }
    const QSet<QString> failedLast(plan.failedLast.cbegin(), plan.failedLast.cend());
    // Without promoted nodes no group can have a rank, so nested groups stay in the middle tier
    // and the walk is skipped.
    const bool groupsPromotable = plan.stage <= 1 && !promotedRank.isEmpty();
    GroupRanker ranker{*graph, plan, promotedRank, {}, {}};

    QHash<QString, QStringList> newMembers;
    for (const auto &entry : config.at("outbounds")) {
        const QString tag = text(entry.at("tag"));
        const NodeGroup *group = graph->group(tag);
        // Selector groups keep their member order.
        if (!group || group->type != QLatin1String("urltest"))
            continue;
        // tier 0 goes first, 1 stays between, 2 goes last. index is the member's old place: it
        // breaks ties, which keeps equal members in their old order although std::sort is not
        // stable, and it leads back to the member's tag.
        struct Slot
        {
            int tier;
            int rank;
            int index;
        };
        QList<Slot> memberSlots;
        for (int j = 0; j < group->members.size(); ++j) {
            const QString &m = group->members.at(j);
            Slot slot{1, 0, j};
            if (graph->node(m)) {
                // Promotion is tested first, so a tag in both lists goes to the front.
                if (promotedRank.contains(m))
                    slot = {0, promotedRank.value(m), j};
                else if (failedLast.contains(m))
                    slot = {2, 0, j};
            } else if (groupsPromotable && graph->isGroup(m)) {
                // A nested group takes the rank of the best promoted node beneath it. It is never
                // moved back, even if its nodes failed.
                const int r = ranker.rank(m);
                if (r != unranked)
                    slot = {0, r, j};
            }
            memberSlots.append(slot);
        }
        // Members x, n2, bad, n0 with n0 ranked 0, n2 ranked 1 and bad failed come out as n0, n2,
        // x, bad.
        std::sort(memberSlots.begin(), memberSlots.end(), [](const Slot &a, const Slot &b) {
            return std::tie(a.tier, a.rank, a.index) < std::tie(b.tier, b.rank, b.index);
        });
        bool moved = false;
        QStringList order;
        for (int j = 0; j < memberSlots.size(); ++j) {
            moved = moved || memberSlots.at(j).index != j;
            order.append(group->members.at(memberSlots.at(j).index));
        }
        if (moved)
            newMembers.insert(tag, order);
    }
    if (newMembers.isEmpty()) {
        out.kind = AppliedPlan::Kind::unchanged;
        return out;
    }

    NodeJson copy = config; // a deep copy
    for (auto &entry : copy["outbounds"]) {
        const auto tag = entry.find("tag");
        if (tag == entry.end() || !tag->is_string())
            continue;
        const auto it = newMembers.constFind(text(*tag));
        if (it == newMembers.constEnd())
            continue;
        NodeJson list = NodeJson::array();
        for (const auto &m : *it)
            list.push_back(m.toStdString());
        // Assigning to the existing key keeps its place in the object, which the comparisons below
        // rely on.
        entry["outbounds"] = std::move(list);
    }

    if (!sameSectionsExceptOutbounds(config, copy) || !sameOutboundsExceptOrder(config, copy))
        return out;
    // Only problems that the copy adds count. A configuration that already had a dangling
    // reference can still be reordered.
    const QStringList before = configProblems(config);
    const QSet<QString> known(before.cbegin(), before.cend());
    for (const auto &problem : configProblems(copy)) {
        if (!known.contains(problem))
            return out;
    }
    out.kind = AppliedPlan::Kind::reordered;
    out.config = std::move(copy);
    return out;
}

// The copy keeps the input's key order, so each key is compared with the one at its own
// place: looking each up in an ordered object would search every earlier key, the square
// of a wide object's width. Keys in another order count as a difference.
bool sameSectionsExceptOutbounds(const NodeJson &input, const NodeJson &copy)
{
    if (!input.is_object() || !copy.is_object() || input.size() != copy.size())
        return false;
    // The sizes are equal, so both iterators reach the end together.
    for (auto it = input.begin(), other = copy.begin(); it != input.end(); ++it, ++other) {
        if (other.key() != it.key())
            return false;
        // Comparing the dumped text makes key order count at every depth.
        if (it.key() != "outbounds" && it.value().dump() != other->dump())
            return false;
    }
    return true;
}

// Outbounds must stand at the same places with the same tags, keys and values. Only the member
// list of a urltest group may differ, and only in order.
bool sameOutboundsExceptOrder(const NodeJson &input, const NodeJson &copy)
{
    const NodeJson *a = member(input, "outbounds");
    const NodeJson *b = member(copy, "outbounds");
    if (!a || !b || !a->is_array() || !b->is_array() || a->size() != b->size())
        return false;
    for (size_t i = 0; i < a->size(); ++i) {
        const NodeJson &x = (*a)[i];
        const NodeJson &y = (*b)[i];
        if (!x.is_object() || !y.is_object() || x.size() != y.size())
            return false;
        const NodeJson *tx = member(x, "tag");
        const NodeJson *ty = member(y, "tag");
        if ((tx == nullptr) != (ty == nullptr) || (tx && *tx != *ty))
            return false;
        const NodeJson *type = member(x, "type");
        const bool urltest = type && type->is_string() && type->get<std::string>() == "urltest";
        for (auto it = x.begin(), other = y.begin(); it != x.end(); ++it, ++other) {
            if (other.key() != it.key())
                return false;
            if (urltest && it.key() == "outbounds") {
                if (!it.value().is_array() || !other->is_array())
                    return false;
                // Sorting both lists compares them with repeats counted: a, b, b equals b, a, b,
                // but a, b does not equal a, a.
                std::vector<std::string> ma, mb;
                for (const auto &m : it.value())
                    ma.push_back(m.dump());
                for (const auto &m : *other)
                    mb.push_back(m.dump());
                std::sort(ma.begin(), ma.end());
                std::sort(mb.begin(), mb.end());
                if (ma != mb)
                    return false;
            } else if (it.value().dump() != other->dump()) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// known must hold the tags of outbounds and endpoints before the first reference call, or valid
// references would be reported.
struct ProblemFinder
{
    QSet<QString> known;
    QStringList problems;

    void reference(const NodeJson &object, const char *key, const QString &path)
    {
        if (const auto value = nonEmptyText(object, key); value && !known.contains(*value))
            problems.append(QStringLiteral("dangling:") + path + QStringLiteral("->") + *value);
    }

    void rules(const NodeJson &list, const QString &path)
    {
        if (!list.is_array())
            return;
        for (const auto &rule : list) {
            if (!rule.is_object())
                continue;
            reference(rule, "outbound", path + QStringLiteral(".outbound"));
            // Nested rules report under the same path, so the text does not show how deep the rule
            // sits.
            if (const NodeJson *nested = member(rule, "rules"))
                rules(*nested, path);
        }
    }

    void detours(const NodeJson *list, const QString &path)
    {
        if (!list || !list->is_array())
            return;
        for (const auto &item : *list) {
            if (!item.is_object())
                continue;
            reference(item, "detour", path);
            reference(item, "download_detour", path);
        }
    }
};

} // namespace

// Works in passes: first it collects the tags, then it checks members and references, so an
// outbound may name one that comes later. An empty list means nothing was found.
QStringList configProblems(const NodeJson &config)
{
    const NodeJson *outbounds = member(config, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return {QStringLiteral("outbounds-missing")};

    ProblemFinder f;
    QList<QPair<QString, QStringList>> groups;
    QHash<QString, int> groupIndex;
    for (const auto &entry : *outbounds) {
        const NodeJson *tag = member(entry, "tag");
        if (!entry.is_object() || !tag || !tag->is_string()) {
            f.problems.append(QStringLiteral("outbound-malformed"));
            continue;
        }
        const QString t = text(*tag);
        if (f.known.contains(t))
            f.problems.append(QStringLiteral("duplicate-tag:") + t);
        f.known.insert(t);
        const NodeJson *type = member(entry, "type");
        if (type && type->is_string() && (type->get<std::string>() == "selector" || type->get<std::string>() == "urltest")) {
            QStringList members;
            if (const NodeJson *m = member(entry, "outbounds"); m && m->is_array()) {
                for (const auto &x : *m) {
                    // A member that is not text names nothing; it reads as its JSON text.
                    members.append(x.is_string() ? text(x) : QString::fromStdString(x.dump()));
                }
            }
            // With a repeated tag the cycle walk uses the first group, while groups keeps each one
            // for the member checks.
            if (!groupIndex.contains(t))
                groupIndex.insert(t, int(groups.size()));
            groups.append({t, members});
        }
    }
    if (const NodeJson *endpoints = member(config, "endpoints"); endpoints && endpoints->is_array()) {
        for (const auto &e : *endpoints) {
            if (const NodeJson *tag = member(e, "tag"); tag && tag->is_string())
                f.known.insert(text(*tag));
        }
    }

    // Steps through groups alongside the outbounds. The tests for malformed entries and group
    // types must match those of the first pass, or a group would be checked against another's
    // members.
    int g = 0;
    for (const auto &entry : *outbounds) {
        const NodeJson *tag = member(entry, "tag");
        if (!entry.is_object() || !tag || !tag->is_string())
            continue;
        const QString t = text(*tag);
        const NodeJson *type = member(entry, "type");
        const bool isGroup = type && type->is_string()
                             && (type->get<std::string>() == "selector" || type->get<std::string>() == "urltest");
        if (isGroup) {
            const QStringList &members = groups.at(g++).second;
            if (members.isEmpty())
                f.problems.append(QStringLiteral("empty-group:") + t);
            // Members a, b, a make a set of 2 against a list of 3. The group is reported once,
            // however many repeats it has.
            if (QSet<QString>(members.cbegin(), members.cend()).size() != members.size())
                f.problems.append(QStringLiteral("duplicate-member:") + t);
            for (const auto &m : members) {
                if (!f.known.contains(m))
                    f.problems.append(QStringLiteral("missing-member:") + t + QStringLiteral("->") + m);
            }
            if (const auto def = nonEmptyText(entry, "default"); def && !members.contains(*def))
                f.problems.append(QStringLiteral("default-not-a-member:") + t + QStringLiteral("->") + *def);
        }
        if (const auto detour = nonEmptyText(entry, "detour"); detour && !f.known.contains(*detour))
            f.problems.append(QStringLiteral("missing-detour:") + t + QStringLiteral("->") + *detour);
    }

    // Cycles between groups: a group reached again while its own members are walked.
    // Depth first with a stack of its own, so a long chain of groups cannot exhaust the
    // call stack; the problems come out in the order a recursive walk finds them.
    QHash<QString, int> state; // 1 in progress, 2 done
    // An unseen tag reads as 0 and is walked. Meeting 1 again means the walk came back to a group
    // still open; 2 was finished through another route and is no cycle.
    auto needsWalk = [&](const QString &tag) {
        const int s = state.value(tag);
        if (s == 1)
            f.problems.append(QStringLiteral("cycle:") + tag);
        return s == 0;
    };
    struct Frame
    {
        const QStringList *members;
        QString tag;
        qsizetype next;
    };
    std::vector<Frame> stack;
    // If A holds B and B holds A, A and B are set to 1, then B's member A is found in progress and
    // "cycle:A" is reported. Starting from each group also covers those no other group contains.
    for (const auto &group : groups) {
        if (!needsWalk(group.first))
            continue;
        state.insert(group.first, 1);
        stack.push_back({&groups.at(groupIndex.value(group.first)).second, group.first, 0});
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next < top.members->size()) {
                const QString m = top.members->at(top.next++);
                if (groupIndex.contains(m) && needsWalk(m)) {
                    state.insert(m, 1);
                    stack.push_back({&groups.at(groupIndex.value(m)).second, m, 0});
                }
                continue;
            }
            // The tag is read before the pop, which destroys the frame top refers to.
            state.insert(top.tag, 2);
            stack.pop_back();
        }
    }

    if (const NodeJson *route = member(config, "route"); route && route->is_object()) {
        f.reference(*route, "final", QStringLiteral("route.final"));
        if (const NodeJson *rules = member(*route, "rules"))
            f.rules(*rules, QStringLiteral("route.rules"));
        if (const NodeJson *sets = member(*route, "rule_set"); sets && sets->is_array()) {
            for (const auto &set : *sets) {
                if (!set.is_object())
                    continue;
                f.reference(set, "detour", QStringLiteral("route.rule_set.detour"));
                f.reference(set, "download_detour", QStringLiteral("route.rule_set.download_detour"));
            }
        }
    }
    if (const NodeJson *dns = member(config, "dns"); dns && dns->is_object()) {
        f.detours(member(*dns, "servers"), QStringLiteral("dns.servers"));
        if (const NodeJson *rules = member(*dns, "rules"))
            f.rules(*rules, QStringLiteral("dns.rules"));
    }
    f.detours(member(config, "endpoints"), QStringLiteral("endpoints"));
    f.detours(member(config, "inbounds"), QStringLiteral("inbounds"));
    f.detours(member(config, "services"), QStringLiteral("services"));
    if (const NodeJson *ntp = member(config, "ntp"); ntp && ntp->is_object())
        f.reference(*ntp, "detour", QStringLiteral("ntp.detour"));
    return f.problems;
}
