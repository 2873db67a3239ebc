#pragma once
// Named moments of the start-up, each recorded once with the whole milliseconds since
// reset() and written to the developer log under "StartupTrace".

#include <QMap>
#include <QString>

#include <optional>

class StartupTrace
{
public:
    StartupTrace() = delete;

    // Clears the marks, restarts the stopwatch at zero and marks "main()".
    static void reset();
    // Records the first occurrence of label; later calls with it do nothing. A mark
    // before any reset starts the stopwatch then.
    static void mark(const QString &label, const std::optional<QString> &detail = std::nullopt);

    static QMap<QString, qint64> marks();
    static QMap<QString, QString> details();
};
