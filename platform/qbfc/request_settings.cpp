/*
 * Reads settings from a request node by dotted path. Each function falls back to the program's
 * default when the path is missing or its node holds a value of another type.
 */
#include "platform/qbfc/request_settings.h"

namespace qbfc {

// A node holding a value that is not a long, such as text, also gives the fallback.
long enumSetting(const Node& request, std::string_view path, long fallback) {
    const Node* node = request.findPath(path);
    if (!node) {
        return fallback;
    }
    const auto* value = std::get_if<long>(&node->value());
    return value ? *value : fallback;
}

std::optional<std::wstring> textSetting(const Node& request, std::string_view path) {
    const Node* node = request.findPath(path);
    const auto* text = node ? std::get_if<std::wstring>(&node->value()) : nullptr;
    return text ? std::optional<std::wstring>(*text) : std::nullopt;
}

bool flagSetting(const Node& request, std::string_view path) {
    const Node* node = request.findPath(path);
    const auto* flag = node ? std::get_if<bool>(&node->value()) : nullptr;
    return flag && *flag;
}

std::vector<std::wstring> textListSetting(const Node& request, std::string_view path) {
    std::vector<std::wstring> texts;
    if (const Node* list = request.findPath(path)) {
        for (const auto& entry : list->children()) {
            // Entries holding anything but text are skipped, so a list of mixed values yields only
            // its texts.
            if (const auto* text = std::get_if<std::wstring>(&entry->value())) {
                texts.push_back(*text);
            }
        }
    }
    return texts;
}

// Any activeStatus other than 1 or 2, including unknown numbers, filters as active only. For
// example, activeStatus 1 with no IsActive treats the object as active, so it fails the filter.
bool passesActiveStatus(long activeStatus, std::optional<bool> isActive) {
    const bool active = isActive.value_or(true);
    switch (activeStatus) {
    case inactiveOnly:
        return !active;
    case activeAll:
        return true;
    default:
        return active;
    }
}

} // namespace qbfc
