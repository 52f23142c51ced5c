#pragma once
// File-name patterns as the Windows shell reads them: '*' any run of characters, '?' exactly
// one, case ignored; "*.*" matches every name, with or without a full stop.

#include <string_view>

namespace path {

bool matchSpec(std::wstring_view name, std::wstring_view mask);

// The mask holds '*' or '?'.
bool hasWildcards(std::wstring_view mask);

} // namespace path
