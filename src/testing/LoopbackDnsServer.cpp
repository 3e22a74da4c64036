/*
 * Serves DNS on the loopback address over UDP and TCP at one port number, from a thread of its
 * own. The constructor binds the sockets and starts run(), which polls them, passes each query to
 * answer() and holds the replies until their delay has passed. The setters and getters run on the
 * callers' threads, so the records, settings and query lists are shared under m_mutex, while the
 * waiting replies and open connections are locals of run() and need no lock. The destructor stops
 * and joins the thread before it closes the sockets.
 */
#include "testing/LoopbackDnsServer.h"

#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to the loopback address of a family (AF_INET or AF_INET6).
int BoundSocket(int family, int type, uint16_t* port)
{
    // A port of 0 lets the system choose a free one. The port bound is written back through the
    // pointer, which stays untouched on failure.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(*port);
        size = sizeof v6;
        const int only = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4.sin_port = htons(*port);
        size = sizeof v4;
    }
    const socklen_t bound = size;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), bound) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return fd;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A reply waiting for its time: to a UDP client's address, or on a TCP connection.
struct LoopbackDnsServer::Outgoing
{
    // Measured on the clock of NowMs(), which is steady, so a change of the system time neither
    // delays nor hurries a reply.
    int64_t due = 0;
    Datagram datagram;
    sockaddr_storage to{};
    socklen_t toSize = 0;
    int64_t connection = -1;  // the connection's number; -1 over UDP
};

struct LoopbackDnsServer::Connection
{
    // Replies find their connection by this number, since indexes shift when others are erased and
    // the system reuses descriptors.
    int64_t number = 0;
    int fd = -1;
    // Bytes received that do not yet make up a whole message.
    QByteArray in;
};

LoopbackDnsServer::LoopbackDnsServer(Family family) : m_family(family)
{
    // The TCP listener takes the port number UDP was given; another program may hold it for TCP.
    for (int attempt = 0; attempt < 20 && !m_port; ++attempt)
        bind();
    if (m_port)
        m_thread = std::thread([this] { run(); });
}

