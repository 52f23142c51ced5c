/*
 * Interning gives each distinct text a dense id in order of first arrival, keeps the text once in
 * the deque and keys the lookup map by views of those kept strings.
 */
#include "platform/qbfc/text_pool.h"

#include <limits>
#include <stdexcept>

namespace qbfc {

TextPool::TextPool(const TextPool& other) {
    *this = other;
}

TextPool& TextPool::operator=(const TextPool& other) {
    if (this != &other) {
        // Re-interning rebuilds the index over this pool's own strings, and the order is kept, so
        // the ids match the other pool's.
        texts_.clear();
        index_.clear();
        for (const std::wstring& text : other.texts_) {
            intern(text);
        }
    }
    return *this;
}

TextId TextPool::intern(std::wstring_view text) {
    if (const auto it = index_.find(text); it != index_.end()) {
        return it->second;
    }
    if (texts_.size() >= std::numeric_limits<TextId>::max()) {
        throw std::length_error("too many texts in one company");
    }
    const auto id = static_cast<TextId>(texts_.size());
    const std::wstring& kept = texts_.emplace_back(text);
    // The key views the kept copy, because the caller's view may not outlive the call.
    index_.emplace(kept, id);
    return id;
}

} // namespace qbfc
