#pragma once
// The session keys of the preferences store, as ApiService reads and writes them. The
// token alone lives in the protected token store; a token an earlier version left in
// the plain preferences is moved there the first time it is read.

#include "preferences.h"
#include "tokenstore.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SessionStore
{
public:
    // Names without the "ombrask.vantorel.v1." prefix.
    static inline const QString kAuthToken = QStringLiteral("auth_token");

    SessionStore(PreferencesStore &preferences, TokenStore &tokens);

    std::optional<QString> getString(const QString &name);
    QCoro::Task<WriteResult> setString(QString name, QString value);
    QCoro::Task<WriteResult> setInt(QString name, qint64 value);
    QCoro::Task<WriteResult> remove(QString name);

    PreferencesStore &preferences() { return m_preferences; }

private:
    static QString key(const QString &name);
    std::optional<QString> readToken();

    PreferencesStore &m_preferences;
    TokenStore &m_tokens;
};
