/*
 * Keeps one session token in a file, passing it through seal before it is written and through
 * unseal after it is read. The two are a pair picked per platform: on Windows they use the user's
 * data protection, elsewhere they hand the bytes through and the protection is the file mode.
 * There, write builds a private temporary file, checks it, fills it and renames it over the
 * target. Failures come back as a WriteResult, or as no token from read.
 */
#include "tokenstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
std::optional<QByteArray> seal(const QByteArray &plain)
{
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Vantorel session", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // Copied out because the API allocated the buffer itself and expects LocalFree for it; the
    // caller then holds ordinary bytes.
    QByteArray sealed(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return sealed;
}

std::optional<QByteArray> unseal(const QByteArray &sealed)
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    // Freed memory keeps its content, so the clear token is wiped while the buffer can still be
    // reached.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}
#else
std::optional<QByteArray> seal(const QByteArray &plain)
{
    return plain;
}
std::optional<QByteArray> unseal(const QByteArray &sealed)
{
    return sealed;
}
#endif

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileTokenStore::FileTokenStore(const QString &path) : m_path(path) {}

QString FileTokenStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/session.token");
}

std::optional<QString> FileTokenStore::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto plain = unseal(file.readAll());
    // A missing file, one that cannot be unsealed and an empty one all look the same to the
    // caller: no token.
    if (!plain || plain->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

WriteResult FileTokenStore::write(const QString &token)
{
    const auto sealed = seal(token.toUtf8());
    if (!sealed)
        return WriteResult::failure(QStringLiteral("The token could not be sealed"));
    const QString dir = QFileInfo(m_path).absolutePath();
#ifdef Q_OS_WIN
    if (!QDir().mkpath(dir))
        return WriteResult::failure(QStringLiteral("Cannot create ") + dir);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*sealed) != sealed->size())
        return WriteResult::failure(file.errorString());
    return WriteResult::success();
#else
    if (!QDir(dir).exists()) {
        // Folders made here are the user's alone.
        const mode_t mask = ::umask(077);
        const bool made = QDir().mkpath(dir);
        ::umask(mask);
        if (!made)
            return WriteResult::failure(QStringLiteral("Cannot create ") + dir);
    }
    // A fresh file, owner-only from its creation, renamed over the old one: the token is
    // never in a file anybody else could read, not even for a moment.
    const QByteArray target = QFile::encodeName(m_path);
    // mkstemp replaces the X's in place, so temp holds the real name afterwards. It lies beside
    // the target because rename cannot cross file systems.
    QByteArray temp = target + ".XXXXXX";
    // The umask belongs to the whole process, so it is put back right after the call.
    const mode_t oldMask = ::umask(077);
    const int fd = ::mkstemp(temp.data());
    ::umask(oldMask);
    if (fd < 0)
        return WriteResult::failure(lastError());
    struct stat st{};
    // The mask 077 covers group and others: mode 0600 gives 0 and passes, 0640 gives 040 and is
    // refused.
    if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        ::close(fd);
        ::unlink(temp.constData());
        return WriteResult::failure(QStringLiteral("The token file is not private"));
    }
    qsizetype written = 0;
    while (written < sealed->size()) {
        // One call may take fewer bytes than offered: of 100, a first call taking 60 leaves 40 for
        // the next round.
        const ssize_t n = ::write(fd, sealed->constData() + written, size_t(sealed->size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Read before close and unlink, which may overwrite errno.
            const QString error = lastError();
            ::close(fd);
            ::unlink(temp.constData());
            return WriteResult::failure(error);
        }
        written += n;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString error = lastError();
        ::unlink(temp.constData());
        return WriteResult::failure(error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString error = lastError();
        ::unlink(temp.constData());
        return WriteResult::failure(error);
    }
    return WriteResult::success();
#endif
}

WriteResult FileTokenStore::remove()
{
    QFile file(m_path);
    // No file is already the wanted end, so removing twice succeeds.
    if (!file.exists() || file.remove())
        return WriteResult::success();
    return WriteResult::failure(file.errorString());
}

std::unique_ptr<TokenStore> createPlatformTokenStore()
{
    return std::make_unique<FileTokenStore>(FileTokenStore::defaultPath());
}
