#pragma once
// Reading JSON bodies that came from the network. RapidJSON's and POCO's parsers, and the walks
// over nlohmann-json's trees (redaction, dump), recurse once per level of nesting: a body nested
// deeper than maxReplyDepth is refused before any of them sees it, by a reader that keeps its own
// stack.
// What is wrong with a body is told by its byte offset and the kind of fault, never by the text
// around it, which may hold a token or a secret.

#include "common/wexception.h"

#include <cstddef>
#include <optional>
#include <rapidjson/document.h>
#include <string>
#include <string_view>

namespace json {

inline constexpr std::size_t maxReplyDepth = 256;

// The kind of the fault of a number that some reader cannot hold; its offset is the number's.
inline constexpr std::string_view numberOutOfRange = "Number out of range.";

// Where a body stops being readable JSON, and why (a fixed English sentence).
struct ReplyFault {
    std::size_t offset = 0;
    std::string kind;
    bool tooDeep = false; // nested beyond maxReplyDepth
};

// The fault of a body that is not one JSON value nested at most maxReplyDepth levels, by
// RapidJSON's rules; nothing for a readable one. Stricter than each reader, so that a body
// passes every reader alike or none: a number out of range (a whole number beyond 64 bits, any
// other beyond a double) is a fault, and so is a NUL character, which RapidJSON would take for
// the end of the body. A leading UTF-8 byte-order mark is skipped; offsets count from the first
// byte of the body all the same. The offset of a body nested too deep is that of the bracket or
// brace that opens one level too many.
std::optional<ReplyFault> replyFault(std::string_view body);

// Parses the body into the document as RapidJSON's default parse does, without recursion and
// with the checks of replyFault; the fault, or nothing when the document holds the body.
std::optional<ReplyFault> parseReply(std::string_view body, rapidjson::Document& document);

// "The reply to <call> cannot be read at byte <offset>: <kind>"
std::wstring describeFault(std::string_view call, const ReplyFault& fault);

// A reply body that cannot be read; the message is meant for the user.
class UnreadableReply : public ClientError {
public:
    UnreadableReply(std::string_view call, ReplyFault fault);
    // Readable JSON that lacks what the call needs: "The reply to <call> cannot be read:
    // <problem>" (a sentence: "\"url\" is not a text.").
    UnreadableReply(std::string_view call, std::string_view problem);
    const ReplyFault& fault() const noexcept { return fault_; }

private:
    ReplyFault fault_;
};

// "\"<member>\" <problem>." for UnreadableReply: memberProblem("url", "is not a text").
std::string memberProblem(std::string_view member, std::string_view problem);

// Throws UnreadableReply naming the call when the body has a fault.
void requireReadable(std::string_view body, std::string_view call);

} // namespace json
