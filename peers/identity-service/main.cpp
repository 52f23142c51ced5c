// identity-service: the stand-in identity service and OAuth service for the demo and the
// end-to-end tests. Serves until SIGTERM or SIGINT, then exits with 0; exits with 2 when the
// command line is wrong or the server cannot start. Prints where it listens and nothing else:
// tokens and secrets go only to the request record.

#include "peers/identity-service/https_server.h"
#include "peers/identity-service/service_options.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetSSL.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SslLibrary {
    SslLibrary() { Poco::Net::initializeSSL(); }
    ~SslLibrary() { Poco::Net::uninitializeSSL(); }
    SslLibrary(const SslLibrary&) = delete;
    SslLibrary& operator=(const SslLibrary&) = delete;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "identity-service: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = idsvc::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        return fail(options.error());
    }
    if (options->help) {
        std::fputs(idsvc::usageText, stdout);
        return 0;
    }

    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A client that goes away while TLS writes to it must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    const SslLibrary ssl;
    std::unique_ptr<idsvc::RequestRecord> record;
    if (options->recordFile) {
        record = std::make_unique<idsvc::RequestRecord>(*options->recordFile);
        if (!record->isOpen()) {
            return fail("--record: cannot write " + *options->recordFile);
        }
    }
    idsvc::IdentityService service(options->service);
    idsvc::FailureScript script(options->script);
    idsvc::Exchange exchange(service, script, record.get());
    std::unique_ptr<idsvc::HttpsServer> server;
    try {
        server = std::make_unique<idsvc::HttpsServer>(options->port, options->tls, exchange);
    } catch (const Poco::Exception& e) {
        return fail(e.displayText());
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server->port()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.reset();
    return 0;
}
