/*
 * Stores preferences as texts or string lists, with typed getters and setters layered on two
 * virtual steps, read() and write(). Each setter becomes a list of changes passed to apply(),
 * which hands the batch to write() and logs a failure. The file store loads everything in its
 * constructor, answers reads from memory and rewrites the whole file on each write. serialize()
 * and parse() must stay exact opposites, as must the escape and key helpers they use. The
 * in-memory store keeps the same contract, but records its batches and can fail on request.
 */
#include "preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcPreferences, "vantorel.preferences")

namespace {

// Only the keys go into the failure log; the values stay out of it.
QStringList changedKeys(const QList<PreferencesStore::Change> &changes)
{
    QStringList keys;
    for (const auto &c : changes)
        keys << c.key;
    return keys;
}

// Backslash escapes keep every value on one line and keep leading or trailing blanks.
QByteArray escapeText(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    // Working on bytes is sound here because UTF-8 never uses ASCII bytes inside a multi-byte
    // character.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        case ' ':
            // Only a blank at either end needs the escape: " a b" becomes "\sa b".
            out += (i == 0 || i == utf8.size() - 1) ? QByteArray("\\s") : QByteArray(" ");
            break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeText(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == in.size()) {
            out += c;
            continue;
        }
        const char n = in[++i];
        switch (n) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 's': out += ' '; break;
        // Covers the doubled backslash, and drops the backslash of an unknown escape.
        default: out += n;
        }
    }
    return QString::fromUtf8(out);
}

// Keys are kept to a safe alphabet; anything else is percent-encoded.
QByteArray encodeKey(const QString &key)
{
    return key.toUtf8().toPercentEncoding("._-@");
}

QString decodeKey(QByteArrayView key)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(key.toByteArray()));
}

// Opens a list value; the closing ')' is added by serialize() and required by parse().
constexpr QByteArrayView kListOpen = "@List(";

} // namespace

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const auto v = read(key);
    if (!v)
        return std::nullopt;
    if (const auto *s = std::get_if<QString>(&*v))
        return *s;
    qCWarning(lcPreferences) << "Preference is not a text:" << key;
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    // Numbers and bools are stored as text, so a value of "42" can be read both as a string and as
    // an integer. A key that is absent gives none without a warning; one that does not convert
    // gives none with a warning.
    const auto s = getString(key);
    if (!s)
        return std::nullopt;
    bool ok = false;
    const qint64 n = s->toLongLong(&ok);
    if (!ok) {
        qCWarning(lcPreferences) << "Preference is not an integer:" << key;
        return std::nullopt;
    }
    return n;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const auto s = getString(key);
    if (!s)
        return std::nullopt;
    // The match is exact: "True" or "1" is not a bool.
    if (*s == QLatin1String("true"))
        return true;
    if (*s == QLatin1String("false"))
        return false;
    qCWarning(lcPreferences) << "Preference is not a bool:" << key;
    return std::nullopt;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const auto v = read(key);
    if (!v)
        return std::nullopt;
    if (const auto *l = std::get_if<QStringList>(&*v))
        return *l;
    qCWarning(lcPreferences) << "Preference is not a string list:" << key;
    return std::nullopt;
}

WriteResult PreferencesStore::setString(const QString &key, const QString &value)
{
    return apply({{key, Value(value)}});
}

WriteResult PreferencesStore::setInt(const QString &key, qint64 value)
{
    return apply({{key, Value(QString::number(value))}});
}

WriteResult PreferencesStore::setBool(const QString &key, bool value)
{
    return apply({{key, Value(value ? QStringLiteral("true") : QStringLiteral("false"))}});
}

WriteResult PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    return apply({{key, Value(value)}});
}

WriteResult PreferencesStore::remove(const QString &key)
{
    // A change without a value means removal.
    return apply({{key, std::nullopt}});
}

WriteResult PreferencesStore::apply(const QList<Change> &changes)
{
    // An empty batch succeeds without touching the storage.
    if (changes.isEmpty())
        return WriteResult::success();
    const WriteResult result = write(changes);
    if (!result)
        qCWarning(lcPreferences).noquote()
            << "Failed to write preferences" << changedKeys(changes).join(QLatin1String(", ")) << ":" << result.error;
    return result;
}

FilePreferencesStore::FilePreferencesStore(const QString &path) : m_path(path)
{
    QFile file(path);
    // A missing file is the normal first start: the store is empty and no error is recorded.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_openError = file.errorString();
        qCWarning(lcPreferences).noquote() << "Cannot read preferences" << path << ":" << m_openError;
        return;
    }
    m_values = parse(file.readAll());
}

QString FilePreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}

