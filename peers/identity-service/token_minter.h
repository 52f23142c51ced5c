#pragma once
// The tokens the service hands out: JSON Web Tokens signed with a key made for this run, whose
// claims carry the token type, the subject and the tenant as the clients read them, and opaque
// random values for refresh tokens, client ids and secrets.

#include <Poco/JSON/Object.h>
#include <Poco/Timestamp.h>
#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace idsvc {

inline constexpr std::chrono::seconds tokenLifetime{3600};
inline constexpr std::chrono::seconds refreshTokenLifetime{24 * 3600};

// Who signs in through the browser.
struct UserProfile {
    std::string id = "user-1";
    std::string name = "Ann Admin";
    std::string tenantId = "tenant-1"; // empty: the user has no active tenant
    // Claims left out of the user's token ("exp", "sub", "name"), for clients that must cope.
    std::set<std::string> omittedClaims;
    // A JSON value that the user's token carries as "exp" instead of its expiry ("soon", {},
    // 1e300), for clients that must cope; the service then takes the token for unexpired.
    std::optional<std::string> expClaim;
};

class TokenMinter {
public:
    TokenMinter();

    // Type "userToken": "sub", "name", "tenantId" (when the user has one), "exp".
    std::string userToken(const UserProfile& user) const;
    // Type "tenantApiToken" (or the type given): "sub" the client id, "tenantId", "exp".
    std::string tenantToken(const std::string& tenantId, const std::string& clientId,
                            const std::string& type = "tenantApiToken") const;
    // The claims of a token signed here that has not expired (a token without a numeric "exp"
    // does not); nothing for any other text.
    std::optional<Poco::JSON::Object> verify(const std::string& token) const;

private:
    std::string key_;
};

// A random value in UUID form, for refresh tokens, tickets' secrets, client ids and secrets.
std::string randomValue();
// The moment as RFC 2822 text in UTC ("Tue, 02 Jan 2024 10:00:00 +0000").
std::string rfc2822(const Poco::Timestamp& moment);

} // namespace idsvc
