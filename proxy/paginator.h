#pragma once
// Cuts a range of a record vector into pages of at most a given number of records, for the
// result messages of an import.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

template <typename Vector>
class Paginator {
public:
    using Record = typename Vector::value_type;
    // A view of consecutive records; valid only while the vector is left unchanged.
    using Page = std::span<const Record>;
    using const_iterator = typename Vector::const_iterator;

    // Every page holds pageSize records except the last, which holds the rest; an empty range
    // gives no page.
    Paginator(const_iterator first, const_iterator last, std::uint64_t pageSize) {
        if (pageSize == 0) {
            throw std::invalid_argument("Paginator: the page size must be at least 1");
        }
        if (last < first) {
            throw std::invalid_argument("Paginator: the range ends before it starts");
        }
        std::size_t remaining = static_cast<std::size_t>(last - first);
        if (remaining == 0) {
            return;
        }
        pages.reserve(remaining / pageSize + (remaining % pageSize != 0 ? 1 : 0));
        const Record* position = std::to_address(first);
        while (remaining > 0) {
            const std::size_t count =
                remaining < pageSize ? remaining : static_cast<std::size_t>(pageSize);
            pages.emplace_back(position, count);
            position += count;
            remaining -= count;
        }
    }

    std::vector<Page> pages;
    // Where a walk over the pages starts: the first page, or pages.size() when there is none.
    std::size_t current = 0;
};
