#pragma once
// Localisable texts: a narrow dictionary key with a wide default text. SmallRetString owns both,
// TinyRetString views them. An empty key means there is nothing to look up: the default text is
// shown as it is.

#include "common/l_Dictionary.h"

#include <QString>
#include <string>
#include <string_view>
#include <utility>

class RememberPrintf;

// Selects the SmallRetString constructor that takes a text without a key.
struct NoValue {};

class TinyRetString {
public:
    // What key and text view must outlive the object.
    constexpr TinyRetString(std::string_view key, std::wstring_view text) noexcept
        : key_(key), text_(text) {}

    std::string_view key() const noexcept { return key_; }
    std::wstring_view text() const noexcept { return text_; }

    // The default text.
    std::wstring toString() const;
    // The dictionary's text for the key, else the default text.
    std::wstring toString(const loc::Dictionary& dictionary) const;

private:
    std::string_view key_;
    std::wstring_view text_;
};

class SmallRetString {
public:
    SmallRetString() = default;
    // A key whose default text is empty.
    explicit SmallRetString(std::string_view key) : key_(key) {}
    // A text without a key.
    SmallRetString(NoValue, std::wstring text) : text_(std::move(text)) {}
    SmallRetString(const TinyRetString& tiny) : key_(tiny.key()), text_(tiny.text()) {}

    const std::string& key() const noexcept { return key_; }
    const std::wstring& text() const noexcept { return text_; }

    void clear();
    bool isEmpty() const noexcept { return key_.empty() && text_.empty(); }

    // The default text.
    std::wstring toString() const { return text_; }
    // The dictionary's text for the key, else the default text; both end at their first NUL.
    std::wstring toString(const loc::Dictionary& dictionary) const;
    QString toQString() const;

    // Orders by default text in UTF-16 unit order; keys play no part.
    bool operator<(const SmallRetString& other) const;

private:
    friend RememberPrintf toRememberPrintf(SmallRetString text);

    std::string key_;
    std::wstring text_;
};
