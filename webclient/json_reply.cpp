#include "webclient/json_reply.h"

#include "common/str_encoding.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace json {

namespace {

// Hands every event on to the inner handler and stops the reader at the first value that would
// open a level beyond maxReplyDepth.
template <typename Inner>
class NestingLimit {
public:
    using Ch = char;

    explicit NestingLimit(Inner& inner) : inner_(inner) {}

    bool Null() { return inner_.Null(); }
    bool Bool(bool value) { return inner_.Bool(value); }
    bool Int(int value) { return inner_.Int(value); }
    bool Uint(unsigned value) { return inner_.Uint(value); }
    bool Int64(std::int64_t value) { return inner_.Int64(value); }
    bool Uint64(std::uint64_t value) { return inner_.Uint64(value); }
    bool Double(double value) { return inner_.Double(value); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) {
        return inner_.RawNumber(text, length, copy);
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) {
        return inner_.String(text, length, copy);
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) {
        return inner_.Key(text, length, copy);
    }
    bool StartObject() { return enter() && inner_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return inner_.EndObject(members);
    }
    bool StartArray() { return enter() && inner_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return inner_.EndArray(elements);
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        tooDeep_ = ++depth_ > maxReplyDepth;
        return !tooDeep_;
    }

    Inner& inner_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

// Reads the body as Document::Parse(text, length) does (a leading byte-order mark skipped),
// with the reader's own stack instead of recursion.
template <unsigned flags, typename Handler>
std::optional<ReplyFault> readBody(std::string_view body, Handler& handler) {
    rapidjson::MemoryStream memory(body.data(), body.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    NestingLimit<Handler> limit(handler);
    rapidjson::Reader reader;
    reader.Parse<flags | rapidjson::kParseIterativeFlag>(input, limit);
    if (!reader.HasParseError()) {
        return std::nullopt;
    }
    return ReplyFault{reader.GetErrorOffset(),
                      limit.tooDeep()
                          ? fmt::format("Nesting deeper than {} levels.", maxReplyDepth)
                          : std::string(rapidjson::GetParseError_En(reader.GetParseErrorCode())),
                      limit.tooDeep()};
}

} // namespace

std::optional<ReplyFault> replyFault(std::string_view body) {
    rapidjson::BaseReaderHandler<> ignore;
    return readBody<rapidjson::kParseDefaultFlags>(body, ignore);
}

std::optional<ReplyFault> parseReply(std::string_view body, rapidjson::Document& document) {
    std::optional<ReplyFault> fault;
    auto generate = [&](rapidjson::Document& handler) {
        fault = readBody<rapidjson::kParseDefaultFlags>(body, handler);
        return !fault;
    };
    document.Populate(generate);
    return fault;
}

std::wstring describeFault(std::string_view call, const ReplyFault& fault) {
    return fmt::format(L"The reply to {} cannot be read at byte {}: {}", str::u2w(call),
                       fault.offset, str::u2w(fault.kind));
}

UnreadableReply::UnreadableReply(std::string_view call, ReplyFault fault)
    : ClientError(describeFault(call, fault)), fault_(std::move(fault)) {}

void requireReadable(std::string_view body, std::string_view call) {
    if (std::optional<ReplyFault> fault = replyFault(body)) {
        throw UnreadableReply(call, std::move(*fault));
    }
}

} // namespace json
