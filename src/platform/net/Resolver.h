#pragma once
#include <QString>
#include <functional>

// Looking up the first IPv4 address of a host name.
namespace Net {

// The answer of a name look-up: the dotted IPv4 address of the name's first address, or "Error "
// followed by a code when the name gives none.
using HostResolver = std::function<QString(const QString& name)>;

// The system resolver (getaddrinfo, IPv4 only). A failure answers "Error " and the resolver's
// code as a positive number (a name that does not exist gives the code of EAI_NONAME).
QString SystemResolve(const QString& name);

}  // namespace Net
