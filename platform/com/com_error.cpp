/*
 * Defines the error text lookup, which is made on the first request and then kept, and the throw
 * helper.
 */
#include "platform/com/com_error.h"

#include "platform/com/error_messages.h"

const wchar_t* _com_error::ErrorMessage() const {
    if (!message_) {
        message_ = com::errorMessage(hr_);
    }
    return message_->c_str();
}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
