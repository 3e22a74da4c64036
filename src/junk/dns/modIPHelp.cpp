/*
 * Turns raw network record data into text and fills address records from text.
 */
#include "junk/dns/modIPHelp.h"

#include <QStringList>

QString TrimNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString HexPairs(const uint8_t* bytes, int32_t length)
{
    QStringList pairs;
    // Padding to two digits writes 12 as 0C, so each byte takes the same width.
    for (int32_t i = 0; i < length; ++i)
        pairs << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char('-'));
}

IP_ADDR_STRING MakeAddrString(const QString& address, const QString& mask, int32_t context)
{
    // Zeroed, so members not set below hold no garbage.
    IP_ADDR_STRING record{};
    SetFieldText(record.IPAddress.IPADDR, address);
    SetFieldText(record.IpMask.IpMask, mask);
    record.dwContext = context;
    return record;
}
