/*
 * Implements _bstr_t over a shared Data block that owns one BSTR and, once it is asked for, the
 * BSTR's narrow conversion. Every copy of a _bstr_t points at the same block, and the block's
 * destructor frees both when the last copy goes. Each constructor passes its new BSTR through
 * adopt, which takes ownership of it or releases it on failure. Comparisons work on wide views
 * sized by the stored length.
 */
#include "platform/com/bstr_t.h"

#include "platform/com/com_error.h"
#include "platform/com/com_support_hooks.h"

#include <atomic>
#include <cwchar>
#include <mutex>
#include <new>
#include <string_view>

struct _bstr_t::Data {
    explicit Data(BSTR text) noexcept : wide(text) {}
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() {
        delete[] narrow.load(std::memory_order_relaxed);
        SysFreeString(wide);
    }

    BSTR wide;
    // Made once even when copies on several threads ask at the same time. Read without the
    // lock once made; the lock is only taken to make it, and taking a free lock makes no
    // system call (std::call_once wakes waiters through the kernel every time, and a number
    // text is read through the narrow view once per value).
    std::atomic<char*> narrow{nullptr};
    std::mutex making;
};

namespace {

std::wstring_view view(const wchar_t* text, std::size_t length) {
    return text ? std::wstring_view(text, length) : std::wstring_view();
}

std::strong_ordering compare(std::wstring_view a, std::wstring_view b) {
    const int c = a.compare(b);
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

} // namespace

// When the shared block cannot be allocated, text is freed here before the error is raised, so a
// caller that handed over ownership does not lose it.
std::shared_ptr<_bstr_t::Data> _bstr_t::adopt(BSTR text) {
    if (!text) {
        return nullptr;
    }
    try {
        return std::make_shared<Data>(text);
    } catch (const std::bad_alloc&) {
        SysFreeString(text);
        _com_issue_error(E_OUTOFMEMORY);
    }
}

_bstr_t::_bstr_t(const wchar_t* text) {
    if (!text) {
        return;
    }
    BSTR copy = SysAllocString(text);
    if (!copy) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    data_ = adopt(copy);
}

_bstr_t::_bstr_t(const char* text) : data_(adopt(_com_util::ConvertStringToBSTR(text))) {}

_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (!text) {
        return;
    }
    if (!copy) {
        data_ = adopt(text);
        return;
    }
    // Copying by the stored length keeps embedded nulls, which SysAllocString would cut off at the
    // first null.
    BSTR duplicate = SysAllocStringLen(text, SysStringLen(text));
    if (!duplicate) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    data_ = adopt(duplicate);
}

_bstr_t::operator const char*() const {
    if (!data_) {
        return nullptr;
    }
    Data& data = *data_;
    // This acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the converted characters.
    if (const char* made = data.narrow.load(std::memory_order_acquire)) {
        return made;
    }
    const std::lock_guard lock(data.making);
    // The view is checked again under the lock because another thread may have made it between the
    // first check and taking the lock. Converting a second time would replace a pointer that other
    // callers may already hold.
    if (const char* made = data.narrow.load(std::memory_order_relaxed)) {
        return made;
    }
    char* made = _com_util::ConvertBSTRToString(data.wide);
    data.narrow.store(made, std::memory_order_release);
    return made;
}

BSTR _bstr_t::copy(bool copyText) const {
    const BSTR text = bstr();
    if (!copyText || !text) {
        return text;
    }
    BSTR duplicate = SysAllocStringLen(text, SysStringLen(text));
    if (!duplicate) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    return duplicate;
}

bool _bstr_t::operator==(const _bstr_t& other) const noexcept {
    return (*this <=> other) == 0;
}

std::strong_ordering _bstr_t::operator<=>(const _bstr_t& other) const noexcept {
    return compare(view(bstr(), length()), view(other.bstr(), other.length()));
}

bool _bstr_t::operator==(const wchar_t* other) const noexcept {
    return (*this <=> other) == 0;
}

std::strong_ordering _bstr_t::operator<=>(const wchar_t* other) const noexcept {
    // A raw pointer has no stored length, so its side ends at its first null while this side keeps
    // its full length; a null pointer compares as empty.
    return compare(view(bstr(), length()), other ? std::wstring_view(other) : std::wstring_view());
}

BSTR _bstr_t::bstr() const noexcept {
    return data_ ? data_->wide : nullptr;
}
