// Covers IPAddress, IPAddresses, NetworkAdapter, NetworkParams, NetworkTables and modIPHelp.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "junk/dns/IPAddress.h"
#include "junk/dns/IPAddresses.h"
#include "junk/dns/NetworkAdapter.h"
#include "junk/dns/NetworkParams.h"
#include "junk/dns/NetworkTables.h"
#include "junk/dns/modIPHelp.h"
#include "platform/err/Err.h"

namespace {

// A machine's network files under a temporary root.
class NetworkFiles : public ::testing::Test
{
protected:
    // Creates missing folders and replaces an existing file, so a test can change a file between
    // two reads. The file closes on return, which puts its content on disk before the code under
    // test looks. The ASSERT leaves just this helper; the test itself goes on.
    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Lays out one interface as sysfs does, one value with a line end in each file. The mtu and
    // received bytes are the same for every interface, and the table test expects these two
    // numbers back.
    void writeInterface(const QString& name, int index, const QByteArray& type, const QByteArray& mac,
                        const QByteArray& oper, const QByteArray& flags)
    {
        const QString base = QStringLiteral("sys/class/net/") + name + QLatin1Char('/');
        write(base + QStringLiteral("ifindex"), QByteArray::number(index) + '\n');
        write(base + QStringLiteral("type"), type + '\n');
        write(base + QStringLiteral("address"), mac + '\n');
        write(base + QStringLiteral("operstate"), oper + '\n');
        write(base + QStringLiteral("flags"), flags + '\n');
        write(base + QStringLiteral("mtu"), "1500\n");
        write(base + QStringLiteral("statistics/rx_bytes"), "12345\n");
    }
    static uint32_t Address(const char* dotted)
    {
        in_addr a{};
        inet_pton(AF_INET, dotted, &a);
        return a.s_addr;
    }

