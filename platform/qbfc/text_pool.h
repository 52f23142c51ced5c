#pragma once
// The texts of a company's documents, each kept once: a company of a hundred thousand documents
// names the same items, customers and sites over and over.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qbfc {

using TextId = std::uint32_t;

class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool& other);
    TextPool& operator=(const TextPool& other);
    TextPool(TextPool&&) noexcept = default;
    TextPool& operator=(TextPool&&) noexcept = default;

    // The id of the text, added when it is new.
    TextId intern(std::wstring_view text);
    const std::wstring& text(TextId id) const { return texts_.at(id); }
    std::size_t size() const noexcept { return texts_.size(); }

private:
    // A deque keeps its elements in place, so the index can view them.
    std::deque<std::wstring> texts_;
    std::unordered_map<std::wstring_view, TextId> index_;
};

} // namespace qbfc
