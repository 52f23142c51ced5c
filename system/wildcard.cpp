/*
 * Matches file names against masks case-insensitively, where '*' stands for any run of characters,
 * including none, and '?' for exactly one. Each character pair is compared after Qt's simple case
 * folding. The mask "*.*" matches every name, even one without a dot.
 */
#include "system/wildcard.h"

#include <QChar>

namespace path {

namespace {

uint fold(wchar_t c) {
    // Folds one character at a time, so case mappings that change a string's length do not apply.
    return QChar::toCaseFolded(static_cast<uint>(c));
}

} // namespace

bool hasWildcards(std::wstring_view mask) {
    return mask.find_first_of(L"*?") != std::wstring_view::npos;
}

bool matchSpec(std::wstring_view name, std::wstring_view mask) {
    if (mask == L"*.*") {
        return true;
    }
    // Greedy scan that backtracks to the last '*': linear in practice, never exponential.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::wstring_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == L'*') {
            // Remembers where the last star is in the mask and the name, so that a later mismatch
            // can resume from there.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == L'?' || fold(mask[m]) == fold(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::wstring_view::npos) {
            // Backtracks by letting the star absorb one more name character. For example, "a.b.c"
            // against "*.c" first fails at the second dot; the star then takes one more character
            // each round until ".c" lines up with the end of the name.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the mask match the empty rest of the name.
    while (m < mask.size() && mask[m] == L'*') {
        ++m;
    }
    return m == mask.size();
}

} // namespace path
