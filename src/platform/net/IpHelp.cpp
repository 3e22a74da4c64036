/*
 * Answers questions about the host's network setup from Linux text files and a few system calls,
 * and packs the answers into fixed-size table rows. A table reader takes the current
 * IpHelpSources, splits its file with the small helpers at the top, skips what does not parse and
 * sorts the rows. Addresses stay in network byte order in the rows and are turned to host order
 * just for sorting. Nothing is cached between calls.
 */
#include "platform/net/IpHelp.h"
#include "platform/net/Udp.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <tuple>
#include <unistd.h>

namespace Net {

namespace {

// The relative part must not start with a slash: filePath returns an absolute path unchanged,
// which would leave the root folder out.
QString Path(const IpHelpSources& s, const QString& relative)
{
    return QDir(s.root).filePath(relative);
}

// A trailing newline gives one empty last element, and a file that cannot be opened gives no
// element, so callers check sizes before they index.
QList<QByteArray> Lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

// The first line of a small file, trimmed; empty when it cannot be read.
QByteArray FirstLine(const QString& path)
{
    return Lines(path).value(0).trimmed();
}

// Missing, empty or non-decimal text gives 0, the same as a real 0. Values beyond 32 bits stop at
// the top: 5000000000 reads as 4294967295 instead of wrapping.
uint32_t ReadNumber(const QString& path)
{
    bool ok = false;
    const qulonglong value = FirstLine(path).toULongLong(&ok);
    return ok ? uint32_t(std::min<qulonglong>(value, 0xFFFFFFFFu)) : 0;
}

// Runs of spaces and tabs count as one separator, which the padded columns of /proc need. A blank
// line gives one empty field, not none.
QList<QByteArray> Fields(const QByteArray& line)
{
    return line.simplified().split(' ');
}

// An address printed by the kernel as the hex of its stored 32-bit value is already in network
// byte order when read back as a number.
uint32_t HexAddress(const QByteArray& text, bool* ok)
{
    return uint32_t(text.toULong(ok, 16));
}

// "0100007F:0035" of /proc/net/tcp and udp: the address, and the host-order port turned to
// network order.
bool Endpoint(const QByteArray& text, uint32_t& address, uint32_t& port)
{
    const QList<QByteArray> parts = text.split(':');
    bool okAddress = false;
    bool okPort = false;
    // Eight hex digits are one IPv4 address; the 32 digits of an IPv6 one are turned away. On a
    // false return the outputs may already be partly written, so callers drop the row.
    if (parts.size() != 2 || parts[0].size() != 8)
        return false;
    address = HexAddress(parts[0], &okAddress);
    // The address needs no swap but the port does: "0035" is 53, which htons stores as 0x3500 on a
    // little-endian machine.
    port = htons(uint16_t(parts[1].toUInt(&okPort, 16)));
    return okAddress && okPort;
}

// Gives 0 for a name without an ifindex file. A slash would lead the path to another folder, so
// such a name gives 0 unread.
uint32_t InterfaceIndex(const IpHelpSources& s, const QString& name)
{
    return name.contains(QLatin1Char('/')) ? 0 : ReadNumber(Path(s, QStringLiteral("sys/class/net/%1/ifindex").arg(name)));
}

uint32_t HostOrder(uint32_t networkOrder)
{
    return ntohl(networkOrder);
}

// The two numberings differ, so the value cannot be passed through: LISTEN is 0x0A in /proc and 2
// in the table. 0x07, the kernel's closed state, and unknown values share the default.
MIB_TCP_STATE TcpState(uint32_t linuxState)
{
    switch (linuxState) {
    case 0x01: return MIB_TCP_STATE_ESTAB;
    case 0x02: return MIB_TCP_STATE_SYN_SENT;
    case 0x03: return MIB_TCP_STATE_SYN_RCVD;
    case 0x04: return MIB_TCP_STATE_FIN_WAIT1;
    case 0x05: return MIB_TCP_STATE_FIN_WAIT2;
    case 0x06: return MIB_TCP_STATE_TIME_WAIT;
    case 0x08: return MIB_TCP_STATE_CLOSE_WAIT;
    case 0x09: return MIB_TCP_STATE_LAST_ACK;
    case 0x0A: return MIB_TCP_STATE_LISTEN;
    case 0x0B: return MIB_TCP_STATE_CLOSING;
    default: return MIB_TCP_STATE_CLOSED;
    }
}

// Parses "aa:bb:cc:dd:ee:ff" into at most eight bytes; the number of bytes.
uint32_t PhysicalAddress(const QByteArray& text, uint8_t (&bytes)[8])
{
    std::memset(bytes, 0, sizeof bytes);
    uint32_t n = 0;
    for (const QByteArray& part : text.split(':')) {
        bool ok = false;
        const uint32_t b = part.toUInt(&ok, 16);
        // Stops at the first part that is not a byte, or at a ninth part, and keeps what was read:
        // "00:1a:zz" gives 2, empty text gives 0.
        if (!ok || b > 255 || n == 8)
            return n;
        bytes[n++] = uint8_t(b);
    }
    return n;
}

QList<InterfaceAddress> SystemInterfaceAddresses()
{
    QList<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress entry;
        entry.interfaceName = QString::fromLocal8Bit(a->ifa_name);
        entry.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_netmask)
            entry.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        // ifa_broadaddr shares its storage with the peer address of a point-to-point link; the
        // flag tells which one it holds.
        if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
            entry.broadcast = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
        out.append(entry);
    }
    ::freeifaddrs(list);
    return out;
}

