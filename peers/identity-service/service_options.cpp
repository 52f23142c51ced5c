/*
 * Turns the command-line arguments into ServiceOptions or a one-line error message. Each option
 * that takes a value is looked up in a table of setters, which write into the options or into
 * locals. The paired client id and secret and the script file are checked and applied only after
 * every argument is read. --help stops parsing at once and skips the required-file checks.
 */
#include "peers/identity-service/service_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

namespace idsvc {

const char* const usageText =
    "Usage: identity-service --certificate <pem> --key <pem> [options]\n"
    "Stand-in identity service and OAuth service over HTTPS on 127.0.0.1.\n"
    "  --port <n>                port to listen on; 0 picks a free one (0)\n"
    "  --certificate <file>      PEM certificate of the server (then any intermediates)\n"
    "  --key <file>              PEM private key of the server\n"
    "  --accept-client-id <id>   client id that the api-token login accepts\n"
    "  --accept-secret <secret>  its secret (given together with --accept-client-id)\n"
    "  --user-id <id>            subject of the signed-in user's token (user-1)\n"
    "  --user-name <name>        name of the signed-in user (Ann Admin)\n"
    "  --tenant-id <id>          tenant of the user and of the accepted credentials (tenant-1);\n"
    "                            empty: the user has no active tenant\n"
    "  --sign-in-page <url>      sign-in page handed out, the ticket added to its query\n"
    "                            (the service's own https://<its host>/sign-in)\n"
    "  --polls-before-token <n>  token polls answered \"not ready\" before the token (1)\n"
    "  --tenant-users <n>        users in the tenant's directory, listed 100 a page (0)\n"
    "  --directory-ignores-offset  the directory answers every page with the first, varied in\n"
    "                            order and links, without totals\n"
    "  --omit-claims <list>      claims left out of the user's token: exp, sub, name,\n"
    "                            comma-separated\n"
    "  --login-token-type <type> token type that the api-token login hands out\n"
    "                            (tenantApiToken; userToken, userApiToken, vendor)\n"
    "  --exp-claim <json>        JSON value the user's token carries as \"exp\" instead of\n"
    "                            its expiry (\"soon\", {}, 1e300)\n"
    "  --script <file>           JSON file of scripted failures by path: an object mapping a\n"
    "                            path to a rule or an array of rules taken in order; a rule\n"
    "                            answers with \"status\" (and \"body\"), waits \"delayMs\" before\n"
    "                            answering, sends its answer a byte every \"trickleMs\", or\n"
    "                            never answers (\"hang\": true); with \"calls\": <n> it covers\n"
    "                            that many calls, then gives way to the next rule\n"
    "  --record <file>           JSON-lines file receiving every request\n"
    "  --help                    this text\n"
    "\n"
    "To slow the API token's creation at the end of a sign-in by a minute, time to cancel the\n"
    "sign-in at that step, write the file slow-token.json holding\n"
    "  {\"/identity/resources/tenants/api-tokens/v2\": {\"delayMs\": 60000}}\n"
    "and add --script slow-token.json.\n";

namespace {

// Reads the whole text as a number into the target.
template <typename Number>
std::expected<void, std::string> readNumber(const std::string& option, const std::string& text,
                                            Number& target) {
    // from_chars rejects empty text, a leading '+' or space, and values that do not fit the target
    // type. The end check rejects trailing text: for "80x", parsing stops at 'x'.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), target);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(option + ": not a number: " + text);
    }
    return {};
}

std::expected<void, std::string> readOmittedClaims(const std::string& list,
                                                   std::set<std::string>& target) {
    static const std::set<std::string> omissible = {"exp", "sub", "name"};
    std::size_t start = 0;
    // Every comma-separated piece must be exp, sub or name, so an empty list, a trailing comma or
    // a doubled comma yields an empty piece and fails. For "exp,sub", the first piece ends at 3
    // and start becomes 4. The next find fails, so end is clamped to 7, and start becomes 8, which
    // ends the loop.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string claim = list.substr(start, end - start);
        if (!omissible.contains(claim)) {
            return std::unexpected("--omit-claims: not exp, sub or name: " + claim);
        }
        // Repeated names collapse in the set, and a second --omit-claims adds to the first instead
        // of replacing it.
        target.insert(claim);
        start = end + 1;
    }
    return {};
}

