#pragma once
// A request as the service sees it and the reply it makes, free of any server library, so that
// the service's logic can be exercised in process.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace idsvc {

struct HttpRequest {
    std::string method;
    std::string path;                           // without query
    std::string query;                          // after "?", empty when none
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    // The header's value, or "" when it is missing.
    std::string header(const std::string& lowerCaseName) const {
        const auto found = headers.find(lowerCaseName);
        return found != headers.end() ? found->second : std::string();
    }
};

struct HttpReply {
    int status = 200;
    std::string body; // JSON, unless a "Content-Type" of the headers says otherwise
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Above zero: the body is sent a byte at a time, this long apart.
    std::chrono::milliseconds byteInterval{0};
    // Above zero: the body is sent over and over up to this many bytes, announced.
    std::size_t repeatTo = 0;
    // The body is sent over and over without end, none announced.
    bool endless = false;
};

} // namespace idsvc
