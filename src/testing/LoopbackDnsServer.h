#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// A small DNS server on 127.0.0.1 (or ::1) for tests of code that asks DNS. It runs on its own thread, so a
// client that blocks the test's thread still gets its answer. It answers A questions from its
// records (names without regard to case); a name without records gets "no such name". A responder
// replaces the answers when a test needs odd replies: wrong identifiers, truncated or looping
// data, silence, or datagrams from another port. It listens on TCP at the same port number too
// (queries led by their length in two bytes), and can give every reply a delay, answering the
// queries that wait side by side, as a server whose answers take a network's round trip.
//
//   LoopbackDnsServer dns;
//   dns.addA("example.test.uribl.test", "127.0.0.2");
//   ProgramSettings::Scoped<DnsSettings> settings({"127.0.0.1", dns.port()});
class LoopbackDnsServer
{
public:
    struct Datagram
    {
        QByteArray bytes;
        bool fromOtherPort = false;  // sent from a second socket of the server
    };
    // Given a query, the datagrams to send back (none: stay silent).
    using Responder = std::function<QList<Datagram>(const QByteArray& query)>;

    enum class Family { IPv4, IPv6 };
    // Listens on 127.0.0.1, or on ::1; isListening() is false on a machine without that address.
    explicit LoopbackDnsServer(Family family = Family::IPv4);
    ~LoopbackDnsServer();
    LoopbackDnsServer(const LoopbackDnsServer&) = delete;
    LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

    bool isListening() const { return m_port != 0; }
    uint16_t port() const { return m_port; }
    QString address() const { return m_family == Family::IPv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"); }

    void addA(const QString& name, const QString& address);
    void setResponder(Responder responder);
    void setSilent(bool silent);
    // Every reply leaves this many milliseconds after its query came.
    void setDelayMs(int32_t delayMs);
    // The standard replies over UDP are cut to the question with the TC bit set and no answer;
    // over TCP they are whole.
    void setTruncatedOverUdp(bool truncated);

    // The names asked so far, in order, over either transport; and those asked over TCP.
    QStringList queries() const;
    int32_t queryCount() const { return int32_t(queries().size()); }
    QStringList tcpQueries() const;
    // The most queries that were waiting for their replies at one time.
    int32_t mostWaiting() const;

    // The standard reply to a query: the same identifier and question, QR, RD and RA set, the code,
    // and one A record per address (its name a pointer to the question).
    static QByteArray Reply(const QByteArray& query, int rcode, const QStringList& addresses);
    // The name asked by a query, or empty text when it cannot be read.
    static QString QuestionName(const QByteArray& query);

private:
    struct Outgoing;
    struct Connection;
    void run();
    QList<Datagram> answer(const QByteArray& query, bool overTcp);
    bool bind();

    Family m_family;
    int m_socket = -1;
    int m_otherSocket = -1;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable QMutex m_mutex;
    QMap<QString, QStringList> m_records;
    Responder m_responder;
    bool m_silent = false;
    int32_t m_delayMs = 0;
    bool m_truncatedOverUdp = false;
    QStringList m_queries;
    QStringList m_tcpQueries;
    int32_t m_mostWaiting = 0;
};
