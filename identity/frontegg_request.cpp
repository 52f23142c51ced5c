#include "identity/frontegg_request.h"

#include "common/wexception.h"
#include "identity/frontegg_error_handler.h"
#include "identity/frontegg_reply_body.h"
#include "webclient/reply_text.h"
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

webNew::Request requestWith(std::string_view url, const FronteggErrorHandler& policy) {
    webNew::Request request(url, webNew::ReqFormat::Json, policy);
    request.request().setTransferTimeout(static_cast<int>(REQUEST_TRANSFER_TIMEOUT.count()));
    return request;
}

} // namespace

webNew::Request prepareRequest(std::string_view url) {
    return requestWith(url, FronteggErrorHandler::INST);
}

webNew::Request prepareRequest(std::string_view url, std::string_view bearerToken) {
    return prepareRequest(url, bearerToken, FronteggErrorHandler::INST);
}

webNew::Request prepareRequest(std::string_view url, std::string_view bearerToken,
                               const FronteggErrorHandler& policy) {
    webNew::Request request = requestWith(url, policy);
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
        // A login reply judged failed still carries its tokens, and an error page may echo the
        // secret sent: neither the log nor the caller gets them.
        std::string redacted = webNew::redactedBody(
            e.status(), e.body(), webNew::sentCredentials(request.request(), body));
        log->error("Request {} {} failed with code {}. Response body: {}, execution time: {}ms",
                   enumName(method), request.request().url().toString().toStdString(), e.status(),
                   webNew::boundedText(redacted), request.executionTime().count());
        return std::unexpected(RequestError{e.status(), std::move(redacted)});
    }
}

std::shared_ptr<spdlog::logger> logger() {
    return spdlog::default_logger();
}

} // namespace frontegg
