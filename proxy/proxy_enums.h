#pragma once
// Enumerations of the proxy that travel as text: request methods of the WebSocket protocol, the
// kind of remote proxy announced in "X-Proxy-Type", and a WebSocket connection status.

#include "common/enum_names.h"

#include <string_view>

// Values of "method" in inbound messages.
enum class WebSocketMethod {
    Connect,
    StartImport,
    ExportData,
    ContinueImport,
};

namespace im {

enum class RemoteProxyType {
    Sap,
    Qbd,
};

} // namespace im

enum class WebSocketConnectionStatus {
    Connected,
    Failed,
};

template <>
inline constexpr std::size_t enumCount<WebSocketMethod> = 4;
template <>
inline constexpr EcArray<std::string_view, WebSocketMethod> enumNameTable<WebSocketMethod> = {
    "connect", "start_import", "export_data", "continue_import"};

template <>
inline constexpr std::size_t enumCount<im::RemoteProxyType> = 2;
template <>
inline constexpr EcArray<std::string_view, im::RemoteProxyType> enumNameTable<im::RemoteProxyType> =
    {"SAP", "QBD"};

template <>
inline constexpr std::size_t enumCount<WebSocketConnectionStatus> = 2;
template <>
inline constexpr EcArray<std::string_view, WebSocketConnectionStatus>
    enumNameTable<WebSocketConnectionStatus> = {"connected", "failed"};

inline constexpr const auto& webSocketMethodName = enumNameTable<WebSocketMethod>;
inline constexpr const auto& webSocketConnStatusName = enumNameTable<WebSocketConnectionStatus>;

namespace im {

inline constexpr const auto& remoteProxyTypeName = enumNameTable<RemoteProxyType>;

} // namespace im
