#include "testing/LoopbackDnsServer.h"

#include <QMutexLocker>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int BoundSocket(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    if (port)
        *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackDnsServer::LoopbackDnsServer()
{
    uint16_t port = 0;
    m_socket = BoundSocket(&port);
    m_otherSocket = BoundSocket(nullptr);
    if (m_socket < 0 || m_otherSocket < 0)
        return;
    m_port = port;
    m_thread = std::thread([this] { run(); });
}

LoopbackDnsServer::~LoopbackDnsServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_otherSocket >= 0)
        ::close(m_otherSocket);
}

void LoopbackDnsServer::addA(const QString& name, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    m_records[name.toLower()].append(address);
}

void LoopbackDnsServer::setResponder(Responder responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

void LoopbackDnsServer::setSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

QStringList LoopbackDnsServer::queries() const
{
    QMutexLocker lock(&m_mutex);
    return m_queries;
}

QString LoopbackDnsServer::QuestionName(const QByteArray& query)
{
    QStringList labels;
    for (qsizetype at = 12; at < query.size();) {
        const int length = uint8_t(query[at]);
        if (length == 0)
            return labels.join(QLatin1Char('.'));
        if (length > 63 || at + 1 + length > query.size())
            return {};
        labels << QString::fromLatin1(query.mid(at + 1, length));
        at += 1 + length;
    }
    return {};
}

QByteArray LoopbackDnsServer::Reply(const QByteArray& query, int rcode, const QStringList& addresses)
{
    const qsizetype questionEnd = query.indexOf('\0', 12) + 5;  // the name's zero, type and class
    if (query.size() < 12 || questionEnd < 17 || questionEnd > query.size())
        return {};
    QByteArray reply = query.left(questionEnd);
    reply[2] = char(0x81);
    reply[3] = char(0x80 | (rcode & 0x0F));
    reply[6] = char(addresses.size() >> 8);
    reply[7] = char(addresses.size() & 0xFF);
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    for (const QString& address : addresses) {
        in_addr a{};
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a);
        reply.append(QByteArray::fromHex("c00c000100010000003c0004"));
        reply.append(reinterpret_cast<const char*>(&a.s_addr), 4);
    }
    return reply;
}

QList<LoopbackDnsServer::Datagram> LoopbackDnsServer::answer(const QByteArray& query)
{
    const QString name = QuestionName(query);
    QMutexLocker lock(&m_mutex);
    m_queries << name;
    if (m_silent)
        return {};
    if (m_responder) {
        Responder responder = m_responder;
        lock.unlock();
        return responder(query);
    }
    const QStringList addresses = m_records.value(name.toLower());
    return {{Reply(query, addresses.isEmpty() ? 3 : 0, addresses)}};
}

void LoopbackDnsServer::run()
{
    QByteArray buffer(4096, '\0');
    while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0)
            continue;
        for (const Datagram& d : answer(QByteArray(buffer.constData(), got)))
            ::sendto(d.fromOtherPort ? m_otherSocket : m_socket, d.bytes.constData(), size_t(d.bytes.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), size);
    }
}
