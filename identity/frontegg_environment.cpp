/*
 * Builds two fixed environments, each once on first use as a shared immutable record, and keeps
 * one of them as the process-wide current environment. Start-up chooses it from the command-line
 * name, else the configured name, else development. It can be set only once, reading it before
 * then throws, and tests can clear it so another can be set.
 */
#include "identity/frontegg_environment.h"

#include "identity/frontegg_environment_testing.h"
#include "webclient/error_with_code.h"

#include <spdlog/spdlog.h>
#include <stdexcept>
#include <utility>

namespace frontegg {

namespace {

// Written once on the GUI thread during start-up, before any identity request; read-only after.
EnvironmentPtr currentEnv;

constexpr const char* developmentKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAqUbPY0Ll3e1O61HKRvYP\n"
    "3fXL6vXOBvoBRR/xXq1u5tf/9FwRqHnqW5xlyTLX/s0uZ4+C7Yp6aLkdTfv4Lzsh\n"
    "n/5nmHiGa9M7cSAG3NCciaNzNNkO4X9ealWaU27R1BWq6hdaLucGWLQgFmLl74N0\n"
    "INwszBEu1caCArplZQWA0+Szzmwc4D9VAdL754T2sGqNyBUT/ZpRkTVFsUrLRStj\n"
    "VS8iuPDfqxVVOpVTfokk9CNUOOnUhCYbd/rENPAU9/CdVpb9YC/eLB+3LI88kdTq\n"
    "VUE3cY44/IRpe0BeI3gCJq9tnEo5RI1tN1CDWrWB1Jkp6moV/EzIripvBQWvfRxG\n"
    "3QIDAQAB\n"
    "-----END PUBLIC KEY-----";

constexpr const char* productionKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAnYQrrnLRFStSOrdTJ+Fq\n"
    "armLP4nSKS/gJIvSbIf/P9x3udNRb/3+9JXt5OOSdq00AwmJt3AvDtX9siibdTHv\n"
    "EZB1NIl0bMm5hyfiFM2swnSdsi9Obq+sAtxypc2nlatnhBXAJOekg8fV+aeVviFY\n"
    "+yWvHjntSJawy2hf3wI7QgSRBuFKN1Dq0UYeSRlB9YhjULExx+iR424ooW5zKYNf\n"
    "cxHB2FydDNorLvJheID+mrLV17JIfDS6uBYGsfh++1rxD3WZFdAeS8/Zva+JpJlx\n"
    "RV1oqw9+d0/SqXwc34DM9HU2s4PgTf/lcsYxyCQTywtWv0iCDx8ygXXA+NHBOpuP\n"
    "nwIDAQAB\n"
    "-----END PUBLIC KEY-----";

} // namespace

EnvironmentPtr developmentEnvironment() {
    // A function-local static, so every call returns the same shared record and builds it only
    // once, thread-safely.
    static const EnvironmentPtr env = std::make_shared<const EnvironmentData>(
        EnvironmentData{"development", "plandeck-dev", "7e3a9c51-2b6d-4f80-9a1e-5c7b3d2f6e08",
                        "b2c8e4f1-6a3d-4e97-8c05-1f9a7e2d4b36",
                        "5d9f1a7c-3e2b-4c68-b0a4-9e6c2f8d1a57", developmentKeyPem});
    return env;
}

EnvironmentPtr productionEnvironment() {
    static const EnvironmentPtr env = std::make_shared<const EnvironmentData>(
        EnvironmentData{"production", "plandeck", "c6a2e8f4-9b1d-4a35-8e7c-3d0f5b9a2c61",
                        "3f8b5d1e-7c4a-4b29-9f6e-0a2c8e4d7b13",
                        "9a4c7e2b-5f1d-4e86-a3b9-7d1e6c0f4a28", productionKeyPem});
    return env;
}

EnvironmentPtr getEnvironmentByName(std::string_view name) {
    // Compares the name exactly, case included, against the two environment names and returns the
    // first match.
    for (EnvironmentPtr env : {developmentEnvironment(), productionEnvironment()}) {
        if (env->name == name) {
            return env;
        }
    }
    // An unknown name is an invalid-input error that quotes the name; there is no fallback to a
    // default.
    throw ErrorWithCodeImpl<api::ErrorCode::invalid_input>("environment with name '{}' not found",
                                                           name);
}

EnvironmentPtr currentEnvironment() {
    if (!currentEnv) {
        throw std::logic_error("current environment is not set");
    }
    return currentEnv;
}

void setCurrentEnvironment(EnvironmentPtr environment) {
    // Setting twice throws even for the same environment, so start-up cannot pick a second one.
    if (currentEnv) {
        throw std::logic_error("current environment is already set");
    }
    currentEnv = std::move(environment);
}

void detectCurrentEnvironment(const std::optional<std::string>& commandLineName,
                              const std::optional<std::string>& configuredName) {
    EnvironmentPtr chosen;
    if (commandLineName) {
        spdlog::info("loaded frontegg environment name from command line arguments");
        // The command-line name wins even when the configuration also names one, and an unknown
        // name throws before anything is set.
        chosen = getEnvironmentByName(*commandLineName);
    } else if (configuredName) {
        spdlog::info("loaded frontegg environment name from config");
        chosen = getEnvironmentByName(*configuredName);
    } else {
        spdlog::info("frontegg environment not found, using default");
        // Without any name, the development environment is used.
        chosen = developmentEnvironment();
    }
    setCurrentEnvironment(std::move(chosen));
    // Read back through currentEnvironment, so the log shows the value actually stored.
    spdlog::info("current frontegg environment: {}", currentEnvironment()->name);
}

void resetCurrentEnvironmentForTesting() {
    // Empties the slot so that the next setCurrentEnvironment call succeeds.
    currentEnv.reset();
}

} // namespace frontegg
