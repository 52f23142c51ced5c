/*
 * Keeps each document-query iteration under an id made from a per-table counter, until end erases
 * it.
 */
#include "platform/qbfc/iterations.h"

namespace qbfc {

std::wstring IterationTable::start(Iteration iteration) {
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring number(8, L'0');
    unsigned long n = ++started_;
    // Writes the counter as eight hex digits with the lowest digit last. For example, the 26th
    // start gives n = 26, so "0000001A".
    for (int i = 7; i >= 0; --i, n >>= 4) {
        number[static_cast<std::size_t>(i)] = digits[n & 0xF];
    }
    std::wstring id = L"{" + number + L"-0000-0000-0000-000000000000}";
    iterations_.insert_or_assign(id, std::move(iteration));
    return id;
}

Iteration* IterationTable::find(const std::wstring& id) {
    const auto it = iterations_.find(id);
    return it == iterations_.end() ? nullptr : &it->second;
}

void IterationTable::end(const std::wstring& id) {
    iterations_.erase(id);
}

} // namespace qbfc
