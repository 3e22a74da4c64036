/*
 * Turns a host name into its first IPv4 address by one blocking getaddrinfo call, with failures
 * answered as text.
 */
#include "platform/net/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace Net {

QString SystemResolve(const QString& name)
{
    const QByteArray host = name.toUtf8();
    // An embedded zero would end the name early in the C call, and another name would be looked
    // up.
    if (host.isEmpty() || host.contains('\0'))
        return QStringLiteral("Error %1").arg(-EAI_NONAME);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    // glibc's codes are negative: -2 is answered as "Error 2".
    if (code != 0 || !found)
        return QStringLiteral("Error %1").arg(code < 0 ? -code : code);
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return QString::fromLatin1(text);
}

}  // namespace Net
