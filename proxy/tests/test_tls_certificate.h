#pragma once
// A self-signed certificate made at test time for a TLS server on loopback: issued to
// 127.0.0.1 (and localhost), valid from an hour ago for a day. It is its own authority, so a
// client trusts it only when a test adds it to the trusted certificates.

#include <QSslCertificate>
#include <QSslKey>

struct TestTlsCertificate {
    QSslKey key;
    QSslCertificate certificate;
};

TestTlsCertificate makeLoopbackCertificate();
