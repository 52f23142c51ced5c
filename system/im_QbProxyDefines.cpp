/*
 * Builds the error reply object, writing the status and error type as their wire texts from the
 * enum name tables.
 */
#include "system/im_QbProxyDefines.h"

namespace qbd {

nlohmann::json errorJson(im::QbProxyStatus status, const std::string& message,
                         im::QbProxyErrorType type) {
    return nlohmann::json::object({
        {"connectionStatus", std::string(enumName(status))},
        {"errorMessage", message},
        {"type", std::string(enumName(type))},
    });
}

} // namespace qbd
