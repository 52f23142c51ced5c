#pragma once
// A session manager made through the COM registry, with the simulation reset around each test,
// and company files written from JSON into the temporary folder.

#include "platform/qbfc/qbfc16.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qbfctest {

std::wstring testdata(const char* name);

class QbfcTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A company file holding json (merged over an empty valid company); removed after the test.
    std::wstring writeCompany(const nlohmann::json& patch);
    // A copy of a sample company file in a folder of its own, which adds may change; removed
    // after the test.
    std::wstring copyOfTestdata(const char* name);
    // Connects and begins a session on the file; fails the test if either step fails.
    void open(const std::wstring& file);
    // Ends the session and begins another on the file.
    void reopen(const std::wstring& file);
    // A message set for version 13.0 that continues on error.
    IMsgSetRequestPtr newSet(short major = 13, short minor = 0);
    // Sends the set and returns response i.
    IResponsePtr send(const IMsgSetRequestPtr& set, long index = 0);
    // The HRESULTs that the wrappers handed to _com_issue_errorex during the test.
    std::vector<HRESULT> issuedErrors() const;

    IQBSessionManagerPtr manager;

private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
};

// The texts of a list of texts.
std::vector<std::wstring> texts(const IBSTRListPtr& list);
std::wstring text(const _bstr_t& value);
// A reference's FullName; "-" for a null reference.
std::wstring fullName(const IQBBaseRefPtr& ref);
// "YYYY-MM-DD" as an OLE date.
double day(const char* date);
// The bytes of a file.
std::string contents(const std::wstring& file);

} // namespace qbfctest
