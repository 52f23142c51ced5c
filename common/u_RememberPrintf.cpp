/*
 * Stores the arguments of a deferred message as tagged values and renders them on demand. Each
 * Entry holds one value in a variant, and a nested message is owned through a unique_ptr, so
 * copying an Entry clones the nested message instead of sharing it. Rendering feeds the entries in
 * order into a Wprintf built from the own format or from a dictionary translation. A dictionary
 * passed in also reaches marked texts and nested messages. techMessage gives an untranslated log
 * form that needs no dictionary.
 */
#include "common/u_RememberPrintf.h"

#include "common/str_encoding.h"
#include "common/u_Printf.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// Merges several lambdas into one visitor, so std::visit calls the overload that matches the
// variant's current alternative.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

} // namespace

// ---- Entry

const FloatFormat RememberPrintf::Entry::FMT = FloatFormat::NICE;

RememberPrintf::Entry::Entry(RememberPrintf message)
    : value_(std::make_unique<RememberPrintf>(std::move(message))), localize_(true) {}

// Starts from an empty value and then reuses the copy assignment, so the deep copy of a nested
// message is written in one place only.
RememberPrintf::Entry::Entry(const Entry& other) : localize_(other.localize_) {
    *this = other;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(const Entry& other) {
    if (this == &other) {
        return *this;
    }
    // Nested messages are copied deeply.
    value_ = std::visit(
        [](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            // A unique_ptr cannot be copied, so a nested message is cloned into a new owner; every
            // other alternative is copied as it is.
            if constexpr (std::is_same_v<T, std::unique_ptr<RememberPrintf>>) {
                return std::make_unique<RememberPrintf>(*v);
            } else {
                return v;
            }
        },
        other.value_);
    localize_ = other.localize_;
    return *this;
}

RememberPrintf::Entry::~Entry() = default;

RememberPrintf::Entry& RememberPrintf::Entry::operator=(long long v) {
    value_ = v;
    return *this;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(unsigned long long v) {
    value_ = v;
    return *this;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(double v) {
    value_ = v;
    return *this;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(std::wstring_view text) {
    value_ = std::wstring(text);
    return *this;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(std::wstring&& text) {
    value_ = std::move(text);
    return *this;
}

RememberPrintf::Entry& RememberPrintf::Entry::operator=(RememberPrintf message) {
    value_ = std::make_unique<RememberPrintf>(std::move(message));
    return *this;
}

bool RememberPrintf::Entry::operator==(const Entry& other) const {
    // Checking the alternative first keeps std::get below from throwing, because both sides then
    // hold the same type.
    if (localize_ != other.localize_ || value_.index() != other.value_.index()) {
        return false;
    }
    return std::visit(
        [&other](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            const T& w = std::get<T>(other.value_);
            if constexpr (std::is_same_v<T, std::unique_ptr<RememberPrintf>>) {
                // Nested messages compare by content, not by address. Doubles use ==, so an entry
                // holding NaN is unequal even to its own copy.
                return *v == *w;
            } else {
                return v == w;
            }
        },
        value_);
}

std::wstring RememberPrintf::Entry::toString() const {
    return std::visit(
        Overloaded{
            [](std::monostate) { return std::wstring(); },
            [](long long v) { return std::to_wstring(v); },
            [](unsigned long long v) { return std::to_wstring(v); },
            [](double v) { return doubleToString(v); },
            [](const std::wstring& text) { return text; },
            [](const std::unique_ptr<RememberPrintf>& message) { return message->techMessage(); },
        },
        value_);
}

std::wstring RememberPrintf::Entry::doubleToString(double x) {
    wchar_t buf[100];
    // myFtos writes into buf and returns the end of what it wrote; the text is cut there by
    // length.
    const wchar_t* end = myFtos(x, buf, FMT);
    return std::wstring(buf, static_cast<std::size_t>(end - buf));
}

// ---- RememberPrintf

RememberPrintf::RememberPrintf() = default;

RememberPrintf::RememberPrintf(std::string key, std::wstring format)
    : key_(std::move(key)), format_(std::move(format)) {}

RememberPrintf::RememberPrintf(const RememberPrintf& other) = default;
RememberPrintf::RememberPrintf(RememberPrintf&& other) noexcept = default;
RememberPrintf& RememberPrintf::operator=(const RememberPrintf& other) = default;
RememberPrintf& RememberPrintf::operator=(RememberPrintf&& other) noexcept = default;
RememberPrintf::~RememberPrintf() = default;

RememberPrintf& RememberPrintf::n(long long v) {
    entries_.push_back(Entry(v));
    return *this;
}

RememberPrintf& RememberPrintf::u(unsigned long long v) {
    entries_.push_back(Entry(v));
    return *this;
}

RememberPrintf& RememberPrintf::f(double v) {
    entries_.push_back(Entry(v));
    return *this;
}

RememberPrintf& RememberPrintf::view(std::wstring_view text, bool localize) {
    entries_.push_back(Entry(text, localize));
    return *this;
}

RememberPrintf& RememberPrintf::str(std::wstring&& text, bool localize) {
    entries_.push_back(Entry(std::move(text), localize));
    return *this;
}

RememberPrintf& RememberPrintf::rpf(RememberPrintf message) {
    entries_.push_back(Entry(std::move(message)));
    return *this;
}

RememberPrintf& RememberPrintf::replaceEntriesPack(Entries entries) {
    entries_ = std::move(entries);
    return *this;
}

void RememberPrintf::clear() {
    key_ = std::string();
    format_ = std::wstring();
    entries_ = Entries();
}

std::wstring RememberPrintf::format(const std::wstring& format,
                                    const loc::Dictionary* dictionary) const {
    Wprintf printf{std::wstring(format)};
    for (const Entry& entry : entries_) {
        // An empty entry fills an empty text. A double is written with Entry::FMT and filled as
        // text, so its plural form comes from decideUnknownInt rather than from the written number
        // as with f().
        std::visit(Overloaded{
                       [&](std::monostate) { printf.s(L"", 0); },
                       [&](long long v) { printf.n(v); },
                       [&](unsigned long long v) { printf.n(v); },
                       [&](double v) { printf.s(Entry::doubleToString(v)); },
                       [&](const std::wstring& text) {
                           if (entry.localize_) {
                               printf.s(tryLocalize(text, dictionary));
                           } else {
                               printf.s(text);
                           }
                       },
                       [&](const std::unique_ptr<RememberPrintf>& message) {
                           // The nested message gets the same dictionary, so its key and its own
                           // marked texts are translated too; without one, it renders its own
                           // format.
                           printf.s(dictionary != nullptr ? message->toString(*dictionary)
                                                          : message->toString());
                       },
                   },
                   entry.value_);
    }
    return printf.takeText();
}

std::wstring RememberPrintf::toString() const {
    return format(format_, nullptr);
}

std::wstring RememberPrintf::toString(const loc::Dictionary& dictionary) const {
    // Without a key there is nothing to look up, but the dictionary still translates marked texts
    // and nested messages in the own format.
    if (key_.empty()) {
        return format(format_, &dictionary);
    }
    const loc::Translation found = dictionary.get(key_.c_str());
    // A null rule means the key is missing from the dictionary, and the message falls back to its
    // own format.
    if (found.rule == nullptr) {
        return format(format_, &dictionary);
    }
    // Without entries the translation is final: it does not go through the formatter.
    if (entries_.empty()) {
        // Example: a translation "{1} files" with no entries comes back exactly as written,
        // placeholder included.
        return std::wstring(found.text);
    }
    return format(std::wstring(found.text), &dictionary);
}

std::wstring RememberPrintf::formattedFallback(const loc::Dictionary* dictionary) const {
    return format(format_, dictionary);
}

QString RememberPrintf::toQString() const {
    return QString::fromStdWString(toString());
}

std::wstring RememberPrintf::techMessage() const {
    // The key is kept as UTF-8 and is widened only when there is no format.
    std::wstring message = format_.empty() ? str::u2w(key_) : format_;
    if (entries_.empty()) {
        return message;
    }
    if (message.empty()) {
        message = L"???";
    }
    message += L" [ ";
    bool first = true;
    for (const Entry& entry : entries_) {
        if (!first) {
            message += L", ";
        }
        first = false;
        message += entry.toString();
    }
    message += L" ]";
    return message;
}

std::string RememberPrintf::techMessageA() const {
    return str::w2u(techMessage());
}

std::wstring RememberPrintf::tryLocalize(std::wstring_view text,
                                         const loc::Dictionary* dictionary) {
    if (dictionary == nullptr) {
        return std::wstring(text);
    }
    const std::string key = str::w2u(text);
    const loc::Translation found = dictionary->get(key.c_str());
    return std::wstring(found.rule != nullptr ? found.text : text);
}

bool RememberPrintf::operator==(const RememberPrintf& other) const {
    // The size check comes first because the three-argument std::equal reads as many entries from
    // other as this message holds.
    return key_ == other.key_ && format_ == other.format_ &&
           entries_.size() == other.entries_.size() &&
           std::equal(entries_.begin(), entries_.end(), other.entries_.begin());
}

bool RememberPrintf::operator<(const RememberPrintf& other) const {
    // Compares the rendered, untranslated texts, which ignore the key, so two messages that differ
    // only by key are neither less than the other.
    return toQString() < other.toQString();
}

bool RememberPrintf::operator<=(const RememberPrintf& other) const {
    return !(other < *this);
}

RememberPrintf toRememberPrintf(SmallRetString text) {
    // Moves the key and the default text out of the argument; the result has no entries.
    return RememberPrintf(std::move(text.key_), std::move(text.text_));
}
