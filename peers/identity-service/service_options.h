#pragma once
// The command line of identity-service: where to listen, the TLS files, the credentials the
// login accepts, the signed-in user, the sign-in page and how long its token takes, the failure
// script and the request record.

#include "peers/identity-service/failure_script.h"
#include "peers/identity-service/https_server.h"
#include "peers/identity-service/identity_service.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace idsvc {

struct ServiceOptions {
    std::uint16_t port = 0; // 0 picks a free one
    TlsFiles tls;
    ServiceSettings service;
    std::map<std::string, std::vector<FailureRule>> script; // read from --script
    std::optional<std::string> recordFile;
    bool help = false;
};

// The options (reading the script file), or what is wrong with the command line. The
// arguments come without the program name.
std::expected<ServiceOptions, std::string> parseOptions(const std::vector<std::string>& arguments);

extern const char* const usageText;

} // namespace idsvc
