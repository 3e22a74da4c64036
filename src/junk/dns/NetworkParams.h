#pragma once
#include <QObject>
#include <QString>
#include <memory>

class IPAddresses;

// The machine's host-wide network parameters, read afresh by every member.
class NetworkParams : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hostname READ hostname)
    Q_PROPERTY(int NodeType READ NodeType)
    Q_PROPERTY(QString DomainName READ DomainName)
    Q_PROPERTY(bool RoutingEnabled READ RoutingEnabled)
    Q_PROPERTY(bool DNSEnabled READ DNSEnabled)
    Q_PROPERTY(bool ARPProxyEnabled READ ARPProxyEnabled)
    Q_PROPERTY(QString DHCPScopeName READ DHCPScopeName)

public:
    explicit NetworkParams(QObject* parent = nullptr) : QObject(parent) {}

    // The DNS servers in the order the system lists them, under the keys 0, 1, 2, ...
    std::unique_ptr<IPAddresses> DNSServerList() const;
    QString hostname() const;
    int32_t NodeType() const;
    QString DomainName() const;
    bool RoutingEnabled() const;
    bool DNSEnabled() const;
    bool ARPProxyEnabled() const;
    QString DHCPScopeName() const;
};
