/*
 * Checks the API error catalogue and the error types built on it. Each code has a numeric value, a
 * name that enumName and parseEnum map both ways, a technical description and a wide user message.
 * Values without an entry give empty texts rather than failing. The ServerError tests show three
 * things: the builders leave the catalogue texts out, copies share the metainfo pointer while
 * clone copies the object, and logInfo joins both texts. The last test shows that
 * ErrorWithCodeImpl carries its template code and a message formatted from {} placeholders.
 */
#include "webclient/api_errors.h"
#include "webclient/error_with_code.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

using api::ErrorCode;

// Each row ties one code to its numeric value, its name, its description and its user message, and
// every lookup is checked against that row. The last row is the odd one: invalid_tenant_metadata
// has a description of its own but shows users the generic internal-error message.
TEST(ApiErrorCatalogue, CodesUsedByTheControllerHaveTheirTexts) {
    struct Row {
        ErrorCode code;
        int value;
        std::string_view name;
        std::string_view description;
        std::wstring_view message;
    };
    const Row rows[] = {
        {ErrorCode::invalid_input, 8, "invalid_input", "One of the request inputs is not valid.",
         L"One of the request inputs is not valid."},
        {ErrorCode::invalid_email, 20, "invalid_email", "The specified email is not valid.",
         L"The specified email is not valid."},
        {ErrorCode::resourse_already_exists, 47, "resourse_already_exists",
         "The specified resource already exists.", L"The specified resource already exists."},
        {ErrorCode::internal_error, 63, "internal_error",
         "The server encountered an internal error.", L"The server encountered an internal error."},
        {ErrorCode::users_service_request_error, 64, "users_service_request_error",
         "The server failed to perform request to user management service.",
         L"The server failed to perform request to user management service."},
        {ErrorCode::oauth_timeout_error, 65, "oauth_timeout_error", "OAuth authorization timeout.",
         L"OAuth authorization timeout."},
        {ErrorCode::invalid_tenant_metadata, 66, "invalid_tenant_metadata",
         "Tenant metadata is incomplete or invalid.", L"The server encountered an internal error."},
    };
    for (const Row& row : rows) {
        // All rows share the same assertions, so the row's name is attached to any failure to tell
        // which row it came from.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.code), row.value);
        EXPECT_EQ(api::enumName(row.code), row.name);
        EXPECT_EQ(api::parseEnum(row.name), row.code);
        // The name table is indexed by the code's numeric value, so invalid_input reads index 8
        // and invalid_email reads index 20.
        EXPECT_EQ(api::errorNames[static_cast<std::size_t>(row.code)], row.name);
        EXPECT_EQ(api::detail::descriptionOf(row.code), row.description);
        EXPECT_EQ(api::detail::errorMessageOf(row.code), row.message);
    }
}

// Names are compared character by character, so the catalogue's spellings stay exactly as they
// are. Value 47 is named resourse_already_exists. The enumerator ending in _2_0 maps to a name
// ending in 2.0, and parseEnum maps that name back.
TEST(ApiErrorCatalogue, NamesKeepTheirSpelling) {
    EXPECT_EQ(api::enumName(static_cast<ErrorCode>(47)), "resourse_already_exists");
    EXPECT_EQ(api::enumName(ErrorCode::module_not_implemented_for_connector_2_0),
              "module_not_implemented_for_connector_2.0");
    EXPECT_EQ(api::parseEnum("module_not_implemented_for_connector_2.0"),
              ErrorCode::module_not_implemented_for_connector_2_0);
    EXPECT_EQ(api::enumName(ErrorCode::invalid_xml_syntax), "invalid_xml_syntax");
    EXPECT_EQ(api::enumName(ErrorCode::bc365_extension_not_found), "bc365_extension_not_found");
}

