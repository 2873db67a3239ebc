#pragma once
// Protected per-user storage for the session token, kept apart from the plain
// preferences file. On Linux a file in the app's data folder that is created owner-only
// before the token's first byte is written; on Windows the same file holds the token
// sealed with the data protection of the current user.

#include "preferences.h"

#include <QString>

#include <memory>
#include <optional>

class TokenStore
{
public:
    virtual ~TokenStore() = default;
    virtual std::optional<QString> read() const = 0;
    virtual WriteResult write(const QString &token) = 0;
    virtual WriteResult remove() = 0;
};

class FileTokenStore final : public TokenStore
{
public:
    explicit FileTokenStore(const QString &path);
    // <app data dir>/session.token
    static QString defaultPath();

    QString path() const { return m_path; }
    std::optional<QString> read() const override;
    WriteResult write(const QString &token) override;
    WriteResult remove() override;

private:
    QString m_path;
};

class InMemoryTokenStore final : public TokenStore
{
public:
    std::optional<QString> read() const override { return m_token; }
    WriteResult write(const QString &token) override
    {
        if (m_failWrites)
            return WriteResult::failure(QStringLiteral("write refused"));
        m_token = token;
        return WriteResult::success();
    }
    WriteResult remove() override
    {
        m_token.reset();
        return WriteResult::success();
    }
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    std::optional<QString> m_token;
    bool m_failWrites = false;
};

std::unique_ptr<TokenStore> createPlatformTokenStore();
