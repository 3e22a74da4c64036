#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include "platform/net/IpHelp.h"

class IPAddress;

// A keyed collection of address entries, in the order they were added. Keys are texts.
class IPAddresses : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    explicit IPAddresses(QObject* parent = nullptr) : QObject(parent) {}

    // The entry stored under the key's text (Item(0) and Item("0") are the same); null for an
    // empty text; null and error 5 for a key that is not in the collection.
    Q_INVOKABLE IPAddress* Item(const QVariant& vntIndexKey) const;
    int32_t Count() const { return int32_t(m_entries.size()); }
    // The entries in insertion order.
    QList<IPAddress*> NewEnum() const;
    IPAddress* at(qsizetype index) const { return m_entries.value(index).second; }

    // Stores a new entry holding the record under the key (without a key when it is empty) and
    // returns it; the collection owns it.
    IPAddress* Add(const IP_ADDR_STRING& record, const QString& key);

private:
    QList<QPair<QString, IPAddress*>> m_entries;
};
