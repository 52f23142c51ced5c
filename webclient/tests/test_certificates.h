#pragma once
// A TLS identity made at test time for a server on 127.0.0.1: a self-signed certificate that
// is its own authority, valid from an hour ago for a day. A client trusts it only when its CA
// list holds it.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>

struct TestTlsIdentity {
    QSslKey key;
    QSslCertificate certificate;
    QByteArray certificatePem;
    // Sent after the certificate in the handshake, as servers send their issuers.
    QList<QSslCertificate> issuers;
};

TestTlsIdentity makeLoopbackIdentity();

// When the server's certificate of a chain is valid.
enum class TestValidity {
    current,    // from an hour ago for a day
    expired,    // from two days ago until yesterday
    notYetValid // from tomorrow for a day
};

// A test certificate authority and a server certificate for 127.0.0.1 and localhost that it
// issued, the authority's valid from an hour ago for a day. A client trusts the server only when
// its CA list holds the authority.
struct TestCertificateChain {
    TestTlsIdentity authority;
    TestTlsIdentity server;
};

TestCertificateChain makeLoopbackChain(TestValidity server = TestValidity::current);