QString SystemHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

}  // namespace

QString DottedAddress(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

NetworkParamsInfo GetNetworkParams()
{
    const IpHelpSources s = ProgramSettings::Get<IpHelpSources>();
    NetworkParamsInfo info;
    info.hostName = s.hostName ? s.hostName() : SystemHostName();
    QString search;
    for (const QByteArray& line : Lines(Path(s, QStringLiteral("etc/resolv.conf")))) {
        const QList<QByteArray> f = Fields(line);
        if (f.size() < 2 || f[0].startsWith('#') || f[0].startsWith(';'))
            continue;
        // An IPv6 server does not pass the IPv4 test and is dropped, so a host with nothing but
        // IPv6 servers ends with enableDns false.
        if (f[0] == "nameserver" && IsDottedIPv4(QString::fromLatin1(f[1])))
            info.dnsServers.append(QString::fromLatin1(f[1]));
        else if (f[0] == "domain")
            info.domainName = QString::fromLatin1(f[1]);
        else if (f[0] == "search" && search.isEmpty())
            search = QString::fromLatin1(f[1]);
    }
    // Done after the loop so that "domain" wins wherever it stands in the file. Of several
    // "domain" lines the last counts, of several "search" lines the first.
    if (info.domainName.isEmpty())
        info.domainName = search;
    info.enableDns = !info.dnsServers.isEmpty();
    info.enableRouting = ReadNumber(Path(s, QStringLiteral("proc/sys/net/ipv4/ip_forward"))) != 0;
    info.enableProxy = ReadNumber(Path(s, QStringLiteral("proc/sys/net/ipv4/conf/all/proxy_arp"))) != 0;
    return info;
}

QList<MIB_TCPROW> GetTcpTable()
{
    QList<MIB_TCPROW> rows;
    const QList<QByteArray> lines = Lines(Path(ProgramSettings::Get<IpHelpSources>(), QStringLiteral("proc/net/tcp")));
    // The first line is the column header. The fields after it are slot, local endpoint, remote
    // endpoint and state.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = Fields(lines[i]);
        MIB_TCPROW row{};
        bool okState = false;
        if (f.size() < 4 || !Endpoint(f[1], row.dwLocalAddr, row.dwLocalPort)
            || !Endpoint(f[2], row.dwRemoteAddr, row.dwRemotePort))
            continue;
        row.dwState = TcpState(f[3].toUInt(&okState, 16));
        if (okState)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_TCPROW& a, const MIB_TCPROW& b) {
        return std::tuple(HostOrder(a.dwLocalAddr), ntohs(uint16_t(a.dwLocalPort)), HostOrder(a.dwRemoteAddr),
                          ntohs(uint16_t(a.dwRemotePort)))
               < std::tuple(HostOrder(b.dwLocalAddr), ntohs(uint16_t(b.dwLocalPort)), HostOrder(b.dwRemoteAddr),
                            ntohs(uint16_t(b.dwRemotePort)));
    });
    return rows;
}

QList<MIB_UDPROW> GetUdpTable()
{
    QList<MIB_UDPROW> rows;
    const QList<QByteArray> lines = Lines(Path(ProgramSettings::Get<IpHelpSources>(), QStringLiteral("proc/net/udp")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = Fields(lines[i]);
        MIB_UDPROW row{};
        if (f.size() >= 2 && Endpoint(f[1], row.dwLocalAddr, row.dwLocalPort))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_UDPROW& a, const MIB_UDPROW& b) {
        return std::tuple(HostOrder(a.dwLocalAddr), ntohs(uint16_t(a.dwLocalPort)))
               < std::tuple(HostOrder(b.dwLocalAddr), ntohs(uint16_t(b.dwLocalPort)));
    });
    return rows;
}

