#pragma once
// The record of every request the service received: one JSON object a line with the method,
// the path, the query, the headers that matter to the clients and the body, flushed as it is
// written so that a reader sees the requests of a run that ended abruptly.

#include "peers/identity-service/http_exchange.h"

#include <fstream>
#include <mutex>
#include <string>

namespace idsvc {

class RequestRecord {
public:
    // Creates or empties the file.
    explicit RequestRecord(const std::string& file);

    bool isOpen() const { return out_.is_open(); }
    // Safe from several threads.
    void write(const HttpRequest& request);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

// The line of a request, without its line break.
std::string recordLine(const HttpRequest& request);

} // namespace idsvc
