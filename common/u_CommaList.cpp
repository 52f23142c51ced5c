/*
 * Splits text on a separator into trimmed items, and joins strings back together with a separator.
 * The char and wchar_t entry points share one template. It trims the whole input, finds each
 * separator, trims each piece and hands its bounds to a callback along with a caller-supplied
 * context pointer. The parseCommaListV overloads pick a callback that appends either owned strings
 * or views into the input, and those views stay valid only while the caller's text does. The build
 * functions do the reverse: they join items with the separator, or repeat one item n times.
 */
#include "common/u_CommaList.h"

#include "common/str_case.h"

namespace {

// Items are handed out as ranges inside the caller's text, so trimming narrows a view.
template <typename Ch>
std::basic_string_view<Ch> trimmedView(std::basic_string_view<Ch> text) {
    // str::detail::isBlankUnit decides which units count as blank. Both ends are stripped and
    // interior blanks are kept.
    while (!text.empty() && str::detail::isBlankUnit(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && str::detail::isBlankUnit(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

template <typename Ch>
using ItemCallback = void (*)(const Ch*, const Ch*, void*);

template <typename Ch>
void parseCommaListT(const Ch* begin, const Ch* end, Ch sep, bool skipEmpty,
                     ItemCallback<Ch> callback, void* context) {
    const std::basic_string_view<Ch> text =
        trimmedView(std::basic_string_view<Ch>(begin, static_cast<std::size_t>(end - begin)));
    // An input that is empty or all blank yields no items at all, even when skipEmpty is false,
    // rather than one empty item.
    if (text.empty()) {
        return;
    }
    // Empty items are dropped only when skipEmpty is set. For example, " a, ,b" with ',' gives a,
    // an empty item and b, or just a and b when skipping.
    const auto emit = [&](std::basic_string_view<Ch> raw) {
        const std::basic_string_view<Ch> item = trimmedView(raw);
        if (item.empty() && skipEmpty) {
            return;
        }
        callback(item.data(), item.data() + item.size(), context);
    };
    std::size_t start = 0;
    // Each separator found closes one item. The piece after the last separator is emitted after
    // the loop, so "a," yields "a" and an empty item.
    for (std::size_t pos = text.find(sep); pos != text.npos; pos = text.find(sep, start)) {
        emit(text.substr(start, pos - start));
        start = pos + 1;
    }
    emit(text.substr(start));
}

template <typename View>
void appendViewCallback(const typename View::value_type* itemBegin,
                        const typename View::value_type* itemEnd, void* vector) {
    // The view points into the parsed text, because emit passes subranges of it.
    static_cast<std::vector<View>*>(vector)->emplace_back(
        itemBegin, static_cast<std::size_t>(itemEnd - itemBegin));
}

} // namespace

void parseCommaList(const char* begin, const char* end, char sep, bool skipEmpty,
                    void (*callback)(const char*, const char*, void*), void* context) {
    parseCommaListT(begin, end, sep, skipEmpty, callback, context);
}

void parseCommaList(const wchar_t* begin, const wchar_t* end, wchar_t sep, bool skipEmpty,
                    void (*callback)(const wchar_t*, const wchar_t*, void*), void* context) {
    parseCommaListT(begin, end, sep, skipEmpty, callback, context);
}

void parseCommaListVCallback(const char* itemBegin, const char* itemEnd, void* vector) {
    static_cast<std::vector<std::string>*>(vector)->emplace_back(itemBegin, itemEnd);
}

void parseCommaListVWCallback(const wchar_t* itemBegin, const wchar_t* itemEnd, void* vector) {
    static_cast<std::vector<std::wstring>*>(vector)->emplace_back(itemBegin, itemEnd);
}

void parseCommaListV(std::string_view text, char sep, bool skipEmpty,
                     std::vector<std::string>& out) {
    parseCommaList(text.data(), text.data() + text.size(), sep, skipEmpty, parseCommaListVCallback,
                   &out);
}

void parseCommaListV(const char* text, std::size_t length, char sep, bool skipEmpty,
                     std::vector<std::string>& out) {
    parseCommaList(text, text + length, sep, skipEmpty, parseCommaListVCallback, &out);
}

void parseCommaListV(const wchar_t* text, std::size_t length, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring>& out) {
    parseCommaList(text, text + length, sep, skipEmpty, parseCommaListVWCallback, &out);
}

void parseCommaListV(std::wstring_view text, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring>& out) {
    parseCommaList(text.data(), text.data() + text.size(), sep, skipEmpty, parseCommaListVWCallback,
                   &out);
}

void parseCommaListV(const wchar_t* text, std::size_t length, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring_view>& out) {
    parseCommaList(text, text + length, sep, skipEmpty, appendViewCallback<std::wstring_view>,
                   &out);
}

void parseCommaListV(std::wstring_view text, wchar_t sep, bool skipEmpty,
                     std::vector<std::wstring_view>& out) {
    parseCommaList(text.data(), text.data() + text.size(), sep, skipEmpty,
                   appendViewCallback<std::wstring_view>, &out);
}

std::string buildCommaList(std::size_t count, const char* const* items, char sep) {
    // A count of 0 returns early, so buildCommaListT is never called with an empty range.
    return count == 0 ? std::string{} : buildCommaListT(items, items + count, sep);
}

std::string buildCommaList(const std::vector<std::string>& items, char sep) {
    return buildCommaListT(items.begin(), items.end(), sep);
}

std::string buildCommaListOfOne(std::size_t n, const std::string& item, char sep) {
    std::string list;
    if (n == 0) {
        return list;
    }
    // Reserves the exact final size: n copies plus n - 1 separators. For example, n = 3 with "ab"
    // gives 3 * 2 + 2 = 8 for "ab,ab,ab". The n == 0 return above keeps n - 1 from wrapping.
    list.reserve(n * item.size() + (n - 1));
    list = item;
    for (std::size_t i = 1; i < n; ++i) {
        list += sep;
        list += item;
    }
    return list;
}
