#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <cstdint>

class LoopbackHttpWorker;

// A small HTTP or HTTPS server on 127.0.0.1 for tests of code that fetches over the network. It
// runs on its own thread, so that a client which blocks the test's thread still gets its answer.
// Each path gets a scripted reply; any other path gets 404.
//
//   LoopbackHttpServer server(LoopbackHttpServer::Tls::Trusted);   // signed by the test CA
//   server.setReply("/update/2007/ostversion.txt", {200, "2.1.0\nhttps://example.test/\n"});
//   ... fetch server.url("/update/2007/ostversion.txt") with GetTestCertificates().caFile ...
class LoopbackHttpServer
{
public:
    // Trusted: a certificate signed by the test authority (see TestCertificates); Untrusted: a
    // self-signed one.
    enum class Tls { None, Trusted, Untrusted };

    struct Reply
    {
        Reply() = default;
        Reply(int status, QByteArray body = {}) : status(status), body(std::move(body)) {}

        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Content-Length: -1 the body's size, -2 none (the body ends when the connection closes),
        // any other value is sent as it is.
        int64_t contentLength = -1;
        int delayMs = 0;     // wait before answering
        bool hang = false;   // read the request and never answer
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;   // the path as requested, with its query
        QByteArray version;  // "HTTP/1.0"
        QMap<QByteArray, QByteArray> headers;  // names in lower case
    };

    explicit LoopbackHttpServer(Tls tls = Tls::None);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return m_port != 0; }
    QString errorString() const { return m_error; }
    uint16_t port() const { return m_port; }
    // "127.0.0.1:port"
    QString hostAndPort() const;
    // "http://127.0.0.1:port" + path, or https.
    QString url(const QString& path) const;

    void setReply(const QString& path, const Reply& reply);
    QList<Request> requests() const;

private:
    friend class LoopbackHttpWorker;
    bool replyFor(const QByteArray& path, Reply* reply) const;
    void record(const Request& request);

    Tls m_tls;
    QThread m_thread;
    LoopbackHttpWorker* m_worker = nullptr;
    uint16_t m_port = 0;
    QString m_error;
    mutable QMutex m_mutex;
    QMap<QByteArray, Reply> m_replies;
    QList<Request> m_requests;
};
