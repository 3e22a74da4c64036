/*
 * Keeps the entries as a list of key and pointer pairs that Item searches from the front, so a key
 * added twice finds its first entry. Add makes the collection the parent of the new entry, so
 * pointers handed out by any method must not outlive the collection.
 */
#include "junk/dns/IPAddresses.h"

#include "junk/dns/IPAddress.h"
#include "platform/err/Err.h"

IPAddress* IPAddresses::Item(const QVariant& vntIndexKey) const
{
    const QString key = vntIndexKey.toString();
    if (key.isEmpty())
        return nullptr;
    for (const auto& [k, entry] : m_entries)
        if (k == key)
            return entry;
    Err::Raise(Err::InvalidProcedureCall, QStringLiteral("No address is stored under the key ") + key);
    return nullptr;
}

QList<IPAddress*> IPAddresses::NewEnum() const
{
    QList<IPAddress*> out;
    for (const auto& entry : m_entries)
        out << entry.second;
    return out;
}

IPAddress* IPAddresses::Add(const IP_ADDR_STRING& record, const QString& key)
{
    auto* entry = new IPAddress(this);
    entry->SetData(record);
    m_entries.append({key, entry});
    return entry;
}
