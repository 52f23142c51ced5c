#pragma once
// Deferred messages: a dictionary key, a default format with the placeholders of Wprintf
// (common/u_Printf.h) and the arguments that fill them, kept so that the message can be rendered
// later, translated or not. Entry i fills argument i + 1.

#include "common/com_Localize.h"
#include "common/l_Dictionary.h"
#include "common/number_format.h"
#include "common/safe_vector.h"

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

class RememberPrintf {
public:
    class Entry;
    using Entries = SafeVector<Entry>;

    RememberPrintf();
    RememberPrintf(std::string key, std::wstring format);
    RememberPrintf(const RememberPrintf& other);
    RememberPrintf(RememberPrintf&& other) noexcept;
    RememberPrintf& operator=(const RememberPrintf& other);
    RememberPrintf& operator=(RememberPrintf&& other) noexcept;
    ~RememberPrintf();

    // Append an argument; they return the message for chaining.
    RememberPrintf& n(long long v);
    RememberPrintf& u(unsigned long long v);
    RememberPrintf& f(double v);
    // A text; with localize set it is looked up in the dictionary (as its own key) when rendered.
    RememberPrintf& view(std::wstring_view text, bool localize);
    RememberPrintf& str(std::wstring&& text, bool localize);
    // A nested message, rendered with the same dictionary.
    RememberPrintf& rpf(RememberPrintf message);
    RememberPrintf& replaceEntriesPack(Entries entries);

    // Empties key, format and entries, and gives the entries' storage back.
    void clear();
    // No key and no format; entries play no part.
    bool isEmpty() const noexcept { return key_.empty() && format_.empty(); }

    // The entries rendered into `format`; with a dictionary, texts marked for it and nested
    // messages are translated.
    std::wstring format(const std::wstring& format, const loc::Dictionary* dictionary) const;
    // The own format rendered, untranslated.
    std::wstring toString() const;
    // The dictionary's text for the key rendered (as it stands when there are no entries), else
    // the own format.
    std::wstring toString(const loc::Dictionary& dictionary) const;
    // The own format rendered, with or without a dictionary.
    std::wstring formattedFallback(const loc::Dictionary* dictionary) const;
    QString toQString() const;

    // Untranslated text for logs: the format (or the key) and "[ args ]".
    std::wstring techMessage() const;
    std::string techMessageA() const;

    // The dictionary's text for a text that is its own key, else the text itself.
    static std::wstring tryLocalize(std::wstring_view text, const loc::Dictionary* dictionary);

    bool operator==(const RememberPrintf& other) const;
    // By the rendered texts in UTF-16 unit order.
    bool operator<(const RememberPrintf& other) const;
    bool operator<=(const RememberPrintf& other) const;

private:
    std::string key_;
    std::wstring format_;
    Entries entries_;
};

class RememberPrintf::Entry {
public:
    // The format of doubles: a copy of FloatFormat::NICE.
    static const FloatFormat FMT;

    // No value: renders as an empty text.
    Entry() = default;
    Entry(long long v) : value_(v) {}
    Entry(unsigned long long v) : value_(v) {}
    Entry(double v) : value_(v) {}
    Entry(std::wstring_view text, bool localize)
        : value_(std::wstring(text)), localize_(localize) {}
    Entry(std::wstring&& text, bool localize) : value_(std::move(text)), localize_(localize) {}
    Entry(RememberPrintf message);
    Entry(const Entry& other);
    Entry(Entry&& other) noexcept = default;
    Entry& operator=(const Entry& other);
    Entry& operator=(Entry&& other) noexcept = default;
    ~Entry();

    // Replace the value; the localize flag stays.
    Entry& operator=(long long v);
    Entry& operator=(unsigned long long v);
    Entry& operator=(double v);
    Entry& operator=(std::wstring_view text);
    Entry& operator=(std::wstring&& text);
    Entry& operator=(RememberPrintf message);

    // Same flag and same value (doubles compare as numbers).
    bool operator==(const Entry& other) const;

    // The technical text: numbers in decimal, texts as they are, nested messages' techMessage.
    std::wstring toString() const;
    static std::wstring doubleToString(double x);

private:
    friend class RememberPrintf;
    using Value = std::variant<std::monostate, long long, unsigned long long, double, std::wstring,
                               std::unique_ptr<RememberPrintf>>;

    Value value_;
    bool localize_ = false;
};

// A message with the text's key, its default text as the format, and no entries.
RememberPrintf toRememberPrintf(SmallRetString text);
