#pragma once
// Reading what a caller set on a request: settings by dotted path below the request element,
// with the program's defaults for what was never set.

#include "platform/qbfc/node.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbfc {

inline constexpr long activeOnly = 0;
inline constexpr long inactiveOnly = 1;
inline constexpr long activeAll = 2;

inline constexpr long noMetaData = 0;
inline constexpr long metaDataOnly = 1;
inline constexpr long metaDataAndData = 2;

long enumSetting(const Node& request, std::string_view path, long fallback);
// A text setting ("iteratorID"); empty when never set.
std::optional<std::wstring> textSetting(const Node& request, std::string_view path);
// A flag setting ("IncludeLineItems"); false when never set.
bool flagSetting(const Node& request, std::string_view path);
// The texts of a list setting ("OwnerIDList"); empty when never set.
std::vector<std::wstring> textListSetting(const Node& request, std::string_view path);

// Whether an object passes an active-status filter; an object without IsActive counts as active.
bool passesActiveStatus(long activeStatus, std::optional<bool> isActive);

} // namespace qbfc
