#pragma once
// A TLS identity made at test time for a server on 127.0.0.1: a self-signed certificate that
// is its own authority, valid from an hour ago for a day. A client trusts it only when its CA
// list holds it.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

struct TestTlsIdentity {
    QSslKey key;
    QSslCertificate certificate;
    QByteArray certificatePem;
};

TestTlsIdentity makeLoopbackIdentity();

// A test certificate authority and a server certificate for 127.0.0.1 and localhost that it
// issued, both valid from an hour ago for a day (the server's, when expired, from two days ago
// until yesterday). A client trusts the server only when its CA list holds the authority.
struct TestCertificateChain {
    TestTlsIdentity authority;
    TestTlsIdentity server;
};

TestCertificateChain makeLoopbackChain(bool expiredServer = false);
