/*
 * Reads and writes the list of seen notice ids under a key made from the signed-in user, and holds
 * the state all bells share. Callers build the key first, then load, extend the list and save it;
 * a failed save lands in the shared fallback, which load merges back in.
 */
#include "noticeseenids.h"

#include "apiprovider.h"
#include "preferences.h"
#include "settingslist.h"

namespace {

PreferencesStore *g_preferences = nullptr;

void appendOnce(QStringList &ids, const QString &id)
{
    if (!ids.contains(id))
        ids.append(id);
}

} // namespace

void NoticeSeenIds::setPreferences(PreferencesStore *preferences)
{
    // The store is not owned here: it must stay alive until another one, or null, is set.
    g_preferences = preferences;
}

PreferencesStore *NoticeSeenIds::preferences()
{
    return g_preferences;
}

std::optional<QString> NoticeSeenIds::userKeyPart(const ApiProvider *provider)
{
    if (!provider)
        return std::nullopt;
    if (const QString id = provider->userId(); !id.isEmpty())
        return id;
    const auto &user = provider->user();
    if (!user)
        return std::nullopt;
    // Without a userId the user's record decides: "uuid" first, then "id", where a number such as
    // 42 becomes "42".
    QVariant value = user->value(QStringLiteral("uuid"));
    if (!value.isValid() || value.isNull())
        value = user->value(QStringLiteral("id"));
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString NoticeSeenIds::key(const ApiProvider *provider)
{
    const QString base = Settings::key(Setting::NoticePopupSeenIds);
    const auto part = userKeyPart(provider);
    return part ? base + QLatin1Char('.') + *part : base;
}

QStringList NoticeSeenIds::load(const QString &key)
{
    QStringList ids;
    if (g_preferences)
        ids = g_preferences->getStringList(key).value_or(QStringList());
    const auto &fallback = NoticeBellShared::instance().seenIdsFallback;
    // A stored list a, b and a fallback b, c give a, b, c.
    if (const auto it = fallback.constFind(key); it != fallback.cend()) {
        for (const QString &id : *it)
            appendOnce(ids, id);
    }
    return ids;
}

void NoticeSeenIds::save(const QString &key, QStringList ids)
{
    // New ids belong at the end: of 205 ids the first 5 are dropped and 200 stay.
    if (ids.size() > kMaxIds)
        ids = ids.mid(ids.size() - kMaxIds);
    const WriteResult written = g_preferences ? g_preferences->setStringList(key, ids)
                                              : WriteResult::failure(QStringLiteral("No preferences store"));
    if (!written)
        NoticeBellShared::instance().seenIdsFallback.insert(key, ids);
}

NoticeBellShared &NoticeBellShared::instance()
{
    static NoticeBellShared shared;
    return shared;
}

void NoticeBellShared::reset()
{
    instance() = NoticeBellShared();
}

void NoticeBellShared::forgetAccount()
{
    // The fallback lists can stay, as their keys carry the user part when there is one.
    NoticeBellShared &shared = instance();
    shared.lastUnreadRefreshAt.reset();
    shared.popupLoadedCount.reset();
}
