// The parser against the W3C XML Conformance Test Suite (edition 2013-09-23), read at run time
// from ../shared/testdata/ beside the project root and unpacked into the build directory.
//
// In scope: the XML 1.0 (5th edition) documents of the catalogue that stand alone (no external
// entities) and are UTF-8, of the types "valid" (must parse) and "not-wf" (must be rejected with
// a syntax error). Out of scope, by design of this parser: other encodings, XML 1.1, the
// namespace recommendations (prefixes are resolved against known URIs, never checked), and
// tests written for earlier editions only. What the parser leaves out within that scope is
// listed in conformance_exceptions.txt, test by test, grouped by the reason.

#include "system/memory_streams.h"
#include "testing/test_files.h"
#include "xml/StaxMain.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using stax::EntityLib;
using stax::Parser;
using stax::Whitespace;
using testing_support::readFile;

#ifndef QBD_SOURCE_DIR
#error "QBD_SOURCE_DIR must name the project root"
#endif

// The groups of conformance_exceptions.txt, which documents each: what the parser leaves out.
const std::set<std::string> reasons = {
    "InternalSubset", "DeclarationContent", "CharacterValidity",
    "NameCharacters", "EndTagName",         "AfterRoot",
    "NoRoot",         "XmlDeclaration",     "CommentContent",
    "CdataEnd",       "Attributes",         "References",
    "Blanks",         "PiContent",
};

// The group for the bodies of valid documents; every other group is for whole documents.
const std::string bodyReason = "PiContent";

// Test id -> the group it is listed in; a test may be listed once for the whole document and
// once for its body.
struct Exceptions {
    std::map<std::string, std::string> documents;
    std::map<std::string, std::string> bodies;
};

Exceptions readExceptions(const fs::path& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in.is_open()) << file;
    Exceptions exceptions;
    std::string reason;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.starts_with("#")) {
            continue;
        }
        if (line.starts_with("[")) {
            reason = line.substr(1, line.find(']') - 1);
            EXPECT_TRUE(reasons.contains(reason)) << "unknown group " << line;
            continue;
        }
        std::istringstream ids(line);
        for (std::string id; ids >> id;) {
            EXPECT_FALSE(reason.empty()) << id << " is listed before any group";
            auto& group = reason == bodyReason ? exceptions.bodies : exceptions.documents;
            EXPECT_TRUE(group.emplace(id, reason).second) << id << " is listed twice";
        }
    }
    return exceptions;
}

// An internal subset: "[" inside the document type declaration before its first '>'.
bool hasInternalSubset(const std::string& content) {
    const std::size_t doctype = content.find("<!DOCTYPE");
    if (doctype == std::string::npos) {
        return false;
    }
    const std::size_t bracket = content.find('[', doctype);
    return bracket != std::string::npos && bracket < content.find('>', doctype);
}

struct TestCase {
    std::string id;
    std::string type; // "valid" or "not-wf"
    fs::path file;
    std::string description;
};

// The suite unpacked once into the build directory, beside this executable. Tests may run in
// parallel processes, so it is unpacked into a folder of its own and renamed into place.
fs::path unpackedSuite(const fs::path& zip) {
    const fs::path buildDir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path target = buildDir / "xmlts20130923";
    if (fs::exists(target / "xmlconf" / "xmlconf.xml")) {
        return target;
    }
    const fs::path staging = buildDir / ("xmlts20130923.unpacking." + std::to_string(getpid()));
    fs::remove_all(staging);
    const std::string command =
        "unzip -q -o '" + zip.string() + "' -d '" + staging.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        fs::remove_all(staging);
        return {};
    }
    std::error_code error;
    fs::rename(staging, target, error);
    fs::remove_all(staging); // left over when another process was first
    return target;
}

