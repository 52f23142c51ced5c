/*
 * Converts between the stored Scalar variant and the COM-facing types. Each value kind's get
 * yields a typed value only when the Scalar holds the matching alternative, set builds the Scalar
 * to store, and text writes it out. BstrList reads and appends text entries among the children of
 * its node. Every method starts with begin or fault, returns any failed injected result at once,
 * and passes the injected result through finish on success.
 */
#include "platform/qbfc/value_objects.h"

#include "platform/qbfc/number_text.h"
#include "platform/qbfc/ole_date.h"

#include <cmath>
#include <limits>

namespace qbfc {

bool toBstr(const std::wstring& text, BSTR* out) {
    // The BSTR length is a UINT in OLECHAR units, so longer text cannot be allocated.
    if (text.size() > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) {
        return false;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr;
}

std::wstring fromBstr(BSTR text) {
    // A null BSTR reads as empty text.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

std::optional<VARIANT_BOOL> BoolKind::get(const Scalar& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return std::nullopt;
}

std::optional<Scalar> BoolKind::set(VARIANT_BOOL value) {
    // Any nonzero VARIANT_BOOL stores as true, not just VARIANT_TRUE.
    return Scalar(value != 0);
}

std::optional<std::wstring> BoolKind::text(const Scalar& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? L"true" : L"false";
    }
    return std::nullopt;
}

std::optional<long> IntKind::get(const Scalar& value) {
    if (const auto* number = std::get_if<long>(&value)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<std::wstring> IntKind::text(const Scalar& value) {
    if (const auto* number = std::get_if<long>(&value)) {
        return numberText(static_cast<long long>(*number));
    }
    return std::nullopt;
}

std::optional<DATE> DateKind::get(const Scalar& value) {
    if (const auto* days = std::get_if<double>(&value)) {
        return *days;
    }
    return std::nullopt;
}

std::optional<std::wstring> DateKind::text(const Scalar& value) {
    if (const auto* days = std::get_if<double>(&value)) {
        return formatOleDate(*days);
    }
    return std::nullopt;
}

std::optional<double> NumberKind::get(const Scalar& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::wstring>(&value)) {
        // An answer holds the program's own text, so it is parsed; text that does not parse gives
        // no value, which the caller reports as QB_E_NO_VALUE.
        return parseNumberText(*text);
    }
    return std::nullopt;
}

std::optional<Scalar> NumberKind::set(double value) {
    // Infinity and NaN give no Scalar, which ScalarValue turns into E_INVALIDARG.
    return std::isfinite(value) ? std::optional<Scalar>(value) : std::nullopt;
}

std::optional<std::wstring> NumberKind::text(const Scalar& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return numberText(*number);
    }
    if (const auto* text = std::get_if<std::wstring>(&value)) {
        return *text;
    }
    return std::nullopt;
}

HRESULT BstrList::get_Count(long* count) {
    const HRESULT injected = begin("Count", count);
    if (FAILED(injected)) {
        return injected;
    }
    *count = static_cast<long>(node().size());
    return finish(injected);
}

HRESULT BstrList::raw_GetAt(long index, BSTR* text) {
    const HRESULT injected = begin("GetAt", text);
    if (FAILED(injected)) {
        return injected;
    }
    // Checked before the cast so that a negative index never wraps to a huge size_t.
    if (index < 0 || static_cast<std::size_t>(index) >= node().size()) {
        return E_INVALIDARG;
    }
    const Scalar& value = node().at(static_cast<std::size_t>(index)).value();
    if (const auto* entry = std::get_if<std::wstring>(&value)) {
        return finish(injected, toBstr(*entry, text) ? S_OK : E_OUTOFMEMORY);
    }
    // An entry that holds no text succeeds without writing a BSTR here.
    return finish(injected); // a null text
}

HRESULT BstrList::raw_Add(BSTR text) {
    const HRESULT injected = fault("Add");
    if (FAILED(injected)) {
        return injected;
    }
    std::string entryName = node().name();
    // Children are named after the list minus its suffix, so an element "ItemList" gets a new
    // child "Item".
    if (entryName.ends_with("List")) {
        entryName.resize(entryName.size() - 4);
    }
    node().add(std::move(entryName), fromBstr(text));
    return finish(injected);
}

} // namespace qbfc
