/*
 * Maps HRESULTs to texts in three tiers: a registered text wins, then the built-in table, then a
 * generated "Unknown error" text with the code in hex. Registered texts sit in one mutex-guarded
 * map shared by all threads. The built-in table is a function-local static, built once on first
 * use and only read afterwards.
 */
#include "platform/com/error_messages.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace com {

namespace {

const std::unordered_map<HRESULT, std::wstring>& builtInMessages() {
    static const std::unordered_map<HRESULT, std::wstring> messages{
        {S_OK, L"The operation completed successfully."},
        {E_NOINTERFACE, L"No such interface supported"},
        {E_POINTER, L"Invalid pointer"},
        {E_FAIL, L"Unspecified error"},
        {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, L"The parameter is incorrect."},
        {CLASS_E_NOAGGREGATION, L"Class does not support aggregation"},
        {REGDB_E_CLASSNOTREG, L"Class not registered"},
        {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
    };
    return messages;
}

// Holds the map together with the mutex that guards every read and write of it.
struct Registered {
    std::mutex mutex;
    std::unordered_map<HRESULT, std::wstring> messages;
};

Registered& registered() {
    // Function-local static, so construction is thread-safe on first use and needs no separate
    // set-up call.
    static Registered instance;
    return instance;
}

std::wstring unknownMessage(HRESULT hr) {
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text = L"Unknown error 0x";
    // The cast to unsigned keeps right shifts of negative codes from copying the sign bit. The
    // shifts run from 28 down to 0 in steps of 4, giving eight digits, most significant first. For
    // example, S_FALSE (1) has no built-in text and reads "Unknown error 0x00000001", leading
    // zeros kept.
    const auto bits = static_cast<std::uint32_t>(hr);
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += digits[(bits >> shift) & 0xFU];
    }
    return text;
}

} // namespace

void registerErrorMessage(HRESULT hr, std::wstring text) {
    Registered& r = registered();
    const std::lock_guard lock(r.mutex);
    // insert_or_assign replaces an earlier registration for the same code instead of keeping the
    // first.
    r.messages.insert_or_assign(hr, std::move(text));
}

bool unregisterErrorMessage(HRESULT hr) {
    Registered& r = registered();
    const std::lock_guard lock(r.mutex);
    return r.messages.erase(hr) != 0;
}

std::wstring errorMessage(HRESULT hr) {
    {
        Registered& r = registered();
        const std::lock_guard lock(r.mutex);
        if (const auto it = r.messages.find(hr); it != r.messages.end()) {
            return it->second;
        }
    }
    if (const auto it = builtInMessages().find(hr); it != builtInMessages().end()) {
        return it->second;
    }
    return unknownMessage(hr);
}

} // namespace com
