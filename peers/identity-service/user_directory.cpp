/*
 * Serves a tenant's user list as JSON pages built on the fly, with users numbered from 1.
 * listTenantUsers reads _limit and _offset from the query and returns the requested slice with its
 * totals. listTenantUsersIgnoringOffset drops _offset and reuses listTenantUsers for the first
 * page. It then reshapes that page by call number, to imitate a directory that never pages
 * forward.
 */
#include "peers/identity-service/user_directory.h"

#include <Poco/URI.h>
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

namespace idsvc {

namespace {

using nlohmann::json;

constexpr std::size_t defaultPageSize = 100;

// Accepts only text made wholly of decimal digits that fits a size_t. Empty text, a sign, trailing
// characters and overflow all give nothing.
std::optional<std::size_t> readCount(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One user in the form both list versions share.
json user(std::size_t number, const std::string& tenantId) {
    const std::string id = "user-" + std::to_string(number);
    return {{"id", id},
            {"name", "User " + std::to_string(number)},
            {"email", id + "@example.com"},
            {"profilePictureUrl", ""},
            {"verified", true},
            {"activatedForTenant", true},
            {"tenantId", tenantId},
            {"tenantIds", {tenantId}},
            {"roles", {{{"key", "User"}}}},
            {"permissions", json::array()},
            {"metadata", "{}"}};
}

} // namespace

HttpReply listTenantUsers(const std::string& query, std::size_t userCount,
                          const std::string& tenantId) {
    std::size_t pageSize = defaultPageSize;
    std::size_t page = 0;
    for (const auto& [name, value] : Poco::URI("?" + query).getQueryParameters()) {
        const std::optional<std::size_t> number = readCount(value);
        // Only _limit and _offset must be numbers, and other parameters are ignored. A repeated
        // parameter is read in turn, so its last value wins.
        if ((name == "_limit" || name == "_offset") && !number) {
            return {400, json{{"errors", {name + " must be a number"}}}.dump()};
        }
        if (name == "_limit") {
            // A limit of 0 is raised to 1, which also keeps the divisions below from dividing by
            // zero.
            pageSize = std::max<std::size_t>(*number, 1);
        } else if (name == "_offset") {
            page = *number;
        }
    }
    json items = json::array();
    // The page is clamped to one past the last page, so a huge offset cannot overflow the
    // multiplication. For example, 250 users, page size 100 and offset 7 give min(7, 3) * 100 =
    // 300, which is past the end, so the page is empty.
    const std::size_t first = std::min(page, userCount / pageSize + 1) * pageSize;
    for (std::size_t i = first; i < std::min(userCount, first + pageSize); ++i) {
        items.push_back(user(i + 1, tenantId));
    }
    // The page count rounds up: 250 users in pages of 100 give 3 pages, and no users give 0.
    const std::size_t pages = (userCount + pageSize - 1) / pageSize;
    return {200, json{{"items", items},
                      {"_metadata", {{"totalItems", userCount}, {"totalPages", pages}}}}
                     .dump()};
}

HttpReply listTenantUsersIgnoringOffset(const std::string& query, std::size_t userCount,
                                        const std::string& tenantId, std::size_t call) {
    std::string firstPage;
    for (const auto& [name, value] : Poco::URI("?" + query).getQueryParameters()) {
        if (name != "_offset") {
            firstPage += (firstPage.empty() ? "" : "&") + name + "=" + value;
        }
    }
    // A bad _limit still comes back as a 400, but a bad _offset no longer does, since it was
    // dropped.
    HttpReply reply = listTenantUsers(firstPage, userCount, tenantId);
    if (reply.status != 200) {
        return reply;
    }
    json page = json::parse(reply.body);
    json& items = page["items"];
    // Odd-numbered calls reverse the items, so consecutive calls return the same users in
    // different orders.
    if (call % 2 == 1) {
        std::reverse(items.begin(), items.end());
    }
    page.erase("_metadata");
    // The next link always names offset call + 1, so a client following it sees a new link each
    // time although the content never advances.
    page["_links"] = {{"next", "?_offset=" + std::to_string(call + 1)}};
    reply.body = page.dump();
    return reply;
}

} // namespace idsvc
