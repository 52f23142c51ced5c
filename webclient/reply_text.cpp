/*
 * Hides credentials and tokens in reply texts before they are shown. A text is hidden when it
 * looks like a JWT or a bearer value, or contains a credential the request sent.
 * keepSentCredentials stores those credentials on the request as a string-list attribute, and
 * keptCredentials reads them back from the reply's request. JSON bodies are parsed, redacted
 * member by member and written back; any other body is replaced by a note of its status, kind and
 * size. Shown text is bounded and cut on a UTF-8 boundary.
 */
#include "webclient/reply_text.h"

#include "webclient/json_reply.h"
#include "webclient/response.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace webNew {

namespace {

// Numbers from QNetworkRequest::User up are left to the application, so this attribute stays clear
// of Qt's own.
constexpr auto sentCredentialsAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);
// Shorter texts would be found in too many innocent ones.
constexpr std::size_t minSentCredential = 6;

char lowered(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isBase64Url(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Positions of the needle in the text, compared without case.
std::vector<std::size_t> findAllNoCase(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> found;
    const auto equal = [](char a, char b) { return lowered(a) == lowered(b); };
    for (auto at = text.begin();;) {
        at = std::search(at, text.end(), needle.begin(), needle.end(), equal);
        if (at == text.end()) {
            return found;
        }
        found.push_back(static_cast<std::size_t>(at - text.begin()));
        // Advancing by one finds overlapping matches: "aa" in "aaaa" is found at 0, 1 and 2.
        ++at;
    }
}

bool holdsJwt(std::string_view text) {
    for (std::size_t at = text.find("eyJ"); at != std::string_view::npos;
         at = text.find("eyJ", at + 1)) {
        std::size_t end = at;
        while (end < text.size() && isBase64Url(text[end])) {
            ++end;
        }
        // The run counts the "eyJ" prefix itself, so "eyJa." is a match and "eyJ." is not; the run
        // must be followed by a dot.
        if (end - at >= 4 && end < text.size() && text[end] == '.') {
            return true;
        }
    }
    return false;
}

bool holdsBearerValue(std::string_view text) {
    for (const std::size_t at : findAllNoCase(text, "bearer")) {
        // Six is the length of "bearer". It must be followed by a blank and then by something that
        // is not blank: "Bearer abc" holds a value, while "Bearer", "Bearer   " and "bearers x" do
        // not.
        std::size_t next = at + 6;
        if (next >= text.size() || !isBlank(text[next])) {
            continue;
        }
        while (next < text.size() && isBlank(text[next])) {
            ++next;
        }
        if (next < text.size()) {
            return true;
        }
    }
    return false;
}

bool holdsSent(std::string_view text, std::span<const std::string> sent) {
    return std::ranges::any_of(sent, [text](const std::string& credential) {
        // An empty credential would be found in every text, so it is skipped.
        return !credential.empty() && text.find(credential) != std::string_view::npos;
    });
}

std::string_view textOf(const rapidjson::Value& value) {
    return {value.GetString(), value.GetStringLength()};
}

bool mustHide(std::string_view text, std::span<const std::string> sent) {
    return looksLikeToken(text) || holdsSent(text, sent);
}

// The body has passed the nesting limit, which bounds the recursion.
void redact(rapidjson::Value& value, std::span<const std::string> sent) {
    // A StringRef makes the document point at redactedMark's bytes rather than copy them.
    const auto mark = rapidjson::StringRef(redactedMark.data(),
                                           static_cast<rapidjson::SizeType>(redactedMark.size()));
    if (value.IsObject()) {
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
            const std::string_view name = textOf(member->name);
            // A credential-named member's value is replaced whole, whatever its type, so nothing
            // beneath it is visited.
            if (isCredentialName(name)) {
                member->value.SetString(mark);
            } else {
                redact(member->value, sent);
            }
            // The name is tested as it was before replacement, so a name that itself holds a sent
            // credential or a token is hidden too.
            if (mustHide(name, sent)) {
                member->name.SetString(mark);
            }
        }
    } else if (value.IsArray()) {
        for (rapidjson::Value& element : value.GetArray()) {
            redact(element, sent);
        }
    } else if (value.IsString() && mustHide(textOf(value), sent)) {
        value.SetString(mark);
    }
}

// Credential members' texts, at any depth.
void collectCredentials(const rapidjson::Value& value, std::vector<std::string>& found) {
    if (value.IsObject()) {
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
            // Only a string value is collected; a credential-named member holding an object or
            // array is searched deeper instead.
            if (isCredentialName(textOf(member->name)) && member->value.IsString()) {
                found.emplace_back(textOf(member->value));
            } else {
                collectCredentials(member->value, found);
            }
        }
    } else if (value.IsArray()) {
        for (const rapidjson::Value& element : value.GetArray()) {
            collectCredentials(element, found);
        }
    }
}

