#include "webclient/api_errors.h"

#include "common/str_encoding.h"

#include <array>
#include <fmt/format.h>
#include <utility>

namespace api {
namespace {

struct CodeTexts {
    std::string_view name;
    std::string_view description;
    std::wstring_view message;
};

// Indexed by code; a retired code has empty texts.
constexpr CodeTexts catalogue[errorCodeLimit] = {
    {"invalid_xml_syntax", "The XML document is not well-formed.",
     L"The server encountered an internal error"},
    {"invalid_xml_schema", "The XML document does not match the expected schema.",
     L"The server encountered an internal error"},
    {"insufficient_account_permissions",
     "The account does not have sufficient permissions for this action.",
     L"The account does not have sufficient permissions for this action."},
    {"no_manage_projects_permission", "The user does not have permission to manage projects.",
     L"The user does not have permission to manage projects."},
    {"no_create_tenant_token_permission",
     "The user does not have permission to create tenant API tokens.",
     L"The user does not have permission to create tenant API tokens."},
    {"no_operations_logs_access", "The user does not have access to the operations logs.",
     L"The user does not have access to the operations logs."},
    {"resource_not_found", "The requested resource was not found.",
     L"The requested resource was not found."},
    {"absent_tree_node", "The specified tree node does not exist.",
     L"The specified tree node does not exist."},
    {"invalid_input", "One of the request inputs is not valid.",
     L"One of the request inputs is not valid."},
    {"invalid_node_index", "The specified node index is not valid.",
     L"The specified node index is not valid."},
    {"implicit_use_inaccessible_resource", "The request uses a resource that is not accessible.",
     L"The request uses a resource that is not accessible."},
    {"project_closed", "The project is closed.", L"The project is closed."},
    {"auto_update_is_not_supported", "Automatic update is not supported for this project.",
     L"Automatic update is not supported for this project."},
    {"auto_export_is_not_supported", "Automatic export is not supported for this project.",
     L"Automatic export is not supported for this project."},
    {"missing_project_simulation_state", "The project has no simulation state.",
     L"The project has no simulation state."},
    {"already_in_simulation", "The project is already in simulation.",
     L"The project is already in simulation."},
    {"multiple_simulations_simultaneously", "Only one simulation can run at a time.",
     L"Only one simulation can run at a time."},
    {"inaccessible_project_tenant", "The tenant of the project is not accessible.",
     L"The tenant of the project is not accessible."},
    {"user_has_no_access_to_project", "The user has no access to the project.",
     L"The user has no access to the project."},
    {"inactive_tenant", "The tenant is inactive.", L"The tenant is inactive."},
    {"invalid_email", "The specified email is not valid.", L"The specified email is not valid."},
    {"repeating_email", "The specified email is repeated.", L"The specified email is repeated."},
    {"no_running_projects", "There are no running projects.", L"There are no running projects."},
    {"resource_does_not_support_operation", "The resource does not support this operation.",
     L"The resource does not support this operation."},
    {"project_action_is_unavailable", "This action is not available for the project.",
     L"This action is not available for the project."},
    {"no_working_tenant", "No working tenant is selected.", L"No working tenant is selected."},
    {"action_is_unavailable", "This action is not available.", L"This action is not available."},
    {}, // 27: retired
    {"invalid_localized_number_format", "The localized number format is not valid.",
     L"The server encountered an internal error"},
    {"number_limit_exceeded", "The number exceeds the allowed limit.",
     L"The number exceeds the allowed limit."},
    {"connector_doesnt_support_intermediate_database",
     "The connector does not support an intermediate database.",
     L"The connector does not support an intermediate database."},
    {"forbidden_to_change_group_by", "The grouping of the project cannot be changed.",
     L"The grouping of the project cannot be changed."},
    {"update_data_not_supported", "Updating the data is not supported.",
     L"Updating the data is not supported."},
    {"forbidden_multiple_integrations_of_specific_type",
     "Only one integration of this type is allowed.",
     L"Only one integration of this type is allowed."},
    {"project_importing", "The project is being imported.", L"The project is being imported."},
    {"module_importing", "The module is being imported.", L"The module is being imported."},
    {"module_not_implemented_for_connector_2.0", "The module is not implemented for connector 2.0.",
     L"The module is not implemented for connector 2.0."},
    {"method_not_allowed", "The method is not allowed.", L"The method is not allowed."},
    {"not_implemented", "The requested functionality is not implemented.",
     L"The server encountered an internal error."},
    {"authorization_failed", "Authorization failed.", L"Authorization failed."},
    {"url_not_found", "The requested URL was not found.", L"The requested URL was not found."},
    {"header_required", "A required request header is missing.",
     L"The server encountered an internal error."},
    {"invalid_header_value", "A request header has an invalid value.",
     L"The server encountered an internal error."},
    {"invalid_access_token_type", "The access token type is not valid.",
     L"The access token type is not valid."},
    {}, // 44: retired
    {"invalid_accept_header", "The Accept header of the request is not valid.",
     L"The server encountered an internal error."},
    {"user_belong_to_foreign_tenant", "The user belongs to a foreign tenant.",
     L"The user belongs to another organization."},
    {"resourse_already_exists", "The specified resource already exists.",
     L"The specified resource already exists."},
    {"limit_reached", "The limit has been reached.", L"The limit has been reached."},
    {"revenue_limit_hit", "The revenue limit has been reached.",
     L"The revenue limit has been reached."},
    {"resource_is_not_editable", "The resource cannot be edited.",
     L"The resource cannot be edited."},
    {"export_issue", "The export failed.", L"The export failed."},
    {"cant_save_unknown_connector", "A project with an unknown connector cannot be saved.",
     L"A project with an unknown connector cannot be saved."},
    {"import_no_data", "The import returned no data.", L"The import returned no data."},
    {"load_issue", "The data could not be loaded.", L"The data could not be loaded."},
    {"bom_issue", "The bill of materials could not be processed.",
     L"The bill of materials could not be processed."},
    {"export_not_supported", "Export is not supported.", L"Export is not supported."},
    {"project_is_occupied", "The project is occupied by another operation.",
     L"The project is occupied by another operation."},
    {"migration_error", "The migration failed.", L"The migration failed."},
    {"migration_partially_failed", "The migration partially failed.",
     L"The migration partially failed."},
    {"formula_parse_error", "The formula could not be parsed.",
     L"The formula could not be parsed."},
    {"formula_evaluation_error", "The formula could not be evaluated.",
     L"The formula could not be evaluated."},
    {"project_is_loading", "The project is loading.", L"The project is loading."},
    {"internal_error", "The server encountered an internal error.",
     L"The server encountered an internal error."},
    {"users_service_request_error",
     "The server failed to perform request to user management service.",
     L"The server failed to perform request to user management service."},
    {"oauth_timeout_error", "OAuth authorization timeout.", L"OAuth authorization timeout."},
    {"invalid_tenant_metadata", "Tenant metadata is incomplete or invalid.",
     L"The server encountered an internal error."},
    {"netsuite_connection_failed", "The connection to NetSuite failed.",
     L"The connection to NetSuite failed."},
    {"client_database_error", "The client database reported an error.",
     L"The client database reported an error."},
    {"data_not_modified", "The data was not modified.", L"The data was not modified."},
    {"project_not_found", "The project was not found.", L"The project was not found."},
    {"constrained_plan_already_in_progress", "A constrained plan is already in progress.",
     L"A constrained plan is already in progress."},
    {"increasing_tenant_max_users_limit_forbidden",
     "Increasing the maximum number of users of the tenant is forbidden.",
     L"Increasing the maximum number of users of the tenant is forbidden"},
    {"recalculating_planned_orders_is_in_progress", "Recalculating planned orders is in progress.",
     L"Recalculating planned orders is in progress."},
    {"inv_action_partially_succeeded", "The inventory action partially succeeded.",
     L"The inventory action partially succeeded."},
    {}, // 75: retired
    {"no_planning_item_is_available", "No planning item is available.",
     L"No planning item is available."},
    {"frontegg_env_mismatch", "The identity environment does not match.",
     L"The identity environment does not match."},
    {"import_stopped", "The import was stopped.", L"The import was stopped."},
    {"action_requires_project", "The action requires a project.",
     L"The action requires a project."},
    {"forecasting_sets_table_override_partially_succeeded",
     "The override of the forecasting sets table partially succeeded.",
     L"The override of the forecasting sets table partially succeeded."},
    {"bc365_extension_not_found", "The Business Central extension was not found.",
     L"The Business Central extension was not found."},
};

const CodeTexts* textsOf(ErrorCode code) noexcept {
    const auto index = static_cast<std::size_t>(code);
    return index < errorCodeLimit ? &catalogue[index] : nullptr;
}

constexpr auto namesOfCatalogue() {
    std::array<std::string_view, errorCodeLimit> names{};
    for (std::size_t i = 0; i < errorCodeLimit; ++i) {
        names[i] = catalogue[i].name;
    }
    return names;
}

} // namespace

extern const std::array<std::string_view, errorCodeLimit> errorNames = namesOfCatalogue();

std::string_view enumName(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->name : std::string_view{};
}

std::optional<ErrorCode> parseEnum(std::string_view name) noexcept {
    if (name.empty()) {
        return std::nullopt; // retired codes have empty names
    }
    for (std::size_t i = 0; i < errorCodeLimit; ++i) {
        if (catalogue[i].name == name) {
            return static_cast<ErrorCode>(i);
        }
    }
    return std::nullopt;
}

bool isServerSideError(ErrorCode code) noexcept {
    return code == ErrorCode::internal_error || code == ErrorCode::invalid_tenant_metadata;
}

namespace detail {

std::string_view descriptionOf(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->description : std::string_view{};
}

std::wstring_view errorMessageOf(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->message : std::wstring_view{};
}

} // namespace detail

ServerError::ServerError(ErrorCode code, std::wstring_view message, std::string_view description,
                         std::shared_ptr<ErrorMetainfo> metainfo)
    : code_(code), message_(message), description_(description), metainfo_(std::move(metainfo)) {}

ServerError ServerError::buildError(ErrorCode code, ReportError) {
    return ServerError(code, {}, {}, nullptr);
}

ServerError ServerError::buildError(ErrorCode code, ErrorInfo info, ReportError) {
    ServerError error(code, {}, {}, nullptr);
    error.message_ = std::move(info.message);
    error.description_ = std::move(info.description);
    return error;
}

std::string ServerError::logInfo() const {
    return fmt::format("msg: {}, tech msg: {}", str::w2u(message_), description_);
}

ServerError ServerError::clone() const {
    ServerError copy(*this);
    if (metainfo_) {
        copy.metainfo_ = metainfo_->copy();
    }
    return copy;
}

} // namespace api

ErrorInfo errorDesc(std::string description) {
    return {{}, std::move(description)};
}

ErrorInfo errorMsg(std::wstring message) {
    return {std::move(message), {}};
}
