#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// One request and its reply over UDP/IPv4, blocking the calling thread. The datagram leaves from a
// port the system chooses; a reply counts only when it comes from the address and port the request
// went to and the caller's check accepts it, so stray or forged datagrams are passed over. Nothing
// here logs or sets the current error: the result says what happened.
namespace Net {

enum class UdpStatus {
    Answered,      // an accepted reply arrived
    BadAddress,    // the server is not a dotted IPv4 address or the port is 0
    SocketFailed,  // no socket could be made
    SendFailed,    // the datagram could not be sent
    NoAnswer,      // every attempt waited its time out without an accepted reply
};

struct UdpExchange
{
    QString server;         // dotted IPv4
    uint16_t port = 0;
    QByteArray request;
    int32_t timeoutMs = 2000;  // the wait of one attempt
    int32_t attempts = 2;      // the first send and its retries
    // Above 0: the whole exchange ends this many milliseconds after it began, however many
    // attempts or how much of an attempt's wait are left.
    int32_t totalMs = 0;
    int32_t maxReplyBytes = 4096;
    // Decides whether a datagram from the server is the reply; null accepts the first one.
    std::function<bool(const QByteArray&)> accept;
};

struct UdpResult
{
    UdpStatus status = UdpStatus::NoAnswer;
    QByteArray reply;
    int32_t systemError = 0;  // errno of a failed socket or send
    int32_t ignored = 0;      // datagrams passed over (wrong sender or refused by the check)
};

UdpResult UdpRequest(const UdpExchange& exchange);

// True when the text is a dotted IPv4 address of four decimal parts 0 to 255.
bool IsDottedIPv4(const QString& text);

}  // namespace Net
