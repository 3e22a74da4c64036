/*
 * Turns the fixed address and mask fields of the record into texts.
 */
#include "junk/dns/IPAddress.h"

#include "junk/dns/modIPHelp.h"

QString IPAddress::Address() const
{
    return FieldText(m_record.IPAddress.IPADDR);
}

QString IPAddress::Mask() const
{
    return FieldText(m_record.IpMask.IpMask);
}
