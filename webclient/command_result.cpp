/*
 * Gives CommandResult its value behaviour. The success factories set success_ together with either
 * interface flags or an operation id, while the error constructor and failure() leave it false.
 * Copy, move and assignment keep all five members together.
 */
#include "webclient/command_result.h"

#include <utility>

namespace svr {

CommandResult::CommandResult(api::ServerError&& error) : error_(std::move(error)) {}

CommandResult CommandResult::constructSuccessful(UiFlagSet flags) {
    CommandResult result;
    result.success_ = true;
    result.uiFlags_ = flags;
    return result;
}

CommandResult CommandResult::success(UiFlagSet flags) {
    return constructSuccessful(flags);
}

CommandResult CommandResult::constructSuccessful(BackgroundOperationId operationId) {
    CommandResult result;
    result.success_ = true;
    result.operationId_ = std::move(operationId);
    return result;
}

CommandResult CommandResult::failure() {
    return CommandResult();
}

// The payload is polymorphic, so a deep copy goes through its virtual copy(); a null payload stays
// null.
CommandResult::CommandResult(const CommandResult& other)
    : success_(other.success_), uiFlags_(other.uiFlags_), error_(other.error_),
      operationId_(other.operationId_),
      payload_(other.payload_ ? other.payload_->copy() : nullptr) {}

CommandResult::CommandResult(CommandResult&& other) noexcept = default;

// Taking the argument by value serves both copy and move assignment, and the swap cannot throw
// once the copy exists.
CommandResult& CommandResult::operator=(CommandResult other) noexcept {
    swap(other);
    return *this;
}

CommandResult::~CommandResult() = default;

void CommandResult::swap(CommandResult& other) noexcept {
    using std::swap;
    swap(success_, other.success_);
    swap(uiFlags_, other.uiFlags_);
    swap(error_, other.error_);
    swap(operationId_, other.operationId_);
    swap(payload_, other.payload_);
}

} // namespace svr
