/*
 * Keeps one constant catalogue indexed by error code, holding each code's wire name, technical
 * description and user-facing message, and answers every lookup from it. textsOf bounds-checks a
 * code and returns its row, enumName and the detail accessors read one field, parseEnum searches
 * the names linearly, and errorNames is a copy of the name column. ServerError only carries a code
 * with texts the caller supplies and never reads the catalogue itself.
 */
#include "webclient/api_errors.h"

#include "common/str_encoding.h"

#include <array>
#include <fmt/format.h>
#include <utility>

namespace api {
namespace {

// One row of the catalogue. The views refer to string literals, so the rows stay valid for the
// whole program.
struct CodeTexts {
    std::string_view name;
    std::string_view description;
    std::wstring_view message;
};

// What the user sees of an internal fault; a few codes show it without the full stop.
constexpr std::wstring_view genericMessage = L"The server encountered an internal error.";
// Used by the two XML codes and invalid_localized_number_format; the other codes that hide their
// description behind a generic text use genericMessage.
constexpr std::wstring_view genericMessageNoStop = L"The server encountered an internal error";

// The description, and the same text as the message.
#define SAME_TEXT(text) text, L"" text

// Indexed by code; a retired code has empty texts.
constexpr CodeTexts catalogue[errorCodeLimit] = {
    {"invalid_xml_syntax", "The XML document is not well-formed.", genericMessageNoStop},
    {"invalid_xml_schema", "The XML document does not match the expected schema.",
     genericMessageNoStop},
    {"insufficient_account_permissions",
     SAME_TEXT("The account does not have sufficient permissions for this action.")},
    {"no_manage_projects_permission",
     SAME_TEXT("The user does not have permission to manage projects.")},
    {"no_create_tenant_token_permission",
     SAME_TEXT("The user does not have permission to create tenant API tokens.")},
    {"no_operations_logs_access",
     SAME_TEXT("The user does not have access to the operations logs.")},
    {"resource_not_found", SAME_TEXT("The requested resource was not found.")},
    {"absent_tree_node", SAME_TEXT("The specified tree node does not exist.")},
    {"invalid_input", SAME_TEXT("One of the request inputs is not valid.")},
    {"invalid_node_index", SAME_TEXT("The specified node index is not valid.")},
    {"implicit_use_inaccessible_resource",
     SAME_TEXT("The request uses a resource that is not accessible.")},
    {"project_closed", SAME_TEXT("The project is closed.")},
    {"auto_update_is_not_supported",
     SAME_TEXT("Automatic update is not supported for this project.")},
    {"auto_export_is_not_supported",
     SAME_TEXT("Automatic export is not supported for this project.")},
    {"missing_project_simulation_state", SAME_TEXT("The project has no simulation state.")},
    {"already_in_simulation", SAME_TEXT("The project is already in simulation.")},
    {"multiple_simulations_simultaneously", SAME_TEXT("Only one simulation can run at a time.")},
    {"inaccessible_project_tenant", SAME_TEXT("The tenant of the project is not accessible.")},
    {"user_has_no_access_to_project", SAME_TEXT("The user has no access to the project.")},
    {"inactive_tenant", SAME_TEXT("The tenant is inactive.")},
    {"invalid_email", SAME_TEXT("The specified email is not valid.")},
    {"repeating_email", SAME_TEXT("The specified email is repeated.")},
    {"no_running_projects", SAME_TEXT("There are no running projects.")},
    {"resource_does_not_support_operation",
     SAME_TEXT("The resource does not support this operation.")},
    {"project_action_is_unavailable", SAME_TEXT("This action is not available for the project.")},
    {"no_working_tenant", SAME_TEXT("No working tenant is selected.")},
    {"action_is_unavailable", SAME_TEXT("This action is not available.")},
    {}, // 27: retired
    {"invalid_localized_number_format", "The localized number format is not valid.",
     genericMessageNoStop},
    {"number_limit_exceeded", SAME_TEXT("The number exceeds the allowed limit.")},
    {"connector_doesnt_support_intermediate_database",
     SAME_TEXT("The connector does not support an intermediate database.")},
    {"forbidden_to_change_group_by", SAME_TEXT("The grouping of the project cannot be changed.")},
    {"update_data_not_supported", SAME_TEXT("Updating the data is not supported.")},
    {"forbidden_multiple_integrations_of_specific_type",
     SAME_TEXT("Only one integration of this type is allowed.")},
    {"project_importing", SAME_TEXT("The project is being imported.")},
    {"module_importing", SAME_TEXT("The module is being imported.")},
    {"module_not_implemented_for_connector_2.0",
     SAME_TEXT("The module is not implemented for connector 2.0.")},
    {"method_not_allowed", SAME_TEXT("The method is not allowed.")},
    {"not_implemented", "The requested functionality is not implemented.", genericMessage},
    {"authorization_failed", SAME_TEXT("Authorization failed.")},
    {"url_not_found", SAME_TEXT("The requested URL was not found.")},
    {"header_required", "A required request header is missing.", genericMessage},
    {"invalid_header_value", "A request header has an invalid value.", genericMessage},
    {"invalid_access_token_type", SAME_TEXT("The access token type is not valid.")},
    {}, // 44: retired
    {"invalid_accept_header", "The Accept header of the request is not valid.", genericMessage},
    {"user_belong_to_foreign_tenant", "The user belongs to a foreign tenant.",
     L"The user belongs to another organization."},
    {"resourse_already_exists", SAME_TEXT("The specified resource already exists.")},
    {"limit_reached", SAME_TEXT("The limit has been reached.")},
    {"revenue_limit_hit", SAME_TEXT("The revenue limit has been reached.")},
    {"resource_is_not_editable", SAME_TEXT("The resource cannot be edited.")},
    {"export_issue", SAME_TEXT("The export failed.")},
    {"cant_save_unknown_connector",
     SAME_TEXT("A project with an unknown connector cannot be saved.")},
    {"import_no_data", SAME_TEXT("The import returned no data.")},
    {"load_issue", SAME_TEXT("The data could not be loaded.")},
    {"bom_issue", SAME_TEXT("The bill of materials could not be processed.")},
    {"export_not_supported", SAME_TEXT("Export is not supported.")},
    {"project_is_occupied", SAME_TEXT("The project is occupied by another operation.")},
    {"migration_error", SAME_TEXT("The migration failed.")},
    {"migration_partially_failed", SAME_TEXT("The migration partially failed.")},
    {"formula_parse_error", SAME_TEXT("The formula could not be parsed.")},
    {"formula_evaluation_error", SAME_TEXT("The formula could not be evaluated.")},
    {"project_is_loading", SAME_TEXT("The project is loading.")},
    {"internal_error", SAME_TEXT("The server encountered an internal error.")},
    {"users_service_request_error",
     SAME_TEXT("The server failed to perform request to user management service.")},
    {"oauth_timeout_error", SAME_TEXT("OAuth authorization timeout.")},
    {"invalid_tenant_metadata", "Tenant metadata is incomplete or invalid.", genericMessage},
    {"netsuite_connection_failed", SAME_TEXT("The connection to NetSuite failed.")},
    {"client_database_error", SAME_TEXT("The client database reported an error.")},
    {"data_not_modified", SAME_TEXT("The data was not modified.")},
    {"project_not_found", SAME_TEXT("The project was not found.")},
    {"constrained_plan_already_in_progress",
     SAME_TEXT("A constrained plan is already in progress.")},
    {"increasing_tenant_max_users_limit_forbidden",
     "Increasing the maximum number of users of the tenant is forbidden.",
     L"Increasing the maximum number of users of the tenant is forbidden"},
    {"recalculating_planned_orders_is_in_progress",
     SAME_TEXT("Recalculating planned orders is in progress.")},
    {"inv_action_partially_succeeded", SAME_TEXT("The inventory action partially succeeded.")},
    {}, // 75: retired
    {"no_planning_item_is_available", SAME_TEXT("No planning item is available.")},
    {"frontegg_env_mismatch", SAME_TEXT("The identity environment does not match.")},
    {"import_stopped", SAME_TEXT("The import was stopped.")},
    {"action_requires_project", SAME_TEXT("The action requires a project.")},
    {"forecasting_sets_table_override_partially_succeeded",
     SAME_TEXT("The override of the forecasting sets table partially succeeded.")},
    {"bc365_extension_not_found", SAME_TEXT("The Business Central extension was not found.")},
};
#undef SAME_TEXT

// The cast reads the enum's raw value, and a uint8_t-based enum can hold any value up to 255.
// Values of 82 or more get nullptr, while a retired code in range gets its row of empty views.
const CodeTexts* textsOf(ErrorCode code) noexcept {
    const auto index = static_cast<std::size_t>(code);
    return index < errorCodeLimit ? &catalogue[index] : nullptr;
}

// Copies the name column in code order, so errorNames[i] is the name of code i and is empty at 27,
// 44 and 75.
constexpr auto namesOfCatalogue() {
    std::array<std::string_view, errorCodeLimit> names{};
    for (std::size_t i = 0; i < errorCodeLimit; ++i) {
        names[i] = catalogue[i].name;
    }
    return names;
}

} // namespace

// extern gives the const array external linkage, which a namespace-scope const would otherwise
// lack, so the header's declaration refers to this definition.
extern const std::array<std::string_view, errorCodeLimit> errorNames = namesOfCatalogue();

// Example: ErrorCode::internal_error, value 63, gives "internal_error"; static_cast<ErrorCode>(90)
// gives an empty view.
std::string_view enumName(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->name : std::string_view{};
}

std::optional<ErrorCode> parseEnum(std::string_view name) noexcept {
    // Without this check, an empty name would match the first retired row, code 27, which no
    // enumerator names.
    if (name.empty()) {
        return std::nullopt; // retired codes have empty names
    }
    // Returns the lowest matching code. Example: "module_not_implemented_for_connector_2.0" gives
    // code 36, while the enumerator's spelling with "_2_0" gives nothing.
    for (std::size_t i = 0; i < errorCodeLimit; ++i) {
        if (catalogue[i].name == name) {
            return static_cast<ErrorCode>(i);
        }
    }
    return std::nullopt;
}

// Only these two codes count; not_implemented and the header codes also show the generic
// internal-error message but return false.
bool isServerSideError(ErrorCode code) noexcept {
    return code == ErrorCode::internal_error || code == ErrorCode::invalid_tenant_metadata;
}

namespace detail {

std::string_view descriptionOf(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->description : std::string_view{};
}

// The message may differ from the description: for rows written out in full it drops the full stop
// or uses a generic internal-error text, while SAME_TEXT rows hold the same words in both.
std::wstring_view errorMessageOf(ErrorCode code) noexcept {
    const CodeTexts* texts = textsOf(code);
    return texts ? texts->message : std::wstring_view{};
}

} // namespace detail

// Copies both views into owned strings and takes the metainfo pointer by move, so the error
// outlives the texts it was built from.
ServerError::ServerError(ErrorCode code, std::wstring_view message, std::string_view description,
                         std::shared_ptr<ErrorMetainfo> metainfo)
    : code_(code), message_(message), description_(description), metainfo_(std::move(metainfo)) {}

// Both texts stay empty. The catalogue's wording for the code is reachable through
// detail::descriptionOf and detail::errorMessageOf.
ServerError ServerError::buildError(ErrorCode code, ReportError) {
    return ServerError(code, {}, {}, nullptr);
}

// The info is taken by value, so its strings are moved into the error instead of being copied
// again; metainfo stays null.
ServerError ServerError::buildError(ErrorCode code, ErrorInfo info, ReportError) {
    ServerError error(code, {}, {}, nullptr);
    error.message_ = std::move(info.message);
    error.description_ = std::move(info.description);
    return error;
}

// str::w2u turns the wide message into narrow text so that fmt can join it with the UTF-8
// description.
std::string ServerError::logInfo() const {
    return fmt::format("msg: {}, tech msg: {}", str::w2u(message_), description_);
}

// The copy first shares metainfo_ with this object. When there is metainfo, it then gets a fresh
// object from the virtual copy(), so changes through the clone's metainfo leave the original's
// alone. A null metainfo stays null.
ServerError ServerError::clone() const {
    ServerError copy(*this);
    if (metainfo_) {
        copy.metainfo_ = metainfo_->copy();
    }
    return copy;
}

} // namespace api

// Builds the ErrorInfo for buildError with only the technical description; the message stays
// empty.
ErrorInfo errorDesc(std::string description) {
    return {{}, std::move(description)};
}

// The counterpart that carries only the user-facing message.
ErrorInfo errorMsg(std::wstring message) {
    return {std::move(message), {}};
}