// Attribute values of the TEST elements of a catalogue file, read with the parser itself. The
// files are fragments (several top-level elements), so they are wrapped in one root first.
std::vector<std::map<std::string, std::string>> readCatalogue(const fs::path& file) {
    st::String stream("<catalogue>" + readFile(file) + "</catalogue>");
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    parser.open(stream);
    std::vector<std::map<std::string, std::string>> tests;
    std::map<std::string, std::string>* last = nullptr;
    int testDepth = -1;
    while (parser.getRawThing(Whitespace::Trim)) {
        const Parser::Thing& t = parser.current();
        if (t.kind == Parser::Open && t.text == "TEST") {
            testDepth = t.depth;
            auto& test = tests.emplace_back();
            for (const char* name :
                 {"ID", "TYPE", "ENTITIES", "URI", "RECOMMENDATION", "EDITION", "VERSION"}) {
                std::string value;
                if (parser.queryParam(0, name, value)) {
                    test[name] = value;
                }
            }
            last = &test;
        } else if (t.kind == Parser::Text && last && t.depth == testDepth + 1) {
            (*last)["description"] += t.text.str();
        }
    }
    return tests;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// UTF-8 (or its ASCII subset) as far as the document says: no UTF-16 byte-order mark and no
// other encoding declared.
bool isUtf8Document(const std::string& content) {
    if (content.starts_with("\xFE\xFF") || content.starts_with("\xFF\xFE")) {
        return false;
    }
    const std::size_t start = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (content.compare(start, 5, "<?xml") != 0) {
        return true;
    }
    static const std::regex encoding(R"(encoding\s*=\s*["']([^"']*)["'])");
    const std::string declaration = content.substr(start, content.find("?>", start) - start);
    std::smatch match;
    if (!std::regex_search(declaration, match, encoding)) {
        return true;
    }
    const std::string name = lower(match[1]);
    return name == "utf-8" || name == "us-ascii" || name == "ascii";
}

bool inScope(const std::map<std::string, std::string>& test) {
    const auto value = [&](const char* name) {
        const auto it = test.find(name);
        return it != test.end() ? it->second : std::string();
    };
    const std::string type = value("TYPE");
    const std::string entities = value("ENTITIES");
    const std::string recommendation = value("RECOMMENDATION");
    const std::string edition = value("EDITION");
    const std::string version = value("VERSION");
    return (type == "valid" || type == "not-wf") && (entities.empty() || entities == "none") &&
           (recommendation.empty() || recommendation.starts_with("XML1.0")) &&
           (edition.empty() || edition.find('5') != std::string::npos) &&
           (version.empty() || version.find("1.0") != std::string::npos);
}

