/*
 * Parses truth values from text in two ways. parseBool accepts only six exact spellings and
 * reports anything else as no value or as the caller's fallback. isTrue trims and ASCII
 * upper-cases its text, then treats everything except five false words as true. Both widths of
 * parseBool share one template, and isTrue hands its normalised copy to isTrueUpTrim for the word
 * lookup.
 */
#include "common/str_bool.h"

#include "common/str_case.h"
#include "common/str_text.h"

#include <algorithm>
#include <array>
#include <string>

namespace str {

namespace {

template <typename Ch>
std::optional<bool> parseBoolT(std::basic_string_view<Ch> text) {
    // The words are ASCII, so each narrow literal compares unit by unit with either width.
    const auto is = [text](std::string_view word) {
        // ranges::equal also requires equal lengths, so "true " or "truex" match nothing; "TRUE"
        // falls through both tests to nullopt.
        return std::ranges::equal(text, word, [](Ch a, char b) { return a == Ch(b); });
    };
    if (is("1") || is("true") || is("True")) {
        return true;
    }
    if (is("0") || is("false") || is("False")) {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> parseBool(std::string_view text) noexcept {
    return parseBoolT(text);
}

std::optional<bool> parseBool(std::wstring_view text) noexcept {
    return parseBoolT(text);
}

bool parseBool(std::string_view text, bool fallback) noexcept {
    return parseBoolT(text).value_or(fallback);
}

bool parseBool(std::wstring_view text, bool fallback) noexcept {
    return parseBoolT(text).value_or(fallback);
}

bool isTrue(const wchar_t* text) {
    if (text == nullptr) {
        return true;
    }
    return isTrueUpTrim(latUpper(std::wstring(trim(text))).c_str());
}

bool isTrueUpTrim(const wchar_t* text) noexcept {
    if (text == nullptr) {
        return true;
    }
    static constexpr std::array<std::wstring_view, 5> falseWords = {L"0", L"F", L"FALSE", L"N",
                                                                    L"NO"};
    // The whole text is compared exactly, so "no" or "NO " count as true here; isTrue does the
    // trimming and upper-casing first.
    return std::ranges::find(falseWords, std::wstring_view(text)) == falseWords.end();
}

} // namespace str
