#pragma once
// Runs coroutines of the API layer to their end from a QtTest, on the virtual clock.

#include "clock.h"
#include "keptback.h"
#ifdef VANTOREL_TEST_SEAMS
#include "testseams.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QTest>

#include <functional>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// Every log line of the test from start() on, Qt's network thread included.
struct LogCapture
{
    static void start()
    {
        {
            QMutexLocker lock(&mutex());
            lines().clear();
        }
        qInstallMessageHandler(handler);
    }
    static void stop() { qInstallMessageHandler(nullptr); }
    static QStringList taken()
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    static int count(const QString &line)
    {
        QMutexLocker lock(&mutex());
        return int(lines().count(line));
    }
    static int countContaining(const QString &part)
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &l : std::as_const(lines()))
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    // The first line that contains any of the secrets, or the empty text.
    static QString lineWithAny(const QStringList &secrets)
    {
        for (const QString &line : taken())
            for (const QString &secret : secrets)
                if (line.contains(secret))
                    return line;
        return {};
    }

private:
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex());
        lines().append(message);
    }
};

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Whether only virtual time can move the network on: every request the client has out
// is written (or waits on a handshake a service never answers) and is one that a
// service of the test keeps back on purpose (keptback.h), or is queued behind such
// ones. Otherwise an answer or a request is still on its way, which real time would
// bring.
inline bool networkQuiet()
{
#ifdef VANTOREL_TEST_SEAMS
    const KeptBack kept = KeptBack::total();
    const int queued = TestSeams::requestsQueued();
    return TestSeams::unwrittenRequests() - queued <= kept.handshakes
        && TestSeams::requestsInFlight() - queued <= kept.requests;
#else
    return true;
#endif
}

// Real time that traffic on its way may take on a loaded machine; past it a jump goes
// ahead all the same, so a case the counts miss ends as it would without them.
inline constexpr int kLandingLimitMs = 10000;

// Asked before each jump of the virtual clock: true when the network is quiet. Else it
// waits until it is and says false, and the caller waits its step again, so what the
// answers set off runs before it asks once more. True as well past kLandingLimitMs.
inline bool readyToJump()
{
    if (networkQuiet())
        return true;
    return !QTest::qWaitFor(networkQuiet, kLandingLimitMs);
}

// The virtual clock moved to its next timer (a time-out, a back-off), if it has one.
inline void jumpToNextTimer(VirtualClock &clock)
{
    const qint64 next = clock.nextDueMicros();
    if (next >= 0)
        clock.advance(std::chrono::microseconds(std::max<qint64>(0, next - clock.monotonicMicros())));
}

// Waits in real time for loopback traffic; with advanceVirtual, once the task has been
// left alone for a quarter second of real time and the network is quiet, jumps the
// virtual clock to its next timer (time-outs, back-off).
template<typename T>
Outcome<T> runToEnd(QCoro::Task<T> task, VirtualClock &clock, bool advanceVirtual = false, int realLimitMs = 60000)
{
    auto shared = std::make_shared<Outcome<T>>();
    collect(std::move(task), shared);
    Outcome<T> &out = *shared;
    QElapsedTimer real;
    real.start();
    while (!out.done && real.elapsed() < realLimitMs) {
        QTest::qWait(advanceVirtual ? 250 : 5);
        if (out.done || !advanceVirtual)
            continue;
        if (readyToJump())
            jumpToNextTimer(clock);
    }
    return out;
}

// Until done holds (or realLimitMs of real time passed): waits realStepMs of real time,
// then, once the network is quiet, jumps the virtual clock to its next timer, so only
// time-outs and back-offs are skipped. Gives done's last word.
inline bool advanceUntil(VirtualClock &clock, const std::function<bool()> &done, int realStepMs,
                         int realLimitMs = 60000)
{
    QElapsedTimer real;
    real.start();
    while (!done() && real.elapsed() < realLimitMs) {
        QTest::qWait(realStepMs);
        if (done())
            break;
        if (readyToJump())
            jumpToNextTimer(clock);
    }
    return done();
}

// A task without a value, for runToEnd.
inline QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

template<typename T>
T valueOf(const Outcome<T> &out)
{
    if (out.error)
        std::rethrow_exception(out.error);
    return *out.value;
}

// JSON texts of exactly `values` values (objects, arrays and scalars; keys not counted),
// for the value cap. Flat: one array of zeros. Nested: an array of [[0],{"k":[]}] groups,
// five values each with few commas, topped up with zeros.
inline std::string jsonOfValues(std::size_t values, bool nested)
{
    std::string out = "[";
    std::size_t left = values - 1;
    bool first = true;
    auto add = [&](const char *item) {
        if (!first)
            out += ',';
        first = false;
        out += item;
    };
    for (; nested && left >= 5; left -= 5)
        add(R"([[0],{"k":[]}])");
    for (; left > 0; --left)
        add("0");
    return out + "]";
}
