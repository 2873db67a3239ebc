/*
 * Builds the name, serial and system map that describes the device. On Linux,
 * readDeviceDescriptor() takes the two texts from a DeviceInfoSource, osReleaseValue() picks
 * values out of the first and appSpecificMachineUuid() turns the second into the serial. On
 * Windows the registry values and the machine GUID go through windowsDeviceDescriptor() instead.
 * Either path gives the same three keys, and a missing essential input gives the whole fallback
 * map, not a mixture.
 */
#include "deviceinfo.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <cctype>

#ifdef Q_OS_WIN
#include <QSettings>
#include <QSysInfo>
#endif

Q_LOGGING_CATEGORY(lcDeviceInfo, "vantorel.deviceinfo")

namespace {

// This app's id for the app-specific machine id: a constant name, not a secret.
constexpr QUuid kAppId{0x6f3a1c52, 0x8e0d, 0x4b97, 0xa2, 0x61, 0x3d, 0x0c, 0x95, 0x7e, 0x14, 0xb8};

std::optional<QByteArray> readFirst(std::initializer_list<const char *> paths)
{
    // Order is priority: the first path that opens wins, even if its file is empty.
    for (const char *path : paths) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

QVariantMap fallback()
{
    return {{QStringLiteral("name"), QStringLiteral("Unknown Device")},
            {QStringLiteral("serial"), QStringLiteral("unknown")},
            {QStringLiteral("system"), QStringLiteral("unknown")}};
}

} // namespace

std::optional<QByteArray> SystemDeviceInfoSource::osRelease() const
{
    return readFirst({"/etc/os-release", "/usr/lib/os-release"});
}

std::optional<QByteArray> SystemDeviceInfoSource::machineId() const
{
    return readFirst({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

std::optional<QString> osReleaseValue(const QByteArray &text, const QByteArray &key)
{
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // The '=' is part of the match, so asking for VERSION does not stop at a VERSION_ID line.
        if (!line.startsWith(key + '='))
            continue;
        QByteArray raw = line.mid(key.size() + 1);
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
            const bool escapes = raw.front() == '"';
            raw = raw.mid(1, raw.size() - 2);
            if (escapes) {
                QByteArray out;
                for (qsizetype i = 0; i < raw.size(); ++i) {
                    // Only double quotes have escapes, and only before these four characters: \$5
                    // becomes $5, while \n keeps its backslash.
                    if (raw[i] == '\\' && i + 1 < raw.size() && QByteArrayView("\"\\$`").contains(raw[i + 1]))
                        ++i;
                    out += raw[i];
                }
                raw = out;
            }
        }
        return QString::fromUtf8(raw);
    }
    return std::nullopt;
}

std::optional<QString> appSpecificMachineUuid(const QByteArray &machineIdText)
{
    // The file text ends in a newline, which would break the length check.
    const QByteArray hex = machineIdText.trimmed();
    if (hex.size() != 32)
        return std::nullopt;
    // fromHex() skips characters that are not hex, so without this check a bad id would give a
    // shorter key. The cast matters because isxdigit() is undefined for negative char values.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    const QByteArray key = QByteArray::fromHex(hex);
    // The 32 hex digits make a 16-byte key; the 32-byte digest is cut to the 16 bytes a UUID
    // holds.
    QByteArray digest = QMessageAuthenticationCode::hash(kAppId.toRfc4122(), key, QCryptographicHash::Sha256).left(16);
    // Marked as a version-4 UUID of the RFC 4122 variant.
    digest[6] = char((digest[6] & 0x0F) | 0x40);
    // The top two bits become 10 and the other six stay: 0xE5 turns into 0xA5.
    digest[8] = char((digest[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces);
}

QVariantMap readDeviceDescriptor(const DeviceInfoSource &source)
{
    const auto release = source.osRelease();
    const auto machine = source.machineId();
    if (!release || !machine) {
        qCWarning(lcDeviceInfo) << "Device information unavailable";
        return fallback();
    }
    const auto serial = appSpecificMachineUuid(*machine);
    if (!serial) {
        qCWarning(lcDeviceInfo) << "Machine id unreadable";
        return fallback();
    }
    // os-release(5) gives "Linux" as the default name; rolling releases have no version.
    const QString name = osReleaseValue(*release, "PRETTY_NAME").value_or(QStringLiteral("Linux"));
    const auto version = osReleaseValue(*release, "VERSION_ID");
    // A VERSION_ID of 24.04 gives "linux 24.04"; an absent or empty one gives "linux" with no
    // trailing blank.
    const QString system = version && !version->isEmpty() ? QStringLiteral("linux ") + *version : QStringLiteral("linux");
    return {{QStringLiteral("name"), name}, {QStringLiteral("serial"), *serial}, {QStringLiteral("system"), system}};
}

QVariantMap windowsDeviceDescriptor(const QString &productName, const QString &machineGuid,
                                    const QString &displayVersion)
{
    QString serial = machineGuid;
    serial.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    if (productName.isEmpty() || serial.isEmpty())
        return fallback();
    return {{QStringLiteral("name"), productName}, {QStringLiteral("serial"), serial},
            {QStringLiteral("system"), QStringLiteral("windows ") + displayVersion}};
}

QVariantMap readDeviceDescriptor()
{
#ifdef Q_OS_WIN
    const QSettings cv(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                       QSettings::NativeFormat);
    // A registry value that is absent reads as an empty string, so a missing product name ends in
    // the fallback.
    return windowsDeviceDescriptor(cv.value(QStringLiteral("ProductName")).toString(),
                                   QString::fromLatin1(QSysInfo::machineUniqueId()),
                                   cv.value(QStringLiteral("DisplayVersion")).toString());
#else
    return readDeviceDescriptor(SystemDeviceInfoSource());
#endif
}
