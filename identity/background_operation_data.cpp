/*
 * Copying for the data objects that operations carry. Each clone builds a new object of the same
 * type from the stored fields, so a snapshot shares nothing with the operation. Only the
 * await-for-action data renders its text from a dictionary; every other type localizes as a plain
 * clone.
 */
#include "identity/background_operation_data.h"

#include <fmt/xchar.h>

std::unique_ptr<AbstractBackgroundOperationData>
AbstractBackgroundOperationData::cloneLocalized(const loc::Dictionary&) const {
    return clone();
}

std::unique_ptr<AbstractBackgroundOperationData> BackgroundNeedOAuthData::clone() const {
    return std::make_unique<BackgroundNeedOAuthData>(NeedOAuthData{url_});
}

std::unique_ptr<AbstractBackgroundOperationData> BackgroundCommandResult::clone() const {
    return std::make_unique<BackgroundCommandResult>(result_);
}

std::optional<std::wstring> BackgroundCommandResult::getErrorMessage() const {
    if (!result_.error()) {
        return std::nullopt;
    }
    // For example, a server message "timeout" gives L" Error message: timeout.".
    return fmt::format(L" Error message: {}.", result_.error()->message());
}

std::unique_ptr<AbstractBackgroundOperationData> BackgroundAwaitForActionData::clone() const {
    return std::make_unique<BackgroundAwaitForActionData>(message_);
}

std::unique_ptr<AbstractBackgroundOperationData>
BackgroundAwaitForActionData::cloneLocalized(const loc::Dictionary& dictionary) const {
    auto copy = std::make_unique<BackgroundAwaitForActionData>(message_);
    // The copy is first built in the default wording, then its text is re-rendered from the
    // dictionary.
    copy->text_ = message_.toString(dictionary);
    return copy;
}
