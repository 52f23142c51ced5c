// The identity client's tenant administration: the current tenant's name and metadata, user
// invitations and the replacement of a user's metadata.

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_client_dispatch.h"
#include "identity/frontegg_json_keys.h"
#include "identity/frontegg_reply_body.h"
#include "identity/frontegg_request.h"
#include "identity/frontegg_service_address.h"
#include "webclient/reply_text.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <expected>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace frontegg {

namespace {

// The value is copied with its exact length, so an id view need not end in a null byte.
void setHeader(webNew::Request& request, const std::string& name, std::string_view value) {
    request.request().setRawHeader(QByteArray::fromStdString(name),
                                   QByteArray(value.data(), static_cast<int>(value.size())));
}

// The service answers a refused invitation with {"errors": [texts]}.
api::ServerError invitationError(const RequestError& error) {
    // A body that is not a JSON object makes extract throw, and that exception is not caught here.
    const Poco::JSON::Object::Ptr reply =
        replyPocoJson(error.body, "users/v2").extract<Poco::JSON::Object::Ptr>();
    // getArray gives a null pointer when the member is absent or is not an array.
    const Poco::JSON::Array::Ptr errors = reply->getArray(jsonkeys::errors);
    if (!errors) {
        throw std::logic_error("expected errors array in response, but not found");
    }
    // A set turns the checks below into lookups, and duplicate texts collapse.
    std::set<std::string> texts;
    for (unsigned int i = 0; i < errors->size(); ++i) {
        texts.insert(errors->get(i).convert<std::string>());
    }
    using api::ErrorCode;
    using api::ServerError;
    // The texts must match exactly, including case. This rule is tested first, so a reply holding
    // both texts reports an existing user.
    if (texts.contains("User already exists")) {
        return ServerError::buildError(ErrorCode::resourse_already_exists,
                                       ServerError::ReportError::no);
    }
    if (texts.contains("email must be an email")) {
        return ServerError::buildError(ErrorCode::invalid_email, ServerError::ReportError::no);
    }
    // Any other refusal keeps the status name and the bounded body in the error description.
    return ServerError::buildError(
        ErrorCode::users_service_request_error,
        errorDesc(fmt::format("Failed to invite user. HTTP code: {}. response body: {}",
                              httpCodeName(error.httpCode), webNew::boundedText(error.body))),
        ServerError::ReportError::no);
}

} // namespace

Expected<TenantInfo> FronteggClient::Impl::fetchTenantInfo() {
    // The tenant's users are fetched first because the call below is made on behalf of one user,
    // who is named in a header.
    Expected<std::vector<UserInfoV3>> users = fetchCurrentTenantUsersV3();
    if (!users) {
        return std::unexpected(std::move(users.error()));
    }
    // "users/v2/me/tenants" answers for one user of the tenant: any active one will do.
    const auto chosen = std::ranges::find_if(*users, [](const UserInfoV3& user) {
        return user.verified && user.activatedForTenant && !user.tenantIds.empty();
    });
    if (chosen == users->end()) {
        // Having no eligible user is raised as an exception with code 0, not returned as a
        // RequestError.
        throw ClientError(L"Please add at least one activated user to the Frontegg tenant.", 0);
    }
    const std::string url = resourceUrl("users/v2/me/tenants");
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    setHeader(request, jsonkeys::userIdHeader, chosen->id);
    Expected<webNew::Response> outcome = performRequest(request, net::RequestMethod::Get, {});
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    // The reply lists that user's tenants; the entry whose tenantId equals the current tenant's
    // text is chosen.
    const TenantId tenant = currentTenantId();
    constexpr std::string_view call = "users/v2/me/tenants";
    const Poco::Dynamic::Var reply = replyPocoJson(requiredBody(*outcome, call), call);
    // A missing member or one of the wrong kind inside the lambda becomes UnreadableReply through
    // readReply; having no matching entry gives nullopt.
    const std::optional<TenantInfo> info = readReply(call, [&]() -> std::optional<TenantInfo> {
        const Poco::JSON::Array::Ptr tenants = reply.extract<Poco::JSON::Array::Ptr>();
        for (unsigned int i = 0; i < tenants->size(); ++i) {
            const Poco::JSON::Object::Ptr object =
                tenants->get(i).extract<Poco::JSON::Object::Ptr>();
            if (object->get(jsonkeys::activeTenantId).convert<std::string>() == tenant.str()) {
                return TenantInfo{object->get(jsonkeys::name).convert<std::string>(),
                                  object->get(jsonkeys::metadata).convert<std::string>()};
            }
        }
        return std::nullopt;
    });
    if (info) {
        return *info;
    }
    // Reached when the chosen user's tenant list does not include the current tenant.
    throw std::logic_error("Failed to get tenant's info. Maybe Frontegg's API changed or the "
                           "request coincided with the deletion of user from the tenant.");
}

