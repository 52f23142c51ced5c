/*
 * Checks two free functions. httpCodeName gives a code's network error name when it has one and
 * its number otherwise. deserializeUserMetadata reads a metadata document into a map from tenant
 * id to a map from project id to last-opened text. In these tests the reader never throws:
 * unusable input gives an empty map, and entries of the wrong kind are skipped one by one.
 */
#include "identity/frontegg_tenant.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using frontegg::deserializeUserMetadata;

// 0 and 5 have names, while 404, 400 and -5 have none and come back as decimal text, with the
// minus sign kept.
TEST(HttpCodeName, NetworkErrorNamesElseTheNumber) {
    EXPECT_EQ(frontegg::httpCodeName(0), "NoError");
    EXPECT_EQ(frontegg::httpCodeName(5), "OperationCanceledError");
    EXPECT_EQ(frontegg::httpCodeName(404), "404");
    EXPECT_EQ(frontegg::httpCodeName(400), "400");
    EXPECT_EQ(frontegg::httpCodeName(-5), "-5");
    // The lookup cannot tell a status from a network error of the same value.
    EXPECT_EQ(frontegg::httpCodeName(401), "InternalServerError");
}

TEST(UserMetadataDocument, AnythingButATenantsArrayGivesNothing) {
    // Covers text that is not JSON, the empty string, an array root, tenants of the wrong type, a
    // missing tenants key, and a tenants array with no objects in it.
    for (const std::string text : {"not json", "[1,2]", R"({"tenants":"t"})", R"({"other":[]})", "",
                                   R"({"tenants":[1, "x", null]})"}) {
        EXPECT_TRUE(deserializeUserMetadata(text).tenants.empty()) << text;
    }
}

TEST(UserMetadataDocument, ReadsTenantsAndProjectsSkippingNonObjects) {
    // The number 7 and project 3 are skipped. A project without projectId is kept under the key
    // "", and the second "p-1" overwrites the first, so t-1 ends with two projects. A projects
    // value that is not an array leaves t-2 present but empty.
    const auto metadata = deserializeUserMetadata(R"({"tenants":[
        7,
        {"tenantId":"t-1","projects":[3,
            {"projectId":"p-1","lastOpened":"2025-07-06T10:00:00Z"},
            {"lastOpened":"yesterday"},
            {"projectId":"p-1","lastOpened":"later"}]},
        {"tenantId":"t-2","projects":"none"}]})");
    ASSERT_EQ(metadata.tenants.size(), 2u);
    const auto& first = metadata.tenants.at("t-1");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.at("p-1").lastOpened, "later");
    EXPECT_EQ(first.at("").lastOpened, "yesterday");
    EXPECT_TRUE(metadata.tenants.at("t-2").empty());
}

// The second entry for "t" replaces the first one's whole project map instead of merging into it,
// so only "b" remains.
TEST(UserMetadataDocument, LaterTenantReplacesAnEarlierOneWhole) {
    const auto metadata = deserializeUserMetadata(R"({"tenants":[
        {"tenantId":"t","projects":[{"projectId":"a","lastOpened":"1"}]},
        {"tenantId":"t","projects":[{"projectId":"b","lastOpened":"2"}]}]})");
    ASSERT_EQ(metadata.tenants.size(), 1u);
    const auto& projects = metadata.tenants.at("t");
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects.at("b").lastOpened, "2");
}

TEST(UserMetadataDocument, ReadsOnlyTheViewsCharacters) {
    // Only the view's characters are parsed, so the "garbage" after it is never seen and one
    // tenant is read.
    const std::string text = R"({"tenants":[{"tenantId":"t"}]}garbage)";
    EXPECT_EQ(deserializeUserMetadata(std::string_view(text).substr(0, text.find("garbage")))
                  .tenants.size(),
              1u);
}

} // namespace
