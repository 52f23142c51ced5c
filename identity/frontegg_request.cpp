#include "identity/frontegg_request.h"

#include "common/wexception.h"
#include "identity/frontegg_error_handler.h"
#include "webclient/request_executor.h"

#include <algorithm>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <utility>

namespace frontegg {

namespace {

// Hands every line on to another logger, which then applies its own level and sinks.
class ForwardingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    explicit ForwardingSink(std::shared_ptr<spdlog::logger> target) : target_(std::move(target)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        target_->log(msg.time, msg.source, msg.level, msg.payload);
    }
    void flush_() override { target_->flush(); }

private:
    std::shared_ptr<spdlog::logger> target_;
};

// The executor writes whole reply bodies at trace level, and identity replies carry access
// tokens and client secrets: its lines reach the default logger at debug level and above only.
std::shared_ptr<spdlog::logger> executorLogger(const std::shared_ptr<spdlog::logger>& target) {
    auto forwarding =
        std::make_shared<spdlog::logger>(target->name(), std::make_shared<ForwardingSink>(target));
    forwarding->set_level(std::max(target->level(), spdlog::level::debug));
    return forwarding;
}

// Called by the executor after every attempt.
void loggerErrorHandler(spdlog::logger& log, const webNew::Response& response) {
    static const std::string FRONTEGG_TRACE_ID = "frontegg-trace-id";
    const int code = response.httpCode();
    if (code >= 200 && code <= 299) {
        return;
    }
    if (const std::optional<std::string> traceId = response.getHeader(FRONTEGG_TRACE_ID)) {
        log.info("[header] '{}' - '{}'", FRONTEGG_TRACE_ID, *traceId);
    }
}

} // namespace

webNew::Request prepareRequest(std::string_view url) {
    webNew::Request request(url, webNew::ReqFormat::Json, FronteggErrorHandler::INST);
    request.request().setTransferTimeout(static_cast<int>(REQUEST_TRANSFER_TIMEOUT.count()));
    return request;
}

webNew::Request prepareRequest(std::string_view url, std::string_view bearerToken) {
    webNew::Request request = prepareRequest(url);
    request.setBearerAuthentication(std::string(bearerToken));
    return request;
}

Expected<webNew::Response> performRequestWithOutcome(webNew::Request& request,
                                                     net::RequestMethod method,
                                                     std::string_view body) {
    const std::shared_ptr<spdlog::logger> log = logger();
    const std::shared_ptr<spdlog::logger> executorLog = executorLogger(log);
    webNew::LoggerWrapper wrapper{executorLog.get(), &loggerErrorHandler};
    try {
        return webNew::performRequest(request, wrapper, method, body);
    } catch (const EHttp& e) {
        log->error("Request {} {} failed with code {}. Response body: {}, execution time: {}ms",
                   enumName(method), request.request().url().toString().toStdString(), e.status(),
                   e.body(), request.executionTime().count());
        return std::unexpected(RequestError{e.status(), e.body()});
    }
}

std::shared_ptr<spdlog::logger> logger() {
    return spdlog::default_logger();
}

} // namespace frontegg
