#include "platform/net/Udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Net {

namespace {

class Socket
{
public:
    Socket() = default;
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool open(int type)
    {
        reset();
        m_fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        return m_fd >= 0;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int32_t kMaxStreamReply = 65535;

// One exchange under way: its datagram attempts, then perhaps its retry over TCP.
class Flight
{
public:
    Flight(size_t index, const UdpExchange& exchange, int64_t batchEnd, int64_t now)
        : index(index), m_exchange(exchange), m_attemptsLeft(std::max<int32_t>(exchange.attempts, 1))
    {
        m_end = exchange.totalMs > 0 ? std::min<int64_t>(batchEnd, now + exchange.totalMs) : batchEnd;
    }

    // Sends the first datagram; false when the exchange ended at once.
    bool start(int64_t now)
    {
        m_server.sin_family = AF_INET;
        m_server.sin_port = htons(m_exchange.port);
        if (m_exchange.port == 0 || !IsDottedIPv4(m_exchange.server)
            || ::inet_pton(AF_INET, m_exchange.server.toLatin1().constData(), &m_server.sin_addr) != 1)
            return finish(UdpStatus::BadAddress);
        if (!m_udp.open(SOCK_DGRAM)) {
            result.systemError = errno;
            return finish(UdpStatus::SocketFailed);
        }
        // A connected socket hears only from the server, and learns at once when nothing listens
        // there.
        if (::connect(m_udp.fd(), reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server) != 0) {
            result.systemError = errno;
            return finish(UdpStatus::SendFailed);
        }
        return sendAttempt(now);
    }

    bool done() const { return m_done; }
    int64_t deadline() const { return m_deadline; }

    pollfd waiting() const
    {
        switch (m_phase) {
        case Phase::Datagram: return {m_udp.fd(), POLLIN, 0};
        case Phase::Connecting: return {m_tcp.fd(), POLLOUT, 0};
        case Phase::Streaming:
            return {m_tcp.fd(), short(POLLIN | (m_written < m_out.size() ? POLLOUT : 0)), 0};
        }
        return {-1, 0, 0};
    }

    // The wait of the current step has ended.
    void expire(int64_t now)
    {
        if (m_phase == Phase::Datagram)
            nextAttempt(now);
        else
            finishWithCutReply();
    }

    void ready(short events, int64_t now)
    {
        switch (m_phase) {
        case Phase::Datagram: receiveDatagrams(now); break;
        case Phase::Connecting: connected(); break;
        case Phase::Streaming: stream(events); break;
        }
    }

    const size_t index;
    UdpResult result;

private:
    enum class Phase { Datagram, Connecting, Streaming };

    bool finish(UdpStatus status)
    {
        result.status = status;
        m_done = true;
        m_udp.reset();
        m_tcp.reset();
        return false;
    }

    bool sendAttempt(int64_t now)
    {
        --m_attemptsLeft;
        const ssize_t sent = ::send(m_udp.fd(), m_exchange.request.constData(), size_t(m_exchange.request.size()), 0);
        if (sent != m_exchange.request.size()) {
            result.systemError = errno;
            return finish(UdpStatus::SendFailed);
        }
        m_deadline = std::min<int64_t>(now + std::max<int32_t>(m_exchange.timeoutMs, 1), m_end);
        return true;
    }

    void nextAttempt(int64_t now)
    {
        if (m_attemptsLeft > 0 && now < m_end)
            sendAttempt(now);
        else
            finish(UdpStatus::NoAnswer);
    }

    void receiveDatagrams(int64_t now)
    {
        QByteArray buffer(std::max<int32_t>(m_exchange.maxReplyBytes, 512), '\0');
        while (true) {
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(m_udp.fd(), buffer.data(), size_t(buffer.size()), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 0 && errno == ECONNREFUSED) {
                nextAttempt(now);  // nothing listens at the server's port: this attempt is over
                return;
            }
            if (got < 0)
                return;  // nothing more to read now
            const QByteArray datagram(buffer.constData(), got);
            if (from.sin_addr.s_addr != m_server.sin_addr.s_addr || from.sin_port != m_server.sin_port
                || (m_exchange.accept && !m_exchange.accept(datagram))) {
                ++result.ignored;
                continue;
            }
            result.reply = datagram;
            if (m_exchange.truncated && m_exchange.truncated(datagram))
                openStream(now);
            else
                finish(UdpStatus::Answered);
            return;
        }
    }

    // The reply was cut short: the same request over TCP, led by its length.
    void openStream(int64_t now)
    {
        m_udp.reset();
        m_deadline = std::min<int64_t>(now + std::max<int32_t>(m_exchange.timeoutMs, 1), m_end);
        m_out.clear();
        m_out.append(char(m_exchange.request.size() >> 8));
        m_out.append(char(m_exchange.request.size() & 0xFF));
        m_out.append(m_exchange.request);
        if (!m_tcp.open(SOCK_STREAM)) {
            finishWithCutReply();
            return;
        }
        if (::connect(m_tcp.fd(), reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server) == 0)
            m_phase = Phase::Streaming;
        else if (errno == EINPROGRESS)
            m_phase = Phase::Connecting;
        else
            finishWithCutReply();
    }

    void connected()
    {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(m_tcp.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            finishWithCutReply();
            return;
        }
        m_phase = Phase::Streaming;
        stream(POLLOUT);
    }

    void stream(short events)
    {
        if ((events & POLLOUT) && m_written < m_out.size()) {
            const ssize_t sent =
                ::send(m_tcp.fd(), m_out.constData() + m_written, size_t(m_out.size() - m_written), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                finishWithCutReply();
                return;
            }
            if (sent > 0)
                m_written += sent;
        }
        if (!(events & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[4096];
        while (true) {
            const ssize_t got = ::recv(m_tcp.fd(), buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (got <= 0) {
                finishWithCutReply();  // closed or failed before the whole reply came
                return;
            }
            m_in.append(buffer, got);
            if (m_in.size() < 2)
                continue;
            const int32_t length = (uint8_t(m_in[0]) << 8) | uint8_t(m_in[1]);
            if (m_in.size() < 2 + length)
                continue;
            const QByteArray reply = m_in.mid(2, length);
            if (length > kMaxStreamReply || (m_exchange.accept && !m_exchange.accept(reply))) {
                ++result.ignored;
                finishWithCutReply();
                return;
            }
            result.reply = reply;
            result.overTcp = true;
            finish(UdpStatus::Answered);
            return;
        }
    }

    // The retry over TCP gave nothing: the cut reply is what the server said.
    void finishWithCutReply() { finish(UdpStatus::Answered); }

    const UdpExchange& m_exchange;
    sockaddr_in m_server{};
    Socket m_udp;
    Socket m_tcp;
    Phase m_phase = Phase::Datagram;
    int32_t m_attemptsLeft;
    int64_t m_end;
    int64_t m_deadline = 0;
    QByteArray m_out;
    qsizetype m_written = 0;
    QByteArray m_in;
    bool m_done = false;
};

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
    return UdpRequests({exchange}, {1, 0, 0}).front();
}

std::vector<UdpResult> UdpRequests(const std::vector<UdpExchange>& exchanges, const UdpBatchLimits& limits)
{
    std::vector<UdpResult> results(exchanges.size());
    const int64_t batchEnd = limits.totalMs > 0 ? NowMs() + limits.totalMs : INT64_MAX;
    const size_t maxInFlight = size_t(std::max<int32_t>(limits.maxInFlight, 1));
    std::vector<std::unique_ptr<Flight>> flights;
    size_t next = 0;
    int32_t noAnswers = 0;
    const auto settle = [&] {
        for (auto it = flights.begin(); it != flights.end();) {
            if (!(*it)->done()) {
                ++it;
                continue;
            }
            results[(*it)->index] = (*it)->result;
            if ((*it)->result.status == UdpStatus::NoAnswer)
                ++noAnswers;
            it = flights.erase(it);
        }
    };
    while (true) {
        int64_t now = NowMs();
        const bool mayStart = now < batchEnd && !(limits.maxNoAnswer > 0 && noAnswers >= limits.maxNoAnswer);
        while (mayStart && next < exchanges.size() && flights.size() < maxInFlight) {
            auto flight = std::make_unique<Flight>(next, exchanges[next], batchEnd, now);
            ++next;
            if (flight->start(now))
                flights.push_back(std::move(flight));
            else
                results[flight->index] = flight->result;
        }
        if (flights.empty()) {
            if (mayStart && next < exchanges.size())
                continue;
            break;
        }
        for (const auto& flight : flights)
            if (now >= flight->deadline())
                flight->expire(now);
        settle();
        if (flights.empty())
            continue;

        std::vector<pollfd> waiting;
        int64_t wake = INT64_MAX;
        for (const auto& flight : flights) {
            waiting.push_back(flight->waiting());
            wake = std::min(wake, flight->deadline());
        }
        const int ready = ::poll(waiting.data(), nfds_t(waiting.size()), int(std::max<int64_t>(wake - now, 0)));
        if (ready < 0 && errno != EINTR)
            break;
        now = NowMs();
        for (size_t i = 0; i < waiting.size(); ++i)
            if (ready > 0 && waiting[i].revents)
                flights[i]->ready(waiting[i].revents, now);
        settle();
    }
    // A poll that failed ends what is under way as unanswered.
    for (const auto& flight : flights)
        results[flight->index].status = UdpStatus::NoAnswer;
    for (; next < exchanges.size(); ++next)
        results[next].status = UdpStatus::NotSent;
    return results;
}

}  // namespace Net
