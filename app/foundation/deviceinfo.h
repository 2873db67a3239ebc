#pragma once
// The device descriptor that every auth request carries: {"name", "serial", "system"}.
// The platform is read through a small seam so tests give their own files.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class DeviceInfoSource
{
public:
    virtual ~DeviceInfoSource() = default;
    // The text of os-release(5), or none when it cannot be read.
    virtual std::optional<QByteArray> osRelease() const = 0;
    // The text of machine-id(5), or none when it cannot be read.
    virtual std::optional<QByteArray> machineId() const = 0;
};

// Reads /etc/os-release (or /usr/lib/os-release) and /etc/machine-id (or the D-Bus copy).
class SystemDeviceInfoSource final : public DeviceInfoSource
{
public:
    std::optional<QByteArray> osRelease() const override;
    std::optional<QByteArray> machineId() const override;
};

// Never fails: any failure gives {"Unknown Device", "unknown", "unknown"}.
QVariantMap readDeviceDescriptor();
QVariantMap readDeviceDescriptor(const DeviceInfoSource &source);
// The descriptor of a Windows machine from what its registry reports: the product name,
// the machine GUID without its braces, and "windows " with the display version (such as
// 23H2). Without a name or a GUID, the fallback.
QVariantMap windowsDeviceDescriptor(const QString &productName, const QString &machineGuid,
                                    const QString &displayVersion);

// The serial sent for a machine id: an HMAC-SHA256 keyed with the machine id over this
// app's own id, in UUID form (the scheme of sd_id128_get_machine_app_specific), so it is
// stable per machine while the raw id never leaves it. None for an id that is not 32
// hex digits.
std::optional<QString> appSpecificMachineUuid(const QByteArray &machineIdText);

// One value of an os-release text, with its shell quoting undone; none when absent.
std::optional<QString> osReleaseValue(const QByteArray &text, const QByteArray &key);
