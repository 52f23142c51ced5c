/*
 * Copies localisable texts out to wide strings and QString: dictionary lookups hand the key and
 * default text to loc::get and copy out its result, and SmallRetString orders through its QString
 * form.
 */
#include "common/com_Localize.h"

namespace {

// With no NUL, find gives npos and substr keeps the whole text.
std::wstring_view upToNul(std::wstring_view text) {
    return text.substr(0, text.find(L'\0'));
}

} // namespace

std::wstring TinyRetString::toString() const {
    return std::wstring(text_);
}

std::wstring TinyRetString::toString(const loc::Dictionary& dictionary) const {
    return std::wstring(loc::get(key_, text_, dictionary).text);
}

void SmallRetString::clear() {
    key_.clear();
    text_.clear();
}

std::wstring SmallRetString::toString(const loc::Dictionary& dictionary) const {
    return std::wstring(loc::get(key_, upToNul(text_), dictionary).text);
}

QString SmallRetString::toQString() const {
    return QString::fromStdWString(text_);
}

bool SmallRetString::operator<(const SmallRetString& other) const {
    // QString holds UTF-16 whatever the size of wchar_t, and compares by unit value.
    return toQString() < other.toQString();
}
