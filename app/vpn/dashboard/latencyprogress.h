#pragma once
// The progress of one run of server pings and what the latency pill shows for it. The
// dashboard keeps one for all servers, the server picker one per country.

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class LatencyProgress
{
    Q_GADGET
    QML_VALUE_TYPE(latencyProgress)
    Q_PROPERTY(int total MEMBER total)
    Q_PROPERTY(int done MEMBER done)
    Q_PROPERTY(int best READ bestOrMinusOne)
    Q_PROPERTY(int badgeState READ badgeStateValue)
    Q_PROPERTY(QString latencyText READ latencyText)

public:
    // Pending: spinner; NoAnswer: crossed-out signal; Slow: one bar, red; Good: full, green.
    enum class Badge { Pending, NoAnswer, Slow, Good };
    Q_ENUM(Badge)

    static constexpr int kSlowAboveMs = 2000;

    int total = 0;
    int done = 0;
    std::optional<int> best;

    bool running() const { return !best && done < total; }
    // One result of the run: an answer or none.
    void record(std::optional<int> latency)
    {
        ++done;
        if (latency && (!best || *best > *latency))
            best = latency;
    }
    int bestOrMinusOne() const { return best.value_or(-1); }
    int badgeStateValue() const { return int(badgeFor(*this)); }
    QString latencyText() const { return best ? QString::number(*best) + QStringLiteral(" ms") : QString(); }

    static Badge badgeFor(const std::optional<LatencyProgress> &p)
    {
        if (!p || p->running())
            return Badge::Pending;
        if (!p->best)
            return Badge::NoAnswer;
        return *p->best > kSlowAboveMs ? Badge::Slow : Badge::Good;
    }

    bool operator==(const LatencyProgress &o) const = default;
};
Q_DECLARE_METATYPE(LatencyProgress)
