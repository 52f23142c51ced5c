#pragma once
// Certificate authorities read from PEM files. Requests trust only these, so a missing or
// broken file is reported at critical level and contributes nothing.

#include <QList>
#include <QSslCertificate>
#include <array>
#include <filesystem>
#include <string_view>

namespace webNew {

// Read from the program folder, in this order, for every request.
inline constexpr std::array<std::string_view, 3> caCertificateFiles = {
    "cacert.pem", "custom-cacert.pem", "deprecated-cacert.pem"};

// Every certificate of the PEM file; empty when the file is missing, unreadable or holds none,
// and also when any of its certificate blocks cannot be read (its good ones are dropped too).
QList<QSslCertificate> loadCertificatesFromFile(const std::filesystem::path& file);

// The certificates of caCertificateFiles in the folder, file after file.
QList<QSslCertificate> loadDefaultCaCertificates(const std::filesystem::path& folder);

} // namespace webNew
