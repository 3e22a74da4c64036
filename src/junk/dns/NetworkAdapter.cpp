/*
 * Presents one copied adapter record as texts, dates and address lists. The list getters go
 * through List, which joins the first entry embedded in the record with the continuation entries
 * SetData stored beside it. Each call builds a new collection that the caller owns, so a later
 * SetData does not alter a list already handed out.
 */
#include "junk/dns/NetworkAdapter.h"

#include "junk/dns/IPAddresses.h"
#include "junk/dns/modIPHelp.h"
#include "platform/err/Err.h"

QDateTime NetworkAdapter::LeaseDate(int32_t seconds)
{
    if (seconds > 0)
        return QDateTime(QDate(1970, 1, 1), QTime(0, 0)).addSecs(seconds);
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

std::unique_ptr<IPAddresses> NetworkAdapter::List(const IP_ADDR_STRING& first, const QList<IP_ADDR_STRING>& more)
{
    auto list = std::make_unique<IPAddresses>();
    list->Add(first, QStringLiteral("0"));
    // The key is the count before adding: after the first entry under 0, two more get 1 and 2. A
    // blank first entry is added too, so the list has at least one entry.
    for (const IP_ADDR_STRING& entry : more)
        list->Add(entry, QString::number(list->Count()));
    return list;
}

std::unique_ptr<IPAddresses> NetworkAdapter::DHCP() const { return List(m_record.DhcpServer, m_more.dhcpServers); }
std::unique_ptr<IPAddresses> NetworkAdapter::Gateway() const { return List(m_record.GatewayList, m_more.gateways); }
std::unique_ptr<IPAddresses> NetworkAdapter::PrimaryWins() const
{
    return List(m_record.PrimaryWinsServer, m_more.primaryWins);
}
std::unique_ptr<IPAddresses> NetworkAdapter::SecondaryWins() const
{
    return List(m_record.SecondaryWinsServer, m_more.secondaryWins);
}
std::unique_ptr<IPAddresses> NetworkAdapter::IPAddressList() const
{
    return List(m_record.IPAddressList, m_more.ipAddresses);
}

QString NetworkAdapter::AdapterName() const { return FieldText(m_record.sAdapterName); }
QString NetworkAdapter::AdapterDescription() const { return FieldText(m_record.sDescription); }

QString NetworkAdapter::Address() const
{
    // The length comes from the record and decides how many bytes are read from Address, so both
    // ends are checked before use.
    if (m_record.dwAddressLength < 0 || m_record.dwAddressLength > int32_t(sizeof m_record.Address)) {
        Err::Raise(Err::SubscriptOutOfRange);
        return {};
    }
    return HexPairs(m_record.Address, m_record.dwAddressLength);
}

void NetworkAdapter::SetData(const IP_ADAPTER_INFO& record, const Continuations& more)
{
    m_record = record;
    m_more = more;
}
