// The identity client's user-directory queries: one user, the tenant's users (version 2 and 3
// records), their number by role, and the ids of the users with an e-mail address. The
// tenant's users are read page by page until a page comes back short, brings no user not seen
// before, or is the last of the pages the service states; each user is taken once.

#include "common/str_encoding.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_client_dispatch.h"
#include "identity/frontegg_json_keys.h"
#include "identity/frontegg_reply_body.h"
#include "identity/frontegg_request.h"
#include "identity/frontegg_service_address.h"
#include "identity/user_info_poco.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <QByteArray>
#include <fmt/format.h>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

namespace frontegg {

namespace {

constexpr unsigned int DEFAULT_PAGE_SIZE = 100;

std::string percentEncoded(std::string_view text) {
    return QByteArray(text.data(), static_cast<int>(text.size())).toPercentEncoding().toStdString();
}

// "_metadata"."totalPages" of a page: the number of pages the service says it has.
constexpr const char* TOTAL_PAGES = "totalPages";

// The reply must be an object whose "items" is an array.
Poco::JSON::Object::Ptr replyOf(const std::string& body, std::string_view call) {
    return replyPocoJson(body, call).extract<Poco::JSON::Object::Ptr>();
}

Poco::JSON::Array::Ptr itemsOf(const Poco::JSON::Object& reply) {
    return reply.get(jsonkeys::items).extract<Poco::JSON::Array::Ptr>();
}

Poco::JSON::Array::Ptr itemsOf(const std::string& body, std::string_view call) {
    return itemsOf(*replyOf(body, call));
}

std::optional<std::uint64_t> statedPages(const Poco::JSON::Object& reply) {
    const Poco::JSON::Object::Ptr metadata = reply.getObject(jsonkeys::_metadata);
    if (metadata.isNull() || !metadata->has(TOTAL_PAGES)) {
        return std::nullopt;
    }
    const Poco::Dynamic::Var pages = metadata->get(TOTAL_PAGES);
    if (!pages.isInteger() || pages.convert<Poco::Int64>() < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(pages.convert<Poco::Int64>());
}

std::optional<std::uint64_t> statedPages(const nlohmann::json& reply) {
    const auto metadata = reply.find(jsonkeys::_metadata);
    if (metadata == reply.end() || !metadata->is_object()) {
        return std::nullopt;
    }
    const auto pages = metadata->find(TOTAL_PAGES);
    if (pages == metadata->end() || !pages->is_number_unsigned()) {
        return std::nullopt;
    }
    return pages->get<std::uint64_t>();
}

// A user's id as text, whether the service wrote it as a string or a number.
std::string idOf(const nlohmann::json& user) {
    const nlohmann::json& id = user.at(jsonkeys::id);
    return id.is_string() ? id.get<std::string>() : id.dump();
}

Poco::JSON::Object::Ptr objectAt(const Poco::JSON::Array& array, unsigned int index) {
    return array.get(index).extract<Poco::JSON::Object::Ptr>();
}

void countUser(const nlohmann::json& user, UsersAmount& amount) {
    std::vector<std::string> roleKeys;
    for (const nlohmann::json& role : user.at(jsonkeys::roles)) {
        roleKeys.push_back(role.at(jsonkeys::key).get<std::string>());
    }
    switch (utility::parseRole(roleKeys).value_or(FronteggRole::User)) {
    case FronteggRole::Admin:
    case FronteggRole::User:
        ++amount.users;
        break;
    case FronteggRole::ItAdmin:
        ++amount.itAdmins;
        break;
    case FronteggRole::Viewer:
        ++amount.viewers;
        break;
    case FronteggRole::PlandeckSupport:
    case FronteggRole::connectorProxy:
        break; // not the tenant's own users
    }
}

// The ids of the users taken so far.
using SeenUsers = std::set<std::string, std::less<>>;

// What one page held: its users, how many of them were not seen before, and the page count the
// service states, when it states one.
struct PageRead {
    std::size_t users = 0;
    std::size_t unseen = 0;
    std::optional<std::uint64_t> statedPages;
};

// Takes in the users of one page whose ids are not in the seen set yet, adding those ids.
using PageReader = std::function<PageRead(const std::string& body, SeenUsers& seen)>;

// Every page of the tenant's users, each handed to the reader; the first failure ends it. The
// walk ends at a short page, at a page that brings no user not seen before (a service that
// ignores the offset answers every page alike, or alike but for order and links), and at the
// last page the service states.
Expected<void> readEveryPage(FronteggClient::Impl& impl, FronteggClient::Impl::ApiVersion version,
                             const PageReader& readPage) {
    SeenUsers seen;
    for (unsigned int page = 0;; ++page) {
        Expected<webNew::Response> outcome =
            impl.requestUsersList(version, FronteggClient::PageSize(DEFAULT_PAGE_SIZE), page);
        if (!outcome) {
            return std::unexpected(std::move(outcome.error()));
        }
        const PageRead read =
            readReply(version == FronteggClient::Impl::ApiVersion::v3 ? "users/v3" : "users/v2",
                      [&] { return readPage(outcome->data(), seen); });
        const bool lastStated = read.statedPages && page + 1 >= *read.statedPages;
        if (read.users < DEFAULT_PAGE_SIZE || read.unseen == 0 || lastStated) {
            return {};
        }
    }
}

} // namespace

Expected<webNew::Response>
FronteggClient::Impl::requestUsersList(ApiVersion version, PageSize pageSize, unsigned int page) {
    requireTenantToken("requestUsersList() called without tenant token.");
    std::string query = fmt::format("users/v{}?_limit={}", static_cast<int>(version),
                                    pageSize.valueOr(DEFAULT_PAGE_SIZE));
    if (page > 0) {
        // The service counts "_offset" in pages.
        query += fmt::format("&_offset={}", page);
    }
    const std::string url = resourceUrl(query);
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    return performRequest(request, net::RequestMethod::Get, {});
}

Expected<UserInfoEx> FronteggClient::Impl::fetchUserInfo(const UserId& userId) {
    const std::string url = resourceUrl("users/v1/" + percentEncoded(userId.view()));
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    Expected<webNew::Response> outcome = performRequest(request, net::RequestMethod::Get, {});
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    constexpr std::string_view call = "users/v1";
    return detail::parseUserInfoEx(
        *replyPocoJson(requiredBody(*outcome, call), call).extract<Poco::JSON::Object::Ptr>());
}

Expected<std::vector<UserInfoEx>> FronteggClient::Impl::fetchCurrentTenantUsers() {
    std::vector<UserInfoEx> users;
    Expected<void> read =
        readEveryPage(*this, ApiVersion::v2, [&](const std::string& body, SeenUsers& seen) {
            const Poco::JSON::Object::Ptr reply = replyOf(body, "users/v2");
            const Poco::JSON::Array::Ptr items = itemsOf(*reply);
            PageRead page{items->size(), 0, statedPages(*reply)};
            users.reserve(users.size() + items->size());
            for (unsigned int i = 0; i < items->size(); ++i) {
                UserInfoEx user = detail::parseUserInfoEx(*objectAt(*items, i));
                if (seen.insert(user.id).second) {
                    users.push_back(std::move(user));
                    ++page.unseen;
                }
            }
            return page;
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return users;
}

Expected<std::vector<UserInfoV3>> FronteggClient::Impl::fetchCurrentTenantUsersV3() {
    std::vector<UserInfoV3> users;
    Expected<void> read =
        readEveryPage(*this, ApiVersion::v3, [&](const std::string& body, SeenUsers& seen) {
            const nlohmann::json reply = replyJson(body, "users/v3");
            auto items = reply.at(jsonkeys::items).get<std::vector<UserInfoV3>>();
            PageRead page{items.size(), 0, statedPages(reply)};
            for (UserInfoV3& user : items) {
                if (seen.insert(user.id).second) {
                    users.push_back(std::move(user));
                    ++page.unseen;
                }
            }
            return page;
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return users;
}

Expected<UsersAmount> FronteggClient::Impl::getUsersAmount() {
    UsersAmount amount;
    Expected<void> read =
        readEveryPage(*this, ApiVersion::v2, [&](const std::string& body, SeenUsers& seen) {
            const nlohmann::json reply = replyJson(body, "users/v2");
            const nlohmann::json& users = reply.at(jsonkeys::items);
            PageRead page{users.size(), 0, statedPages(reply)};
            for (const nlohmann::json& user : users) {
                if (seen.insert(idOf(user)).second) {
                    countUser(user, amount);
                    ++page.unseen;
                }
            }
            return page;
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return amount;
}

Expected<std::vector<UserId>>
FronteggClient::Impl::searchTenantUsersByEmail(std::wstring_view email) {
    requireTenantToken("searchTenantUsersByEmail called without tenant token.");
    const std::string url = resourceUrl("users/v3?_email=" + percentEncoded(str::w2u(email)));
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    Expected<webNew::Response> outcome = performRequest(request, net::RequestMethod::Get, {});
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    const Poco::JSON::Array::Ptr items = itemsOf(outcome->data(), "users/v3");
    std::vector<UserId> ids;
    ids.reserve(items->size());
    for (unsigned int i = 0; i < items->size(); ++i) {
        ids.emplace_back(objectAt(*items, i)->get(jsonkeys::id).convert<std::string>());
    }
    return ids;
}

Expected<UserInfoEx> FronteggClient::fetchUserInfo(const UserId& userId) const {
    return dispatch([&] { return impl_.fetchUserInfo(userId); });
}

Expected<std::vector<UserInfoEx>> FronteggClient::fetchCurrentTenantUsers() const {
    return dispatch([&] { return impl_.fetchCurrentTenantUsers(); });
}

Expected<std::vector<UserInfoV3>> FronteggClient::fetchCurrentTenantUsersV3() const {
    return dispatch([&] { return impl_.fetchCurrentTenantUsersV3(); });
}

Expected<UsersAmount> FronteggClient::getUsersAmount() const {
    return dispatch([&] { return impl_.getUsersAmount(); });
}

Expected<std::vector<UserId>>
FronteggClient::searchTenantUsersByEmail(std::wstring_view email) const {
    return dispatch([&] { return impl_.searchTenantUsersByEmail(email); });
}

} // namespace frontegg
