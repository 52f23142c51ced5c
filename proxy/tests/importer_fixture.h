#pragma once
// An importer over the QuickBooks stand-in, with the simulation reset around each test and
// company files written from JSON into the temporary folder.

#include "proxy/qb_importer.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace importertest {

class ImporterTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A company file holding patch merged over an empty valid company; removed after the test.
    std::wstring writeCompany(const nlohmann::json& patch = nlohmann::json::object());
    // Connects and begins a session on the file directly through the session manager.
    void open(const std::wstring& file);
    // The importer's result queue, each message read back from its frame text.
    std::deque<nlohmann::json> extractQueue();
    // A message set for version 13.0 that continues on error.
    IMsgSetRequestPtr newSet();

    // The call log's entries of one call, and the names of all calls in order.
    static std::vector<nlohmann::json> calls(const char* name);
    static std::vector<std::string> callNames();

    std::unique_ptr<QbImporter> importer;

private:
    std::vector<std::filesystem::path> files_;
};

std::wstring text(const _bstr_t& value);

} // namespace importertest