std::expected<void, std::string> readExpClaim(const std::string& text,
                                              std::optional<std::string>& target) {
    // Any JSON value passes, including a quoted string; the text is kept exactly as written.
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) {
        return std::unexpected("--exp-claim: not a JSON value: " + text);
    }
    target = text;
    return {};
}

std::expected<void, std::string> readTokenType(const std::string& type, std::string& target) {
    // The login token type must be one of these four names, matched exactly.
    static const std::set<std::string> types = {"userToken", "userApiToken", "tenantApiToken",
                                                "vendor"};
    if (!types.contains(type)) {
        return std::unexpected("--login-token-type: unknown token type: " + type);
    }
    target = type;
    return {};
}

} // namespace

std::expected<ServiceOptions, std::string> parseOptions(const std::vector<std::string>& arguments) {
    ServiceOptions options;
    std::optional<std::string> clientId;
    std::optional<std::string> secret;
    std::optional<std::string> scriptFile;

    using Setter = std::function<std::expected<void, std::string>(const std::string&)>;
    // These setters hold references into options and the locals above, so the table is valid only
    // while parseOptions runs.
    const auto text = [](std::string& target) -> Setter {
        return [&target](const std::string& value) -> std::expected<void, std::string> {
            target = value;
            return {};
        };
    };
    const auto optionalText = [](std::optional<std::string>& target) -> Setter {
        return [&target](const std::string& value) -> std::expected<void, std::string> {
            target = value;
            return {};
        };
    };
    // A repeated option overwrites its earlier value, apart from --omit-claims.
    const std::map<std::string, Setter> valued = {
        {"--port",
         [&](const std::string& value) { return readNumber("--port", value, options.port); }},
        {"--certificate", text(options.tls.certificate)},
        {"--key", text(options.tls.key)},
        {"--accept-client-id", optionalText(clientId)},
        {"--accept-secret", optionalText(secret)},
        {"--user-id", text(options.service.user.id)},
        {"--user-name", text(options.service.user.name)},
        {"--tenant-id", text(options.service.user.tenantId)},
        {"--sign-in-page", text(options.service.signIn.pageUrl)},
        {"--polls-before-token",
         [&](const std::string& value) {
             return readNumber("--polls-before-token", value,
                               options.service.signIn.pollsBeforeToken);
         }},
        {"--tenant-users",
         [&](const std::string& value) {
             return readNumber("--tenant-users", value, options.service.tenantUsers);
         }},
        {"--omit-claims",
         [&](const std::string& value) {
             return readOmittedClaims(value, options.service.user.omittedClaims);
         }},
        {"--login-token-type",
         [&](const std::string& value) {
             return readTokenType(value, options.service.loginTokenType);
         }},
        {"--exp-claim",
         [&](const std::string& value) {
             return readExpClaim(value, options.service.user.expClaim);
         }},
        {"--script", optionalText(scriptFile)},
        {"--record", optionalText(options.recordFile)},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Arguments after --help are never examined, but an error in an argument before it is
        // still reported.
        if (name == "--help") {
            options.help = true;
            return options;
        }
        // This is the only option that takes no value.
        if (name == "--directory-ignores-offset") {
            options.service.directoryIgnoresOffset = true;
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end()) {
            return std::unexpected("unknown argument: " + name);
        }
        // The next argument is always taken as the value, even when it looks like an option:
        // "--key --port" sets the key to "--port".
        if (i + 1 == arguments.size()) {
            return std::unexpected(name + " needs a value");
        }
        // A setter's failure message is returned unchanged; each one already names its option.
        if (auto set = setter->second(arguments[++i]); !set) {
            return std::unexpected(set.error());
        }
    }

    // This is checked after the loop so that options may come in any order.
    if (options.tls.certificate.empty() || options.tls.key.empty()) {
        return std::unexpected("--certificate and --key are required");
    }
    // Giving only one of the pair is an error; giving neither leaves accepted empty.
    if (clientId.has_value() != secret.has_value()) {
        return std::unexpected("--accept-client-id and --accept-secret go together");
    }
    if (clientId) {
        options.service.accepted = Account{*clientId, *secret};
    }
    // The script file is read only after all arguments have parsed, and its error gets the
    // option's name as a prefix.
    if (scriptFile) {
        auto script = readFailureScript(*scriptFile);
        if (!script) {
            return std::unexpected("--script: " + script.error());
        }
        options.script = std::move(*script);
    }
    return options;
}

} // namespace idsvc
