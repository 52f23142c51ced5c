/*
 * Sets up and tears down each importer test around the simulation. SetUp initializes COM, resets
 * the simulation, turns on recording in the call log, registers the classes and makes a fresh
 * QbImporter. Helpers write company files as JSON into the temporary folder, open a session on
 * them, build message sets, read the call log and decode the importer's serialized queue.
 */
#include "proxy/tests/importer_fixture.h"

#include "platform/qbfc/registration.h"
#include "platform/qbfc/simulation.h"

#include <fstream>
#include <unistd.h>

namespace importertest {

void ImporterTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    qbfc::resetSimulation();
    // The tests read what the importer asked of the stand-in.
    qbfc::callLog().setRecording(true);
    ASSERT_TRUE(qbfc::registerClasses());
    importer = std::make_unique<QbImporter>();
}

void ImporterTest::TearDown() {
    // The importer is released first, while COM is still initialized and before the simulation is
    // reset.
    importer.reset();
    qbfc::resetSimulation();
    qbfc::callLog().setRecording(false);
    for (const auto& file : files_) {
        std::filesystem::remove(file);
    }
    CoUninitialize();
}

std::wstring ImporterTest::writeCompany(const nlohmann::json& patch) {
    nlohmann::json file = {{"format", "qbw-json"}, {"version", 1}};
    // Keys of patch override the defaults, and a null in patch removes a key, as JSON merge patch
    // does.
    file.merge_patch(patch);
    // The process id and the count of files written so far keep names unique within a test and
    // across concurrent test processes.
    const auto path = std::filesystem::temp_directory_path() /
                      ("proxy_importer_test_" + std::to_string(getpid()) + "_" +
                       std::to_string(files_.size()) + ".qbw");
    std::ofstream(path) << file.dump();
    files_.push_back(path);
    return path.wstring();
}

void ImporterTest::open(const std::wstring& file) {
    ASSERT_EQ(importer->sessionManager->OpenConnection2("", "Test", 1), S_OK);
    ASSERT_EQ(importer->sessionManager->BeginSession(file.c_str(), 2), S_OK);
}

IMsgSetRequestPtr ImporterTest::newSet() {
    IMsgSetRequestPtr set = importer->sessionManager->CreateMsgSetRequest(L"US", 13, 0);
    set->GetAttributes()->PutOnError(1);
    return set;
}

std::vector<nlohmann::json> ImporterTest::calls(const char* name) {
    return qbfc::callLog().calls(name);
}

std::vector<std::string> ImporterTest::callNames() {
    std::vector<std::string> names;
    for (const auto& entry : qbfc::callLog().entries()) {
        names.push_back(entry.at("call").get<std::string>());
    }
    return names;
}

std::wstring text(const _bstr_t& value) {
    // A null BSTR gives an empty string; passing the length keeps any embedded null characters.
    return value.GetBSTR() ? std::wstring(value.GetBSTR(), value.length()) : std::wstring();
}

std::deque<nlohmann::json> ImporterTest::extractQueue() {
    std::deque<nlohmann::json> queue;
    for (const FrameText& message : importer->extractSerialized()) {
        // Each frame's UTF-8 text must be valid JSON, or parse throws.
        queue.push_back(nlohmann::json::parse(message.utf8));
    }
    return queue;
}

} // namespace importertest
