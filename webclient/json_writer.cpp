/*
 * Writer::write copies a key and a text into the document's allocator and appends them to an
 * object of that document as one member; toString walks the whole document with a RapidJSON writer
 * into a string buffer.
 */
#include "webclient/json_writer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>

namespace json {

void Writer::write(rapidjson::Value& object, std::string_view key, std::string_view text) {
    if (!object.IsObject()) {
        throw std::logic_error("json::Writer can only add members to an object");
    }
    auto& allocator = document_.GetAllocator();
    // Both strings are copied with the document's allocator, so the views may end once write
    // returns.
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    rapidjson::Value string(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    object.AddMember(name, string, allocator);
}

std::string Writer::toString() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document_.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace json
