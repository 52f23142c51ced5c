#pragma once
// Identifiers that are text, kept apart by a tag type so that one kind of id cannot be passed
// where another is expected.

#include <compare>
#include <string>
#include <string_view>
#include <utility>

template <typename CharT, typename Tag>
class StringId {
public:
    using string_type = std::basic_string<CharT>;
    using view_type = std::basic_string_view<CharT>;

    StringId() = default;
    explicit StringId(string_type text) noexcept : text_(std::move(text)) {}

    view_type view() const noexcept { return text_; }
    const string_type& str() const noexcept { return text_; }

    friend bool operator==(const StringId& a, const StringId& b) noexcept {
        return a.view() == b.view();
    }
    // By unit value (bytes compare as unsigned); a proper prefix sorts first.
    friend std::strong_ordering operator<=>(const StringId& a, const StringId& b) noexcept {
        return a.view() <=> b.view();
    }

private:
    string_type text_;
};

struct TenantIdTag {};
struct UserIdTag {};
