/*
 * Streams a reply through a RapidJSON SAX handler to summarise it without building a tree.
 * PageReader tracks the depth and the current top-level member. It records entityType, counts each
 * element of the data array as a record, and sets endMarker from importFinished. Any callback
 * returning false aborts the parse, which summarisePage turns into an empty result, as it does
 * when complete() finds neither shape whole.
 */
#include "peers/plandeck-server/page_summary.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace plandeck {

namespace {

// Depth 1 is the outer object's members, depth 2 the records of its "data" array (the only
// member that may hold a container); anything deeper is inside a record and only skipped.
class PageReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PageReader> {
public:
    bool Default() { return scalar(Kind::Other); }
    bool Bool(bool b) { return scalar(b ? Kind::True : Kind::Other); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (depth_ == 1 && member_ == Member::EntityType) {
            summary.entityType.assign(text, length);
        }
        return scalar(Kind::Text);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth_ != 1) {
            return true;
        }
        const std::string_view name(text, length);
        member_ = name == "data"             ? Member::Data
                  : name == "entityType"     ? Member::EntityType
                  : name == "importFinished" ? Member::ImportFinished
                                             : Member::Other;
        // Unknown or repeated top-level members stop the parse, so such a message gets no summary.
        if (member_ == Member::Other || seen_[index(member_)]) {
            return false;
        }
        seen_[index(member_)] = true;
        return true;
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Exactly one of the two shapes, complete.
    bool complete() const {
        const bool data = seen_[index(Member::Data)];
        const bool entityType = seen_[index(Member::EntityType)];
        if (seen_[index(Member::ImportFinished)]) {
            // For example, {"importFinished":true} passes and {"data":[],"entityType":"x"} passes
            // with 0 records, while {"data":[1]} alone fails for lack of entityType.
            return !data && !entityType;
        }
        return data && entityType;
    }

    PageSummary summary;

private:
    enum class Kind { True, Text, Other };
    enum class Member { Data, EntityType, ImportFinished, Other };
    static constexpr int index(Member member) { return static_cast<int>(member); }

    bool scalar(Kind kind) {
        switch (depth_) {
        case 0:
            return false; // the message is no object
        case 1:
            if (member_ == Member::EntityType) {
                return kind == Kind::Text;
            }
            // importFinished must be true, and false or any non-boolean stops the parse. A scalar
            // data member also lands here and fails, because member_ is Data, not ImportFinished.
            summary.endMarker = member_ == Member::ImportFinished && kind == Kind::True;
            return summary.endMarker;
        case 2:
            // Each scalar element of data counts as one record; object and array elements are
            // counted in open().
            ++summary.records;
            return true;
        default:
            return true;
        }
    }

    bool open(bool array) {
        // A top-level array is refused, because the message must be an object.
        if (depth_ == 0 && array) {
            return false;
        }
        // At depth 1, only the data member may open a container, and only as an array.
        if (depth_ == 1 && !(array && member_ == Member::Data)) {
            return false;
        }
        if (depth_ == 2) {
            ++summary.records;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    Member member_ = Member::Other;
    bool seen_[3] = {false, false, false};
};

} // namespace

std::optional<PageSummary> summarisePage(std::string_view text) {
    PageReader handler;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    // Invalid UTF-8 fails the parse as well, and the caller then reads the text in full.
    if (reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError() ||
        !handler.complete()) {
        return std::nullopt;
    }
    return std::move(handler.summary);
}

} // namespace plandeck