bool LoopbackDnsServer::bind()
{
    uint16_t port = 0;
    uint16_t otherPort = 0;
    const int family = m_family == Family::IPv6 ? AF_INET6 : AF_INET;
    m_socket = BoundSocket(family, SOCK_DGRAM, &port);
    m_otherSocket = BoundSocket(family, SOCK_DGRAM, &otherPort);
    // port now holds the number UDP was given, so this asks for the same one over TCP.
    m_listener = m_socket >= 0 ? BoundSocket(family, SOCK_STREAM | SOCK_NONBLOCK, &port) : -1;
    if (m_socket < 0 || m_otherSocket < 0 || m_listener < 0 || ::listen(m_listener, 64) != 0) {
        for (int* fd : {&m_socket, &m_otherSocket, &m_listener}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        return false;
    }
    m_port = port;
    return true;
}

LoopbackDnsServer::~LoopbackDnsServer()
{
    m_stop = true;
    // run() sees m_stop after at most one poll, which waits no longer than 20 ms. The sockets may
    // be closed only after the join, as the thread still uses them.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_socket, m_otherSocket, m_listener})
        if (fd >= 0)
            ::close(fd);
}

void LoopbackDnsServer::addA(const QString& name, const QString& address)
{
    QMutexLocker lock(&m_mutex);
    // Names are stored and looked up in lower case. Adding to a name again gives its reply one
    // more address.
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

void LoopbackDnsServer::setDelayMs(int32_t delayMs)
{
    QMutexLocker lock(&m_mutex);
    m_delayMs = delayMs;
}

void LoopbackDnsServer::setTruncatedOverUdp(bool truncated)
{
    QMutexLocker lock(&m_mutex);
    m_truncatedOverUdp = truncated;
}

QStringList LoopbackDnsServer::queries() const
{
    QMutexLocker lock(&m_mutex);
    return m_queries;
}

QStringList LoopbackDnsServer::tcpQueries() const
{
    QMutexLocker lock(&m_mutex);
    return m_tcpQueries;
}

int32_t LoopbackDnsServer::mostWaiting() const
{
    QMutexLocker lock(&m_mutex);
    return m_mostWaiting;
}

QString LoopbackDnsServer::QuestionName(const QByteArray& query)
{
    QStringList labels;
    // The name starts after the 12-byte header, each label led by its length. For foo.com, at goes
    // 12, 16, 20 and meets the closing zero there. A length over 63, a label past the end or a
    // missing zero gives an empty name.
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
    // Without a zero, indexOf gives -1 and the sum is 4, which the next check refuses. The
    // shortest question, the root name, has its zero at 12 and ends at 17.
    const qsizetype questionEnd = query.indexOf('\0', 12) + 5;  // the name's zero, type and class
    if (query.size() < 12 || questionEnd < 17 || questionEnd > query.size())
        return {};
    QByteArray reply = query.left(questionEnd);
    reply[2] = char(0x81);
    reply[3] = char(0x80 | (rcode & 0x0F));
    reply[6] = char(addresses.size() >> 8);
    reply[7] = char(addresses.size() & 0xFF);
    // The reply is cut off after the question, so any further records of the query are gone and
    // their counts must be zero.
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    for (const QString& address : addresses) {
        in_addr a{};
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a);
        // A pointer to offset 12, where the question's name stands, then type A, class IN, 60
        // seconds to live and 4 bytes of address.
        reply.append(QByteArray::fromHex("c00c000100010000003c0004"));
        reply.append(reinterpret_cast<const char*>(&a.s_addr), 4);
    }
    return reply;
}

QList<LoopbackDnsServer::Datagram> LoopbackDnsServer::answer(const QByteArray& query, bool overTcp)
{
    const QString name = QuestionName(query);
    QMutexLocker lock(&m_mutex);
    m_queries << name;
    if (overTcp)
        m_tcpQueries << name;
    // The query is already noted, so a test can count queries that get no reply.
    if (m_silent)
        return {};
    if (m_responder) {
        // Called on a copy with the lock released, so a responder may use the server's own setters
        // and getters without a deadlock.
        Responder responder = m_responder;
        lock.unlock();
        return responder(query);
    }
    if (m_truncatedOverUdp && !overTcp) {
        QByteArray cut = Reply(query, 0, {});
        // Sets the truncation bit, which tells the client to ask again over TCP. Reply() gives
        // nothing for a malformed query, hence the size check.
        if (cut.size() > 2)
            cut[2] = char(cut[2] | 0x02);
        return {{cut}};
    }
    const QStringList addresses = m_records.value(name.toLower());
    // Code 3 says that the name does not exist.
    return {{Reply(query, addresses.isEmpty() ? 3 : 0, addresses)}};
}

void LoopbackDnsServer::run()
{
    QByteArray buffer(65536, '\0');
    std::vector<Outgoing> outgoing;
    std::vector<Connection> connections;
    int64_t connectionNumber = 0;
    const auto schedule = [&](const QByteArray& query, const sockaddr_storage* to, socklen_t toSize, int64_t connection) {
        const QList<Datagram> replies = answer(query, connection >= 0);
        QMutexLocker lock(&m_mutex);
        // Counted from after answer() returns, so time spent in a responder adds to the delay.
        const int64_t due = NowMs() + m_delayMs;
        for (const Datagram& d : replies)
            outgoing.push_back({due, d, to ? *to : sockaddr_storage{}, toSize, connection});
        m_mostWaiting = std::max(m_mostWaiting, int32_t(outgoing.size()));
    };
    while (!m_stop) {
        // The order matters below: the UDP socket is 0, the listener 1 and connection i is at i +
        // 2. The other socket only sends.
        std::vector<pollfd> waiting{{m_socket, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& c : connections)
            waiting.push_back({c.fd, POLLIN, 0});
        // At most 20 ms, so that m_stop is noticed. A reply due in 5 ms shortens the wait to 5, an
        // overdue one to 0.
        int64_t wait = 20;
        for (const Outgoing& o : outgoing)
            wait = std::min(wait, std::max<int64_t>(o.due - NowMs(), 0));
        const int ready = ::poll(waiting.data(), nfds_t(waiting.size()), int(wait));
        if (ready > 0 && (waiting[0].revents & POLLIN)) {
            sockaddr_storage from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            if (got > 0)
                schedule(QByteArray(buffer.constData(), got), &from, size, -1);
        }
        if (ready > 0 && (waiting[1].revents & POLLIN)) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0)
                connections.push_back({connectionNumber++, fd, {}});
        }
        // Bounded by waiting, not connections: one accepted just above was not polled in this
        // round.
        for (size_t i = 2; ready > 0 && i < waiting.size(); ++i) {
            if (!waiting[i].revents)
                continue;
            Connection& c = connections[i - 2];
            const ssize_t got = ::recv(c.fd, buffer.data(), size_t(buffer.size()), 0);
            if (got <= 0) {
                ::close(c.fd);
                // Only marked here and erased after the loop, since erasing now would shift the
                // indexes that match waiting.
                c.fd = -1;
                continue;
            }
            c.in.append(buffer.constData(), got);
            // Over TCP each message follows its length in two bytes, high byte first: 1 and 2 mean
            // 258, so 260 bytes must be there. One read may bring part of a message or several.
            while (c.in.size() >= 2) {
                const int length = (uint8_t(c.in[0]) << 8) | uint8_t(c.in[1]);
                if (c.in.size() < 2 + length)
                    break;
                const QByteArray query = c.in.mid(2, length);
                c.in.remove(0, 2 + length);
                schedule(query, nullptr, 0, c.number);
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });

        const int64_t now = NowMs();
        for (const Outgoing& o : outgoing) {
            if (o.due > now)
                continue;
            const QByteArray& bytes = o.datagram.bytes;
            if (o.connection < 0) {
                ::sendto(o.datagram.fromOtherPort ? m_otherSocket : m_socket, bytes.constData(), size_t(bytes.size()), 0,
                         reinterpret_cast<const sockaddr*>(&o.to), o.toSize);
                continue;
            }
            const auto c = std::find_if(connections.begin(), connections.end(),
                                        [&](const Connection& k) { return k.number == o.connection; });
            // The client closed the connection while the reply waited, so the reply is dropped.
            if (c == connections.end())
                continue;
            QByteArray framed;
            framed.append(char(bytes.size() >> 8));
            framed.append(char(bytes.size() & 0xFF));
            framed.append(bytes);
            ::send(c->fd, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL);
        }
        // Compares with the same now as the loop above, so a reply that came due meanwhile stays
        // for the next round instead of being lost unsent.
        std::erase_if(outgoing, [now](const Outgoing& o) { return o.due <= now; });
    }
    for (const Connection& c : connections)
        ::close(c.fd);
}
