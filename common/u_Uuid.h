#pragma once
// UUIDs: the value type, new random UUID texts and a check of UUID text.

#include <QUuid>
#include <string>
#include <string_view>

class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const QUuid& value) noexcept : value_(value) {}

    // The whole text must be the 8-4-4-4-12 hexadecimal grouping (either case), with both braces
    // or none. Throws ParseException "Invalid UUID <text>" for anything else and for the all-zero
    // UUID.
    static Uuid fromStringThrow(std::string_view text);

    const QUuid& value() const noexcept { return value_; }
    // Braced, lower case: {0f8fad5b-d9cb-469f-a165-70867728950e}.
    std::string toString() const;

    friend bool operator==(const Uuid& a, const Uuid& b) noexcept { return a.value_ == b.value_; }

private:
    QUuid value_;
};

namespace uuid {

// A new random (version 4) UUID in the braced lower-case form, from the system's random source.
std::string generate();

// The braced form: "{[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-...-[a-fA-F0-9]{12}}".
const std::string& regexPattern();

// The whole text matches regexPattern(); text without braces is not valid here.
bool isValid(std::string_view text);

} // namespace uuid
