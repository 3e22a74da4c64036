#pragma once
#include <QObject>
#include <QString>

#include "platform/net/IpHelp.h"

// One address entry of the machine's network configuration: an address, its mask and its context.
class IPAddress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Address READ Address)
    Q_PROPERTY(QString Mask READ Mask)
    Q_PROPERTY(int NTEContext READ NTEContext)

public:
    explicit IPAddress(QObject* parent = nullptr) : QObject(parent), m_record{} {}

    QString Address() const;
    QString Mask() const;
    int32_t NTEContext() const { return m_record.dwContext; }

    // Copies a whole record into the object (not offered to outside clients).
    void SetData(const IP_ADDR_STRING& record) { m_record = record; }

private:
    IP_ADDR_STRING m_record;
};
