#pragma once
// The planning server's API error codes with their names, technical descriptions and user-facing
// messages, and the error object built from a code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The texts a server error is built from.
struct ErrorInfo {
    std::wstring message;    // user-facing
    std::string description; // technical, UTF-8
};

ErrorInfo errorDesc(std::string description);
ErrorInfo errorMsg(std::wstring message);

namespace api {

// Codes 27, 44 and 75 are retired and have no entry.
enum class ErrorCode : std::uint8_t {
    invalid_xml_syntax = 0,
    invalid_xml_schema = 1,
    insufficient_account_permissions = 2,
    no_manage_projects_permission = 3,
    no_create_tenant_token_permission = 4,
    no_operations_logs_access = 5,
    resource_not_found = 6,
    absent_tree_node = 7,
    invalid_input = 8,
    invalid_node_index = 9,
    implicit_use_inaccessible_resource = 10,
    project_closed = 11,
    auto_update_is_not_supported = 12,
    auto_export_is_not_supported = 13,
    missing_project_simulation_state = 14,
    already_in_simulation = 15,
    multiple_simulations_simultaneously = 16,
    inaccessible_project_tenant = 17,
    user_has_no_access_to_project = 18,
    inactive_tenant = 19,
    invalid_email = 20,
    repeating_email = 21,
    no_running_projects = 22,
    resource_does_not_support_operation = 23,
    project_action_is_unavailable = 24,
    no_working_tenant = 25,
    action_is_unavailable = 26,
    invalid_localized_number_format = 28,
    number_limit_exceeded = 29,
    connector_doesnt_support_intermediate_database = 30,
    forbidden_to_change_group_by = 31,
    update_data_not_supported = 32,
    forbidden_multiple_integrations_of_specific_type = 33,
    project_importing = 34,
    module_importing = 35,
    module_not_implemented_for_connector_2_0 = 36, // its name is "..._connector_2.0"
    method_not_allowed = 37,
    not_implemented = 38,
    authorization_failed = 39,
    url_not_found = 40,
    header_required = 41,
    invalid_header_value = 42,
    invalid_access_token_type = 43,
    invalid_accept_header = 45,
    user_belong_to_foreign_tenant = 46,
    resourse_already_exists = 47,
    limit_reached = 48,
    revenue_limit_hit = 49,
    resource_is_not_editable = 50,
    export_issue = 51,
    cant_save_unknown_connector = 52,
    import_no_data = 53,
    load_issue = 54,
    bom_issue = 55,
    export_not_supported = 56,
    project_is_occupied = 57,
    migration_error = 58,
    migration_partially_failed = 59,
    formula_parse_error = 60,
    formula_evaluation_error = 61,
    project_is_loading = 62,
    internal_error = 63,
    users_service_request_error = 64,
    oauth_timeout_error = 65,
    invalid_tenant_metadata = 66,
    netsuite_connection_failed = 67,
    client_database_error = 68,
    data_not_modified = 69,
    project_not_found = 70,
    constrained_plan_already_in_progress = 71,
    increasing_tenant_max_users_limit_forbidden = 72,
    recalculating_planned_orders_is_in_progress = 73,
    inv_action_partially_succeeded = 74,
    no_planning_item_is_available = 76,
    frontegg_env_mismatch = 77,
    import_stopped = 78,
    action_requires_project = 79,
    forecasting_sets_table_override_partially_succeeded = 80,
    bc365_extension_not_found = 81,
};

// One past the highest code.
inline constexpr std::size_t errorCodeLimit = 82;

// The names indexed by code; a retired code has an empty name.
extern const std::array<std::string_view, errorCodeLimit> errorNames;

// The code's name; empty for a retired or out-of-range value.
std::string_view enumName(ErrorCode code) noexcept;
// The code whose name equals the text exactly (case-sensitive), in code order.
std::optional<ErrorCode> parseEnum(std::string_view name) noexcept;

// True for the codes that report a fault of the server rather than of the request.
bool isServerSideError(ErrorCode code) noexcept;

namespace detail {
// The technical description (UTF-8) and the user-facing message; empty for a retired or
// out-of-range value.
std::string_view descriptionOf(ErrorCode code) noexcept;
std::wstring_view errorMessageOf(ErrorCode code) noexcept;
} // namespace detail

// Extra data that a server error may carry; copied through copy().
class ErrorMetainfo {
public:
    virtual ~ErrorMetainfo() = default;
    virtual std::unique_ptr<ErrorMetainfo> copy() const = 0;

protected:
    ErrorMetainfo() = default;
    ErrorMetainfo(const ErrorMetainfo&) = default;
    ErrorMetainfo& operator=(const ErrorMetainfo&) = default;
};

class ServerError {
public:
    // Accepted by the builders for the callers' sake; it changes nothing here.
    enum class ReportError : bool { no = false, yes = true };

    ServerError(ErrorCode code, std::wstring_view message, std::string_view description,
                std::shared_ptr<ErrorMetainfo> metainfo);

    // The code with empty texts: the catalogue's texts are not filled in.
    static ServerError buildError(ErrorCode code, ReportError report = ReportError::yes);
    static ServerError buildError(ErrorCode code, ErrorInfo info,
                                  ReportError report = ReportError::yes);

    ErrorCode code() const noexcept { return code_; }
    std::wstring_view message() const noexcept { return message_; }
    std::string_view description() const noexcept { return description_; }
    const std::shared_ptr<ErrorMetainfo>& metainfo() const noexcept { return metainfo_; }
    std::shared_ptr<ErrorMetainfo>& metainfo() noexcept { return metainfo_; }

    // "msg: <message>, tech msg: <description>".
    std::string logInfo() const;

    // A copy with its own copy of the metainfo; copying the object shares the metainfo instead.
    ServerError clone() const;

private:
    ErrorCode code_;
    std::wstring message_;
    std::string description_;
    std::shared_ptr<ErrorMetainfo> metainfo_;
};

} // namespace api