std::variant<UserId, api::ServerError>
FronteggClient::Impl::inviteUser(const TenantId& tenantId, std::wstring_view email,
                                 std::wstring_view name, std::span<const std::string> roleIds,
                                 SendInviteEmail sendInviteEmail) {
    const std::string url = resourceUrl("users/v2");
    Expected<std::string> token = lastObtainedAccessToken();
    // A token failure throws bad_expected_access holding the RequestError, so callers must catch
    // it rather than inspect the variant.
    if (!token) {
        // The result has no place for a request error.
        throw std::bad_expected_access<RequestError>(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    // This header selects the tenant the user is invited into.
    setHeader(request, jsonkeys::tenantIdHeader, tenantId.view());

    nlohmann::json body = nlohmann::json::object();
    body[jsonkeys::provider] = jsonkeys::localProvider;
    // True only when the caller asked to skip the email; for example, skip sends
    // "skipInviteEmail": true.
    body[jsonkeys::skipInviteEmail] = sendInviteEmail == SendInviteEmail::skip;
    // The member is created as an array first, so an empty roleIds span still sends [].
    body[jsonkeys::roleIds] = nlohmann::json::array();
    for (const std::string& roleId : roleIds) {
        body[jsonkeys::roleIds].push_back(roleId);
    }
    // Wide strings are converted to UTF-8 for the JSON body.
    body[jsonkeys::email] = str::w2u(email);
    body[jsonkeys::name] = str::w2u(name);

    Expected<webNew::Response> outcome =
        performRequest(request, net::RequestMethod::Post, body.dump());
    if (!outcome) {
        // Every HTTP failure is mapped to a ServerError. invitationError parses the body, so an
        // error body that is not a JSON object throws instead.
        return invitationError(outcome.error());
    }
    logger()->info("response code: {}", httpCodeName(outcome->httpCode()));
    constexpr std::string_view call = "users/v2";
    const Poco::Dynamic::Var reply = replyPocoJson(requiredBody(*outcome, call), call);
    // The new user's id is the id member of the reply object.
    return readReply(call, [&] {
        return UserId(
            reply.extract<Poco::JSON::Object::Ptr>()->get(jsonkeys::id).convert<std::string>());
    });
}

Expected<void> FronteggClient::Impl::updateUserMetadata(const TenantId& tenantId,
                                                        const UserId& userId,
                                                        std::string metadata) {
    // A PUT on users/v1, with both the user and tenant headers, replaces that user's metadata with
    // the given text.
    const std::string url = resourceUrl("users/v1");
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    webNew::Request request = prepareRequest(url, *token);
    setHeader(request, jsonkeys::userIdHeader, userId.view());
    setHeader(request, jsonkeys::tenantIdHeader, tenantId.view());
    QJsonObject body;
    // The metadata goes in as one JSON string member, so its text is escaped inside the string
    // rather than nested as an object.
    body.insert(QString::fromStdString(jsonkeys::metadata), QString::fromStdString(metadata));
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Indented);
    Expected<webNew::Response> outcome = performRequest(
        request, net::RequestMethod::Put, std::string_view(text.constData(), text.size()));
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    // The reply body is never read; any success counts.
    return {};
}

Expected<TenantInfo> FronteggClient::fetchTenantInfo() const {
    return dispatch([&] { return impl_.fetchTenantInfo(); });
}

std::variant<UserId, api::ServerError>
FronteggClient::inviteUser(const TenantId& tenantId, std::wstring_view email,
                           std::wstring_view name, std::span<const std::string> roleIds,
                           SendInviteEmail sendInviteEmail) const {
    return dispatch(
        [&] { return impl_.inviteUser(tenantId, email, name, roleIds, sendInviteEmail); });
}

Expected<void> FronteggClient::updateUserMetadata(const TenantId& tenantId, const UserId& userId,
                                                  std::string metadata) const {
    // Unlike the two calls above, this lambda captures copies. It is mutable so the owned metadata
    // can be moved on into Impl.
    return dispatch([this, tenantId, userId, metadata = std::move(metadata)]() mutable {
        return impl_.updateUserMetadata(tenantId, userId, std::move(metadata));
    });
}

} // namespace frontegg
