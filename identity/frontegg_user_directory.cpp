// The identity client's user-directory queries: one user, the tenant's users (version 2 and 3
// records), their number by role, and the ids of the users with an e-mail address. The
// tenant's users are read page by page until a page comes back short.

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
#include <utility>

namespace frontegg {

namespace {

constexpr unsigned int DEFAULT_PAGE_SIZE = 100;

std::string percentEncoded(std::string_view text) {
    return QByteArray(text.data(), static_cast<int>(text.size())).toPercentEncoding().toStdString();
}

// The reply must be an object whose "items" is an array.
Poco::JSON::Array::Ptr itemsOf(const std::string& body, std::string_view call) {
    const Poco::JSON::Object::Ptr reply =
        replyPocoJson(body, call).extract<Poco::JSON::Object::Ptr>();
    return reply->get(jsonkeys::items).extract<Poco::JSON::Array::Ptr>();
}

Poco::JSON::Object::Ptr objectAt(const Poco::JSON::Array& array, unsigned int index) {
    return array.get(index).extract<Poco::JSON::Object::Ptr>();
}

void countUsers(const nlohmann::json& users, UsersAmount& amount) {
    for (const nlohmann::json& user : users) {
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
}

// Takes in the body of one page and returns how many users it held.
using PageReader = std::function<std::size_t(const std::string& body)>;

// Every page of the tenant's users, each handed to the reader; the first failure ends it. A
// service that ignores the page offset answers every page alike: that ends the walk with an error
// instead of reading the same users forever.
Expected<void> readEveryPage(FronteggClient::Impl& impl, FronteggClient::Impl::ApiVersion version,
                             const PageReader& readPage) {
    std::string previous;
    for (unsigned int page = 0;; ++page) {
        Expected<webNew::Response> outcome =
            impl.requestUsersList(version, FronteggClient::PageSize(DEFAULT_PAGE_SIZE), page);
        if (!outcome) {
            return std::unexpected(std::move(outcome.error()));
        }
        std::string body = outcome->data();
        if (page > 0 && body == previous) {
            return std::unexpected(RequestError{
                outcome->httpCode(),
                fmt::format("The user directory answered page {} like the page before it.",
                            page + 1)});
        }
        if (readPage(body) < DEFAULT_PAGE_SIZE) {
            return {};
        }
        previous = std::move(body);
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
    Expected<void> read = readEveryPage(*this, ApiVersion::v2, [&](const std::string& body) {
        const Poco::JSON::Array::Ptr items = itemsOf(body, "users/v2");
        users.reserve(users.size() + items->size());
        for (unsigned int i = 0; i < items->size(); ++i) {
            users.push_back(detail::parseUserInfoEx(*objectAt(*items, i)));
        }
        return items->size();
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return users;
}

Expected<std::vector<UserInfoV3>> FronteggClient::Impl::fetchCurrentTenantUsersV3() {
    std::vector<UserInfoV3> users;
    Expected<void> read = readEveryPage(*this, ApiVersion::v3, [&](const std::string& body) {
        auto page = replyJson(body, "users/v3").at(jsonkeys::items).get<std::vector<UserInfoV3>>();
        users.insert(users.end(), std::make_move_iterator(page.begin()),
                     std::make_move_iterator(page.end()));
        return page.size();
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return users;
}

Expected<UsersAmount> FronteggClient::Impl::getUsersAmount() {
    UsersAmount amount;
    Expected<void> read = readEveryPage(*this, ApiVersion::v2, [&](const std::string& body) {
        const nlohmann::json users = replyJson(body, "users/v2").at(jsonkeys::items);
        countUsers(users, amount);
        return users.size();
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
