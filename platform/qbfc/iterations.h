#pragma once
// The iterations that document queries started in a session. An iteration remembers what its
// Start asked for and where the next chunk begins; it ends when its last document has been
// returned, after which its id is unknown.

#include "platform/qbfc/document_view.h"
#include "platform/qbfc/documents.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace qbfc {

struct Iteration {
    DocKind kind = DocKind::Invoice;
    std::optional<double> fromDate;
    DocumentView view;
    // The chunk size of the Start; a Continue may give its own. 0: no limit.
    long maxReturned = 0;
    // Where in the kind's documents the next chunk's search begins.
    std::size_t next = 0;
    // The documents still to come.
    long remaining = 0;
};

class IterationTable {
public:
    // Keeps the iteration and returns its new id ("{00000001-0000-0000-0000-000000000000}").
    std::wstring start(Iteration iteration);
    // Null for an id that is unknown or has ended.
    Iteration* find(const std::wstring& id);
    void end(const std::wstring& id);

private:
    std::unordered_map<std::wstring, Iteration> iterations_;
    unsigned long started_ = 0;
};

} // namespace qbfc
