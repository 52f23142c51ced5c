#pragma once
// Words of the proxy protocol: reply status, continuation status of a running import, error
// type of an error reply, and the builder of the error object.

#include "common/enum_names.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace im {

// Wire texts of "connectionStatus".
enum class QbProxyStatus {
    End,
    Failed,
    ImportEnd,
    Connected,
    ConnectionError,
    QbErr,
};

// Values of "status" in a "continue_import" request.
enum class QbProxyContinueImportStatus {
    Continue, // drop the front result message and send the new front
    Resend,   // send the front message again
};

// Values of "type" in an error reply.
enum class QbProxyErrorType {
    Client,   // a rejected argument or an operation that the accounting program refused
    Internal, // everything else
};

inline const std::wstring QB_NO_VALUE = L"!QB_NO_VALUE!";

} // namespace im

template <>
inline constexpr std::size_t enumCount<im::QbProxyStatus> = 6;
template <>
inline constexpr EcArray<std::string_view, im::QbProxyStatus> enumNameTable<im::QbProxyStatus> = {
    "END", "FAILED", "IMPORT_END", "CONNECTED", "CONNECTION_ERROR", "QBERR"};

template <>
inline constexpr std::size_t enumCount<im::QbProxyContinueImportStatus> = 2;
template <>
inline constexpr EcArray<std::string_view, im::QbProxyContinueImportStatus>
    enumNameTable<im::QbProxyContinueImportStatus> = {"continue", "resend"};

template <>
inline constexpr std::size_t enumCount<im::QbProxyErrorType> = 2;
template <>
inline constexpr EcArray<std::string_view, im::QbProxyErrorType>
    enumNameTable<im::QbProxyErrorType> = {"client", "internal"};

namespace im {

inline constexpr const auto& qbProxyStatusNames = enumNameTable<QbProxyStatus>;
inline constexpr const auto& qbProxyContinueImportStatusNames =
    enumNameTable<QbProxyContinueImportStatus>;
inline constexpr const auto& qbProxyErrorTypeNames = enumNameTable<QbProxyErrorType>;

} // namespace im

namespace qbd {

// {"connectionStatus": status, "errorMessage": message, "type": type}; the message is taken as
// it is (UTF-8).
nlohmann::json errorJson(im::QbProxyStatus status, const std::string& message,
                         im::QbProxyErrorType type);

} // namespace qbd