QStringList FilePreferencesStore::keys() const
{
    return m_values.keys();
}

std::optional<PreferencesStore::Value> FilePreferencesStore::read(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

WriteResult FilePreferencesStore::write(const QList<Change> &changes)
{
    // The changes go into a copy, so a failure at any step below leaves the values in memory as
    // they were. They apply in order, and the last change to a key wins.
    QHash<QString, Value> next = m_values;
    for (const auto &c : changes) {
        if (c.value)
            next.insert(c.key, *c.value);
        else
            next.remove(c.key);
    }
    const QFileInfo info(m_path);
    // QSaveFile does not create directories, so a missing one has to be made first.
    if (!QDir().mkpath(info.absolutePath()))
        return WriteResult::failure(QStringLiteral("cannot create ") + info.absolutePath());
    // QSaveFile writes a temporary beside the target, flushes it to disk and renames it
    // over the target only when everything was written.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::failure(file.errorString());
    // The file holds the service configuration and session data: this user's only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray data = serialize(next);
    // A short write counts as a failure; cancelling discards the temporary and the existing file
    // stays.
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return WriteResult::failure(error);
    }
    if (!file.commit())
        return WriteResult::failure(file.errorString());
    // Memory follows only after commit() has replaced the file, so reads do not show values that
    // failed to be saved.
    m_values = std::move(next);
    return WriteResult::success();
}

QByteArray FilePreferencesStore::serialize(const QHash<QString, Value> &values)
{
    QStringList keys = values.keys();
    // QHash has no fixed order; sorting gives the same bytes for the same values.
    keys.sort();
    QByteArray out("[General]\n");
    for (const QString &key : keys) {
        out += encodeKey(key);
        out += '=';
        const Value &v = values[key];
        if (const auto *s = std::get_if<QString>(&v)) {
            // A leading '@' marks typed values, so a text that starts with one doubles it.
            if (s->startsWith(QLatin1Char('@')))
                out += '@';
            out += escapeText(*s);
        } else {
            const auto &list = std::get<QStringList>(v);
            out += kListOpen.toByteArray();
            // The list is escaped on top of its JSON form, so a backslash written by JSON is
            // doubled here and parse() must unescape before it reads the JSON.
            out += escapeText(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
            out += ')';
        }
        out += '\n';
    }
    return out;
}

QHash<QString, PreferencesStore::Value> FilePreferencesStore::parse(const QByteArray &text)
{
    QHash<QString, Value> values;
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArrayView line : lines) {
        // Accepts files with CRLF line ends. A carriage return that belongs to a value is written
        // as \r and so is not lost here.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('[') || line.startsWith(';') || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no '=' or with nothing before it. The first '=' is the separator, since
        // encodeKey() percent-encodes one inside a key, while a value may contain more.
        if (eq <= 0)
            continue;
        const QString key = decodeKey(line.first(eq));
        QByteArrayView raw = line.sliced(eq + 1);
        // Must come before the '@@' case. A text "@List(x)" is stored as "@@List(x)", which does
        // not match here and loses one '@' below.
        if (raw.startsWith(kListOpen) && raw.endsWith(')')) {
            const QString json = unescapeText(raw.sliced(kListOpen.size(), raw.size() - kListOpen.size() - 1));
            const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
            // One damaged list drops only its own key; the remaining lines are still read.
            if (!doc.isArray()) {
                qCWarning(lcPreferences) << "Unreadable list in preferences:" << key;
                continue;
            }
            QStringList list;
            for (const auto &item : doc.array())
                list << item.toString();
            values.insert(key, list);
            continue;
        }
        if (raw.startsWith("@@"))
            raw = raw.sliced(1);
        values.insert(key, unescapeText(raw));
    }
    return values;
}

std::optional<PreferencesStore::Value> InMemoryPreferencesStore::read(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

WriteResult InMemoryPreferencesStore::write(const QList<Change> &changes)
{
    QStringList entry;
    // One log entry per batch, such as "set:a,remove:b", added before the failure check so that
    // failed attempts are recorded too.
    for (const auto &c : changes)
        entry << (c.value ? QStringLiteral("set:") : QStringLiteral("remove:")) + c.key;
    m_log << entry.join(QLatin1Char(','));
    // A simulated failure rejects the whole batch before any value changes. The countdown also
    // runs while m_failWrites is set.
    if (m_failWrites || m_failNext > 0) {
        if (m_failNext > 0)
            --m_failNext;
        return WriteResult::failure(QStringLiteral("simulated write failure"));
    }
    for (const auto &c : changes) {
        if (c.value)
            m_values.insert(c.key, *c.value);
        else
            m_values.remove(c.key);
    }
    return WriteResult::success();
}
