#pragma once
// The two identity-service environments and the process-wide current one, chosen once at
// controller start-up.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace frontegg {

struct EnvironmentData {
    std::string_view name; // "development" or "production"
    std::string subDomain; // first label of the identity service's host
    std::string firstId;
    std::string secondId;
    std::string roleId; // role given to the tenant API tokens that sign-in creates
    std::string publicKeyPem;
};

using EnvironmentPtr = std::shared_ptr<const EnvironmentData>;

// Each returns the same object on every call, so an environment can be recognised by identity.
EnvironmentPtr developmentEnvironment();
EnvironmentPtr productionEnvironment();

// Exact, case-sensitive match; any other name throws ErrorWithCodeImpl<invalid_input>
// "environment with name '<name>' not found".
EnvironmentPtr getEnvironmentByName(std::string_view name);

// Throws std::logic_error while no environment is set.
EnvironmentPtr currentEnvironment();
// Set once: a second call throws std::logic_error.
void setCurrentEnvironment(EnvironmentPtr environment);

// The command-line name wins over the configured one; with neither, development. A failed
// lookup leaves the current environment unset.
void detectCurrentEnvironment(const std::optional<std::string>& commandLineName,
                              const std::optional<std::string>& configuredName);

} // namespace frontegg
