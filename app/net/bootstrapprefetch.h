/*
 * Keeps prefetched answers as shared entries keyed by route and offers them to requests through
 * the PrefetchCache overrides. The other public methods steer the cache: they open and end the
 * window, start the prefetching and run the step itself. Both sides work on the same entry table,
 * window flag, completer and deadline, so a change in how one method treats these reaches the
 * others.
 */
#pragma once
// The prefetch cache of the seven start-up routes: answers fetched ahead by the
// bootstrap step (one POST "/bootstrap" or one request per route), kept for 30 s,
// user-scoped ones only for the token that fetched them, and one in-flight request
// per route while the bootstrap window is open.

#include "apiclient.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class BootstrapPrefetch final : public PrefetchCache
{
public:
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kFreshFor{30};
    static constexpr std::chrono::seconds kPrefetchWait{34};
    static constexpr std::chrono::seconds kStepTimeout{8};
    static constexpr std::chrono::seconds kQuickIdentityTimeout{4};

    struct Route
    {
        const char *key;
        const char *section;
        bool userScoped;
    };
    // The count is part of the return type, so a new route also needs a new array size here.
    static const std::array<Route, 7> &routes();
    static bool isUserScoped(const QString &key);

    explicit BootstrapPrefetch(ApiClient &client);

    void onMutatingRequest(const QString &method) override;
    QCoro::Task<> waitForBootstrap() override;
    QCoro::Task<PrefetchLookup> lookup(const QString &key) override;
    std::shared_ptr<PrefetchEntry> registerInFlight(const QString &key, bool fromBootstrap) override;
    void complete(const std::shared_ptr<PrefetchEntry> &entry, const SharedJson &object) override;
    void fail(const std::shared_ptr<PrefetchEntry> &entry) override;
    void discard(const std::shared_ptr<PrefetchEntry> &entry) override;
    bool lastFailedOn(const QString &key, const QString &baseUrl) const override;
    void dropUserScoped() override;

    std::shared_ptr<PrefetchEntry> freshEntry(const QString &key);
    void resetState();
    void beginWindow();
    void releaseWaiters();
    void endWindow();
    void prefetchRoutes(const QStringList &keys, const std::optional<QString> &token);
    QCoro::Task<BootstrapResult> run(bool verifyEndpoint);

    bool isWindowOpen() const { return m_windowOpen; }
    int generation() const { return m_generation; }
    // QHash keeps no order, so the keys come back in no particular sequence.
    QStringList entryKeys() const { return m_entries.keys(); }
    // Compares the exact text: the same address with a trailing slash counts as another one.
    bool isWithoutBootstrapThisRun(const QString &baseUrl) const { return m_withoutBootstrap.contains(baseUrl); }

private:
    void removeIfCurrent(const std::shared_ptr<PrefetchEntry> &entry);
    void store(const QString &key, const std::optional<QString> &token, SharedJson answer);

    // Held by reference and not owned: the client must outlive this object.
    ApiClient &m_client;
    // Shared ownership lets a caller go on holding an entry after it has left the table.
    QHash<QString, std::shared_ptr<PrefetchEntry>> m_entries;
    QHash<QString, QString> m_lastFailedBaseUrl;
    bool m_windowOpen = false;
    std::optional<Promise<>> m_completer;
    std::optional<qint64> m_deadlineMicros;
    int m_generation = 0;
    QSet<QString> m_withoutBootstrap;
};
