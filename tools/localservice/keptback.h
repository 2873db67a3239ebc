#pragma once
// What the test services of this process (the local service, the hostile stand-in) keep
// back on purpose: requests they read and leave unanswered for now (held, paused, a
// hang, a real-time delay or the rest of a body still to come, a silence) and
// connections on which no request can be written (a TLS handshake never answered). A
// test on virtual time jumps its clock only while every request the client has out is
// one of these (networkQuiet in tests/net/apitestsupport.h): real time alone would
// bring the answer to any other.

#include <QHash>

#include <functional>
#include <utility>

struct KeptBack
{
    int requests = 0;
    int handshakes = 0;

    using Source = std::function<KeptBack()>;
    // A service counts itself in for its life.
    static void add(const void *service, Source source) { sources().insert(service, std::move(source)); }
    static void remove(const void *service) { sources().remove(service); }
    static KeptBack total()
    {
        KeptBack sum;
        for (const Source &source : std::as_const(sources())) {
            const KeptBack one = source();
            sum.requests += one.requests;
            sum.handshakes += one.handshakes;
        }
        return sum;
    }

private:
    static QHash<const void *, Source> &sources()
    {
        static QHash<const void *, Source> all;
        return all;
    }
};
