#pragma once
// _bstr_t: a value type over a BSTR. Copies share one reference-counted BSTR. The narrow view is
// made by the program's _com_util::ConvertBSTRToString on first use and kept with the BSTR, so
// every copy sees the same narrow pointer. A null _bstr_t has a null wide and a null narrow view
// and compares equal to an empty text.

#include "platform/com/bstr.h"

#include <compare>
#include <memory>

class _bstr_t {
public:
    _bstr_t() noexcept = default;
    // A copy of the text; null stays null. Raises _com_error(E_OUTOFMEMORY) when the copy fails.
    _bstr_t(const wchar_t* text);
    // Converted by _com_util::ConvertStringToBSTR.
    _bstr_t(const char* text);
    // copy == false attaches: the _bstr_t takes ownership of text and frees it.
    _bstr_t(BSTR text, bool copy);

    // The shared BSTR; null for a null _bstr_t. Writing through the mutable form does not
    // refresh a narrow view already made.
    operator const wchar_t*() const noexcept { return bstr(); }
    operator wchar_t*() const noexcept { return bstr(); }
    // Null for a null _bstr_t; valid as long as this _bstr_t or a copy sharing its BSTR lives.
    operator const char*() const;

    // True for a null _bstr_t.
    bool operator!() const noexcept { return bstr() == nullptr; }

    // Characters, without the terminator.
    unsigned int length() const noexcept { return SysStringLen(bstr()); }
    // The shared BSTR, still owned by this _bstr_t.
    BSTR GetBSTR() const noexcept { return bstr(); }
    // copyText: a new BSTR the caller frees (raises _com_error(E_OUTOFMEMORY) when it cannot be
    // made); otherwise the shared BSTR itself.
    BSTR copy(bool copyText = true) const;

    // Character by character over the whole length; null equals empty.
    bool operator==(const _bstr_t& other) const noexcept;
    std::strong_ordering operator<=>(const _bstr_t& other) const noexcept;
    bool operator==(const wchar_t* other) const noexcept;
    std::strong_ordering operator<=>(const wchar_t* other) const noexcept;

private:
    struct Data;

    // Takes ownership of text; null stays null.
    static std::shared_ptr<Data> adopt(BSTR text);
    BSTR bstr() const noexcept;

    std::shared_ptr<Data> data_;
};
