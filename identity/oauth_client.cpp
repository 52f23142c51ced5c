#include "identity/oauth_client.h"

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/oauth_service_address.h"
#include "system/u_CreateLogger.h"
#include "webclient/call_deadline.h"
#include "webclient/json_reply.h"
#include "webclient/json_writer.h"
#include "webclient/oauth_error_policies.h"
#include "webclient/reply_text.h"
#include "webclient/request_executor.h"
#include "webclient/service_unreachable.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <optional>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace {

constexpr std::int64_t tokenPollTransferTimeoutMs = 300000;
constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
// The calls as unreadable replies name them; the token address's ticket is left out.
constexpr std::string_view tokenCall = "/token";
// How a box names the service when it cannot be reached.
constexpr std::string_view serviceName = "sign-in service";

// Parses from memory as UTF-8 after dropping a leading byte-order mark; the whole text must
// be one JSON value. The fault, or nothing when the document holds the text.
std::optional<json::ReplyFault> parseJson(std::string_view text, rapidjson::Document& document) {
    if (text.starts_with(utf8Bom)) {
        text.remove_prefix(utf8Bom.size());
    }
    return json::parseReply(text, document);
}

// The first member of that name, or null; a value that is not an object has none.
const rapidjson::Value* findMember(const rapidjson::Value& value, std::string_view key) {
    if (!value.IsObject()) {
        return nullptr;
    }
    for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
        if (std::string_view(member->name.GetString(), member->name.GetStringLength()) == key) {
            return &member->value;
        }
    }
    return nullptr;
}

// A whole number of seconds from text as std::stoi reads it, saturating beyond 32 bits; text
// without a number makes the reply unreadable.
int parseSeconds(const std::string& text, std::string_view key) {
    try {
        return std::stoi(text, nullptr, 10);
    } catch (const std::invalid_argument&) {
        throw json::UnreadableReply(tokenCall,
                                    json::memberProblem(key, "is not a number of seconds"));
    } catch (const std::out_of_range&) {
        const auto sign = text.find_first_not_of(" \t\n\v\f\r");
        return text[sign] == '-' ? std::numeric_limits<int>::min()
                                 : std::numeric_limits<int>::max();
    }
}

