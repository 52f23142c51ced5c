#pragma once
// A proxy manager over the QuickBooks stand-in, with the simulation reset around each test,
// company files written from JSON into the temporary folder, and requests sent through the
// dispatcher with their replies as the compact, key-sorted frame text.

#include "proxy/qb_proxy_manager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dispatchtest {

class DispatchTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A company file holding patch merged over an empty valid company; removed after the test.
    std::filesystem::path writeCompany(const nlohmann::json& patch = nlohmann::json::object(),
                                       const std::string& extension = ".qbw");
    // The reply frame to a message.
    std::string send(const nlohmann::json& message);
    std::string send(const std::string& method, const nlohmann::json& data);

    std::unique_ptr<QbProxyManager> manager;

private:
    std::vector<std::filesystem::path> files_;
};

// The frame text of a reply.
std::string frame(const nlohmann::json& reply);
// The frame of the error reply {"QBERR", text, type}.
std::string qbErr(const std::string& text, const std::string& type);

} // namespace dispatchtest
