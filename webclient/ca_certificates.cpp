/*
 * Loads the trusted authorities from PEM files. loadDefaultCaCertificates joins, file by file,
 * what loadCertificatesFromFile returns for each name in caCertificateFiles. Each file counts
 * whole or not at all, and every failure is logged at critical level through logAndSentry.
 */
#include "webclient/ca_certificates.h"

#include "system/file_system.h"
#include "system/u_LogAndSentry.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace webNew {

namespace {

void logCritical(std::string_view message) {
    utils::logAndSentry({spdlog::default_logger_raw(), spdlog::level::critical}, message);
}

} // namespace

QList<QSslCertificate> loadCertificatesFromFile(const std::filesystem::path& file) {
    QFile source(
        QFile::decodeName(QByteArray::fromStdString(fsys::NativeName(file.string()).str())));
    // A file that cannot be opened leaves pem empty, so fromData finds nothing and the empty-list
    // branch below logs it.
    QByteArray pem;
    if (source.open(QIODevice::ReadOnly)) {
        pem = source.readAll();
    }
    QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty()) {
        logCritical(fmt::format("Can't load certificates from path: {}", file.string()));
        return {};
    }
    // Qt skips a block it cannot decode instead of reporting it, so count the blocks.
    const bool anyUnreadable = certificates.size() != pem.count("-----BEGIN CERTIFICATE-----");
    const bool anyNull = std::any_of(certificates.cbegin(), certificates.cend(),
                                     [](const QSslCertificate& c) { return c.isNull(); });
    // Either check rejects the whole file, so one bad block in a file of three certificates gives
    // an empty list.
    if (anyUnreadable || anyNull) {
        logCritical("One of the loaded certificates is invalid");
        return {};
    }
    return certificates;
}

QList<QSslCertificate> loadDefaultCaCertificates(const std::filesystem::path& folder) {
    QList<QSslCertificate> all;
    for (const std::string_view name : caCertificateFiles) {
        all += loadCertificatesFromFile(folder / name);
    }
    return all;
}

} // namespace webNew
