/*
 * Composes dotted keys for the virtual Dictionary::get and implements loc::get's fall-backs. The
 * get* helpers format the key into fixed stack buffers with snprintf. The free get functions copy
 * the key up to its first NUL, ask the dictionary, and fall back only when the answer carries a
 * null rule.
 */
#include "common/l_Dictionary.h"

#include "common/str_encoding.h"

#include <cstdio>
#include <string>

namespace loc {

namespace {

// The key as a C string, ending at its first NUL.
std::string cKey(std::string_view key) {
    // Without a NUL, find gives npos and substr keeps the whole key; the copy supplies the
    // terminator that get needs.
    return std::string(key.substr(0, key.find('\0')));
}

} // namespace

Translation Dictionary::getN(const char* key, int n) const {
    char buf[60];
    // snprintf cuts an over-long result and still terminates it, so the lookup then uses the cut
    // key.
    std::snprintf(buf, sizeof buf, "%s.%d", key, n);
    return get(buf);
}

Translation Dictionary::getS(const char* key, const char* s) const {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s.%s", key, s);
    return get(buf);
}

Translation Dictionary::getSColonS(const char* key, const char* a, const char* b) const {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s.%s:%s", key, a, b);
    return get(buf);
}

Translation Dictionary::getSDotS(const char* key, const char* a, const char* b) const {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s.%s.%s", key, a, b);
    return get(buf);
}

Translation get(std::string_view key, const Dictionary& dictionary) {
    const std::string k = cKey(key);
    if (const Translation found = dictionary.get(k.c_str()); found.rule != nullptr) {
        return found;
    }
    // Per thread, so that a fall-back on one thread cannot overwrite another's text.
    thread_local wchar_t fallback[256];
    const std::string_view cut = std::string_view(k).substr(0, 127);
    const wchar_t* end = str::u2w(fallback, cut.data(), cut.data() + cut.size(), true);
    return {&EnglishPlural::instance, std::wstring_view(fallback, end - fallback)};
}

Translation get(std::string_view key, std::wstring_view defaultText, const Dictionary& dictionary) {
    // A key whose first byte is NUL is empty here too, so it skips the lookup and goes straight to
    // the default text.
    if (const std::string k = cKey(key); !k.empty()) {
        if (const Translation found = dictionary.get(k.c_str()); found.rule != nullptr) {
            return found;
        }
    }
    return {&EnglishPlural::instance, defaultText};
}

} // namespace loc
