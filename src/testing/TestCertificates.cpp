/*
 * Builds a small certificate set by running openssl four times in one temporary folder. The first
 * request for the set runs make(), which writes a configuration file and then works through the
 * steps, each reading files that earlier ones wrote. The first failure ends the run with its text
 * in error and the file paths left empty, so callers check ok() before using them.
 */
#include "testing/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The steps choose [ca] or [server] through -extensions, and their -subj replaces the name given
// in [dn]. Clients match the host against subjectAltName, so a test server reached under another
// name needs an entry there.
const char kConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Ostrel Test
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost,DNS:updates.ostrel.test,DNS:updates.norvale.test
subjectKeyIdentifier = hash
)";

// Runs openssl in the folder; returns an error text, empty on success.
QString openssl(const QString& folder, const QStringList& arguments)
{
    // The steps name their files relative to this folder. Merging the channels puts what openssl
    // writes to standard error into the returned text.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is false when openssl cannot be started as well as after 60 seconds, so a
    // machine without openssl gets an error text too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
               + process.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(process.readAll());
    return {};
}

QStringList newKey(const QString& keyFile)
{
    // The key is made by the same req command that uses it. Without -nodes openssl would ask for a
    // passphrase, which nobody is there to type.
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), keyFile};
}

TestCertificates make()
{
    TestCertificates certs;
    // Kept for the whole process (the test home that holds it is removed at its end too).
    static QTemporaryDir kept(QDir::temp().filePath(QStringLiteral("certs-XXXXXX")));
    // A QTemporaryDir local to the call would delete the files as make() returned.
    QTemporaryDir* dir = &kept;
    if (!dir->isValid()) {
        certs.error = QStringLiteral("cannot make a temporary folder");
        return certs;
    }
    const QString folder = dir->path();
    QFile config(dir->filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0) {
        certs.error = QStringLiteral("cannot write the openssl configuration");
        return certs;
    }
    // Writes are buffered, so the file must be closed before openssl reads it.
    config.close();

    const QString cnf = config.fileName();
    // Order matters: the third step signs server.csr with ca.pem and ca.key from the first two. It
    // names the extensions again because x509 does not copy them from a request by default. The
    // last certificate has the same names and usage as the server's but is signed by its own key,
    // so a client that trusts only ca.pem refuses it for its issuer, not its host name.
    const QStringList steps[] = {
        QStringList{"req", "-config", cnf, "-x509", "-days", "3650", "-extensions", "ca", "-subj",
                    "/CN=Ostrel Test CA", "-out", "ca.pem"}
            + newKey("ca.key"),
        QStringList{"req", "-config", cnf, "-new", "-subj", "/CN=127.0.0.1", "-out", "server.csr"}
            + newKey("server.key"),
        QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "3650", "-extfile", cnf, "-extensions", "server",
                    "-out", "server.pem"},
        QStringList{"req", "-config", cnf, "-x509", "-days", "3650", "-extensions", "server",
                    "-subj", "/CN=127.0.0.1", "-out", "untrusted.pem"}
            + newKey("untrusted.key"),
    };
    for (const QStringList& step : steps) {
        certs.error = openssl(folder, step);
        if (!certs.error.isEmpty())
            return certs;
    }
    certs.caFile = dir->filePath(QStringLiteral("ca.pem"));
    certs.serverCertFile = dir->filePath(QStringLiteral("server.pem"));
    certs.serverKeyFile = dir->filePath(QStringLiteral("server.key"));
    certs.untrustedCertFile = dir->filePath(QStringLiteral("untrusted.pem"));
    certs.untrustedKeyFile = dir->filePath(QStringLiteral("untrusted.key"));
    return certs;
}

}  // namespace

const TestCertificates& GetTestCertificates()
{
    // A static local is initialised once even when threads race for it. A failed result is kept as
    // well, so later calls return the same error without another try.
    static const TestCertificates certs = make();
    return certs;
}
