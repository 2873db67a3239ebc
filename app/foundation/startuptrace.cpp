/*
 * Measures labelled moments against one start instant, all held in a process-wide state that is
 * created on first use. Times come from the monotonic clock, so a change of the wall clock does
 * not distort them.
 */
#include "startuptrace.h"

#include "clock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartupTrace, "StartupTrace")

namespace {
struct TraceState
{
    std::optional<qint64> startedAtMicros; // monotonic; none until started
    QMap<QString, qint64> marks;
    QMap<QString, QString> details;
};

TraceState &state()
{
    static TraceState s;
    return s;
}
} // namespace

void StartupTrace::reset()
{
    TraceState &s = state();
    s.marks.clear();
    s.details.clear();
    s.startedAtMicros = appClock().monotonicMicros();
    // Must follow the clear and the new start time: a "main()" left from before would make this
    // call do nothing.
    mark(QStringLiteral("main()"));
}

void StartupTrace::mark(const QString &label, const std::optional<QString> &detail)
{
    TraceState &s = state();
    if (s.marks.contains(label))
        return;
    if (!s.startedAtMicros)
        s.startedAtMicros = appClock().monotonicMicros();
    // The division drops the remainder, so 1999 microseconds are recorded as 1 ms.
    const qint64 ms = (appClock().monotonicMicros() - *s.startedAtMicros) / 1000;
    s.marks.insert(label, ms);
    QString line = QStringLiteral("+") + QString::number(ms) + QStringLiteral(" ms  ") + label;
    if (detail) {
        s.details.insert(label, *detail);
        line += QStringLiteral("  (") + *detail + QLatin1Char(')');
    }
    qCDebug(lcStartupTrace).noquote() << line;
}

QMap<QString, qint64> StartupTrace::marks()
{
    return state().marks;
}

QMap<QString, QString> StartupTrace::details()
{
    return state().details;
}
