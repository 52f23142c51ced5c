#pragma once
// Adds string members to a RapidJSON document and prints it as compact JSON.

#include <rapidjson/document.h>
#include <string>
#include <string_view>

namespace json {

class Writer {
public:
    // The document stays the caller's and must outlive the writer.
    explicit Writer(rapidjson::Document& document) : document_(document) {}
    virtual ~Writer() = default;

    // Appends the member key: "text" to the object, a value of the document; a name already
    // present gets a second member. Throws std::logic_error when the value is not an object.
    void write(rapidjson::Value& object, std::string_view key, std::string_view text);
    // The whole document without white space, members in their stored order.
    std::string toString() const;

private:
    rapidjson::Document& document_;
};

} // namespace json
