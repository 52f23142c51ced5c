#pragma once
// Translation dictionaries: the interface that looks a narrow key up, and loc::get with its
// fall-backs for keys that a dictionary does not hold.

#include "common/plural_rules.h"

#include <string_view>

namespace loc {

// A dictionary's answer; a null rule means the dictionary holds no entry for the key.
struct Translation {
    const PluralRule* rule = nullptr;
    std::wstring_view text;
};

class Dictionary {
public:
    virtual ~Dictionary() = default;

    // The entry for a NUL-terminated key. The text must stay valid until the caller has copied
    // it; get may be called from any thread that renders texts.
    virtual Translation get(const char* key) const = 0;

    // Keys composed as "key.n", "key.s", "key.a:b" and "key.a.b". A composed key is cut to 59
    // bytes (getN) or 79 bytes (the others).
    Translation getN(const char* key, int n) const;
    Translation getS(const char* key, const char* s) const;
    Translation getSColonS(const char* key, const char* a, const char* b) const;
    Translation getSDotS(const char* key, const char* a, const char* b) const;
};

// The dictionary's answer, else the key itself (at most its first 127 bytes) under the English
// rule. The fall-back text lives in a per-thread buffer that the next fall-back on the same
// thread overwrites. The key is read up to its first NUL.
Translation get(std::string_view key, const Dictionary& dictionary);
// The dictionary's answer for a non-empty key, else the default text under the English rule.
Translation get(std::string_view key, std::wstring_view defaultText, const Dictionary& dictionary);

} // namespace loc
