// Conversions through the code page tables and the process-wide ANSI and OEM code pages.

#include "platform/win/code_page.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace win {

namespace {

std::atomic<CodePage> currentAnsi{defaultAnsiCodePage};
std::atomic<CodePage> currentOem{defaultOemCodePage};

// Code point -> byte, sorted by code point for a binary search. Every table maps its 256 bytes
// to distinct code points, so no entry shadows another.
using ReverseTable = std::array<std::pair<char32_t, unsigned char>, 256>;

ReverseTable makeReverseTable(CodePage cp) {
    const auto& table = codePageTable(cp);
    ReverseTable reverse{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        reverse[byte] = {table[byte], static_cast<unsigned char>(byte)};
    }
    std::ranges::sort(reverse);
    return reverse;
}

const ReverseTable& reverseTable(CodePage cp) {
    // Function-local statics: built once, on first use, thread-safely.
    switch (cp) {
    case CodePage::Dos437: {
        static const ReverseTable reverse = makeReverseTable(CodePage::Dos437);
        return reverse;
    }
    case CodePage::Dos866: {
        static const ReverseTable reverse = makeReverseTable(CodePage::Dos866);
        return reverse;
    }
    case CodePage::Windows1252:
        break;
    }
    static const ReverseTable reverse = makeReverseTable(CodePage::Windows1252);
    return reverse;
}

char toByte(const ReverseTable& reverse, wchar_t unit) {
    // A unit outside every table (a lone surrogate, a negative value) finds no entry.
    const auto codePoint = static_cast<char32_t>(unit);
    const auto it = std::ranges::lower_bound(reverse, codePoint, {},
                                             [](const auto& entry) { return entry.first; });
    if (it == reverse.end() || it->first != codePoint) {
        return defaultChar;
    }
    return static_cast<char>(it->second);
}

} // namespace

CodePage ansiCodePage() {
    return currentAnsi.load();
}
CodePage oemCodePage() {
    return currentOem.load();
}
void setAnsiCodePage(CodePage cp) {
    currentAnsi.store(cp);
}
void setOemCodePage(CodePage cp) {
    currentOem.store(cp);
}

void resetCodePages() {
    currentAnsi.store(defaultAnsiCodePage);
    currentOem.store(defaultOemCodePage);
}

std::wstring multiByteToWide(CodePage cp, std::string_view bytes) {
    // Every table entry lies in the Basic Multilingual Plane, so it fits one unit of either size.
    const auto& table = codePageTable(cp);
    std::wstring text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        text.push_back(static_cast<wchar_t>(table[static_cast<unsigned char>(byte)]));
    }
    return text;
}

std::string wideToMultiByte(CodePage cp, std::wstring_view text) {
    const auto& reverse = reverseTable(cp);
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t unit : text) {
        bytes.push_back(toByte(reverse, unit));
    }
    return bytes;
}

} // namespace win
