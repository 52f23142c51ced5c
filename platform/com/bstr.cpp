/*
 * Implements BSTR allocation. Each block holds a byte count, then the characters, then a null
 * character. The BSTR points just past the count, so it reads as an ordinary wide string, and
 * freeing and length lookup step back to the block's start.
 */
#include "platform/com/bstr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>

namespace {

using ByteCount = std::uint32_t;

// The byte count sits right before the text; wchar_t needs no stricter alignment than it.
constexpr std::size_t prefixSize = sizeof(ByteCount);
static_assert(alignof(OLECHAR) <= prefixSize);

// This is the largest length whose byte count plus the terminator still fits the 32-bit count;
// with a 2-byte OLECHAR it is (4294967295 - 2) / 2 = 2147483646.
constexpr UINT maxLength =
    (std::numeric_limits<ByteCount>::max() - sizeof(OLECHAR)) / sizeof(OLECHAR);

std::byte* allocationOf(BSTR text) {
    return reinterpret_cast<std::byte*>(text) - prefixSize;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) {
        return nullptr;
    }
    const std::size_t length = std::wcslen(text);
    if (length > maxLength) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > maxLength) {
        return nullptr;
    }
    // The prefix stores bytes rather than characters, so SysStringLen divides by the character
    // size.
    const ByteCount bytes = static_cast<ByteCount>(length * sizeof(OLECHAR));
    auto* block =
        static_cast<std::byte*>(::operator new(prefixSize + bytes + sizeof(OLECHAR), std::nothrow));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &bytes, prefixSize);
    std::byte* chars = block + prefixSize;
    if (text) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    const OLECHAR terminator = 0;
    std::memcpy(chars + bytes, &terminator, sizeof terminator);
    return reinterpret_cast<BSTR>(chars);
}

void SysFreeString(BSTR text) {
    if (text) {
        ::operator delete(allocationOf(text));
    }
}

UINT SysStringLen(BSTR text) {
    if (!text) {
        return 0;
    }
    ByteCount bytes = 0;
    std::memcpy(&bytes, allocationOf(text), prefixSize);
    return bytes / sizeof(OLECHAR);
}
