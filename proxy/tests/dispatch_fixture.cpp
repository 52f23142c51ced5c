/*
 * Sets up the dispatch fixture. Each test starts from a reset simulation with its classes
 * registered and a fresh manager. Company files are JSON patches merged over a minimal valid
 * company and written to uniquely named temporary files, which teardown deletes. Messages go
 * through dispatchRequest, and replies are serialized with the same serializeReply that frame and
 * qbErr use to build expected text.
 */
#include "proxy/tests/dispatch_fixture.h"

#include "platform/qbfc/registration.h"
#include "platform/qbfc/simulation.h"
#include "proxy/request_dispatch.h"
#include "proxy/web_socket_frames.h"

#include <fstream>
#include <unistd.h>

namespace dispatchtest {

void DispatchTest::SetUp() {
    qbfc::resetSimulation();
    ASSERT_TRUE(qbfc::registerClasses());
    manager = std::make_unique<QbProxyManager>();
}

void DispatchTest::TearDown() {
    // The manager is released before the simulation is reset, so it no longer exists when the
    // simulation's state is cleared.
    manager.reset();
    qbfc::resetSimulation();
    for (const auto& file : files_) {
        std::filesystem::remove_all(file);
    }
}

std::filesystem::path DispatchTest::writeCompany(const nlohmann::json& patch,
                                                 const std::string& extension) {
    nlohmann::json company = {{"format", "qbw-json"}, {"version", 1}};
    company.merge_patch(patch);
    // The process id plus the number of files written so far keeps names apart within a test and
    // across concurrent runs; the second file of a test is proxy_dispatch_test_<pid>_1.qbw.
    const auto path = std::filesystem::temp_directory_path() /
                      ("proxy_dispatch_test_" + std::to_string(getpid()) + "_" +
                       std::to_string(files_.size()) + extension);
    std::ofstream(path) << company.dump();
    files_.push_back(path);
    return path;
}

std::string DispatchTest::send(const nlohmann::json& message) {
    return replyFrame(dispatchRequest(*manager, message)).toStdString();
}

std::string DispatchTest::send(const std::string& method, const nlohmann::json& data) {
    return send(nlohmann::json{{"method", method}, {"data", data}});
}

std::string qbErr(const std::string& text, const std::string& type) {
    return frame({{"connectionStatus", "QBERR"}, {"errorMessage", text}, {"type", type}});
}

std::string frame(const nlohmann::json& reply) {
    return serializeReply(reply).toStdString();
}

} // namespace dispatchtest
