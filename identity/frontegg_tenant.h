#pragma once
// Tenant information, the per-user metadata document and the naming of status codes used by the
// tenant administration calls of the identity client.

#include <string>
#include <string_view>
#include <unordered_map>

namespace frontegg {

struct TenantInfo {
    std::string name;
    std::string metadata;
};

// Tenants, their projects and when each project was last opened, as the user's metadata holds
// them.
struct UserMetadata {
    struct ProjectInfo {
        std::string lastOpened; // as written, not read as a date
    };
    using Projects = std::unordered_map<std::string, ProjectInfo>;

    std::unordered_map<std::string, Projects> tenants;
};

// The name of the QNetworkReply::NetworkError enumerator of that value, else the decimal code.
std::string httpCodeName(int code);

// Never fails: what cannot be read is skipped or read as empty text.
UserMetadata deserializeUserMetadata(std::string_view text);

} // namespace frontegg
