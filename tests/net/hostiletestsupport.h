#pragma once
// Runs a task against the hostile stand-in on virtual time.

#include "apitestsupport.h"
#include "hostileservice.h"

#include <QElapsedTimer>
#include <QTest>

// Moves the virtual clock to its next timer only once the peer has been quiet for a
// quarter second of real time and the network is quiet, so a big body is refused (or
// read) before any time-out.
template<typename T>
Outcome<T> runAgainst(HostileService &peer, QCoro::Task<T> task, VirtualClock &clock, int realLimitMs = 120000)
{
    auto shared = std::make_shared<Outcome<T>>();
    collect(std::move(task), shared);
    QElapsedTimer real;
    real.start();
    while (!shared->done && real.elapsed() < realLimitMs) {
        QTest::qWait(20);
        if (shared->done || peer.msSinceActivity() < 250)
            continue;
        if (readyToJump())
            jumpToNextTimer(clock);
    }
    return *shared;
}