// parseEnum only accepts a whole name, matched exactly. A different case, a trailing space, a
// prefix of a name or the empty string each give nullopt.
TEST(ApiErrorCatalogue, ParseIsExactAndRejectsRetiredCodes) {
    EXPECT_EQ(api::parseEnum("INVALID_INPUT"), std::nullopt);
    EXPECT_EQ(api::parseEnum(""), std::nullopt);
    EXPECT_EQ(api::parseEnum("invalid_input "), std::nullopt);
    EXPECT_EQ(api::parseEnum("invalid_in"), std::nullopt);
    // Values 27, 44 and 75 lie inside the catalogue's range but have no entry, so both their name
    // and their description are empty.
    for (const int retired : {27, 44, 75}) {
        EXPECT_EQ(api::enumName(static_cast<ErrorCode>(retired)), "") << retired;
        EXPECT_EQ(api::detail::descriptionOf(static_cast<ErrorCode>(retired)), "") << retired;
    }
    // A value past every entry, 200, gives an empty name and an empty message rather than failing.
    EXPECT_EQ(api::enumName(static_cast<ErrorCode>(200)), "");
    EXPECT_EQ(api::detail::errorMessageOf(static_cast<ErrorCode>(200)), L"");
}

// Walks every value below errorCodeLimit and skips those with no name. Each named code must have a
// unique name, parse back to itself, and have both texts. The count of named codes is pinned at
// 79, so adding or retiring a code must update it.
TEST(ApiErrorCatalogue, EveryCodeRoundTripsAndHasTexts) {
    std::set<std::string_view> names;
    int codes = 0;
    for (std::size_t i = 0; i < api::errorCodeLimit; ++i) {
        const auto code = static_cast<ErrorCode>(i);
        const std::string_view name = api::enumName(code);
        if (name.empty()) {
            continue;
        }
        ++codes;
        SCOPED_TRACE(name);
        // insert reports false in second for a name already seen, which marks a duplicate.
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_EQ(api::parseEnum(name), code);
        EXPECT_FALSE(api::detail::descriptionOf(code).empty());
        EXPECT_FALSE(api::detail::errorMessageOf(code).empty());
    }
    EXPECT_EQ(codes, 79);
}

// The generic internal-error message comes in two forms. Values 0, 1 and 28 give it without the
// final period, while 38, 41, 42, 45 and 66 give it with the period.
TEST(ApiErrorCatalogue, InternalFaultsShowTheGenericMessage) {
    for (const int value : {0, 1, 28}) {
        EXPECT_EQ(api::detail::errorMessageOf(static_cast<ErrorCode>(value)),
                  L"The server encountered an internal error")
            << value;
    }
    for (const int value : {38, 41, 42, 45, 66}) {
        const auto code = static_cast<ErrorCode>(value);
        EXPECT_EQ(api::detail::errorMessageOf(code), L"The server encountered an internal error.")
            << value;
        // These codes still keep descriptions of their own, so only the text shown to users is
        // generic.
        EXPECT_NE(api::detail::descriptionOf(code), "The server encountered an internal error.")
            << value;
    }
    // This code's message ends without a period while its description ends with one. The ASSERT
    // stops the test before back() could be called on an empty view.
    const std::wstring_view message72 =
        api::detail::errorMessageOf(ErrorCode::increasing_tenant_max_users_limit_forbidden);
    ASSERT_FALSE(message72.empty());
    EXPECT_NE(message72.back(), L'.');
    EXPECT_EQ(
        api::detail::descriptionOf(ErrorCode::increasing_tenant_max_users_limit_forbidden).back(),
        '.');
}

// Across the whole range, named or not, isServerSideError is true for exactly two codes:
// internal_error and invalid_tenant_metadata.
TEST(ApiErrorCatalogue, OnlyInternalErrorsAreServerSide) {
    for (std::size_t i = 0; i < api::errorCodeLimit; ++i) {
        const auto code = static_cast<ErrorCode>(i);
        EXPECT_EQ(api::isServerSideError(code),
                  code == ErrorCode::internal_error || code == ErrorCode::invalid_tenant_metadata)
            << i;
    }
}

// A metainfo that counts its copies.
class CountedMetainfo : public api::ErrorMetainfo {
public:
    // Keeps a pointer to the caller's counter, so the counter must outlive this metainfo and every
    // copy of it.
    explicit CountedMetainfo(int& copies) : copies_(&copies) {}
    // Bumps the counter on each call, which lets a test tell a shared pointer from a real copy.
    std::unique_ptr<api::ErrorMetainfo> copy() const override {
        ++*copies_;
        return std::make_unique<CountedMetainfo>(*this);
    }

private:
    int* copies_;
};

