/*
 * Checks the wide-message exception hierarchy. wexception is an abstract std::exception whose
 * what() converts wwhat() to narrow text once and caches it; ClientError adds a numeric code, and
 * EHttp adds an HTTP status and a raw body. A local subclass counts wwhat() calls to prove the
 * caching. Several tests switch the ANSI code page with win::setAnsiCodePage to show when a
 * conversion happens: text already cached stays as it was, and only a later conversion uses the
 * new page. Copy construction and assignment from a wexception are checked for what they take
 * over: the message, the cached narrow text and the code.
 */
#include "common/wexception.h"
#include "platform/win/code_page.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// A wexception that is not a ClientError, and counts how often its message is read.
class CountingException : public wexception {
public:
    explicit CountingException(std::wstring message) : message_(std::move(message)) {}
    const wchar_t* wwhat() const override {
        ++reads;
        return message_.c_str();
    }
    // mutable so the const wwhat() can count, and tests read it to tell how often the base
    // converted the message.
    mutable int reads = 0;

private:
    std::wstring message_;
};

// Compile-time checks of the hierarchy that the catch-by-base tests below rely on.
static_assert(std::is_abstract_v<wexception>);
static_assert(std::is_base_of_v<std::exception, wexception>);
static_assert(std::is_base_of_v<wexception, ClientError>);
static_assert(std::is_base_of_v<ClientError, EHttp>);

TEST(WideException, NarrowMessageIsConvertedOnceAndCached) {
    const CountingException error(L"caf\u00E9");
    const char* const first = error.what();
    EXPECT_STREQ(first, "caf\xE9");
    EXPECT_EQ(error.what(), first);
    // Both what() calls return the same pointer and wwhat() was read once, so the second call was
    // served from the cache.
    EXPECT_EQ(error.reads, 1);
}

TEST(WideException, CatchableAsStdException) {
    try {
        throw ClientError(L"Sign-in failed");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Sign-in failed");
    }
}

TEST(ClientError, WhatUsesTheAnsiDefaultCharacterAndKeepsTheFirstResult) {
    const ClientError error(L"\u0416ohn's caf\u00E9");
    const char* const narrow = error.what();
    // A character the ANSI code page cannot represent becomes '?', and the rest still converts.
    EXPECT_STREQ(narrow, "?ohn's caf\xE9");

    // A later change of the code page does not touch the cached text.
    win::setAnsiCodePage(win::CodePage::Dos866);
    // Same pointer: the cached text is not redone after the code page changes.
    EXPECT_EQ(error.what(), narrow);
    EXPECT_STREQ(error.what(), "?ohn's caf\xE9");

    const ClientError fresh(L"\u0416ohn's caf\u00E9");
    // Converted under the new page the results swap: the first character now maps to a byte, and é
    // becomes '?'.
    EXPECT_STREQ(fresh.what(), "\x86ohn's caf?");
}

TEST(ClientError, Constructors) {
    const ClientError empty;
    EXPECT_STREQ(empty.wwhat(), L"");
    EXPECT_STREQ(empty.what(), "");
    // A default ClientError has empty wide and narrow messages and code 0.
    EXPECT_EQ(empty.code(), 0);

    const ClientError withoutCode(L"Access denied");
    EXPECT_STREQ(withoutCode.wwhat(), L"Access denied");
    EXPECT_EQ(withoutCode.code(), 0);

    const ClientError withCode(L"Access denied", 403);
    EXPECT_STREQ(withCode.wwhat(), L"Access denied");
    EXPECT_EQ(withCode.code(), 403);
}

TEST(ClientError, FromAnotherExceptionTakesItsCachedNarrowMessage) {
    const CountingException source(L"\u0416");
    EXPECT_STREQ(source.what(), "?");

    win::setAnsiCodePage(win::CodePage::Dos866);
    // The source cached its "?" under the earlier page, and the copy takes that cached text
    // instead of converting again under the new one.
    const ClientError copy(source);
    EXPECT_STREQ(copy.wwhat(), L"\u0416");
    EXPECT_EQ(copy.code(), 0);
    EXPECT_STREQ(copy.what(), "?"); // the cache, not a new conversion ("\x86")
    // The text is equal but the pointer differs, so the copy owns its own narrow buffer.
    EXPECT_NE(copy.what(), source.what());

    // Without a cache the copy converts its own message when asked.
    const CountingException unread(L"\u0416");
    // unread was never asked for what(), so there is no cache to take and the copy converts under
    // the current page.
    const ClientError converted(unread);
    EXPECT_STREQ(converted.what(), "\x86");
}

TEST(ClientError, FromAnEHttpDropsToCodeZero) {
    const EHttp http(500, L"Server error");
    const wexception& base = http;
    // Copying through the base reference keeps the message but not EHttp's status, and the code is
    // 0.
    const ClientError copy(base);
    EXPECT_STREQ(copy.wwhat(), L"Server error");
    EXPECT_EQ(copy.code(), 0);
}

TEST(ClientError, AssignmentFromAnotherExceptionKeepsTheCode) {
    ClientError error(L"old", 7);
    EXPECT_STREQ(error.what(), "old");

    const CountingException unread(L"new \u00E9");
    // Assignment replaces the message and the cache but leaves the code 7 in place.
    error = unread;
    EXPECT_STREQ(error.wwhat(), L"new \u00E9");
    EXPECT_EQ(error.code(), 7);
    EXPECT_STREQ(error.what(), "new \xE9"); // not the stale "old"

    const CountingException read(L"third");
    EXPECT_STREQ(read.what(), "third");
    error = read;
    EXPECT_STREQ(error.what(), "third");
    EXPECT_STREQ(error.wwhat(), L"third");
    EXPECT_EQ(error.code(), 7);

    const wexception& self = error;
    // Self-assignment through a base reference must leave the message and the cached text intact.
    error = self;
    EXPECT_STREQ(error.wwhat(), L"third");
    EXPECT_STREQ(error.what(), "third");
}

TEST(EHttp, StatusWithoutBody) {
    const EHttp error(401, L"Unauthorized");
    EXPECT_EQ(error.status(), 401);
    // status is separate from code, and this constructor leaves code at 0.
    EXPECT_EQ(error.code(), 0);
    EXPECT_TRUE(error.body().empty());
    EXPECT_STREQ(error.wwhat(), L"Unauthorized");
    EXPECT_STREQ(error.what(), "Unauthorized");
}

TEST(EHttp, KeepsTheBodyAsReceived) {
    // A newline and a non-UTF-8 byte check that the body is stored byte for byte.
    std::string body = "{\"error\":\"invalid_grant\"}\n\xFF";
    const EHttp error(400, body, L"Bad request");
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.body(), body);
    EXPECT_STREQ(error.wwhat(), L"Bad request");
}

TEST(EHttp, CaughtAsClientErrorKeepsStatusOnTheObject) {
    try {
        throw EHttp(401, "denied", L"Token expired");
    } catch (const ClientError& e) {
        EXPECT_STREQ(e.wwhat(), L"Token expired");
        // The catch is by base reference, so the dynamic type survives and dynamic_cast recovers
        // the status and the body.
        const auto* http = dynamic_cast<const EHttp*>(&e);
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(http->status(), 401);
        EXPECT_EQ(http->body(), "denied");
    }
}

} // namespace
