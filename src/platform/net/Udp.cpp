/*
 * Runs many UDP requests side by side in one thread and returns their results at the same indexes.
 * UdpRequests starts a Flight per exchange up to a limit, then loops: it ends the waits that are
 * over, polls the sockets until the nearest deadline, hands the events to the flights and moves
 * finished results out. A Flight resends its datagram until a fitting reply comes or its attempts
 * run out, and repeats the request over TCP when the reply is found truncated. Two text checks for
 * addresses stand beside it.
 */
#include "platform/net/Udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Net {

namespace {

// Owns one descriptor; -1 means none, since 0 is a valid one. Copying is deleted because two
// owners would close the same number twice.
class Socket
{
public:
    Socket() = default;
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool open(int family, int type)
    {
        reset();
        // Non-blocking, so that the receive loops below end with EAGAIN instead of stalling the
        // whole batch. Close-on-exec keeps the descriptor out of programs started meanwhile.
        m_fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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

// Reads the steady clock, so setting the system time does not move a deadline.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int32_t kMaxStreamReply = 65535;

// A socket address of IPv4 or IPv6.
struct Endpoint
{
    sockaddr_storage address{};
    socklen_t size = 0;

    int family() const { return address.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }

    // Takes addresses, not host names. inet_pton reads no zone, so a text such as "fe80::1%eth0"
    // is refused.
    bool set(const QString& text, uint16_t port)
    {
        const QByteArray latin = text.toLatin1();
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (IsDottedIPv4(text) && ::inet_pton(AF_INET, latin.constData(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            size = sizeof(sockaddr_in);
            return true;
        }
        if (::inet_pton(AF_INET6, latin.constData(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            size = sizeof(sockaddr_in6);
            return true;
        }
        return false;
    }

    // Whether a datagram's sender is this address and port.
    bool same(const sockaddr_storage& from) const
    {
        if (from.ss_family != address.ss_family)
            return false;
        if (address.ss_family == AF_INET) {
            const auto& a = reinterpret_cast<const sockaddr_in&>(address);
            const auto& b = reinterpret_cast<const sockaddr_in&>(from);
            return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
        }
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(from);
        return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 && a.sin6_port == b.sin6_port;
    }
};

// One exchange under way: its datagram attempts, then perhaps its retry over TCP.
class Flight
{
public:
    // Keeps a reference to the exchange, so the caller's vector must outlive the flight. m_end is
    // the earlier of two limits: now 1000 with totalMs 3000 and batchEnd 3500 gives 3500. A
    // totalMs of 0 or less leaves the batch limit alone.
    Flight(size_t index, const UdpExchange& exchange, int64_t batchEnd, int64_t now)
        : index(index), m_exchange(exchange), m_attemptsLeft(std::max<int32_t>(exchange.attempts, 1))
    {
        m_end = exchange.totalMs > 0 ? std::min<int64_t>(batchEnd, now + exchange.totalMs) : batchEnd;
    }

    // Sends the first datagram; false when the exchange ended at once.
    bool start(int64_t now)
    {
        if (m_exchange.port == 0 || !m_server.set(m_exchange.server, m_exchange.port))
            return finish(UdpStatus::BadAddress);
        if (!m_udp.open(m_server.family(), SOCK_DGRAM)) {
            result.systemError = errno;
            return finish(UdpStatus::SocketFailed);
        }
        // A connected socket hears only from the server, and learns at once when nothing listens
        // there.
        if (::connect(m_udp.fd(), m_server.get(), m_server.size) != 0) {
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
            // Writability is asked for just while bytes are left to send. An idle connected socket
            // is writable nearly all the time, so asking longer would make poll return at once,
            // round after round.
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

    // Returns false so that start and sendAttempt can end and report in one statement. Both
    // sockets are closed here, so a method must stop using them after this call; settle later
    // removes the flight.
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
        // The wait is cut at m_end: at 5000 with timeoutMs 2000 and m_end 6500 the deadline is
        // 6500. A timeout below 1 counts as 1.
        m_deadline = std::min<int64_t>(now + std::max<int32_t>(m_exchange.timeoutMs, 1), m_end);
        return true;
    }

    void nextAttempt(int64_t now)
    {
        // Resends through the same socket, so a late answer to an earlier attempt is still taken.
        if (m_attemptsLeft > 0 && now < m_end)
            sendAttempt(now);
        else
            finish(UdpStatus::NoAnswer);
    }

    void receiveDatagrams(int64_t now)
    {
        // recvfrom cuts a datagram longer than the buffer without an error, so accept and
        // truncated may see just its beginning.
        QByteArray buffer(std::max<int32_t>(m_exchange.maxReplyBytes, 512), '\0');
        while (true) {
            sockaddr_storage from{};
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
            // A datagram that does not fit is counted and the next one read; the attempt and its
            // deadline stay as they were.
            if (!m_server.same(from) || (m_exchange.accept && !m_exchange.accept(datagram))) {
                ++result.ignored;
                continue;
            }
            // Stored before the TCP retry, because finishWithCutReply reports whatever
            // result.reply holds.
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
        // A single timeout covers connecting, sending and receiving; the later steps do not renew
        // it.
        m_deadline = std::min<int64_t>(now + std::max<int32_t>(m_exchange.timeoutMs, 1), m_end);
        m_out.clear();
        // The length goes high byte first: 300 bytes are led by 0x01 0x2C. Two bytes are enough,
        // since the request already went out as one datagram.
        m_out.append(char(m_exchange.request.size() >> 8));
        m_out.append(char(m_exchange.request.size() & 0xFF));
        m_out.append(m_exchange.request);
        if (!m_tcp.open(m_server.family(), SOCK_STREAM)) {
            finishWithCutReply();
            return;
        }
        if (::connect(m_tcp.fd(), m_server.get(), m_server.size) == 0)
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
        // The socket turns writable on failure too, so SO_ERROR has to tell a connection from a
        // refusal.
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
            // MSG_NOSIGNAL turns a closed connection into an EPIPE error; without it SIGPIPE would
            // by default end the process. The call may take fewer bytes than offered, and
            // m_written marks where the next one goes on.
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
            // 0x01 0x2C means 300, so 302 bytes must be in m_in. What has come so far stays there
            // between events, as the stream may split anywhere, even inside the length.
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
    Endpoint m_server;
    Socket m_udp;
    Socket m_tcp;
    Phase m_phase = Phase::Datagram;
    int32_t m_attemptsLeft;
    // m_end bounds the whole exchange, m_deadline the present step; m_deadline is not set past
    // m_end.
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

bool ParseServerAddress(const QString& text, uint16_t defaultPort, QString* address, uint16_t* port, QString* problem)
{
    QString host = text;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : text.mid(close + 1);
        if (close < 0 || !(rest.isEmpty() || rest.startsWith(QLatin1Char(':')))) {
            *problem = QStringLiteral("\"%1\" is not [address]:port").arg(text);
            return false;
        }
        host = text.mid(1, close - 1);
        portText = rest.mid(1);
        if (rest == QLatin1String(":")) {
            *problem = QStringLiteral("\"%1\" names no port after the colon").arg(text);
            return false;
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon separates host and port. An IPv6 address has at least two, so without
        // brackets it is taken whole and gets the default port.
        host = text.section(QLatin1Char(':'), 0, 0);
        portText = text.section(QLatin1Char(':'), 1);
        if (portText.isEmpty()) {
            *problem = QStringLiteral("\"%1\" names no port after the colon").arg(text);
            return false;
        }
    }
    in6_addr v6{};
    const bool isV6 = ::inet_pton(AF_INET6, host.toLatin1().constData(), &v6) == 1;
    const bool bracketed = text.startsWith(QLatin1Char('['));
    if (!(bracketed ? isV6 : isV6 || IsDottedIPv4(host))) {
        *problem = QStringLiteral("\"%1\" is not an IPv4 or IPv6 address").arg(host);
        return false;
    }
    bool ok = true;
    const uint number = portText.isEmpty() ? defaultPort : portText.toUInt(&ok);
    // The range test covers defaultPort too, so a default of 0 makes a text without a port fail.
    if (!ok || number == 0 || number > 65535) {
        *problem = QStringLiteral("\"%1\" is not a port from 1 to 65535").arg(portText);
        return false;
    }
    *address = host;
    *port = uint16_t(number);
    return true;
}

std::vector<UdpResult> UdpRequests(const std::vector<UdpExchange>& exchanges, const UdpBatchLimits& limits)
{
    std::vector<UdpResult> results(exchanges.size());
    const int64_t batchEnd = limits.totalMs > 0 ? NowMs() + limits.totalMs : INT64_MAX;
    const size_t maxInFlight = size_t(std::max<int32_t>(limits.maxInFlight, 1));
    std::vector<std::unique_ptr<Flight>> flights;
    size_t next = 0;
    int32_t noAnswers = 0;
    // Frees the slots of finished flights. It must not run between building the poll list and
    // reading it, because erasing shifts the positions that the two lists share.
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
        // Once either limit is reached nothing new starts; flights under way go on to their own
        // end.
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
        // Runs before poll, so that an overdue flight has resent or ended and the wait is computed
        // from the deadlines that remain.
        for (const auto& flight : flights)
            if (now >= flight->deadline())
                flight->expire(now);
        settle();
        if (flights.empty())
            continue;

        // Rebuilt each round because a flight's socket and awaited events change with its phase;
        // entry i belongs to flights[i].
        std::vector<pollfd> waiting;
        int64_t wake = INT64_MAX;
        for (const auto& flight : flights) {
            waiting.push_back(flight->waiting());
            wake = std::min(wake, flight->deadline());
        }
        // The wait fits an int, as a deadline lies at most one 32-bit timeoutMs after the moment
        // it was set.
        const int ready = ::poll(waiting.data(), nfds_t(waiting.size()), int(std::max<int64_t>(wake - now, 0)));
        if (ready < 0 && errno != EINTR)
            break;
        now = NowMs();
        // After an interrupted poll ready is -1, so the round passes without events and the
        // deadlines are looked at again.
        for (size_t i = 0; i < waiting.size(); ++i)
            if (ready > 0 && waiting[i].revents)
                flights[i]->ready(waiting[i].revents, now);
        settle();
    }
    // A poll that failed ends what is under way as unanswered.
    for (const auto& flight : flights)
        results[flight->index].status = UdpStatus::NoAnswer;
    // These are the exchanges that the batch time, the no-answer limit or a failed poll kept from
    // starting.
    for (; next < exchanges.size(); ++next)
        results[next].status = UdpStatus::NotSent;
    return results;
}

}  // namespace Net