// buildError fills only what it is given. With no description or message, both stay empty instead
// of being taken from the catalogue, and metainfo stays null.
TEST(ServerError, BuildersLeaveTheCatalogueTextsOut) {
    const auto bare = api::ServerError::buildError(ErrorCode::invalid_email);
    EXPECT_EQ(bare.code(), ErrorCode::invalid_email);
    EXPECT_EQ(bare.message(), L"");
    EXPECT_EQ(bare.description(), "");
    EXPECT_EQ(bare.metainfo(), nullptr);

    // errorDesc sets the description alone and errorMsg sets the message alone; in each case the
    // other text stays empty.
    const auto described =
        api::ServerError::buildError(ErrorCode::invalid_email, errorDesc("address has no domain"),
                                     api::ServerError::ReportError::no);
    EXPECT_EQ(described.description(), "address has no domain");
    EXPECT_EQ(described.message(), L"");

    const auto messaged = api::ServerError::buildError(ErrorCode::users_service_request_error,
                                                       errorMsg(L"Try later"));
    EXPECT_EQ(messaged.message(), L"Try later");
    EXPECT_EQ(messaged.description(), "");
}

// logInfo produces "msg: <message>, tech msg: <description>". An empty description leaves the line
// ending right after "tech msg: ".
TEST(ServerError, LogInfo) {
    const api::ServerError error(ErrorCode::invalid_email, L"The specified email is not valid.", "",
                                 nullptr);
    EXPECT_EQ(error.logInfo(), "msg: The specified email is not valid., tech msg: ");

    // The wide message is written into the log text in UTF-8.
    const api::ServerError wide(ErrorCode::invalid_input, L"caf\u00E9 \u0416", "bad field",
                                nullptr);
    EXPECT_EQ(wide.logInfo(), "msg: caf\xC3\xA9 \xD0\x96, tech msg: bad field");
}

// Copying a ServerError shares the metainfo pointer and never calls copy(). clone calls copy()
// exactly once and gets a distinct object of the same dynamic type, carrying the code and both
// texts over.
TEST(ServerError, CopySharesMetainfoAndCloneCopiesIt) {
    int copies = 0;
    const api::ServerError error(ErrorCode::internal_error, L"m", "d",
                                 std::make_shared<CountedMetainfo>(copies));

    const api::ServerError copied = error;
    EXPECT_EQ(copied.metainfo(), error.metainfo());
    EXPECT_EQ(copies, 0);

    const api::ServerError cloned = error.clone();
    EXPECT_EQ(copies, 1);
    ASSERT_NE(cloned.metainfo(), nullptr);
    EXPECT_NE(cloned.metainfo(), error.metainfo());
    EXPECT_NE(dynamic_cast<CountedMetainfo*>(cloned.metainfo().get()), nullptr);
    EXPECT_EQ(cloned.code(), ErrorCode::internal_error);
    EXPECT_EQ(cloned.message(), L"m");
    EXPECT_EQ(cloned.description(), "d");

    // Cloning an error that has no metainfo leaves the clone's metainfo null.
    const api::ServerError withoutMetainfo = api::ServerError::buildError(ErrorCode::limit_reached);
    EXPECT_EQ(withoutMetainfo.clone().metainfo(), nullptr);
}

// The exception is caught through ErrorWithCodeBase of the enum, which reports the template's
// code, 65 here. The {} placeholder is replaced by the argument.
TEST(ErrorWithCode, CarriesItsCodeAndFormattedMessage) {
    try {
        throw ErrorWithCodeImpl<ErrorCode::oauth_timeout_error>(
            "The request was not processed within {}.", "5min");
    } catch (const ErrorWithCodeBase<ErrorCode>& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::oauth_timeout_error);
        EXPECT_EQ(static_cast<int>(e.errorCode()), 65);
        EXPECT_STREQ(e.what(), "The request was not processed within 5min.");
    }

    const ErrorWithCodeImpl<ErrorCode::invalid_input> invalid(
        "environment with name '{}' not found", std::string("staging"));
    // The same object is also a std::runtime_error, so a handler for the standard type sees the
    // formatted text.
    const std::runtime_error& asRuntime = invalid;
    EXPECT_STREQ(asRuntime.what(), "environment with name 'staging' not found");
    EXPECT_EQ(invalid.errorCode(), ErrorCode::invalid_input);
}

} // namespace
