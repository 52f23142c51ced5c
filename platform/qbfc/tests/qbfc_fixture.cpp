/*
 * Gives each test a fresh COM apartment, simulation, call log and session manager, and removes the
 * company files and folders the test created. SetUp must run before any helper, because open,
 * newSet and send all go through manager. TearDown releases manager before it resets the
 * simulation and uninitializes COM. writeCompany and copyOfTestdata name their outputs by process
 * id and a per-test counter. The free functions turn COM values into strings and dates that tests
 * can compare.
 */
#include "platform/qbfc/tests/qbfc_fixture.h"

#include "platform/com/tests/com_support_test_hooks.h"
#include "platform/qbfc/ole_date.h"
#include "platform/qbfc/registration.h"
#include "platform/qbfc/simulation.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qbfctest {

std::wstring testdata(const char* name) {
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).wstring();
}

void QbfcTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    qbfc::resetSimulation();
    // As in the proxy: nothing recorded unless the test turns it on.
    qbfc::callLog().setRecording(false);
    comtest::issuedErrors().clear();
    ASSERT_TRUE(qbfc::registerClasses());
    ASSERT_EQ(manager.CreateInstance(CLSID_QBSessionManager), S_OK);
}

void QbfcTest::TearDown() {
    // Released first, so the manager goes before the simulation is reset and COM is uninitialized.
    manager = nullptr;
    qbfc::resetSimulation();
    comtest::issuedErrors().clear();
    for (const auto& file : files_) {
        std::filesystem::remove(file);
    }
    for (const auto& folder : folders_) {
        std::filesystem::remove_all(folder);
    }
    CoUninitialize();
}

std::wstring QbfcTest::writeCompany(const nlohmann::json& patch) {
    nlohmann::json file = {{"format", "qbw-json"}, {"version", 1}};
    // merge_patch follows JSON Merge Patch: keys in the patch replace or add keys, objects merge
    // recursively, arrays are replaced whole, and null values delete keys.
    file.merge_patch(patch);
    const auto path =
        std::filesystem::temp_directory_path() /
        ("qbfc_test_" + std::to_string(getpid()) + "_" + std::to_string(files_.size()) + ".qbw");
    std::ofstream(path) << file.dump(2);
    files_.push_back(path);
    return path.wstring();
}

std::wstring QbfcTest::copyOfTestdata(const char* name) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("qbfc_copy_" + std::to_string(getpid()) + "_" + std::to_string(folders_.size()));
    // A folder left by an earlier run with the same process id and index is cleared first, because
    // copy_file fails when the target already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folders_.push_back(folder);
    const auto copy = folder / name;
    std::filesystem::copy_file(std::filesystem::path(testdata(name)), copy);
    return copy.wstring();
}

void QbfcTest::open(const std::wstring& file) {
    // An ASSERT inside a helper returns only from the helper, so a failed open does not stop the
    // calling test by itself.
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
}

void QbfcTest::reopen(const std::wstring& file) {
    ASSERT_EQ(manager->EndSession(), S_OK);
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
}

IMsgSetRequestPtr QbfcTest::newSet(short major, short minor) {
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest(L"US", major, minor);
    // 1 is the continue-on-error setting named in the header. Tests that need a set to stop on
    // error call CreateMsgSetRequest directly.
    set->GetAttributes()->PutOnError(1);
    return set;
}

IResponsePtr QbfcTest::send(const IMsgSetRequestPtr& set, long index) {
    IMsgSetResponsePtr answers = manager->DoRequests(set);
    return answers->GetResponseList()->GetAt(index);
}

std::vector<HRESULT> QbfcTest::issuedErrors() const {
    std::vector<HRESULT> codes;
    for (const auto& error : comtest::issuedErrors()) {
        codes.push_back(error.hr);
    }
    return codes;
}

std::vector<std::wstring> texts(const IBSTRListPtr& list) {
    std::vector<std::wstring> result;
    for (long i = 0; i < list->GetCount(); ++i) {
        result.push_back(text(list->GetAt(i)));
    }
    return result;
}

std::wstring text(const _bstr_t& value) {
    // A null BSTR gives an empty string. Using length() keeps any embedded null characters.
    return value.GetBSTR() ? std::wstring(value.GetBSTR(), value.length()) : std::wstring();
}

std::wstring fullName(const IQBBaseRefPtr& ref) {
    // Gives "-" rather than an empty string, so a null reference can be told apart from a name
    // that is empty.
    return ref ? text(ref->GetFullName()->GetValue()) : L"-";
}

double day(const char* date) {
    return *qbfc::parseOleDate(date);
}

std::string contents(const std::wstring& file) {
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace qbfctest
