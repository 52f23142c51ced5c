#pragma once
// Result codes of the COM calls: a 32-bit signed HRESULT, negative on failure. The codes of a
// particular component (such as the accounting program's interface codes) belong to that
// component; they are built with makeHResult and may get a text through registerErrorMessage
// (error_messages.h).

#include <cstdint>

using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using HRESULT = LONG;

constexpr bool SUCCEEDED(HRESULT hr) noexcept {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) noexcept {
    return hr < 0;
}

inline constexpr unsigned SEVERITY_SUCCESS = 0;
inline constexpr unsigned SEVERITY_ERROR = 1;
inline constexpr unsigned FACILITY_NULL = 0;
inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned FACILITY_WIN32 = 7;

namespace com {

// Severity in bit 31, facility in bits 16-26, code in the low 16 bits.
constexpr HRESULT makeHResult(unsigned severity, unsigned facility, unsigned code) noexcept {
    return static_cast<HRESULT>((severity & 1U) << 31 | (facility & 0x7FFU) << 16 |
                                (code & 0xFFFFU));
}

} // namespace com

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = com::makeHResult(SEVERITY_ERROR, FACILITY_NULL, 0x4002);
inline constexpr HRESULT E_POINTER = com::makeHResult(SEVERITY_ERROR, FACILITY_NULL, 0x4003);
inline constexpr HRESULT E_FAIL = com::makeHResult(SEVERITY_ERROR, FACILITY_NULL, 0x4005);
inline constexpr HRESULT E_OUTOFMEMORY = com::makeHResult(SEVERITY_ERROR, FACILITY_WIN32, 0x000E);
inline constexpr HRESULT E_INVALIDARG = com::makeHResult(SEVERITY_ERROR, FACILITY_WIN32, 0x0057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION =
    com::makeHResult(SEVERITY_ERROR, FACILITY_ITF, 0x0110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG =
    com::makeHResult(SEVERITY_ERROR, FACILITY_ITF, 0x0154);
inline constexpr HRESULT CO_E_NOTINITIALIZED =
    com::makeHResult(SEVERITY_ERROR, FACILITY_ITF, 0x01F0);
