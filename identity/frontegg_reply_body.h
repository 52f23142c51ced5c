#pragma once
// Reading identity replies safely: the error texts of a body that may be anything (an HTML
// error page, nothing at all), the body of a successful reply that a call needs, and a body
// fit for a log line.

#include "webclient/response.h"

#include <string>
#include <string_view>
#include <vector>

namespace frontegg {

// The entries of the body's "errors" array (texts as they are, other values as JSON); nothing
// when the body is not a JSON object with such an array.
std::vector<std::string> errorTexts(std::string_view body);

// The body of a successful reply that the call reads; a 204 or an empty 200 throws
// std::runtime_error naming the call.
const std::string& requiredBody(const webNew::Response& response, std::string_view call);

// The body with the values of "accessToken", "refreshToken" and "secret" replaced at any depth;
// unchanged when it holds none of them or is not JSON.
std::string redactedBody(std::string body);

} // namespace frontegg
