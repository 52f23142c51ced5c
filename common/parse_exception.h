#pragma once
// Thrown by the readers that turn incoming text (JSON values, UUIDs) into the library's value types
// when the text cannot be read.

#include <stdexcept>

class ParseException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
