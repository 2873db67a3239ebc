#pragma once
// Plans and applies a new member order for the urltest groups of a configuration: fast
// reachable nodes first, unreachable ones last. The validator refuses any result that
// differs from its input other than in urltest member order, or that adds a problem.

#include "nodegraph.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct NodeHealth
{
    bool reachable = false;
    std::optional<int> latencyMs; // present exactly when reachable
    friend bool operator==(const NodeHealth &, const NodeHealth &) = default;
};

// Node key -> health of the usable probe results.
using HealthSnapshot = QHash<QString, NodeHealth>;

struct ReorderPlan
{
    bool ok = false;
    QString reason;
    int stage = 0;
    QStringList promoted;          // node tags, best first
    QStringList failedLast;        // node tags measured unreachable, configuration order
    QSet<QString> excludedGroups;  // groups the region filter excludes

    static ReorderPlan failed(const QString &reason, int stage) { return {false, reason, stage, {}, {}, {}}; }
};

// Tier (reachable, unmeasured, unreachable), then latency, then configuration position.
QList<ProxyNode> rankCandidates(const QList<ProxyNode> &nodes, const HealthSnapshot &health);

// Stage 0 promotes 3 nodes, stage 1 six, stage 2 none (only moves unreachable ones).
ReorderPlan planReorder(const QString &entryTag, const NodeGraph::GroupFilter &filter, int stage,
                        const NodeGraph &graph, const HealthSnapshot &health);

struct AppliedPlan
{
    enum class Kind { declined, unchanged, reordered };
    Kind kind = Kind::declined;
    NodeJson config; // the reordered copy; empty unless reordered
};

// Declined when the plan is not ok or the validator refuses the copy; unchanged when
// every urltest group already has the planned order.
AppliedPlan applyReorderPlan(const NodeJson &config, const ReorderPlan &plan);

// The consistency problems of a configuration, as fixed-prefix texts.
QStringList configProblems(const NodeJson &config);

// The validator's two shape tests, exposed for their own tests.
bool sameSectionsExceptOutbounds(const NodeJson &input, const NodeJson &copy);
bool sameOutboundsExceptOrder(const NodeJson &input, const NodeJson &copy);
