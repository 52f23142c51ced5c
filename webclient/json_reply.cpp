#include "webclient/json_reply.h"

#include "common/str_encoding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace json {

namespace {

// Whether a number as written in JSON is one that every reader holds: a whole number within 64
// bits (signed or not), any other a finite double.
bool numberInRange(std::string_view text) {
    const char* const end = text.data() + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t signedValue = 0;
        std::uint64_t unsignedValue = 0;
        return std::from_chars(text.data(), end, signedValue).ec == std::errc() ||
               std::from_chars(text.data(), end, unsignedValue).ec == std::errc();
    }
    // strtod, as the readers use it: an underflow reads as zero, an overflow as infinity.
    const std::string copy(text);
    return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// Hands every event on to the inner handler and stops the reader at the first value that would
// open a level beyond maxReplyDepth.
template <typename Inner>
class NestingLimit {
public:
    using Ch = char;

    // checkNumbers: with kParseNumbersAsStringsFlag, a number that some reader cannot hold
    // stops the reader.
    NestingLimit(Inner& inner, bool checkNumbers) : inner_(inner), checkNumbers_(checkNumbers) {}

    bool Null() { return inner_.Null(); }
    bool Bool(bool value) { return inner_.Bool(value); }
    bool Int(int value) { return inner_.Int(value); }
    bool Uint(unsigned value) { return inner_.Uint(value); }
    bool Int64(std::int64_t value) { return inner_.Int64(value); }
    bool Uint64(std::uint64_t value) { return inner_.Uint64(value); }
    bool Double(double value) { return inner_.Double(value); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) {
        outOfRange_ = checkNumbers_ && !numberInRange(std::string_view(text, length));
        return !outOfRange_ && inner_.RawNumber(text, length, copy);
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
    bool outOfRange() const { return outOfRange_; }

private:
    bool enter() {
        tooDeep_ = ++depth_ > maxReplyDepth;
        return !tooDeep_;
    }

    Inner& inner_;
    bool checkNumbers_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
    bool outOfRange_ = false;
};

// Reads the body as Document::Parse(text, length) does (a leading byte-order mark skipped),
// with the reader's own stack instead of recursion.
template <unsigned flags, typename Handler>
std::optional<ReplyFault> readBody(std::string_view body, Handler& handler,
                                   bool checkNumbers = false) {
    rapidjson::MemoryStream memory(body.data(), body.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    NestingLimit<Handler> limit(handler, checkNumbers);
    rapidjson::Reader reader;
    reader.Parse<flags | rapidjson::kParseIterativeFlag>(input, limit);
    if (!reader.HasParseError()) {
        // RapidJSON takes a NUL for the end of the text: what follows it would reach no reader
        // but a log line.
        if (const std::size_t nul = body.find('\0'); nul != std::string_view::npos) {
            return ReplyFault{nul, "A NUL character in the body."};
        }
        return std::nullopt;
    }
    std::string kind;
    if (limit.tooDeep()) {
        kind = fmt::format("Nesting deeper than {} levels.", maxReplyDepth);
    } else if (limit.outOfRange() ||
               reader.GetParseErrorCode() == rapidjson::kParseErrorNumberTooBig) {
        kind = numberOutOfRange;
    } else {
        kind = rapidjson::GetParseError_En(reader.GetParseErrorCode());
    }
    return ReplyFault{reader.GetErrorOffset(), std::move(kind), limit.tooDeep()};
}

} // namespace

std::optional<ReplyFault> replyFault(std::string_view body) {
    rapidjson::BaseReaderHandler<> ignore;
    return readBody<rapidjson::kParseDefaultFlags | rapidjson::kParseNumbersAsStringsFlag>(
        body, ignore, true);
}

std::optional<ReplyFault> parseReply(std::string_view body, rapidjson::Document& document) {
    if (std::optional<ReplyFault> fault = replyFault(body)) {
        return fault;
    }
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

UnreadableReply::UnreadableReply(std::string_view call, std::string_view problem)
    : ClientError(
          fmt::format(L"The reply to {} cannot be read: {}", str::u2w(call), str::u2w(problem))),
      fault_{0, std::string(problem)} {}

std::string memberProblem(std::string_view member, std::string_view problem) {
    return fmt::format("\"{}\" {}.", member, problem);
}

void requireReadable(std::string_view body, std::string_view call) {
    if (std::optional<ReplyFault> fault = replyFault(body)) {
        throw UnreadableReply(call, std::move(*fault));
    }
}

} // namespace json
