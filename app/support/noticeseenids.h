#pragma once
// Which notices the new-notice popup has shown, per user, and the few values every
// notice bell of the process shares. The ids live in the preferences store as one
// string list per user, oldest first; when the store fails a write, the ids are kept in
// memory for the rest of the run and added to what is read, so no notice pops up twice.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class ApiProvider;
class PreferencesStore;

class NoticeSeenIds
{
public:
    static constexpr int kMaxIds = 200;

    NoticeSeenIds() = delete;

    // The app root hands in its store; none: nothing is persisted.
    static void setPreferences(PreferencesStore *preferences);
    static PreferencesStore *preferences();

    // The part of the key that names the signed-in user, or none.
    static std::optional<QString> userKeyPart(const ApiProvider *provider);
    // The store key of the provider's user; the bare key when there is no user part.
    static QString key(const ApiProvider *provider);
    // The ids stored under key, oldest first, with those kept in memory after a failed
    // write; never fails.
    static QStringList load(const QString &key);
    // Keeps the newest kMaxIds of ids; never fails.
    static void save(const QString &key, QStringList ids);
};

// Shared by every bell of the process; never persisted.
struct NoticeBellShared
{
    // Monotonic microseconds of the start of the last unread-count refresh that the
    // throttle or a bell's first refresh started.
    std::optional<qint64> lastUnreadRefreshAt;
    // A popup check or a popup is under way.
    bool popupShowing = false;
    // The unread count for which a popup check last loaded the notices.
    std::optional<int> popupLoadedCount;
    // Stands in for the store after a failed write, per key.
    QHash<QString, QStringList> seenIdsFallback;

    static NoticeBellShared &instance();
    // Back to the start of a run, for tests.
    static void reset();
    // The account they were kept for ended: its refresh time would hold the next
    // account's count back, its loaded count skip the next account's popup load.
    static void forgetAccount();
};