    // Must stay declared before sources, whose initializer uses its path; the reverse order of
    // destruction also ends sources before the folder is removed.
    QTemporaryDir root;
    // Replaces the root folder, the host name and the interface addresses, so results do not
    // depend on the machine running the tests. eth0 is listed before lo on purpose of the order
    // check in the table test: rows must come out the other way round.
    ProgramSettings::Scoped<Net::IpHelpSources> sources{
        {root.path(), [] { return QStringLiteral("mailhost"); }, [] {
             return QList<Net::InterfaceAddress>{
                 {QStringLiteral("eth0"), Address("192.0.2.10"), Address("255.255.255.0"), Address("192.0.2.255")},
                 {QStringLiteral("lo"), Address("127.0.0.1"), Address("255.0.0.0"), 0}};
         }}};
};

TEST_F(NetworkFiles, ParametersFromResolvConfAndIpv4Flags)
{
    write(QStringLiteral("etc/resolv.conf"),
          "; comment\nsearch corp.test other.test\nnameserver 192.0.2.53\nnameserver fe80::1\nnameserver 192.0.2.54\n");
    write(QStringLiteral("proc/sys/net/ipv4/ip_forward"), "1\n");
    write(QStringLiteral("proc/sys/net/ipv4/conf/all/proxy_arp"), "0\n");
    NetworkParams params;
    // Held in a variable because the entries belong to the collection and would go with it.
    const std::unique_ptr<IPAddresses> servers = params.DNSServerList();
    ASSERT_EQ(servers->Count(), 2);
    EXPECT_EQ(servers->Item(0)->Address(), QStringLiteral("192.0.2.53"));
    EXPECT_EQ(servers->Item(QStringLiteral("1"))->Address(), QStringLiteral("192.0.2.54"));
    EXPECT_EQ(servers->Item(1), servers->Item(QStringLiteral("1")));
    EXPECT_EQ(params.hostname(), QStringLiteral("mailhost"));
    EXPECT_EQ(params.DomainName(), QStringLiteral("corp.test"));
    EXPECT_TRUE(params.RoutingEnabled());
    EXPECT_FALSE(params.ARPProxyEnabled());
    EXPECT_TRUE(params.DNSEnabled());
    EXPECT_EQ(params.NodeType(), 0);
    EXPECT_EQ(params.DHCPScopeName(), QString());

    // The same params object must see the new content, so the file is read again after the change.
    // With no nameserver line left, the list is empty and DNSEnabled turns false.
    write(QStringLiteral("etc/resolv.conf"), "domain home.test\nsearch corp.test\n");
    EXPECT_EQ(params.DomainName(), QStringLiteral("home.test"));
    EXPECT_EQ(params.DNSServerList()->Count(), 0);
    EXPECT_FALSE(params.DNSEnabled());
}

// The temporary root is empty here, so every source file is missing; that must give empty lists
// and false flags, not a failure.
TEST_F(NetworkFiles, MissingFilesReadAsZeros)
{
    NetworkParams params;
    NetworkTables tables;
    EXPECT_EQ(params.DNSServerList()->Count(), 0);
    EXPECT_FALSE(params.RoutingEnabled());
    EXPECT_TRUE(tables.TcpTable().isEmpty());
    EXPECT_TRUE(tables.UdpTable().isEmpty());
    EXPECT_TRUE(tables.IpForwardTable().isEmpty());
    EXPECT_TRUE(tables.IpNetTable().isEmpty());
    EXPECT_TRUE(tables.IfTable().isEmpty());
    EXPECT_FALSE(tables.ExtendedProperties());
    EXPECT_TRUE(tables.TcpTableEx().isEmpty());
}

TEST(IPAddresses, KeysAreTexts)
{
    IPAddresses list;
    list.Add(MakeAddrString(QStringLiteral("10.0.0.1"), QStringLiteral("255.0.0.0"), 7), QStringLiteral("0"));
    list.Add(MakeAddrString(QStringLiteral("10.0.0.2")), QStringLiteral("1"));
    // The error state outlasts a call, so it is cleared first to make the next check speak for the
    // empty key alone.
    Err::Clear();
    EXPECT_EQ(list.Item(QString()), nullptr);
    EXPECT_FALSE(Err::Failed());
    EXPECT_EQ(list.Item(0)->Mask(), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(list.Item(0)->NTEContext(), 7);
    // An unknown key also gives null, but with an error set; callers can tell it from an empty key
    // by the error alone.
    EXPECT_EQ(list.Item(2), nullptr);
    EXPECT_EQ(Err::Number(), Err::InvalidProcedureCall);
    Err::Clear();
    EXPECT_EQ(list.NewEnum().size(), 2);
}

TEST(NetworkAdapter, MadeByAClientIsZeroed)
{
    NetworkAdapter adapter;
    EXPECT_EQ(adapter.AdapterIndex(), 0);
    // The zeroed record has an address length of 0, which is within range and gives an empty text
    // without an error.
    EXPECT_EQ(adapter.Address(), QString());
    EXPECT_EQ(adapter.LeaseObtained(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    const std::unique_ptr<IPAddresses> list = adapter.IPAddressList();
    // One entry and not none: the first address is embedded in the record and is listed even when
    // blank.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(0)->Address(), QString());
    EXPECT_FALSE(adapter.AutoConfigEnabled());
    // 86400 seconds are one day, so the date moves from 1 to 2 January 1970.
    EXPECT_EQ(NetworkAdapter::LeaseDate(86400), QDateTime(QDate(1970, 1, 2), QTime(0, 0)));

    IP_ADAPTER_INFO info{};
    info.dwIndex = 3;
    // Six of the eight bytes in the address field are in use; the text must stop after the sixth
    // pair.
    info.dwAddressLength = 6;
    const uint8_t mac[] = {0x00, 0x0C, 0x29, 0x3A, 0x5B, 0x7C};
    std::copy(std::begin(mac), std::end(mac), info.Address);
    SetFieldText(info.sAdapterName, QStringLiteral("eth0"));
    info.GatewayList = MakeAddrString(QStringLiteral("192.0.2.1"));
    // The lists stand in the order of the Continuations fields, so the second one holds gateways.
    // The record's own gateway gets key 0 and this one key 1.
    adapter.SetData(info, {{}, {MakeAddrString(QStringLiteral("192.0.2.2"))}, {}, {}, {}});
    EXPECT_EQ(adapter.Address(), QStringLiteral("00-0C-29-3A-5B-7C"));
    EXPECT_EQ(adapter.AdapterName(), QStringLiteral("eth0"));
    const std::unique_ptr<IPAddresses> gateways = adapter.Gateway();
    ASSERT_EQ(gateways->Count(), 2);
    EXPECT_EQ(gateways->Item(1)->Address(), QStringLiteral("192.0.2.2"));

    // One more than the address field holds, so Address must refuse it and not read past the
    // field.
    info.dwAddressLength = 9;
    // Without a second argument the continuation lists are replaced by empty ones, so the extra
    // gateway from before is gone as well.
    adapter.SetData(info);
    Err::Clear();
    EXPECT_EQ(adapter.Address(), QString());
    EXPECT_EQ(Err::Number(), Err::SubscriptOutOfRange);
    Err::Clear();
}

TEST(NetworkTables, ConvAddressAndTrimNull)
{
    NetworkTables tables;
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray bytes("\x00\x0C\x29\xFF", 4);
    EXPECT_EQ(tables.ConvAddress(bytes, 4), QStringLiteral("00-0C-29-FF"));
    EXPECT_EQ(tables.ConvAddress(bytes, 0), QString());
    Err::Clear();
    // Five bytes are asked of an array of four: the answer is an empty text with the error set,
    // whereas a length of 0 gives an empty text as a valid result.
    EXPECT_EQ(tables.ConvAddress(bytes, 5), QString());
    EXPECT_EQ(Err::Number(), Err::SubscriptOutOfRange);
    Err::Clear();
    // The text is cut at the first null character, so def is dropped; a text without one comes
    // back whole.
    EXPECT_EQ(TrimNull(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), QStringLiteral("abc"));
    EXPECT_EQ(TrimNull(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST_F(NetworkFiles, TablesFromProcAndSys)
{
    // eth0 is written first but has the higher index, 2, so the interface table must put lo, index
    // 1, ahead of it.
    writeInterface(QStringLiteral("eth0"), 2, "1", "00:0c:29:3a:5b:7c", "up", "0x1003");
    writeInterface(QStringLiteral("lo"), 1, "772", "00:00:00:00:00:00", "unknown", "0x9");
    write(QStringLiteral("proc/net/tcp"),
          "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0A0200C0:0019 0B0200C0:D431 01 00000000:00000000 00:00000000 00000000     0        0 1\n"
          "   1: 0100007F:0035 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2\n"
          "   2: garbage\n");
    write(QStringLiteral("proc/net/udp"),
          "  sl  local_address rem_address   st\n"
          "  10: 00000000:0044 00000000:0000 07\n"
          "  11: 0100007F:0035 00000000:0000 07\n");
    write(QStringLiteral("proc/net/route"),
          "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
          "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
          "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
          "eth0\t000300C0\t00000000\t0000\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    // The flags decide the entry type: 0x2 is expected as dynamic, 0x6 as static and 0x0 as
    // invalid. The invalid entry is kept, not dropped.
    write(QStringLiteral("proc/net/arp"),
          "IP address       HW type     Flags       HW address            Mask     Device\n"
          "192.0.2.1        0x1         0x2         00:11:22:33:44:55     *        eth0\n"
          "192.0.2.9        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
          "192.0.2.7        0x1         0x6         00:11:22:33:44:77     *        eth0\n");
    NetworkTables tables;

    const QList<MIB_TCPROW> tcp = tables.TcpTable();
    ASSERT_EQ(tcp.size(), 2);
    EXPECT_EQ(Net::DottedAddress(tcp[0].dwLocalAddr), QStringLiteral("127.0.0.1"));  // sorted by address
    // Ports in the rows are in network byte order, so the expected values go through htons.
    EXPECT_EQ(tcp[0].dwLocalPort, htons(53));
    EXPECT_EQ(tcp[0].dwState, uint32_t(MIB_TCP_STATE_LISTEN));
    EXPECT_EQ(Net::DottedAddress(tcp[1].dwRemoteAddr), QStringLiteral("192.0.2.11"));
    EXPECT_EQ(tcp[1].dwRemotePort, htons(0xD431));
    EXPECT_EQ(tcp[1].dwState, uint32_t(MIB_TCP_STATE_ESTAB));

    const QList<MIB_UDPROW> udp = tables.UdpTable();
    ASSERT_EQ(udp.size(), 2);
    EXPECT_EQ(udp[0].dwLocalAddr, 0u);
    EXPECT_EQ(udp[0].dwLocalPort, htons(68));
    EXPECT_EQ(Net::DottedAddress(udp[1].dwLocalAddr), QStringLiteral("127.0.0.1"));

    const QList<MIB_IPFORWARDROW> routes = tables.IpForwardTable();
    ASSERT_EQ(routes.size(), 2);  // the route that is not up is left out
    EXPECT_EQ(routes[0].dwForwardDest, 0u);
    EXPECT_EQ(Net::DottedAddress(routes[0].dwForwardNextHop), QStringLiteral("192.0.2.1"));
    // The default route has a next hop and is remote; the second route has gateway 0 and is local.
    EXPECT_EQ(routes[0].dwForwardType, uint32_t(Remote_Route));
    // The route line names just eth0; the 2 is the number in that interface's ifindex file.
    EXPECT_EQ(routes[0].dwForwardIfIndex, 2u);
    EXPECT_EQ(routes[0].dwForwardMetric1, 100u);
    EXPECT_EQ(Net::DottedAddress(routes[1].dwForwardMask), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(routes[1].dwForwardType, uint32_t(Local_Route));

    const QList<MIB_IPNETROW> arp = tables.IpNetTable();
    ASSERT_EQ(arp.size(), 3);
    EXPECT_EQ(Net::DottedAddress(arp[0].dwAddr), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(arp[0].dwType, uint32_t(arpDynamic));
    EXPECT_EQ(arp[0].dwPhysAddrLen, 6u);
    // The field's eight bytes are passed whole and the length 6 limits the text to the bytes in
    // use.
    EXPECT_EQ(tables.ConvAddress(QByteArray(reinterpret_cast<const char*>(arp[0].bPhysAddr), 8), 6),
              QStringLiteral("00-11-22-33-44-55"));
    EXPECT_EQ(arp[1].dwType, uint32_t(arpStatic));
    EXPECT_EQ(arp[2].dwType, uint32_t(arpInvalid));

    const QList<MIB_IFROW> interfaces = tables.IfTable();
    ASSERT_EQ(interfaces.size(), 2);
    EXPECT_EQ(interfaces[0].dwType, uint32_t(MIB_IF_TYPE_LOOPBACK));
    // The loopback file says unknown, not up, and must still read as operational.
    EXPECT_EQ(interfaces[0].dwOperStatus, uint32_t(MIB_IF_OPER_STATUS_OPERATIONAL));
    EXPECT_EQ(interfaces[1].dwType, uint32_t(MIB_IF_TYPE_ETHERNET));
    EXPECT_EQ(interfaces[1].dwMtu, 1500u);
    EXPECT_EQ(interfaces[1].dwInOctets, 12345u);
    // No length is given, so the name must end in a zero for the conversion to stop.
    EXPECT_EQ(QString::fromUtf16(interfaces[1].wszName), QStringLiteral("eth0"));
    EXPECT_EQ(interfaces[1].dwPhysAddrLen, 6u);

    const QList<MIB_IPADDRROW> addresses = tables.IpAddressTable();
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(Net::DottedAddress(addresses[0].dwAddr), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(addresses[0].dwIndex, 1u);
    EXPECT_EQ(addresses[1].dwIndex, 2u);
    EXPECT_EQ(Net::DottedAddress(addresses[1].dwMask), QStringLiteral("255.255.255.0"));

    Err::Clear();
    // The index counts from 0 over the two TCP rows, so 1 is a valid row and gets the
    // not-supported code without an error being raised.
    EXPECT_EQ(tables.DeleteTCB(1), Net::kErrorNotSupported);
    EXPECT_FALSE(Err::Failed());
    // Index 2 is past the last row. The return value is 0 here, so a caller must check the error
    // state and not take 0 as success.
    EXPECT_EQ(tables.DeleteTCB(2), 0);
    EXPECT_EQ(Err::Number(), Err::SubscriptOutOfRange);
    Err::Clear();
}

}  // namespace