QList<MIB_IPADDRROW> GetIpAddrTable()
{
    const IpHelpSources s = ProgramSettings::Get<IpHelpSources>();
    QList<MIB_IPADDRROW> rows;
    for (const InterfaceAddress& a : s.interfaceAddresses ? s.interfaceAddresses() : SystemInterfaceAddresses()) {
        MIB_IPADDRROW row{};
        row.dwAddr = a.address;
        // The index comes from sysfs under the root, even when the address came from getifaddrs.
        // An alias label such as "eth0:1" has no folder there and gives 0.
        row.dwIndex = InterfaceIndex(s, a.interfaceName);
        row.dwMask = a.mask;
        row.dwBCastAddr = a.broadcast ? 1 : 0;  // the platform gives the broadcast address's low bit
        row.dwReasmSize = 65535;
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
        return HostOrder(a.dwAddr) < HostOrder(b.dwAddr);
    });
    return rows;
}

QList<MIB_IPFORWARDROW> GetIpForwardTable()
{
    const IpHelpSources s = ProgramSettings::Get<IpHelpSources>();
    QList<MIB_IPFORWARDROW> rows;
    const QList<QByteArray> lines = Lines(Path(s, QStringLiteral("proc/net/route")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = Fields(lines[i]);
        // Columns used: 0 interface, 1 destination, 2 gateway, 3 flags, 6 metric, 7 mask. The
        // metric is decimal, the other numbers are hex.
        if (f.size() < 8)
            continue;
        bool ok[5] = {};
        MIB_IPFORWARDROW row{};
        row.dwForwardDest = HexAddress(f[1], &ok[0]);
        row.dwForwardNextHop = HexAddress(f[2], &ok[1]);
        const uint32_t flags = f[3].toUInt(&ok[2], 16);
        row.dwForwardMetric1 = f[6].toUInt(&ok[3]);
        row.dwForwardMask = HexAddress(f[7], &ok[4]);
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !(flags & 0x1))
            continue;  // unreadable, or a route that is not up
        const bool viaGateway = flags & 0x2;
        row.dwForwardIfIndex = InterfaceIndex(s, QString::fromLocal8Bit(f[0]));
        row.dwForwardType = viaGateway ? Remote_Route : Local_Route;
        row.dwForwardProto = viaGateway ? IP_NETMGMT : IP_LOCAL;
        row.dwForwardMetric2 = row.dwForwardMetric3 = row.dwForwardMetric4 = row.dwForwardMetric5 = 0xFFFFFFFFu;
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_IPFORWARDROW& a, const MIB_IPFORWARDROW& b) {
        return std::tuple(HostOrder(a.dwForwardDest), HostOrder(a.dwForwardMask), a.dwForwardMetric1)
               < std::tuple(HostOrder(b.dwForwardDest), HostOrder(b.dwForwardMask), b.dwForwardMetric1);
    });
    return rows;
}

QList<MIB_IPNETROW> GetIpNetTable()
{
    const IpHelpSources s = ProgramSettings::Get<IpHelpSources>();
    QList<MIB_IPNETROW> rows;
    const QList<QByteArray> lines = Lines(Path(s, QStringLiteral("proc/net/arp")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = Fields(lines[i]);
        in_addr address{};
        bool okFlags = false;
        if (f.size() < 6 || ::inet_pton(AF_INET, f[0].constData(), &address) != 1)
            continue;
        const uint32_t flags = f[2].toUInt(&okFlags, 16);
        if (!okFlags)
            continue;
        MIB_IPNETROW row{};
        row.dwIndex = InterfaceIndex(s, QString::fromLocal8Bit(f[5]));
        row.dwPhysAddrLen = PhysicalAddress(f[3], row.bPhysAddr);
        row.dwAddr = address.s_addr;
        // Permanent entries usually carry 0x2 as well (0x6), so 0x4 is tested first. An entry
        // still being resolved has neither bit and becomes arpInvalid.
        row.dwType = (flags & 0x4) ? arpStatic : (flags & 0x2) ? arpDynamic : arpInvalid;
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_IPNETROW& a, const MIB_IPNETROW& b) {
        return std::tuple(a.dwIndex, HostOrder(a.dwAddr)) < std::tuple(b.dwIndex, HostOrder(b.dwAddr));
    });
    return rows;
}

