#pragma once
// What a query asked to see of its documents.

#include <string>
#include <vector>

namespace qbfc {

struct DocumentView {
    // The line lists (and an assembly build's component lines).
    bool withLines = false;
    // The owner ids whose custom fields come with the document.
    std::vector<std::wstring> owners;
};

} // namespace qbfc
