/*
 * Appends one compact JSON line per request to a file that is emptied at construction. Only three
 * headers are copied, and the lock covers just the write, so lines from concurrent requests never
 * interleave.
 */
#include "peers/identity-service/request_record.h"

#include <array>
#include <nlohmann/json.hpp>

namespace idsvc {

namespace {

constexpr std::array<const char*, 3> recordedHeaders = {"authorization", "content-type",
                                                        "frontegg-tenant-id"};

} // namespace

RequestRecord::RequestRecord(const std::string& file)
    : out_(file, std::ios::binary | std::ios::trunc) {}

void RequestRecord::write(const HttpRequest& request) {
    // The line is built before locking, so formatting does not hold up other writers.
    const std::string line = recordLine(request) + '\n';
    std::lock_guard lock(mutex_);
    out_ << line;
    out_.flush();
}

std::string recordLine(const HttpRequest& request) {
    nlohmann::json headers = nlohmann::json::object();
    for (const char* name : recordedHeaders) {
        if (const auto found = request.headers.find(name); found != request.headers.end()) {
            headers[name] = found->second;
        }
    }
    const nlohmann::json line = {{"method", request.method},
                                 {"path", request.path},
                                 {"query", request.query},
                                 {"headers", headers},
                                 {"body", request.body}};
    // An indent of -1 keeps the object on one line with its line breaks escaped. Invalid UTF-8 in
    // any field is replaced instead of throwing.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace idsvc
