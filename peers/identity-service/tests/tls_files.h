#pragma once
// A test authority and the server certificate it issued, written as the PEM files that the
// service reads ("server.pem", "server-key.pem") and that a client trusts ("authority.pem").

#include "peers/identity-service/https_server.h"
#include "webclient/tests/test_certificates.h"

#include <QDir>
#include <QString>
#include <fstream>
#include <string>

namespace idsvc::test {

struct TlsFolder {
    TlsFiles server;
    std::string authority;
};

inline TlsFolder writeTlsFiles(const TestCertificateChain& chain, const QString& folder) {
    const auto write = [&](const char* name, const QByteArray& pem) {
        const std::string file = QDir(folder).filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(file, std::ios::binary) << pem.toStdString();
        return file;
    };
    return {{write("server.pem", chain.server.certificatePem),
             write("server-key.pem", chain.server.key.toPem())},
            write("authority.pem", chain.authority.certificatePem)};
}

} // namespace idsvc::test
