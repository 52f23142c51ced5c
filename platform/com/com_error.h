#pragma once
// _com_error: what the COM support classes throw. Deliberately not a std::exception, so that a
// handler for standard exceptions does not catch it.

#include "platform/com/bstr_t.h"
#include "platform/com/hresult.h"

#include <optional>
#include <string>
#include <utility>

class _com_error {
public:
    explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
    _com_error(HRESULT hr, _bstr_t description) noexcept
        : hr_(hr), description_(std::move(description)) {}

    HRESULT Error() const noexcept { return hr_; }
    // The text for the code (error_messages.h); valid while this object lives.
    const wchar_t* ErrorMessage() const;
    // The description given at construction; null when there was none.
    _bstr_t Description() const noexcept { return description_; }

private:
    HRESULT hr_;
    _bstr_t description_;
    mutable std::optional<std::wstring> message_;
};

// Throws _com_error(hr). What the support classes call for a null pointer (E_POINTER), a failed
// interface conversion and a failed allocation (E_OUTOFMEMORY).
[[noreturn]] void _com_issue_error(HRESULT hr);
