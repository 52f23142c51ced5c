#pragma once
// Delimited lists: items separated by one separator unit, with no quoting or escaping. Items and
// the whole text are trimmed of blanks (units up to 0x20).

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Calls the callback once per item, in order, with the item's range inside the text; an empty
// item is an empty range and is passed over when skipEmpty is set. A blank or empty text has no
// items at all.
void parseCommaList(const char* begin, const char* end, char sep, bool skipEmpty,
                    void (*callback)(const char* itemBegin, const char* itemEnd, void* context),
                    void* context);
void parseCommaList(const wchar_t* begin, const wchar_t* end, wchar_t sep, bool skipEmpty,
                    void (*callback)(const wchar_t* itemBegin, const wchar_t* itemEnd,
                                     void* context),
                    void* context);

// Callbacks that append one item to the std::vector<std::string> or std::vector<std::wstring>
// that vector points to.
void parseCommaListVCallback(const char* itemBegin, const char* itemEnd, void* vector);
void parseCommaListVWCallback(const wchar_t* itemBegin, const wchar_t* itemEnd, void* vector);

// Append the items to out; out keeps what it held.
void parseCommaListV(std::string_view text, char sep, bool skipEmpty,
                     std::vector<std::string>& out);
void parseCommaListV(const char* text, std::size_t length, char sep, bool skipEmpty,
                     std::vector<std::string>& out);
void parseCommaListV(const wchar_t* text, std::size_t length, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring>& out);
void parseCommaListV(std::wstring_view text, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring>& out);
// The views point into the caller's text, which must outlive them.
void parseCommaListV(const wchar_t* text, std::size_t length, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring_view>& out);
void parseCommaListV(std::wstring_view text, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring_view>& out);

// The items joined by the separator; empty for no items. Items are strings or C strings (a null
// C string counts as empty).
template <typename It>
std::string buildCommaListT(It begin, It end, char sep) {
    const auto itemView = [](const auto& item) {
        if constexpr (std::is_convertible_v<decltype(item), const char*>) {
            return item == nullptr ? std::string_view{} : std::string_view{item};
        } else {
            return std::string_view{item};
        }
    };
    std::string list;
    for (It it = begin; it != end; ++it) {
        if (it != begin) {
            list += sep;
        }
        list += itemView(*it);
    }
    return list;
}

std::string buildCommaList(std::size_t count, const char* const* items, char sep);
std::string buildCommaList(const std::vector<std::string>& items, char sep);
// n copies of the item joined by the separator; empty for n = 0.
std::string buildCommaListOfOne(std::size_t n, const std::string& item, char sep);
