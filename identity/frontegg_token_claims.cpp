/*
 * Reads claims from an access token's payload without checking its signature. payloadOf splits the
 * token at its two dots, decodes the middle part as base64url and parses it into a JSON object,
 * throwing json::UnreadableReply when any step fails. expiration, tokenType and text each parse
 * the token afresh and find one member through claimOf. parsePayload parses again after each
 * out-of-range number, turning it into null, so that number alone is unknown.
 */
#include "identity/frontegg_token_claims.h"

#include "common/enum_names.h"
#include "identity/frontegg_json_keys.h"
#include "webclient/json_reply.h"

#include <QByteArray>
#include <cmath>
#include <fmt/format.h>
#include <rapidjson/document.h>

namespace frontegg::claims {

namespace {

constexpr std::string_view TOKEN = "the access token";
constexpr std::string_view EXPIRATION = "exp";

struct Payload {
    rapidjson::Document claims;
};

// A payload with more numbers out of range is not read.
constexpr int MAX_NUMBERS_REPLACED = 16;

// Reads the text; each number that no reader holds reads as null, an unknown claim.
std::optional<json::ReplyFault> parsePayload(std::string text, rapidjson::Document& claims) {
    // Each pass turns one number into null. When the count reaches 16, the next out-of-range fault
    // is returned instead.
    for (int replaced = 0;; ++replaced) {
        std::optional<json::ReplyFault> fault = json::parseReply(text, claims);
        if (!fault || fault->kind != json::numberOutOfRange || replaced == MAX_NUMBERS_REPLACED) {
            return fault;
        }
        std::size_t end = fault->offset;
        // The span starts at the fault's offset and takes every number character, so in
        // {"exp":1e999} the text 1e999 becomes null.
        while (end < text.size() && std::string_view("+-0123456789.eE").contains(text[end])) {
            ++end;
        }
        text.replace(fault->offset, end - fault->offset, "null");
    }
}

[[noreturn]] void unreadable(std::size_t offset, std::string kind) {
    throw json::UnreadableReply(TOKEN, {offset, std::move(kind)});
}

// The payload of a JSON Web Token, an object; the signature is not checked.
Payload payloadOf(std::string_view token) {
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    // Exactly two dots are needed. "a.b.c" passes, while "a.b" (second is npos) and "a.b.c.d" (a
    // third dot) are refused.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        unreadable(0, "Not a JSON Web Token.");
    }
    const std::string_view encoded = token.substr(first + 1, second - first - 1);
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray(encoded.data(), static_cast<int>(encoded.size())),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        // The offset points at the payload's first character within the token.
        unreadable(first + 1, "Not a JSON Web Token.");
    }
    Payload payload;
    if (std::optional<json::ReplyFault> fault =
            parsePayload(decoded.decoded.toStdString(), payload.claims)) {
        throw json::UnreadableReply(TOKEN, std::move(*fault));
    }
    if (!payload.claims.IsObject()) {
        unreadable(0, "The payload is not a JSON object.");
    }
    return payload;
}

const rapidjson::Value* claimOf(const Payload& payload, std::string_view name) {
    // FindMember gives the first member of that name, so a duplicated claim reads as its first
    // value.
    const auto found =
        payload.claims.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    return found == payload.claims.MemberEnd() ? nullptr : &found->value;
}

} // namespace

std::optional<dt::Stamp> expiration(std::string_view token) {
    const Payload payload = payloadOf(token);
    const rapidjson::Value* claim = claimOf(payload, EXPIRATION);
    // Only a JSON number counts.
    if (claim == nullptr || !claim->IsNumber()) {
        return std::nullopt;
    }
    // Fractions round down: 1700000000.9 becomes 1700000000, and -0.5 becomes -1.
    const double seconds = std::floor(claim->GetDouble());
    // SMALL and BIG lie just outside the valid dates: between them the conversion is exact.
    static const double before = static_cast<double>(dt::Stamp(dt::Date::SMALL, {}).toUnixTime());
    static const double after = static_cast<double>(dt::Stamp(dt::Date::BIG, {}).toUnixTime());
    // A NaN fails both comparisons, so without isfinite it would reach the integer conversion.
    if (!std::isfinite(seconds) || seconds < before || seconds > after) {
        return std::nullopt;
    }
    const dt::Stamp stamp = dt::Stamp::fromUnixTime(static_cast<long long>(seconds));
    // A stamp whose date is not valid counts as no expiry.
    return stamp.date.isValid() ? std::optional(stamp) : std::nullopt;
}

std::optional<FronteggAccessTokenType> tokenType(std::string_view token) {
    // Because this goes through text, a numeric type such as 3 is looked up as the name "3".
    const std::optional<std::string> type = text(token, jsonkeys::tokenType);
    return type ? parseEnum<FronteggAccessTokenType>(*type) : std::nullopt;
}

std::optional<std::string> text(std::string_view token, const std::string& claim) {
    const Payload payload = payloadOf(token);
    const rapidjson::Value* value = claimOf(payload, claim);
    if (value == nullptr || value->IsNull() || value->IsObject() || value->IsArray()) {
        return std::nullopt;
    }
    if (value->IsString()) {
        return std::string(value->GetString(), value->GetStringLength());
    }
    if (value->IsBool()) {
        return value->GetBool() ? "true" : "false";
    }
    // Int64 is tried first, so Uint64 only takes values above the int64 range. Every other number
    // is a double, written in fmt's shortest form, e.g. 1.5 as "1.5".
    if (value->IsInt64()) {
        return std::to_string(value->GetInt64());
    }
    if (value->IsUint64()) {
        return std::to_string(value->GetUint64());
    }
    return fmt::format("{}", value->GetDouble());
}

} // namespace frontegg::claims