// Seconds from now; 0 and values of other types mean no expiry. A lifetime beyond 32 bits of
// seconds saturates: it is further off than any token lives.
dt::Stamp parseExpirationTime(const rapidjson::Value& value, std::string_view key) {
    int seconds = 0;
    if (value.IsNumber()) {
        const double number = std::trunc(value.GetDouble());
        seconds = static_cast<int>(std::clamp<double>(number, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    } else if (value.IsString()) {
        seconds = parseSeconds(value.GetString(), key);
    }
    if (seconds == 0) {
        return dt::Stamp::ZERO;
    }
    dt::Stamp stamp;
    dt::utcNow(stamp).addSecs(seconds);
    return stamp;
}

// The text of a member that the call reads, nothing for null; a missing member or one of another
// kind makes the reply unreadable.
std::optional<std::string> textMember(const rapidjson::Value& document, std::string_view key,
                                      std::string_view call) {
    const rapidjson::Value* value = findMember(document, key);
    if (value == nullptr) {
        throw json::UnreadableReply(call, json::memberProblem(key, "is missing"));
    }
    if (value->IsNull()) {
        return std::nullopt;
    }
    if (!value->IsString()) {
        throw json::UnreadableReply(call, json::memberProblem(key, "is not a text"));
    }
    return std::string(value->GetString(), value->GetStringLength());
}

// While it lives, Qt's messages that quote the text are dropped, others go on as before: Qt
// warns with the whole sign-in address, ticket included, when no browser can be started.
// Messages come from every thread (the network thread's among them): the text is guarded.
class QtMessagesWithout {
public:
    explicit QtMessagesWithout(QString text) {
        const std::lock_guard lock(mutex());
        hidden() = std::move(text);
        previous() = qInstallMessageHandler(&filter);
    }
    ~QtMessagesWithout() {
        const std::lock_guard lock(mutex());
        qInstallMessageHandler(previous());
        hidden().clear();
    }
    QtMessagesWithout(const QtMessagesWithout&) = delete;
    QtMessagesWithout& operator=(const QtMessagesWithout&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    static QString& hidden() {
        static QString text;
        return text;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler next = nullptr;
        {
            const std::lock_guard lock(mutex());
            if (!hidden().isEmpty() && message.contains(hidden())) {
                return;
            }
            next = previous();
        }
        if (next != nullptr) {
            next(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    }
};

bool isPast(const dt::Stamp& stamp) {
    if (stamp == dt::Stamp::ZERO) {
        return false;
    }
    dt::Stamp now;
    return stamp < dt::utcNow(now);
}

// The ticket names one resource under the token address: "", "." and ".." would name
// the address itself or its parent.
void requireTicketSegment(std::string_view ticket) {
    if (ticket.empty() || ticket == "." || ticket == "..") {
        throw ClientError(L"The sign-in service returned an unusable ticket.");
    }
}

std::string authAddress() {
    return oauth::serviceAddress() + "/auth";
}

std::string tokenAddress() {
    return oauth::serviceAddress() + "/token";
}

std::string signInCall(std::string_view endpoint) {
    return "/auth" + std::string(endpoint.substr(0, endpoint.find('?')));
}

// Every request but the long poll holds the GUI thread: it ends within the call time limit,
// over all its attempts and waits.
webNew::Response performBounded(webNew::Request& request, spdlog::logger& logger,
                                net::RequestMethod method, std::string_view body) {
    const webNew::DeadlineScope bound(webNew::callDeadline());
    return webNew::performRequest(request, logger, method, body);
}

webNew::Response performBounded(webNew::Request& request, net::RequestMethod method,
                                std::string_view body) {
    const webNew::DeadlineScope bound(webNew::callDeadline());
    return webNew::performRequest(request, method, body);
}

// The call's failure to reach the OAuth service is told in words, with the service's host.
template <typename Call>
webNew::Response reachingTheService(Call call) {
    try {
        return call();
    } catch (...) {
        webNew::rethrowUnreachable(serviceName, webNew::hostOf(oauth::serviceAddress()));
    }
}

} // namespace

OAuthClient::OAuthClient(std::shared_ptr<PersistentToken> token,
                         std::shared_ptr<BackgroundOperation> operation)
    : token_(std::move(token)), operation_(std::move(operation)) {}

void OAuthClient::setAuthenticationData(webNew::Request& request) {
    request.setBearerAuthentication(token_->accessToken);
}

void OAuthClient::parseOptionalData(const rapidjson::Value&, PersistentToken&) const {}

void OAuthClient::assertAuthUrl(std::string_view) const {}

void OAuthClient::fetchToken() {
    webNew::Request request(authAddress() + authorizeEndpoint(), webNew::ReqFormat::Json,
                            OAuthErrorHandler::INST);
    const webNew::Response response = reachingTheService(
        [&] { return performBounded(request, net::RequestMethod::Get, std::string_view()); });

    const std::string call = signInCall(authorizeEndpoint());
    rapidjson::Document document;
    if (std::optional<json::ReplyFault> fault = parseJson(response.data(), document)) {
        throw json::UnreadableReply(call, std::move(*fault));
    }
    std::optional<std::string> url = textMember(document, "url", call);
    std::optional<std::string> ticket = textMember(document, "guid", call);
    if (!url || !ticket) {
        throw std::logic_error("Cannot parse OAuth data.");
    }
    assertAuthUrl(*url);
    fetchTokenInternal({std::move(*url), std::move(*ticket)});
}

void OAuthClient::fetchTokenInternal(ClientData data) {
    requireTicketSegment(data.ticket);
    operation_->setState(BackgroundOperationState::AwaitingAction);
    operation_->setData<BackgroundNeedOAuthData>(NeedOAuthData{data.url});
    // Without a browser the user can still open the address by hand: the poll goes on. The
    // address's query carries the ticket, which the log must not hold.
    const auto openInBrowser = [&url = data.url] {
        const QtMessagesWithout quiet(QString::fromStdString(url));
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    };
    if (policy_ == HandlePolicy::OpenInBrowser && !openInBrowser()) {
        spdlog::warn("[OAuth] The browser could not be started for the sign-in address {} (query "
                     "not logged); it is shown to be opened by hand",
                     webNew::addressWithoutQuery(data.url));
        if (browserNotStarted_) {
            browserNotStarted_(data.url);
        }
    }

    // The ticket is one path segment, whatever characters the service put in it.
    const QByteArray ticket = QUrl::toPercentEncoding(QString::fromStdString(data.ticket));
    webNew::Request request(fmt::format("{}/{}", tokenAddress(), ticket.toStdString()),
                            webNew::ReqFormat::Json, OAuthLongPollingErrorHandler::INST);
    request.request().setTransferTimeout(static_cast<int>(tokenPollTransferTimeoutMs));
    const webNew::Response response = reachingTheService([&] {
        try {
            return webNew::performLongPollRequest(webNew::RequestExecutor::getInstance(), request,
                                                  net::RequestMethod::Get, std::string_view(),
                                                  longPollClock_);
        } catch (const webNew::ReplyTooLarge&) {
            // Its text names the address, whose path is the ticket; boxes and logs show it.
            throw webNew::ReplyTooLarge(tokenCall);
        }
    });

    const std::string& body = response.data();
    rapidjson::Document document;
    if (std::optional<json::ReplyFault> fault = parseJson(body, document)) {
        throw json::UnreadableReply(tokenCall, std::move(*fault));
    }
    if (const rapidjson::Value* error = findMember(document, "error");
        error != nullptr && error->IsString()) {
        const std::string_view text(error->GetString(), error->GetStringLength());
        // The service's own words reach a box: bounded, and never a token.
        throw ClientError(text.empty()
                              ? std::wstring(L"Authorization failed.")
                              : str::u2w(webNew::shownText(
                                    text, webNew::keptCredentials(response.reply().request()))));
    }

    std::optional<PersistentToken> parsed = parseToken(body);
    if (!parsed) {
        token_->status = PersistentToken::statusNotObtained;
        throw ClientError(L"Cannot parse token data.");
    }
    *token_ = std::move(*parsed);
    token_->status = PersistentToken::statusObtained;
    operation_->setState(BackgroundOperationState::Running);
}

std::optional<PersistentToken> OAuthClient::parseToken(std::string_view text) const {
    rapidjson::Document document;
    if (parseJson(text, document)) {
        return std::nullopt;
    }
    PersistentToken token;
    std::optional<std::string> accessToken = textMember(document, "accessToken", tokenCall);
    if (!accessToken) {
        return std::nullopt;
    }
    token.accessToken = std::move(*accessToken);
    if (findMember(document, "refreshToken") != nullptr) {
        token.refreshToken = textMember(document, "refreshToken", tokenCall).value_or("");
    }
    if (const rapidjson::Value* expiresIn = findMember(document, "expiresIn")) {
        token.expiry = parseExpirationTime(*expiresIn, "expiresIn");
    }
    if (const rapidjson::Value* expiresIn = findMember(document, "refreshTokenExpiresIn")) {
        token.refreshExpiry = parseExpirationTime(*expiresIn, "refreshTokenExpiresIn");
    }
    if (const rapidjson::Value* optionalData = findMember(document, "optionalData");
        optionalData != nullptr && optionalData->IsObject()) {
        parseOptionalData(*optionalData, token);
    }
    return token;
}

void OAuthClient::updateToken() {
    if (isTokenRefreshable() && !isRefreshTokenExpired()) {
        spdlog::info("[OAuth] Try to refresh token");
        refreshToken();
    } else {
        spdlog::info("[OAuth] Try to fetch token");
        fetchToken();
    }
}

void OAuthClient::refreshToken() {
    try {
        webNew::Request request(authAddress() + refreshTokenEndpoint(), webNew::ReqFormat::Json,
                                OAuthErrorHandler::INST);
        rapidjson::Document body;
        body.SetObject();
        json::Writer writer(body);
        writer.write(body, "refreshToken", token_->refreshToken);
        const std::string text = writer.toString();
        const webNew::Response response =
            performBounded(request, net::RequestMethod::Post, std::string_view(text));
        std::optional<PersistentToken> parsed = parseToken(response.data());
        if (!parsed) {
            throw std::runtime_error("no token in the refresh reply");
        }
        std::string extraData = std::move(token_->extraData);
        *token_ = std::move(*parsed);
        token_->extraData = std::move(extraData);
        token_->status = PersistentToken::statusObtained;
        spdlog::info("[OAuth] Token successfully refreshed");
        return;
    } catch (...) {
        spdlog::info("[OAuth] Cannot refresh token");
    }
    fetchToken();
}

bool OAuthClient::isTokenExpired() const {
    return isPast(token_->expiry);
}

bool OAuthClient::isRefreshTokenExpired() const {
    return isPast(token_->refreshExpiry);
}

webNew::Response OAuthClient::run(webNew::Request& request, spdlog::logger& logger,
                                  net::RequestMethod method, std::string_view body) {
    if (token_->accessToken.empty()) {
        fetchToken();
    } else if (isTokenExpired()) {
        updateToken();
    }
    setAuthenticationData(request);
    try {
        return performBounded(request, logger, method, body);
    } catch (const EHttp& e) {
        if (e.status() != 401) {
            throw;
        }
    }
    updateToken();
    setAuthenticationData(request);
    return performBounded(request, method, body);
}

webNew::Response OAuthClient::run(webNew::Request& request, net::RequestMethod method,
                                  std::string_view body) {
    return run(request, *utils::getNullLogger(), method, body);
}
