#pragma once
// Keeps a control from acting twice on a double tap: a key is accepted at most once per
// interval. Measured on the monotonic clock, so setting the wall clock back cannot lock
// a button.

#include "clock.h"

#include <QHash>
#include <QString>

#include <chrono>

class TapThrottle
{
public:
    TapThrottle() = delete;

    static bool allow(const QString &key, std::chrono::milliseconds minInterval = std::chrono::milliseconds(500))
    {
        auto &accepted = lastAccepted();
        const qint64 now = appClock().monotonicMicros();
        const auto it = accepted.constFind(key);
        // A refused tap leaves the stored time alone, so it does not extend the wait.
        if (it != accepted.cend() && now - *it < qint64(std::chrono::microseconds(minInterval).count()))
            return false;
        accepted.insert(key, now);
        return true;
    }

private:
    // Process-wide; entries live as long as the process.
    static QHash<QString, qint64> &lastAccepted()
    {
        static QHash<QString, qint64> map;
        return map;
    }
};
