/*
 * Tests ProjectId, a string identifier whose equal texts share one stored copy and which compares,
 * hashes and orders by its bytes. It also tests ProjectIdStorage, a holder that can be set any
 * number of times until finalize() fixes its value. newId() produces fresh braced 38-character
 * ids, and the JSON form is the plain string. Interning is checked from four threads at once.
 */
#include "identity/project_id.h"
#include "webclient/tests/logic_error_of.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

TEST(ProjectIdTest, EqualTextsShareOneEntry) {
    // A default id equals the one built from an empty string.
    EXPECT_EQ(ProjectId(), ProjectId(std::string()));
    const ProjectId a(std::string("alpha"));
    const ProjectId b(std::string("alpha"));
    EXPECT_EQ(a, b);
    // One interned copy: both views point at the same bytes.
    EXPECT_EQ(a.value().data(), b.value().data());
    EXPECT_EQ(std::hash<ProjectId>{}(a), std::hash<ProjectId>{}(b));
    // The hash is that of the plain text, so an id and its string land in the same bucket. A
    // trailing space makes a different id.
    EXPECT_EQ(std::hash<ProjectId>{}(a), std::hash<std::string>{}("alpha"));
    EXPECT_FALSE(a == ProjectId(std::string("alpha ")));
}

// Comparison works byte by byte, and a prefix comes before any longer text that starts with it.
TEST(ProjectIdTest, OrdersBytewiseWithPrefixFirst) {
    const ProjectId a(std::string("a"));
    const ProjectId ab(std::string("ab"));
    const ProjectId b(std::string("b"));
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(ab < b);
    EXPECT_FALSE(ab < a);
    EXPECT_FALSE(a < a);
    // Bytes compare unsigned: a UTF-8 lead byte sorts after ASCII.
    EXPECT_TRUE(ProjectId(std::string("z")) < ProjectId(std::string("\xC3\xA9")));
}

TEST(ProjectIdTest, NewIdsAreFreshBracedUuids) {
    const ProjectId first = ProjectId::newId();
    const ProjectId second = ProjectId::newId();
    EXPECT_NE(first, second);
    for (const ProjectId& id : {first, second}) {
        // 38 characters are the 36-character UUID text plus its two braces.
        ASSERT_EQ(id.value().size(), 38u);
        EXPECT_EQ(id.value().front(), '{');
        EXPECT_EQ(id.value().back(), '}');
    }
}

TEST(ProjectIdTest, JsonFormIsTheText) {
    const ProjectId id(std::string("project-7"));
    const nlohmann::json j = id;
    EXPECT_EQ(j, nlohmann::json("project-7"));
    EXPECT_EQ(j.get<ProjectId>(), id);

    ProjectId target(std::string("kept"));
    // Reading a number throws json::type_error, and the target keeps its previous value "kept".
    EXPECT_THROW(from_json(nlohmann::json(42), target), nlohmann::json::type_error);
    EXPECT_EQ(target.value(), "kept");
}

TEST(ProjectIdTest, InterningIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<std::unordered_set<ProjectId>> seen(4);
    for (int t = 0; t < 4; ++t) {
        // Each of four threads inserts 500 ids built from 50 texts, so each set must end with
        // exactly 50 distinct ids despite the concurrent interning.
        threads.emplace_back([&set = seen[t]] {
            for (int i = 0; i < 500; ++i) {
                set.insert(ProjectId("p" + std::to_string(i % 50)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& set : seen) {
        EXPECT_EQ(set.size(), 50u);
        EXPECT_TRUE(set.contains(ProjectId(std::string("p49"))));
    }
}

TEST(ProjectIdStorageTest, FinalizeNeedsAnIdentifier) {
    ProjectIdStorage storage;
    // A new storage reads as the empty id, and finalizing it throws with this message.
    EXPECT_EQ(storage.get(), ProjectId());
    EXPECT_EQ(webtest::logicErrorOf([&] { storage.finalize(); }),
              "Project ID must be set before finalize() is called.");
    // An empty id counts as unset, so finalize still throws and the storage stays writable.
    storage.set(ProjectId());
    EXPECT_THROW(storage.finalize(), std::logic_error);
    // Still open: it can be set, replaced and then finalised.
    storage.set(ProjectId(std::string("first")));
    storage.set(ProjectId(std::string("second")));
    EXPECT_EQ(storage.get().value(), "second");
}

TEST(ProjectIdStorageTest, FinalisedStorageIsReadOnly) {
    ProjectIdStorage storage;
    storage.set(ProjectId(std::string("fixed")));
    // Once finalized, set() throws and the value stays "fixed". A second finalize() is accepted
    // and changes nothing.
    storage.finalize();
    EXPECT_EQ(webtest::logicErrorOf([&] { storage.set(ProjectId(std::string("other"))); }),
              "Cannot set value on immutable object");
    EXPECT_EQ(storage.get().value(), "fixed");
    EXPECT_NO_THROW(storage.finalize());
    EXPECT_EQ(storage.get().value(), "fixed");
}

} // namespace
