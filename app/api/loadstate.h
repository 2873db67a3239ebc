#pragma once
// How far one of the account's lists or figures has come, for the screens that show it:
// whether a copy is known (an answer of this session, or the store's copy where one is
// kept), how many loads are out, and whether the last load that ended got nothing. A
// screen keeps a known copy through a failed load; only with none does it show the
// loading state, or the failure with its retry: never the empty state, a zero or a
// default standing in for a value that could not be read.

#include <QList>
#include <QString>

#include <optional>

struct LoadMark
{
    bool known = false;
    int inFlight = 0;
    bool failed = false;
    // Copies learnt so far: a load tells by it whether one came while it ran.
    int reads = 0;
    // Loads ended with an outcome: a caller tells by it that one ended since it asked.
    int ends = 0;
    // Why the last load that ended got nothing, when the service itself refused it: its
    // envelope's message as it wrote it (a rate limit reads as one). Empty when no answer
    // came, or none that could be read.
    QString refusal;
    QString heard;

    bool loading() const { return inFlight > 0; }
    // Neither known nor on its way: the last load failed.
    bool unknownAfterFailure() const { return !known && !loading() && failed; }

    void begin() { ++inFlight; }
    // One load ended: read tells whether it got a copy. A load that only learnt its
    // session had ended leaves the failure flag alone (read unset).
    void end(std::optional<bool> read)
    {
        if (inFlight > 0)
            --inFlight;
        if (!read)
            return;
        ++ends;
        failed = !*read;
        refusal = failed ? heard : QString();
        heard.clear();
        if (*read)
            known = true;
    }
    // A load's call heard the service refuse it: the words its end tells, should it get
    // nothing. The later of two loads out at once speaks.
    void refuse(const QString &words) { heard = words; }
    // A copy arrived by another way: a late answer, the store's copy, the service's stream.
    void learn()
    {
        known = true;
        failed = false;
        refusal.clear();
        ++reads;
    }
    // A copy is at hand (the store's), which says nothing of how the last load went.
    void know() { known = true; }
    // Another account: nothing of the last one is known. Loads out stay counted, so their
    // ends still balance.
    void forget()
    {
        known = false;
        failed = false;
        refusal.clear();
        heard.clear();
    }
};

// What a failed load tells: the service's own refusal, else the text that the service
// could not be reached (the caller's, in the user's language). The first of several
// marks that failed with a refusal speaks for them.
inline QString loadFailureText(const QList<const LoadMark *> &marks, const QString &unreachable)
{
    for (const LoadMark *mark : marks)
        if (mark && mark->failed && !mark->refusal.isEmpty())
            return mark->refusal;
    return unreachable;
}

// What stands where a list would: the list, or the empty state for a list known to be
// empty (both also while it loads again: a header's spinner tells), the loading state
// while nothing is known and a load is out, and the failure with its retry when the last
// load got nothing. A list not asked for yet reads as loading: its screen starts the load.
enum class LoadState { list, loading, failed, empty };

inline LoadState loadStateOf(const LoadMark &mark, bool hasEntries)
{
    if (hasEntries)
        return LoadState::list;
    if (mark.known)
        return LoadState::empty;
    if (mark.loading())
        return LoadState::loading;
    return mark.failed ? LoadState::failed : LoadState::loading;
}

// The view's names: "list", "loading", "failed", "empty".
inline QString loadStateText(LoadState state)
{
    switch (state) {
    case LoadState::list:
        return QStringLiteral("list");
    case LoadState::loading:
        return QStringLiteral("loading");
    case LoadState::failed:
        return QStringLiteral("failed");
    case LoadState::empty:
        break;
    }
    return QStringLiteral("empty");
}
