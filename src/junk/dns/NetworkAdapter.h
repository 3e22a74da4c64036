#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/net/IpHelp.h"

class IPAddresses;

// One adapter's data. An adapter made by a client holds a zeroed record: index 0, empty texts,
// zero dates, and address lists of one empty entry.
class NetworkAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool AutoConfigEnabled READ AutoConfigEnabled)
    Q_PROPERTY(bool AutoConfigActive READ AutoConfigActive)
    Q_PROPERTY(int AdapterIndex READ AdapterIndex)
    Q_PROPERTY(QDateTime LeaseObtained READ LeaseObtained)
    Q_PROPERTY(QDateTime LeaseExpires READ LeaseExpires)
    Q_PROPERTY(QString AdapterName READ AdapterName)
    Q_PROPERTY(QString AdapterDescription READ AdapterDescription)
    Q_PROPERTY(QString Address READ Address)
    Q_PROPERTY(int AdapterType READ AdapterType)
    Q_PROPERTY(bool HasWins READ HasWins)
    Q_PROPERTY(bool DHCPEnabled READ DHCPEnabled)

public:
    explicit NetworkAdapter(QObject* parent = nullptr) : QObject(parent), m_record{} {}

    // Linux keeps no per-adapter autoconfiguration state: both read false.
    bool AutoConfigEnabled() const { return false; }
    bool AutoConfigActive() const { return false; }
    int32_t AdapterIndex() const { return m_record.dwIndex; }
    QDateTime LeaseObtained() const { return LeaseDate(m_record.LeaseObtained); }
    QDateTime LeaseExpires() const { return LeaseDate(m_record.LeaseExpires); }
    std::unique_ptr<IPAddresses> DHCP() const;
    std::unique_ptr<IPAddresses> Gateway() const;
    std::unique_ptr<IPAddresses> PrimaryWins() const;
    std::unique_ptr<IPAddresses> SecondaryWins() const;
    std::unique_ptr<IPAddresses> IPAddressList() const;
    QString AdapterName() const;
    QString AdapterDescription() const;
    // The hardware address as hexadecimal pairs; error 9 when the record claims more than 8 bytes.
    QString Address() const;
    int32_t AdapterType() const { return m_record.uType; }
    bool HasWins() const { return m_record.bHaveWins != 0; }
    bool DHCPEnabled() const { return m_record.uDhcpEnabled != 0; }

    // Copies a whole record into the object, with the entries its lists continue to (not offered
    // to outside clients).
    struct Continuations
    {
        QList<IP_ADDR_STRING> ipAddresses, gateways, dhcpServers, primaryWins, secondaryWins;
    };
    void SetData(const IP_ADAPTER_INFO& record, const Continuations& more = {});

    // 1 January 1970 plus the seconds when above 0 (no time-zone conversion), else the zero date
    // 30 December 1899.
    static QDateTime LeaseDate(int32_t seconds);

private:
    static std::unique_ptr<IPAddresses> List(const IP_ADDR_STRING& first, const QList<IP_ADDR_STRING>& more);

    IP_ADAPTER_INFO m_record;
    Continuations m_more;
};
