#pragma once
// The kinds of network the machine is on, read from the kernel's interface folders
// (/sys/class/net on Linux): one entry per kind, physical kinds before "vpn", and
// "none" alone when nothing counts.

#include <QString>
#include <QStringList>

namespace plugins {

inline const QString kKindWifi = QStringLiteral("wifi");
inline const QString kKindEthernet = QStringLiteral("ethernet");
inline const QString kKindVpn = QStringLiteral("vpn");
inline const QString kKindOther = QStringLiteral("other");
inline const QString kKindNone = QStringLiteral("none");

// The kind of one interface folder; empty for loopback and for an "other" that is down.
QString interfaceKind(const QString &interfaceDir);

QStringList readNetworkKinds(const QString &sysClassNet = QStringLiteral("/sys/class/net"));

} // namespace plugins
