/*
 * Builds TLS identities for tests with OpenSSL and hands them over in Qt's types. issue makes a
 * fresh P-256 key and an X.509 v3 certificate for it, sets a validity window relative to now, a
 * CN, an issuer and extensions, and signs with SHA-256. toIdentity writes key and certificate to
 * PEM in memory and loads the PEM into QSslKey and QSslCertificate. makeLoopbackIdentity issues
 * one self-signed authority certificate; makeLoopbackChain issues an authority first and then a
 * server certificate signed by it. Each OpenSSL step goes through require, which throws
 * std::runtime_error.
 */
#include "webclient/tests/test_certificates.h"

#include <initializer_list>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Adapts an OpenSSL free function to a unique_ptr deleter, so every handle is released on each way
// out, a throw from require included.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const noexcept { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test identity: ") + what);
    }
}

// The context names the issuer as well as the subject, so extensions that read the issuer, such as
// the authority key identifier's "keyid:always", can find its subject key identifier. -1 appends
// the extension after any already added.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension != nullptr && X509_add_ext(cert, extension.get(), -1) == 1, "extension");
}

// write must return 1, as the PEM writers do on success. BIO_get_mem_data points into the BIO's
// own buffer, so the QByteArray copies the bytes before the BIO is freed on return.
template <typename Write>
QByteArray toPem(Write write) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(size));
}

struct Issued {
    Key key;
    Cert cert;
};

// A fresh P-256 key and a certificate for it named commonName, signed by the issuer or, without
// one, by itself; extensions are (nid, value) pairs.
Issued issue(const char* commonName, long serial,
             std::initializer_list<std::pair<int, const char*>> extensions,
             const Issued* issuer = nullptr, TestValidity validity = TestValidity::current) {
    Issued made{Key(EVP_EC_gen("P-256")), Cert(X509_new())};
    require(made.key != nullptr, "key");
    require(made.cert != nullptr, "certificate");
    X509* cert = made.cert.get();
    // Version value 2 is X.509 v3, the one that carries extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    static constexpr long day = 24 * 3600;
    // Offsets in seconds from now: current gives -3600 to +86400, expired -172800 to -86400,
    // notYetValid +86400 to +172800. The switch has no default, so a value it does not list falls
    // through to current's window.
    const auto [notBefore, notAfter] = [validity]() -> std::pair<long, long> {
        switch (validity) {
        case TestValidity::expired:
            return {-2 * day, -day};
        case TestValidity::notYetValid:
            return {day, 2 * day};
        case TestValidity::current:
            break;
        }
        return {-3600, day};
    }();
    X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
    X509_set_pubkey(cert, made.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is its own issuer: its issuer name is its own subject and
    // its own key signs it.
    X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
    EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : made.key.get();
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    for (const auto& [nid, value] : extensions) {
        addExtension(cert, issuerCert, nid, value);
    }
    // X509_sign returns the signature's size, so anything above zero is success.
    require(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "signature");
    return made;
}

TestTlsIdentity toIdentity(const Issued& issued) {
    const QByteArray keyPem = toPem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, issued.key.get(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    });
    const QByteArray certPem =
        toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, issued.cert.get()); });
    // The issuers list is left empty; certificatePem keeps the exact PEM for tests that write it
    // to a file or pass it as text.
    return {QSslKey(keyPem, QSsl::Ec, QSsl::Pem), QSslCertificate(certPem, QSsl::Pem), certPem, {}};
}

constexpr const char* loopbackNames = "IP:127.0.0.1,DNS:localhost";

} // namespace

TestTlsIdentity makeLoopbackIdentity() {
    return toIdentity(issue(
        "127.0.0.1", 1,
        {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_subject_alt_name, loopbackNames}}));
}

// The authority gets serial 1 and the server serial 2. The server is CA:FALSE, for serverAuth
// only, and its authority key identifier comes from the authority's "hash" identifier. Only the
// server's validity follows the argument; the authority's is always current.
TestCertificateChain makeLoopbackChain(TestValidity serverValidity) {
    const Issued authority = issue("Plandeck test authority", 1,
                                   {{NID_basic_constraints, "critical,CA:TRUE"},
                                    {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                    {NID_subject_key_identifier, "hash"}});
    const Issued server = issue("127.0.0.1", 2,
                                {{NID_basic_constraints, "critical,CA:FALSE"},
                                 {NID_key_usage, "critical,digitalSignature"},
                                 {NID_ext_key_usage, "serverAuth"},
                                 {NID_authority_key_identifier, "keyid:always"},
                                 {NID_subject_alt_name, loopbackNames}},
                                &authority, serverValidity);
    return {toIdentity(authority), toIdentity(server)};
}
