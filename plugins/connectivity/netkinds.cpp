#include "netkinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace plugins {

namespace {

// The link-layer types of <linux/if_arp.h> that matter here.
constexpr int kArpEther = 1;
constexpr int kArpPpp = 512;
constexpr int kArpLoopback = 772;
constexpr int kArpNone = 65534; // tun in IP mode, wireguard

QByteArray readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096).trimmed();
}

int arpType(const QString &dir)
{
    bool ok = false;
    const int type = readSmall(dir + QStringLiteral("/type")).toInt(&ok);
    return ok ? type : -1;
}

QByteArray devType(const QString &dir)
{
    for (const QByteArray &line : readSmall(dir + QStringLiteral("/uevent")).split('\n'))
        if (line.startsWith("DEVTYPE="))
            return line.mid(8).trimmed();
    return {};
}

bool isUp(const QString &dir)
{
    const QByteArray state = readSmall(dir + QStringLiteral("/operstate"));
    if (state == "up")
        return true;
    // Tunnels often report "unknown"; the administrative flag IFF_UP decides then.
    bool ok = false;
    const uint flags = readSmall(dir + QStringLiteral("/flags")).toUInt(&ok, 16);
    return state == "unknown" && ok && (flags & 0x1u) != 0;
}

} // namespace

QString interfaceKind(const QString &dir)
{
    const QString name = QFileInfo(dir).fileName();
    const int type = arpType(dir);
    if (type == kArpLoopback || name == QLatin1String("lo"))
        return {};
    if (QFileInfo::exists(dir + QStringLiteral("/wireless")) || QFileInfo::exists(dir + QStringLiteral("/phy80211")))
        return kKindWifi;
    // A bridge port (a VM's tap, a container's veth) reaches the network only through
    // its bridge, which counts on its own; a VM's tap would otherwise read as a VPN.
    if (QFileInfo::exists(dir + QStringLiteral("/brport")))
        return {};
    const QByteArray dev = devType(dir);
    // tap devices are Ethernet-type, so the tunnel checks come before the Ethernet one.
    if (QFileInfo::exists(dir + QStringLiteral("/tun_flags")) || dev == "wireguard" || dev == "ppp"
        || type == kArpPpp || type == kArpNone)
        return kKindVpn;
    if (type == kArpEther)
        return kKindEthernet;
    return isUp(dir) ? kKindOther : QString();
}

QStringList readNetworkKinds(const QString &sysClassNet)
{
    bool wifi = false, ethernet = false, other = false, vpn = false;
    const QDir root(sysClassNet);
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString kind = interfaceKind(root.filePath(entry));
        wifi |= kind == kKindWifi;
        ethernet |= kind == kKindEthernet;
        other |= kind == kKindOther;
        vpn |= kind == kKindVpn;
    }
    QStringList kinds;
    if (wifi)
        kinds << kKindWifi;
    if (ethernet)
        kinds << kKindEthernet;
    if (other)
        kinds << kKindOther;
    if (vpn)
        kinds << kKindVpn;
    if (kinds.isEmpty())
        kinds << kKindNone;
    return kinds;
}

} // namespace plugins
