#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "platform/settings/ProgramSettings.h"

// The records and enumerations of the network information classes, laid out as the 32-bit
// records their clients know, and the readers that fill them from Linux: /etc/resolv.conf,
// gethostname, getifaddrs, /sys/class/net, /proc/net and /proc/sys/net/ipv4. Every reader takes
// its files under a root folder ("/" normally), so tests read fixture files. Addresses are IPv4 in
// network byte order (the first byte of the address is the lowest of the 32-bit value), ports in
// network byte order in the low 16 bits. What Linux does not have (WINS, DHCP leases, node types,
// per-adapter autoconfiguration, the owner of a TCP connection) reads as zeros. Readers never fail:
// a file that cannot be read gives an empty table.

struct IP_ADDRESS_STRING { char IPADDR[16]; };
struct IP_MASK_STRING { char IpMask[16]; };
struct IP_ADDR_STRING
{
    int32_t dwNext;
    IP_ADDRESS_STRING IPAddress;
    IP_MASK_STRING IpMask;
    int32_t dwContext;
};
struct IP_ADAPTER_INFO
{
    int32_t dwNext;
    int32_t ComboIndex;
    char sAdapterName[260];
    char sDescription[132];
    int32_t dwAddressLength;
    uint8_t Address[8];
    int32_t dwIndex;
    int32_t uType;
    int32_t uDhcpEnabled;
    int32_t CurrentIpAddress;
    IP_ADDR_STRING IPAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    int32_t bHaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    int32_t LeaseObtained;
    int32_t LeaseExpires;
};
struct MIB_TCPROW { uint32_t dwState, dwLocalAddr, dwLocalPort, dwRemoteAddr, dwRemotePort; };
struct MIB_TCPROW_EX { uint32_t dwState, dwLocalAddr, dwLocalPort, dwRemoteAddr, dwRemotePort, dwProcessId; };
struct MIB_UDPROW { uint32_t dwLocalAddr, dwLocalPort; };
struct MIB_UDPROW_EX { uint32_t dwLocalAddr, dwLocalPort, dwProcessId; };
struct MIB_IPADDRROW
{
    uint32_t dwAddr, dwIndex, dwMask, dwBCastAddr, dwReasmSize;
    uint16_t Unused1, Unused2;
};
struct MIB_IPFORWARDROW
{
    uint32_t dwForwardDest, dwForwardMask, dwForwardPolicy, dwForwardNextHop, dwForwardIfIndex, dwForwardType,
        dwForwardProto, dwForwardAge, dwForwardNextHopAS, dwForwardMetric1, dwForwardMetric2, dwForwardMetric3,
        dwForwardMetric4, dwForwardMetric5;
};
struct MIB_IPNETROW
{
    uint32_t dwIndex, dwPhysAddrLen;
    uint8_t bPhysAddr[8];
    uint32_t dwAddr, dwType;
};
struct MIB_IFROW
{
    char16_t wszName[256];
    uint32_t dwIndex, dwType, dwMtu, dwSpeed, dwPhysAddrLen;
    uint8_t bPhysAddr[8];
    uint32_t dwAdminStatus, dwOperStatus, dwLastChange, dwInOctets, dwInUcastPkts, dwInNUcastPkts, dwInDiscards,
        dwInErrors, dwInUnknownProtos, dwOutOctets, dwOutUcastPkts, dwOutNUcastPkts, dwOutDiscards, dwOutErrors,
        dwOutQLen, dwDescrLen;
    uint8_t bDescr[256];
};
static_assert(sizeof(IP_ADDR_STRING) == 40 && sizeof(IP_ADAPTER_INFO) == 640);
static_assert(sizeof(MIB_TCPROW) == 20 && sizeof(MIB_TCPROW_EX) == 24 && sizeof(MIB_UDPROW) == 8
              && sizeof(MIB_UDPROW_EX) == 12 && sizeof(MIB_IPADDRROW) == 24 && sizeof(MIB_IPFORWARDROW) == 56
              && sizeof(MIB_IPNETROW) == 24 && sizeof(MIB_IFROW) == 860);