std::vector<TestCase> collectTests(const fs::path& suite) {
    const fs::path root = suite / "xmlconf";
    const std::string master = readFile(root / "xmlconf.xml");
    static const std::regex entity(R"(<!ENTITY\s+[\w.-]+\s+SYSTEM\s+"([^"]+\.xml)\")");
    std::vector<TestCase> cases;
    for (std::sregex_iterator it(master.begin(), master.end(), entity), end; it != end; ++it) {
        const fs::path catalogue = root / (*it)[1].str();
        for (const auto& test : readCatalogue(catalogue)) {
            if (!inScope(test)) {
                continue;
            }
            const fs::path file = catalogue.parent_path() / test.at("URI");
            if (!isUtf8Document(readFile(file))) {
                continue;
            }
            cases.push_back({test.at("ID"), test.at("TYPE"), file,
                             test.count("description") ? test.at("description") : ""});
        }
    }
    return cases;
}

// The document without its document type declaration, internal subset included: the subset's
// brackets, quoted literals, comments and processing instructions are stepped over. Empty when
// the document has no such declaration.
std::string withoutDocumentType(const std::string& content) {
    const std::size_t start = content.find("<!DOCTYPE");
    if (start == std::string::npos) {
        return "";
    }
    int brackets = 0;
    for (std::size_t i = start + 9; i < content.size(); ++i) {
        const char c = content[i];
        // Steps over what may hold brackets or '>' of its own; false when it does not end.
        const auto skip = [&](std::string_view end, std::size_t from) {
            const std::size_t at = content.find(end, from);
            i = at == std::string::npos ? content.size() : at + end.size() - 1;
            return at != std::string::npos;
        };
        if (c == '"' || c == '\'') {
            if (!skip(std::string_view(&content[i], 1), i + 1)) {
                return "";
            }
        } else if (content.compare(i, 4, "<!--") == 0) {
            if (!skip("-->", i + 4)) {
                return "";
            }
        } else if (content.compare(i, 2, "<?") == 0) {
            if (!skip("?>", i + 2)) {
                return "";
            }
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets == 0) {
            return content.substr(0, start) + content.substr(i + 1);
        }
    }
    return "";
}

// Empty when the parser reads the whole document; else the syntax error's message.
std::string syntaxErrorInText(std::string content) {
    st::String stream(std::move(content));
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    parser.open(stream);
    try {
        while (parser.getRawThing(Whitespace::Keep)) {
        }
    } catch (const stax::EXmlSyntax& e) {
        return e.what();
    }
    return "";
}

std::string syntaxErrorIn(const fs::path& file) {
    return syntaxErrorInText(readFile(file));
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    text.erase(
        std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
        text.end());
    return text;
}

class W3cConformance : public testing::Test {
protected:
    void SetUp() override {
        const fs::path zip =
            fs::path(QBD_SOURCE_DIR) / ".." / "shared" / "testdata" / "xmlts20130923.zip";
        if (!fs::exists(zip)) {
            GTEST_SKIP() << "The conformance suite is not at " << zip;
        }
        suite = unpackedSuite(zip);
        ASSERT_FALSE(suite.empty()) << "could not unzip " << zip;
        tests = collectTests(suite);
        exceptions = readExceptions(fs::path(QBD_SOURCE_DIR) / "xml" / "tests" /
                                    "conformance_exceptions.txt");
    }

    fs::path suite;
    std::vector<TestCase> tests;
    Exceptions exceptions;
};

// The outcome of a run over documents: what differs from the catalogue and is not listed, and
// what is listed but conforms after all.
struct Outcome {
    std::vector<std::string> failures;
    std::vector<std::string> stale;
    std::map<std::string, int> conforming; // by type, listed exceptions not counted

    // `expected`: true for a document that must parse; `error`: what parsing it gave.
    void record(const TestCase& test, bool expected, const std::string& error,
                const std::map<std::string, std::string>& listed) {
        const bool parsed = error.empty();
        const bool excepted = listed.contains(test.id);
        if (parsed != expected && !excepted) {
            failures.push_back(test.id + " (" + test.type + ") " +
                               (parsed ? std::string("accepted") : error) + ": " +
                               oneLine(test.description));
        } else if (parsed == expected && excepted) {
            stale.push_back(test.id);
        } else if (parsed == expected) {
            ++conforming[test.type];
        }
    }

    void expectClean(const std::map<std::string, std::string>& listed,
                     const std::set<std::string>& seen) {
        for (const auto& [id, reason] : listed) {
            if (!seen.contains(id)) {
                stale.push_back(id + " (not among the documents)");
            }
        }
        std::ostringstream report;
        for (const std::string& f : failures) {
            report << "\n  " << f;
        }
        EXPECT_TRUE(failures.empty())
            << failures.size() << " gave the wrong result:" << report.str();
        std::ostringstream staleReport;
        for (const std::string& s : stale) {
            staleReport << " " << s;
        }
        EXPECT_TRUE(stale.empty())
            << "listed exceptions that no longer apply:" << staleReport.str();
    }
};

TEST_F(W3cConformance, StandaloneUtf8DocumentsParseOrAreRejectedAsTheCatalogueSays) {
    // The catalogue holds over a thousand such documents; fewer means it was not read.
    ASSERT_GT(tests.size(), 1000u);
    Outcome outcome;
    std::set<std::string> seen;
    for (const TestCase& test : tests) {
        seen.insert(test.id);
        const auto listed = exceptions.documents.find(test.id);
        if (listed != exceptions.documents.end() && listed->second == "InternalSubset") {
            EXPECT_TRUE(hasInternalSubset(readFile(test.file)))
                << test.id << " is listed for an internal subset it does not have";
        }
        outcome.record(test, test.type == "valid", syntaxErrorIn(test.file), exceptions.documents);
    }
    outcome.expectClean(exceptions.documents, seen);
    std::cout << "[          ] " << tests.size() << " documents, " << outcome.conforming["valid"]
              << " valid and " << outcome.conforming["not-wf"] << " not-wf conforming, "
              << exceptions.documents.size() << " listed\n";
    EXPECT_GT(outcome.conforming["not-wf"], 500);
}

// Valid documents nearly all carry an internal subset, which the parser does not read; their
// bodies, the declaration cut out, must parse all the same (references to the entities it
// declared become "?").
TEST_F(W3cConformance, ValidDocumentsParseWithoutTheirDocumentTypeDeclaration) {
    Outcome outcome;
    std::set<std::string> seen;
    for (const TestCase& test : tests) {
        if (test.type != "valid") {
            continue;
        }
        std::string body = withoutDocumentType(readFile(test.file));
        if (body.empty()) {
            continue;
        }
        seen.insert(test.id);
        outcome.record(test, true, syntaxErrorInText(std::move(body)), exceptions.bodies);
    }
    outcome.expectClean(exceptions.bodies, seen);
    std::cout << "[          ] " << seen.size() << " bodies, " << outcome.conforming["valid"]
              << " conforming, " << exceptions.bodies.size() << " listed\n";
    EXPECT_GT(outcome.conforming["valid"], 500);
}

// Whatever the suite holds, in or out of scope and in any encoding, the parser ends every
// document with a result or a syntax error, never with anything else.
TEST_F(W3cConformance, EveryDocumentEndsWithAResultOrASyntaxError) {
    int documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(suite / "xmlconf")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string extension = entry.path().extension().string();
        if (extension != ".xml" && extension != ".ent" && extension != ".dtd") {
            continue;
        }
        ++documents;
        EXPECT_NO_THROW(syntaxErrorIn(entry.path())) << entry.path();
    }
    EXPECT_GT(documents, 2000);
}

} // namespace
