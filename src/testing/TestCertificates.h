#pragma once
#include <QString>

// Certificates for HTTPS tests, made once per test process with the openssl command in a
// temporary folder: a test certificate authority, a server certificate it signed for
// 127.0.0.1, localhost and the test host names updates.ostrel.test and updates.norvale.test, and
// a self-signed server certificate that nobody trusts.
struct TestCertificates
{
    QString caFile;  // the authority's certificate (PEM), to hand to the client
    QString serverCertFile;
    QString serverKeyFile;
    QString untrustedCertFile;
    QString untrustedKeyFile;
    QString error;  // why they could not be made; empty when they were

    bool ok() const { return error.isEmpty(); }
};

const TestCertificates& GetTestCertificates();
