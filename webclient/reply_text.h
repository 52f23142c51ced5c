#pragma once
// The one rule for text of a reply that reaches a log line, an error text or a box, on every
// route that carries a credential or a token: a body that is readable JSON is shown redacted and
// cut to an excerpt; any other body (HTML, text, JSON that cannot be read) only by its status,
// kind and length.
//
// Redaction replaces with "<redacted>":
// - the value, of any type, of every member whose name is a credential's in any case or form:
//   the name, lower-cased and without '_', '-', '.' and blanks, contains "secret", "token",
//   "password", "passwd", "authorization", "bearer" or "apikey" (clientSecret, client_secret,
//   access_token, refreshToken, id_token, Authorization...);
// - every string (a member's name or a value) that looks like a token: it holds a JSON Web Token
//   ("eyJ", then base64url text and a dot) or "Bearer " with a value, in any case;
// - every string that holds a credential the request sent (its authorization, the credential
//   members of its JSON body).

#include <QNetworkRequest>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webNew {

class Response;

// The longest excerpt of a reply, or text taken from one, that a log line or a box gets.
inline constexpr std::size_t maxShownBytes = 1024;

inline constexpr std::string_view redactedMark = "<redacted>";

bool isCredentialName(std::string_view name);
bool looksLikeToken(std::string_view text);

// The credentials a request carries: the value of its Authorization header (without its scheme)
// and the texts of the credential members of its JSON body, of 6 bytes and more.
std::vector<std::string> sentCredentials(const QNetworkRequest& request, std::string_view body);
// Kept on a request so that the policies judging its reply can redact them.
void keepSentCredentials(QNetworkRequest& request, const std::vector<std::string>& credentials);
std::vector<std::string> keptCredentials(const QNetworkRequest& request);

// The body as JSON with its credentials redacted, whole; nothing when it is not readable JSON.
std::optional<std::string> redactedJson(std::string_view body,
                                        std::span<const std::string> sent = {});
// The text cut to at most max bytes at a character boundary, with "…" where it was cut; a cut
// text says how long it was.
std::string boundedText(std::string_view text, std::size_t max = maxShownBytes);
// The text bounded, and redacted when it looks like a token or holds a credential sent: a text
// taken from a reply (a member's value) for a box or a log line.
std::string shownText(std::string_view text, std::span<const std::string> sent = {});
// The address as a log line or a box may show it: without its query, fragment and user
// information, which may carry a ticket or a credential; bounded.
std::string addressWithoutQuery(std::string_view url);
// "<body not shown: status 401, HTML, 52 bytes>"; the kind is "HTML", "JSON that cannot be
// read" or "text", by the body's first character.
std::string bodyNotShown(int status, std::string_view body);

// The body of a reply, whole, as callers may read it: the redacted JSON, else bodyNotShown; empty
// for an empty body.
std::string redactedBody(int status, std::string_view body, std::span<const std::string> sent);
// The same bounded, as log lines and messages show it.
std::string shownBody(int status, std::string_view body, std::span<const std::string> sent = {});
// The reply's body by the rule, with the credentials kept on its request.
std::string shownBody(const Response& response);

} // namespace webNew