QList<MIB_IFROW> GetIfTable()
{
    const IpHelpSources s = ProgramSettings::Get<IpHelpSources>();
    QList<MIB_IFROW> rows;
    const QDir folder(Path(s, QStringLiteral("sys/class/net")));
    // The entries are symbolic links to device folders, which QDir::Dirs follows; plain files such
    // as bonding_masters are left out.
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = folder.filePath(name) + QLatin1Char('/');
        auto number = [&](const char* file) { return ReadNumber(base + QLatin1String(file)); };
        MIB_IFROW row{};
        row.dwIndex = number("ifindex");
        // Kernel indexes start at 1, so 0 means that the index could not be read, for instance
        // because the interface went away after the listing.
        if (row.dwIndex == 0)
            continue;
        // At most 255 of the 256 units are filled, and the zeroed row supplies the terminator.
        const QString shown = name.left(255);
        std::copy_n(reinterpret_cast<const char16_t*>(shown.utf16()), shown.size(), row.wszName);
        // The cases are the kernel's ARPHRD hardware types. An unreadable file gives 0 and ends as
        // OTHER.
        switch (number("type")) {
        case 1: row.dwType = MIB_IF_TYPE_ETHERNET; break;
        case 512: row.dwType = MIB_IF_TYPE_PPP; break;
        case 256: row.dwType = MIB_IF_TYPE_SLIP; break;
        case 772: row.dwType = MIB_IF_TYPE_LOOPBACK; break;
        case 800: row.dwType = MIB_IF_TYPE_TOKENRING; break;
        case 774: row.dwType = MIB_IF_TYPE_FDDI; break;
        default: row.dwType = MIB_IF_TYPE_OTHER; break;
        }
        row.dwMtu = number("mtu");
        // sysfs gives megabits per second and the row holds bits: 1000 becomes 1000000000. The
        // product is made in 64 bits and capped, so 10000 gives 4294967295.
        row.dwSpeed = uint32_t(std::min<uint64_t>(uint64_t(number("speed")) * 1000000u, 0xFFFFFFFFu));
        row.dwPhysAddrLen = PhysicalAddress(FirstLine(base + QStringLiteral("address")), row.bPhysAddr);
        bool okFlags = false;
        // The file holds hex such as 0x1003, which the decimal ReadNumber does not parse.
        // Unreadable flags count as down.
        const bool adminUp = FirstLine(base + QStringLiteral("flags")).toUInt(&okFlags, 16) & IFF_UP;
        row.dwAdminStatus = adminUp ? 1 : 2;
        const QByteArray oper = FirstLine(base + QStringLiteral("operstate"));
        // Drivers that do not track their state, loopback among them, report "unknown"; the
        // administrative flag then decides.
        if (oper == "up" || (oper == "unknown" && adminUp))
            row.dwOperStatus = MIB_IF_OPER_STATUS_OPERATIONAL;
        else if (oper == "dormant")
            row.dwOperStatus = MIB_IF_OPER_STATUS_CONNECTING;
        else if (oper == "lowerlayerdown" || oper == "down")
            row.dwOperStatus = adminUp ? MIB_IF_OPER_STATUS_DISCONNECTED : MIB_IF_OPER_STATUS_NON_OPERATIONAL;
        else
            row.dwOperStatus = MIB_IF_OPER_STATUS_NON_OPERATIONAL;
        // Through ReadNumber the counters stop at 4294967295 instead of wrapping, so the
        // difference between two later readings is 0.
        row.dwInOctets = number("statistics/rx_bytes");
        row.dwInUcastPkts = number("statistics/rx_packets");
        row.dwInNUcastPkts = number("statistics/multicast");
        row.dwInDiscards = number("statistics/rx_dropped");
        row.dwInErrors = number("statistics/rx_errors");
        row.dwOutOctets = number("statistics/tx_bytes");
        row.dwOutUcastPkts = number("statistics/tx_packets");
        row.dwOutDiscards = number("statistics/tx_dropped");
        row.dwOutErrors = number("statistics/tx_errors");
        row.dwOutQLen = number("tx_queue_len");
        // The length counts the terminator: "eth0" is stored with length 5. The cut to 255 bytes
        // keeps room for it in bDescr.
        const QByteArray description = name.toLocal8Bit().left(MAXLEN_IFDESCR - 1);
        row.dwDescrLen = uint32_t(description.size() + 1);
        std::memcpy(row.bDescr, description.constData(), size_t(description.size()));
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return rows;
}

int32_t SetTcpEntry(const MIB_TCPROW& /*row*/)
{
    return kErrorNotSupported;
}

}  // namespace Net
