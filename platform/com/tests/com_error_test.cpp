/*
 * Checks the error-code layer on its own: the numeric values of the standard HRESULTs, the text
 * _com_error::ErrorMessage gives for known, unknown and registered codes, the Description a raiser
 * attaches, and that _com_issue_error throws. Registered messages live in a process-wide table, so
 * the test that registers texts removes them again before it ends.
 */
#include "platform/com/com_error.h"
#include "platform/com/error_messages.h"

#include <exception>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace {

// A catch of std::exception therefore lets a _com_error pass through to a COM-specific handler.
static_assert(!std::is_base_of_v<std::exception, _com_error>,
              "a handler for standard exceptions must not catch COM errors");

// Severity bit 31, FACILITY_ITF (4) in bits 16 to 26 and code 0x0408 give 0x80000000 | 0x00040000
// | 0x0408 = 0x80040408.
constexpr HRESULT cannotStart = com::makeHResult(SEVERITY_ERROR, FACILITY_ITF, 0x0408);

TEST(ComErrorTest, CodesHaveTheirWellKnownValues) {
    EXPECT_EQ(static_cast<unsigned>(E_POINTER), 0x80004003U);
    EXPECT_EQ(static_cast<unsigned>(E_NOINTERFACE), 0x80004002U);
    EXPECT_EQ(static_cast<unsigned>(E_FAIL), 0x80004005U);
    EXPECT_EQ(static_cast<unsigned>(E_OUTOFMEMORY), 0x8007000EU);
    EXPECT_EQ(static_cast<unsigned>(E_INVALIDARG), 0x80070057U);
    EXPECT_EQ(static_cast<unsigned>(REGDB_E_CLASSNOTREG), 0x80040154U);
    EXPECT_EQ(static_cast<unsigned>(CO_E_NOTINITIALIZED), 0x800401F0U);
    EXPECT_EQ(static_cast<unsigned>(cannotStart), 0x80040408U);
    // As a signed 32-bit HRESULT, 0x80040408 is 2147746824 - 4294967296 = -2147220472.
    EXPECT_EQ(cannotStart, -2147220472);
    EXPECT_TRUE(FAILED(E_POINTER));
    // S_FALSE is a success code even though it is not S_OK.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_OK));
}

TEST(ComErrorTest, ErrorMessageOfAKnownCode) {
    const _com_error error(E_POINTER);
    EXPECT_EQ(error.Error(), E_POINTER);
    EXPECT_STREQ(error.ErrorMessage(), L"Invalid pointer");
    EXPECT_STREQ(_com_error(REGDB_E_CLASSNOTREG).ErrorMessage(), L"Class not registered");
}

TEST(ComErrorTest, UnknownCodeShowsItsHexValue) {
    // Codes without a message are shown as eight uppercase hex digits, zero-padded, so 0x2A
    // becomes 0x0000002A.
    EXPECT_STREQ(_com_error(cannotStart).ErrorMessage(), L"Unknown error 0x80040408");
    EXPECT_STREQ(_com_error(0x2A).ErrorMessage(), L"Unknown error 0x0000002A");
}

// A registered text wins over both the built-in table and the hex fallback, and removing it
// restores whichever applied before.
TEST(ComErrorTest, RegisteredTextReplacesTheDefault) {
    com::registerErrorMessage(cannotStart, L"Cannot start the program.");
    EXPECT_STREQ(_com_error(cannotStart).ErrorMessage(), L"Cannot start the program.");
    com::registerErrorMessage(E_FAIL, L"Failed");
    EXPECT_STREQ(_com_error(E_FAIL).ErrorMessage(), L"Failed");

    EXPECT_TRUE(com::unregisterErrorMessage(cannotStart));
    EXPECT_TRUE(com::unregisterErrorMessage(E_FAIL));
    // Unregistering reports whether a text was present, so the second removal of the same code
    // returns false.
    EXPECT_FALSE(com::unregisterErrorMessage(E_FAIL));
    EXPECT_STREQ(_com_error(cannotStart).ErrorMessage(), L"Unknown error 0x80040408");
    EXPECT_STREQ(_com_error(E_FAIL).ErrorMessage(), L"Unspecified error");
}

TEST(ComErrorTest, DescriptionIsWhatTheRaiserGave) {
    // Without a description from the raiser, Description() is a null _bstr_t.
    EXPECT_TRUE(!_com_error(E_FAIL).Description());
    const _com_error described(E_FAIL, _bstr_t(L"company file missing"));
    EXPECT_TRUE(described.Description() == L"company file missing");
    // A copy keeps both the code and the message looked up from it.
    const _com_error copy = described;
    EXPECT_EQ(copy.Error(), E_FAIL);
    EXPECT_STREQ(copy.ErrorMessage(), L"Unspecified error");
}

TEST(ComErrorTest, IssueErrorThrowsTheCode) {
    try {
        _com_issue_error(E_OUTOFMEMORY);
        // Reaching this line means _com_issue_error returned instead of throwing.
        FAIL() << "returned";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
}

} // namespace