enum NodeTypes : int32_t { BROADCAST_NODETYPE = 1, PEER_TO_PEER_NODETYPE = 2, MIXED_NODETYPE = 4, HYBRID_NODETYPE = 8 };
enum MIB_IF_TYPE : int32_t {
    MIB_IF_TYPE_OTHER = 1, MIB_IF_TYPE_ETHERNET = 6, MIB_IF_TYPE_TOKENRING = 9, MIB_IF_TYPE_FDDI = 15,
    MIB_IF_TYPE_PPP = 23, MIB_IF_TYPE_LOOPBACK = 24, MIB_IF_TYPE_SLIP = 28,
};
enum MIB_TCP_STATE : int32_t {
    MIB_TCP_STATE_CLOSED = 1, MIB_TCP_STATE_LISTEN = 2, MIB_TCP_STATE_SYN_SENT = 3, MIB_TCP_STATE_SYN_RCVD = 4,
    MIB_TCP_STATE_ESTAB = 5, MIB_TCP_STATE_FIN_WAIT1 = 6, MIB_TCP_STATE_FIN_WAIT2 = 7, MIB_TCP_STATE_CLOSE_WAIT = 8,
    MIB_TCP_STATE_CLOSING = 9, MIB_TCP_STATE_LAST_ACK = 10, MIB_TCP_STATE_TIME_WAIT = 11,
    MIB_TCP_STATE_DELETE_TCB = 12,
};
enum MIB_IF_OPER_STATUS : int32_t {
    MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0, MIB_IF_OPER_STATUS_UNREACHABLE = 1, MIB_IF_OPER_STATUS_DISCONNECTED = 2,
    MIB_IF_OPER_STATUS_CONNECTING = 3, MIB_IF_OPER_STATUS_CONNECTED = 4, MIB_IF_OPER_STATUS_OPERATIONAL = 5,
};
enum IPFORWARD_TYPES : int32_t { other = 1, invalid = 2, Local_Route = 3, Remote_Route = 4 };
enum ARP_TYPES : int32_t { arpOther = 1, arpInvalid = 2, arpDynamic = 3, arpStatic = 4 };
enum PROTOCOLS : int32_t {
    IP_OTHER = 1, IP_LOCAL = 2, IP_NETMGMT = 3, IP_ICMP = 4, IP_EGP = 5, IP_GGP = 6, IP_HELLO = 7, IP_RIP = 8,
    IP_IS_IS = 9, IP_ES_IS = 10, IP_CISCO = 11, IP_BBN = 12, IP_OSPF = 13, IP_BGP = 14, IP_IDPR = 15,
    IP_BOOTP = 9999, IP_NT_AUTOSTATIC = 10002, IP_NT_STATIC = 10006, IP_NT_STATIC_NON_DOD = 10007,
    IPX_PROTOCOL_RIP = 131072, IPX_PROTOCOL_SAP = 131073, IPX_PROTOCOL_NLSP = 131074,
};
enum MAXLEN : int32_t { MAXLEN_IFDESCR = 256, MAXLEN_PHYSADDR = 8 };

namespace Net {

// One IPv4 address of an interface, as getifaddrs gives it.
struct InterfaceAddress
{
    QString interfaceName;
    uint32_t address = 0;    // network byte order
    uint32_t mask = 0;
    uint32_t broadcast = 0;
};

// Where the readers look, read and replaced through ProgramSettings (Get<IpHelpSources>(), Set,
// Scoped). Tests point the root at a fixture folder and replace the host name and the interface
// addresses.
struct IpHelpSources
{
    QString root = QStringLiteral("/");
    std::function<QString()> hostName;                          // null: gethostname
    std::function<QList<InterfaceAddress>()> interfaceAddresses;  // null: getifaddrs

    static IpHelpSources Initial() { return {}; }
};

// The host-wide parameters.
struct NetworkParamsInfo
{
    QString hostName;
    QString domainName;          // "domain" of resolv.conf, else the first "search" entry
    QStringList dnsServers;      // the IPv4 "nameserver" lines, in order
    int32_t nodeType = 0;
    QString scopeId;
    bool enableRouting = false;  // /proc/sys/net/ipv4/ip_forward
    bool enableProxy = false;    // /proc/sys/net/ipv4/conf/all/proxy_arp
    bool enableDns = false;      // at least one DNS server
};
NetworkParamsInfo GetNetworkParams();

// The tables, sorted as the platform sorts them (by address and port, by destination, by index).
QList<MIB_TCPROW> GetTcpTable();
QList<MIB_UDPROW> GetUdpTable();
QList<MIB_IPADDRROW> GetIpAddrTable();
QList<MIB_IPFORWARDROW> GetIpForwardTable();
QList<MIB_IPNETROW> GetIpNetTable();
QList<MIB_IFROW> GetIfTable();

// Changing a TCP connection's state is not offered: ERROR_NOT_SUPPORTED (50).
inline constexpr int32_t kErrorNotSupported = 50;
int32_t SetTcpEntry(const MIB_TCPROW& row);

// "a.b.c.d" of an address in network byte order.
QString DottedAddress(uint32_t address);

}  // namespace Net