std::string_view kindOf(std::string_view body) {
    // Judged by the first character that is not blank; an empty or all-blank body counts as
    // "text".
    const auto first = std::ranges::find_if_not(body, isBlank);
    if (first == body.end()) {
        return "text";
    }
    if (*first == '{' || *first == '[') {
        return "JSON that cannot be read";
    }
    return *first == '<' ? "HTML" : "text";
}

} // namespace

bool isCredentialName(std::string_view name) {
    static constexpr std::array<std::string_view, 7> parts = {
        "secret", "token", "password", "passwd", "authorization", "bearer", "apikey"};
    std::string folded;
    for (const char c : name) {
        // Separators and blanks are dropped and case is folded before the substring search, so
        // "Access-Token", "client_secret" and "API Key" all match.
        if (c != '_' && c != '-' && c != '.' && !isBlank(c)) {
            folded += lowered(c);
        }
    }
    return std::ranges::any_of(
        parts, [&folded](std::string_view part) { return folded.find(part) != std::string::npos; });
}

bool looksLikeToken(std::string_view text) {
    return holdsJwt(text) || holdsBearerValue(text);
}

std::vector<std::string> sentCredentials(const QNetworkRequest& request, std::string_view body) {
    std::vector<std::string> found;
    const std::string authorization = request.rawHeader("Authorization").toStdString();
    const std::size_t space = authorization.find(' ');
    // The scheme word before the first space is dropped, so "Bearer abc123xyz" yields "abc123xyz".
    // A missing header pushes an empty string, which the length filter below removes.
    found.push_back(space == std::string::npos ? authorization : authorization.substr(space + 1));
    rapidjson::Document document;
    // parseReply returns a fault on failure, so the negation means the body parsed.
    if (!body.empty() && !json::parseReply(body, document)) {
        collectCredentials(document, found);
    }
    // Anything shorter than minSentCredential is dropped, including empty strings.
    std::erase_if(found, [](const std::string& text) { return text.size() < minSentCredential; });
    return found;
}

void keepSentCredentials(QNetworkRequest& request, const std::vector<std::string>& credentials) {
    QStringList list;
    for (const std::string& credential : credentials) {
        list.push_back(QString::fromStdString(credential));
    }
    request.setAttribute(sentCredentialsAttribute, list);
}

std::vector<std::string> keptCredentials(const QNetworkRequest& request) {
    std::vector<std::string> credentials;
    for (const QString& credential : request.attribute(sentCredentialsAttribute).toStringList()) {
        credentials.push_back(credential.toStdString());
    }
    return credentials;
}

std::optional<std::string> redactedJson(std::string_view body, std::span<const std::string> sent) {
    rapidjson::Document document;
    // A body that does not parse gives nothing, and the caller then describes the body instead of
    // showing it.
    if (json::parseReply(body, document)) {
        return std::nullopt;
    }
    redact(document, sent);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string boundedText(std::string_view text, std::size_t max) {
    if (text.size() <= max) {
        return std::string(text);
    }
    // The cut steps back over UTF-8 continuation bytes: if "é" takes bytes 4 and 5 and max is 5,
    // byte 5 is a continuation byte, so the text keeps only "abcd".
    std::size_t cut = max;
    // Not within a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // The result is longer than max by the ellipsis and the total-size note.
    return fmt::format("{}… ({} bytes in all)", text.substr(0, cut), text.size());
}

std::string shownText(std::string_view text, std::span<const std::string> sent) {
    // A hidden text becomes the mark alone and is never bounded.
    return mustHide(text, sent) ? std::string(redactedMark) : boundedText(text);
}

std::string addressWithoutQuery(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<int>(url.size())),
                      QUrl::TolerantMode);
    return boundedText(
        parsed.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toStdString());
}

std::string bodyNotShown(int status, std::string_view body) {
    return fmt::format("<body not shown: status {}, {}, {} bytes>", status, kindOf(body),
                       body.size());
}

std::string redactedBody(int status, std::string_view body, std::span<const std::string> sent) {
    // An empty body gives an empty string, not a note describing it.
    if (body.empty()) {
        return {};
    }
    std::optional<std::string> json = redactedJson(body, sent);
    return json ? std::move(*json) : bodyNotShown(status, body);
}

std::string shownBody(int status, std::string_view body, std::span<const std::string> sent) {
    // The text of a body not shown is far below the bound.
    return boundedText(redactedBody(status, body, sent));
}

std::string shownBody(const Response& response) {
    // Redacts with the credentials kept on the reply's own request.
    return shownBody(response.httpCode(), response.data(),
                     keptCredentials(response.reply().request()));
}

} // namespace webNew
