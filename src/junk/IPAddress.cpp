/*
 * Turns the record's address and mask fields into text through FieldText.
 */
#include "junk/IPAddress.h"

#include "junk/modIPHelp.h"

QString IPAddress::Address() const
{
    return FieldText(m_record.IPAddress.IPADDR);
}

QString IPAddress::Mask() const
{
    return FieldText(m_record.IpMask.IpMask);
}
