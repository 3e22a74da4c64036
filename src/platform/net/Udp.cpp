#include "platform/net/Udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Net {

namespace {

class Socket
{
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool IsDottedIPv4(const QString& text)
{
    in_addr address{};
    const QByteArray latin = text.toLatin1();
    // inet_pton takes exactly four decimal parts 0 to 255, without leading or trailing text.
    return text.size() <= 15 && ::inet_pton(AF_INET, latin.constData(), &address) == 1;
}

UdpResult UdpRequest(const UdpExchange& exchange)
{
    UdpResult result;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(exchange.port);
    if (exchange.port == 0 || !IsDottedIPv4(exchange.server)
        || ::inet_pton(AF_INET, exchange.server.toLatin1().constData(), &server.sin_addr) != 1) {
        result.status = UdpStatus::BadAddress;
        return result;
    }
    Socket socket;
    if (socket.fd() < 0) {
        result.status = UdpStatus::SocketFailed;
        result.systemError = errno;
        return result;
    }
    // A connected socket hears only from the server, and learns at once when nothing listens there.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        result.status = UdpStatus::SendFailed;
        result.systemError = errno;
        return result;
    }
    QByteArray buffer(std::max<int32_t>(exchange.maxReplyBytes, 512), '\0');
    const int64_t end = exchange.totalMs > 0 ? NowMs() + exchange.totalMs : INT64_MAX;
    for (int32_t attempt = 0; attempt < std::max<int32_t>(exchange.attempts, 1) && NowMs() < end; ++attempt) {
        const ssize_t sent = ::send(socket.fd(), exchange.request.constData(), size_t(exchange.request.size()), 0);
        if (sent != exchange.request.size()) {
            result.status = UdpStatus::SendFailed;
            result.systemError = errno;
            return result;
        }
        const int64_t deadline = std::min<int64_t>(NowMs() + std::max<int32_t>(exchange.timeoutMs, 1), end);
        for (int64_t left = deadline - NowMs(); left > 0; left = deadline - NowMs()) {
            pollfd waiting{socket.fd(), POLLIN, 0};
            const int ready = ::poll(&waiting, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(socket.fd(), buffer.data(), size_t(buffer.size()), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 0 && errno == ECONNREFUSED)
                break;  // nothing listens at the server's port: this attempt is over
            if (got < 0)
                continue;
            const QByteArray datagram(buffer.constData(), got);
            if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port
                || (exchange.accept && !exchange.accept(datagram))) {
                ++result.ignored;
                continue;
            }
            result.status = UdpStatus::Answered;
            result.reply = datagram;
            return result;
        }
    }
    result.status = UdpStatus::NoAnswer;
    return result;
}

}  // namespace Net
