/*
 * Checks the index or length a caller gives against the real size before using it, and leaves the
 * system calls to Net.
 */
#include "junk/dns/NetworkTables.h"

#include "junk/dns/modIPHelp.h"
#include "platform/err/Err.h"

int32_t NetworkTables::DeleteTCB(int32_t itemID) const
{
    QList<MIB_TCPROW> rows = TcpTable();
    if (itemID < 0 || itemID >= rows.size()) {
        Err::Raise(Err::SubscriptOutOfRange);
        return 0;
    }
    // Only this local copy changes; its other fields still name the connection.
    rows[itemID].dwState = MIB_TCP_STATE_DELETE_TCB;
    return Net::SetTcpEntry(rows[itemID]);
}

QString NetworkTables::ConvAddress(const QByteArray& addr, int32_t Length) const
{
    if (Length < 0 || Length > addr.size()) {
        Err::Raise(Err::SubscriptOutOfRange);
        return {};
    }
    return HexPairs(reinterpret_cast<const uint8_t*>(addr.constData()), Length);
}
