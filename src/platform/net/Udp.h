#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Requests and their replies over UDP, to an IPv4 or IPv6 address, blocking the calling thread. Each datagram leaves from
// a port the system chooses; a reply counts only when it comes from the address and port the
// request went to and the caller's check accepts it, so stray or forged datagrams are passed over.
// A reply the caller judges cut short is asked for again over TCP at the same address and port,
// request and reply each led by their length in two bytes (as DNS does); when that fails, the cut
// reply is the answer. Several requests can be in flight at once on non-blocking sockets polled
// together, each keeping its own waits. Nothing here logs or sets the current error: the result
// says what happened.
namespace Net {

enum class UdpStatus {
    Answered,      // an accepted reply arrived
    BadAddress,    // the server is not an IPv4 or IPv6 address or the port is 0
    SocketFailed,  // no socket could be made
    SendFailed,    // the datagram could not be sent
    NoAnswer,      // every attempt waited its time out without an accepted reply
    NotSent,       // a batch ended (its time or its patience spent) before this request left
};

struct UdpExchange
{
    QString server;         // dotted IPv4, or IPv6 without brackets
    uint16_t port = 0;
    QByteArray request;
    int32_t timeoutMs = 2000;  // the wait of one attempt, and of the retry over TCP
    int32_t attempts = 2;      // the first send and its retries
    // Above 0: the whole exchange ends this many milliseconds after it began, however many
    // attempts or how much of an attempt's wait are left.
    int32_t totalMs = 0;
    int32_t maxReplyBytes = 4096;  // over UDP; a reply over TCP may take the 65535 its length allows
    // Decides whether a datagram from the server is the reply; null accepts the first one.
    std::function<bool(const QByteArray&)> accept;
    // Decides whether an accepted reply was cut short, to be asked for again over TCP; null never.
    std::function<bool(const QByteArray&)> truncated;
};

struct UdpResult
{
    UdpStatus status = UdpStatus::NoAnswer;
    QByteArray reply;
    bool overTcp = false;     // the reply came over TCP
    int32_t systemError = 0;  // errno of a failed socket or send
    int32_t ignored = 0;      // datagrams passed over (wrong sender or refused by the check)
};

// What a batch of exchanges may spend together.
struct UdpBatchLimits
{
    int32_t maxInFlight = 16;  // exchanges under way at once; the others wait their turn, in order
    int32_t totalMs = 0;       // above 0: the batch ends then; what has not left is NotSent
    int32_t maxNoAnswer = 0;   // above 0: after that many NoAnswer results nothing more is sent
};

// The exchanges in order of their results. One that fails at once (a bad address, no socket) takes
// nothing from the others.
std::vector<UdpResult> UdpRequests(const std::vector<UdpExchange>& exchanges, const UdpBatchLimits& limits);

// True when the text is a dotted IPv4 address of four decimal parts 0 to 255.
bool IsDottedIPv4(const QString& text);

// A server written as "address", "address:port", "[IPv6 address]:port" or a bare IPv6 address
// ("::1"), the address dotted IPv4 or IPv6: its address without brackets and its port
// (defaultPort when none is written). False, with the reason in one line, for any other text.
bool ParseServerAddress(const QString& text, uint16_t defaultPort, QString* address, uint16_t* port, QString* problem);

}  // namespace Net
