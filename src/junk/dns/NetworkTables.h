#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "platform/net/IpHelp.h"

// The machine's TCP, UDP, address, route, ARP and interface tables, each read afresh; an empty
// table has no rows.
class NetworkTables : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ExtendedProperties READ ExtendedProperties)

public:
    explicit NetworkTables(QObject* parent = nullptr) : QObject(parent) {}

    // The table of TCP connections with their owning processes is not offered: false, and
    // TcpTableEx is empty.
    bool ExtendedProperties() const { return false; }
    QList<MIB_TCPROW_EX> TcpTableEx() const { return {}; }
    QList<MIB_TCPROW> TcpTable() const { return Net::GetTcpTable(); }
    // Asks to end the connection at itemID of a fresh TCP table; the answer of the system (50, not
    // supported: connections are never closed from here). Error 9 for an index outside the table.
    Q_INVOKABLE int32_t DeleteTCB(int32_t itemID) const;
    QList<MIB_IPADDRROW> IpAddressTable() const { return Net::GetIpAddrTable(); }
    QList<MIB_IPFORWARDROW> IpForwardTable() const { return Net::GetIpForwardTable(); }
    QList<MIB_IPNETROW> IpNetTable() const { return Net::GetIpNetTable(); }
    QList<MIB_IFROW> IfTable() const { return Net::GetIfTable(); }
    QList<MIB_UDPROW> UdpTable() const { return Net::GetUdpTable(); }
    // Bytes 0 to Length - 1 as hexadecimal pairs; error 9 when Length is outside the array.
    Q_INVOKABLE QString ConvAddress(const QByteArray& addr, int32_t Length) const;
};
