#pragma once
// The app's key-value preferences store. Values are text, integers, booleans and
// string lists; every write reaches the disk before it reports success, and its failure
// comes back as a value, never as an exception. Values are never logged: some keys hold
// session secrets.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct WriteResult
{
    bool ok = true;
    QString error;

    static WriteResult success() { return {}; }
    static WriteResult failure(const QString &error) { return {false, error}; }
    explicit operator bool() const { return ok; }
};

class PreferencesStore
{
public:
    // Ints and bools are held in their text form, as in an INI file: a typed getter
    // converts, and gives none for a value of another shape.
    using Value = std::variant<QString, QStringList>;
    struct Change
    {
        QString key;
        std::optional<Value> value; // none removes the key
    };

    virtual ~PreferencesStore() = default;

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const { return read(key).has_value(); }
    virtual QStringList keys() const = 0;

    WriteResult setString(const QString &key, const QString &value);
    WriteResult setInt(const QString &key, qint64 value);
    WriteResult setBool(const QString &key, bool value);
    WriteResult setStringList(const QString &key, const QStringList &value);
    WriteResult remove(const QString &key);
    // Several changes in one write: all of them land or none.
    WriteResult apply(const QList<Change> &changes);

protected:
    virtual std::optional<Value> read(const QString &key) const = 0;
    virtual WriteResult write(const QList<Change> &changes) = 0;
};

// The store on disk: an INI-shaped file of one [General] section, rewritten whole on
// every change through QSaveFile, so a crash mid-write leaves the old file or the new
// one and never a torn one. Reads come from memory; a failed write leaves memory as
// it was.
class FilePreferencesStore final : public PreferencesStore
{
public:
    explicit FilePreferencesStore(const QString &path);

    // <app config dir>/preferences.ini
    static QString defaultPath();

    QString path() const { return m_path; }
    // Why the file could not be read at start, or empty.
    QString openError() const { return m_openError; }
    QStringList keys() const override;

    // The file format, exposed for the tests of its round trip.
    static QByteArray serialize(const QHash<QString, Value> &values);
    static QHash<QString, Value> parse(const QByteArray &text);

protected:
    std::optional<Value> read(const QString &key) const override;
    WriteResult write(const QList<Change> &changes) override;

private:
    QString m_path;
    QString m_openError;
    QHash<QString, Value> m_values;
};

// A store in memory for tests: it can be told to fail writes and keeps a log of the
// keys each write touched, in order.
class InMemoryPreferencesStore final : public PreferencesStore
{
public:
    QStringList keys() const override { return m_values.keys(); }

    // Every write fails while set.
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // The next n writes fail, then writes succeed again.
    void failNextWrites(int n) { m_failNext = n; }
    // One entry per write call: "set:key", "remove:key", comma-joined for batches.
    QStringList writeLog() const { return m_log; }
    void clearWriteLog() { m_log.clear(); }
    // Puts a raw value without logging a write, to arrange a start state.
    void seed(const QString &key, const Value &value) { m_values.insert(key, value); }

protected:
    std::optional<Value> read(const QString &key) const override;
    WriteResult write(const QList<Change> &changes) override;

private:
    QHash<QString, Value> m_values;
    QStringList m_log;
    bool m_failWrites = false;
    int m_failNext = 0;
};
