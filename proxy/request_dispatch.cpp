#include "proxy/request_dispatch.h"

#include "common/enum_names.h"
#include "proxy/proxy_enums.h"
#include "proxy/qb_proxy_manager.h"
#include "system/im_QbProxyDefines.h"

#include <exception>
#include <fmt/format.h>
#include <string>

namespace {

nlohmann::json internalError(const std::string& text) {
    return qbd::errorJson(im::QbProxyStatus::QbErr, text, im::QbProxyErrorType::Internal);
}

bool isValidMessage(const nlohmann::json& message) {
    if (!message.is_object()) {
        return false;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        return false;
    }
    // A missing "data" is the handler's to report, as for any other missing argument.
    const auto data = message.find("data");
    return data == message.end() || data->is_object();
}

Reply dispatch(QbProxyManager& manager, const nlohmann::json& message) {
    if (!isValidMessage(message)) {
        return internalError("Invalid message, no websocket method present");
    }
    const auto& name = message["method"].get_ref<const std::string&>();
    const auto method = parseEnum<WebSocketMethod>(name);
    if (!method) {
        return internalError(fmt::format("Unknown webscoket method:{}", name));
    }
    switch (*method) {
    case WebSocketMethod::Connect:
        return manager.checkConnection(message);
    case WebSocketMethod::StartImport: {
        nlohmann::json reply = manager.startImport(message);
        manager.serialize();
        return reply;
    }
    case WebSocketMethod::ExportData:
        return manager.exportOrders(message);
    case WebSocketMethod::ContinueImport:
        return manager.continueImport(message);
    }
    return internalError(fmt::format("Unknown webscoket method:{}", name));
}

} // namespace

Reply dispatchRequest(QbProxyManager& manager, const nlohmann::json& message) noexcept {
    // The handlers answer their own failures; what is left (running out of memory while the
    // queue is rebuilt, say) still gets a reply rather than ending the program.
    try {
        return dispatch(manager, message);
    } catch (const std::exception& error) {
        return internalError(fmt::format("QBERR:{}", error.what()));
    } catch (...) {
        return internalError("QBERR:Unknown error");
    }
}
