/*
 * Splits session values by name: the auth token goes to the token store, other names to the
 * preferences under a shared prefix. Token reads try the protected copy first, then fall back to a
 * plain one. Token writes and removals therefore deal with both places.
 */
#include "sessionstore.h"

#include "settingslist.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionStore, "vantorel.api.session")

SessionStore::SessionStore(PreferencesStore &preferences, TokenStore &tokens) : m_preferences(preferences), m_tokens(tokens) {}

QString SessionStore::key(const QString &name)
{
    return Settings::kPrefix + name;
}

std::optional<QString> SessionStore::readToken()
{
    if (auto token = m_tokens.read())
        return token;
    const auto plain = m_preferences.getString(key(kAuthToken));
    if (!plain)
        return std::nullopt;
    // Only once the protected copy is safe does the plain one go; a failed move keeps
    // the session and tries again on the next read.
    if (plain->isEmpty() || m_tokens.write(*plain)) {
        const WriteResult removed = m_preferences.remove(key(kAuthToken));
        if (!removed)
            qCWarning(lcSessionStore) << "The plain token could not be removed from the preferences:" << removed.error;
    } else {
        qCWarning(lcSessionStore) << "The token could not be moved into protected storage";
    }
    // Returned whether or not the move worked; an empty plain token comes back as an empty string,
    // not nullopt.
    return plain;
}

std::optional<QString> SessionStore::getString(const QString &name)
{
    if (name == kAuthToken)
        return readToken();
    return m_preferences.getString(key(name));
}

QCoro::Task<WriteResult> SessionStore::setString(QString name, QString value)
{
    if (name != kAuthToken)
        co_return m_preferences.setString(key(name), value);
    const WriteResult written = m_tokens.write(value);
    // After a failed write the plain copy stays, so readToken can still fall back to it.
    if (written && m_preferences.contains(key(kAuthToken)))
        m_preferences.remove(key(kAuthToken));
    co_return written;
}

QCoro::Task<WriteResult> SessionStore::setInt(QString name, qint64 value)
{
    co_return m_preferences.setInt(key(name), value);
}

QCoro::Task<WriteResult> SessionStore::remove(QString name)
{
    if (name != kAuthToken)
        co_return m_preferences.remove(key(name));
    const WriteResult removed = m_tokens.remove();
    // Runs even if the protected removal failed, since a leftover plain token could be picked up
    // by the next read. If both removals fail, the plain error is returned.
    if (m_preferences.contains(key(kAuthToken))) {
        const WriteResult plain = m_preferences.remove(key(kAuthToken));
        if (!plain)
            co_return plain;
    }
    co_return removed;
}
