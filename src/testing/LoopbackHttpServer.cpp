/*
 * Answers HTTP or HTTPS requests on loopback with scripted replies, using a listener that lives on
 * the server's own thread. The constructor loads a certificate if one is needed, then waits while
 * that thread starts listening, so the port or the error is settled before a test can ask for it.
 * A connection gathers bytes until its headers end, is recorded, looked up by path, answered once
 * and closed. The scripted replies and recorded requests are shared between the test's thread and
 * the listener's, under m_mutex.
 */
#include "testing/LoopbackHttpServer.h"

#include "testing/TestCertificates.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// A status not listed still gets a phrase, so the status line keeps its three parts: 418 gives
// "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// Its sockets are its children and run on the same thread, so m_buffers needs no lock.
class LoopbackHttpWorker : public QTcpServer
{
public:
    LoopbackHttpWorker(LoopbackHttpServer* owner, QSslCertificate certificate, QSslKey key)
        : m_owner(owner), m_certificate(std::move(certificate)), m_key(std::move(key))
    {
    }

protected:
    // Overridden because QTcpServer would make plain sockets only; a null certificate selects
    // plain HTTP.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(m_certificate);
            ssl->setPrivateKey(m_key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            // A client that refuses the certificate closes the connection; nothing to do here.
            connect(ssl, &QSslSocket::sslErrors, ssl, [] {});
            // The certificate and key have to be set before the handshake starts. From here on
            // readyRead tells of decrypted bytes, so readFrom serves both kinds of socket.
            ssl->startServerEncryption();
            socket = ssl;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a map key here; the socket behind it is already being
        // destroyed.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }

private:
    void readFrom(QTcpSocket* socket)
    {
        // Headers may come in several pieces, so they add up per socket until the blank line. A
        // request body is not waited for.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0 || socket->property("answered").toBool())
            return;
        // Set before any delay, so bytes that arrive while a reply is pending do not start a
        // second one.
        socket->setProperty("answered", true);

        LoopbackHttpServer::Request request;
        // Lines are split at the line feed and trimmed of the carriage return. "GET /a?x=1
        // HTTP/1.1" gives "GET", "/a?x=1" and "HTTP/1.1"; value() leaves missing parts empty.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.version = first.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // This ends the life of the reference buffer; the request holds its own copies.
        m_buffers.remove(socket);
        // Recorded before the reply leaves, so a client that has its answer finds its request in
        // requests(). Hanging and 404 requests are recorded too.
        m_owner->record(request);

        // "/a?x=1" is looked up as "/a", so a reply must be scripted under the path without its
        // query.
        const qsizetype query = request.target.indexOf('?');
        const QByteArray path = query < 0 ? request.target : request.target.left(query);
        LoopbackHttpServer::Reply reply;
        if (!m_owner->replyFor(path, &reply)) {
            reply.status = 404;
            reply.body = "Not found\n";
        }
        if (reply.hang)
            return;
        // The client may leave during the delay and the socket be deleted; the guard then reads as
        // null. The reply is captured by value because this call has returned by then.
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, reply] {
            if (!guarded)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                              + reasonPhrase(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            // A length larger than the body, say 100 for 5 bytes, lets a test see a transfer cut
            // short when the connection closes.
            if (reply.contentLength == -1)
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            else if (reply.contentLength >= 0)
                head += "Content-Length: " + QByteArray::number(reply.contentLength) + "\r\n";
            head += "Connection: close\r\n\r\n";
            guarded->write(head + reply.body);
            // Qt closes only after the pending bytes are written, so the reply is not cut off.
            guarded->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, send);
        else
            send();
    }

    LoopbackHttpServer* m_owner;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

LoopbackHttpServer::LoopbackHttpServer(Tls tls)
    : m_tls(tls)
{
    // Requests to loopback never go through a proxy the environment may name.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Clients differ in the spelling they read. Both stay set for the whole process after the
    // server is gone.
    qputenv("NO_PROXY", "127.0.0.1,localhost");

    QSslCertificate certificate;
    QSslKey key;
    if (tls != Tls::None) {
        const TestCertificates& certs = GetTestCertificates();
        if (!certs.ok()) {
            m_error = certs.error;
            return;
        }
        const QString certFile = tls == Tls::Trusted ? certs.serverCertFile : certs.untrustedCertFile;
        const QString keyFile = tls == Tls::Trusted ? certs.serverKeyFile : certs.untrustedKeyFile;
        certificate = QSslCertificate::fromPath(certFile).value(0);
        QFile keyPem(keyFile);
        // A file that does not open, or a key that is not an elliptic curve key in PEM form,
        // leaves key null and is caught below.
        if (keyPem.open(QIODevice::ReadOnly))
            key = QSslKey(keyPem.readAll(), QSsl::Ec);
        if (certificate.isNull() || key.isNull()) {
            m_error = QStringLiteral("cannot load the test certificate ") + certFile;
            return;
        }
    }

    m_worker = new LoopbackHttpWorker(this, certificate, key);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // listen() must run on the thread the worker lives on. Port 0 lets the system pick a free one,
    // and the blocking call makes m_port and m_error readable without a lock afterwards.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            if (m_worker->listen(QHostAddress::LocalHost, 0))
                m_port = m_worker->serverPort();
            else
                m_error = m_worker->errorString();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The worker is deleted on its own thread while the event loop still runs; after quit() this
    // blocking call could wait forever. Without a worker the thread was never started, and wait()
    // returns at once.
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString LoopbackHttpServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return (m_tls == Tls::None ? QStringLiteral("http://") : QStringLiteral("https://")) + hostAndPort()
           + path;
}

// May be called while the server runs. A reply already waiting out its delay keeps its old
// contents.
void LoopbackHttpServer::setReply(const QString& path, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_replies.insert(path.toUtf8(), reply);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Copies the reply out, so nothing is sent under the lock. When the path is unknown, *reply is
// left as it was for the caller to fill in.
bool LoopbackHttpServer::replyFor(const QByteArray& path, Reply* reply) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_replies.constFind(path);
    if (it == m_replies.constEnd())
        return false;
    *reply = *it;
    return true;
}

void LoopbackHttpServer::record(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests << request;
}
