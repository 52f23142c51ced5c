/*
 * Converts the wide message to narrow once in what() and caches it; the ClientError copies take
 * another exception's cache together with its wide message.
 */
#include "common/wexception.h"

#include "common/str_encoding.h"

#include <utility>

const char* wexception::what() const noexcept {
    if (!narrowReady_) {
        str::w2a(narrow_, wwhat());
        narrowReady_ = true;
    }
    return narrow_.c_str();
}

void wexception::copyNarrowFrom(const wexception& other) noexcept {
    narrow_ = other.narrow_;
    narrowReady_ = other.narrowReady_;
}

ClientError::ClientError(std::wstring_view message, int code) : message_(message), code_(code) {}

ClientError::ClientError(const wexception& other) : message_(other.wwhat()) {
    copyNarrowFrom(other);
}

// When other has nothing cached, narrowReady_ becomes false, so the next what() converts the
// message taken here.
ClientError& ClientError::operator=(const wexception& other) noexcept {
    copyNarrowFrom(other);
    message_ = other.wwhat();
    return *this;
}

EHttp::EHttp(int status, const std::wstring& message) : ClientError(message), status_(status) {}

EHttp::EHttp(int status, std::string body, const std::wstring& message)
    : ClientError(message), status_(status), body_(std::move(body)) {}
