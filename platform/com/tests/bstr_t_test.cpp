/*
 * Tests _bstr_t: null texts, copying of wide input, and narrow input and output through the
 * program's conversion hooks. It covers a narrow view that is cached, shared by copies and made
 * once even when several threads first read it at the same time. It also covers attach versus copy
 * ownership and ordering over the whole length, embedded nulls included. The comtest hooks count
 * narrow conversions and run a callback at the start of each one. The threaded test reads Linux
 * /proc task files to see whether threads sleep in a futex.
 */
#include "platform/com/bstr_t.h"
#include "platform/com/tests/com_support_test_hooks.h"
#include "platform/win/code_page.h"

#include <atomic>
#include <chrono>
#include <compare>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::wstring wide(const _bstr_t& text) {
    const wchar_t* p = text;
    // length() bounds the copy so embedded nulls survive; a null view gives an empty string.
    return p ? std::wstring(p, text.length()) : std::wstring();
}

TEST(BstrTTest, NullTextHasNullViews) {
    // Three ways to hold no text: default construction, a null wide pointer, and attaching a null
    // BSTR.
    const _bstr_t cases[] = {_bstr_t(), _bstr_t(static_cast<const wchar_t*>(nullptr)),
                             _bstr_t(static_cast<BSTR>(nullptr), false)};
    for (const auto& text : cases) {
        EXPECT_EQ(static_cast<const wchar_t*>(text), nullptr);
        EXPECT_EQ(static_cast<const char*>(text), nullptr);
        EXPECT_EQ(text.GetBSTR(), nullptr);
        EXPECT_EQ(text.copy(), nullptr);
        EXPECT_EQ(text.length(), 0U);
        EXPECT_TRUE(!text);
    }
}

TEST(BstrTTest, WideTextIsCopied) {
    std::wstring source = L"Caf\xE9";
    const _bstr_t text(source.c_str());
    // Changing the source after construction shows the text holds its own copy.
    source[0] = L'X';
    EXPECT_EQ(wide(text), L"Caf\xE9");
    EXPECT_EQ(text.length(), 4U);
    EXPECT_FALSE(!text);
}

TEST(BstrTTest, NarrowTextGoesThroughTheProgramsConversion) {
    // Windows-1252: 0xE9 is e-acute, 0x80 the euro sign.
    const _bstr_t text("caf\xE9 \x80"
                       "5");
    EXPECT_EQ(wide(text), L"caf\xE9 \x20AC"
                          L"5");
    EXPECT_EQ(text.length(), 7U);
}

TEST(BstrTTest, NarrowViewOfNonAsciiText) {
    const _bstr_t text(L"\xE9t\xE9 \x20AC \x4E2D");
    const char* narrow = text;
    ASSERT_NE(narrow, nullptr);
    // The code page has no CJK character: the conversion's default character stands for it.
    EXPECT_STREQ(narrow, "\xE9t\xE9 \x80 ?");

    win::setAnsiCodePage(win::CodePage::Dos866);
    const _bstr_t cyrillic(L"\x0416");
    EXPECT_STREQ(static_cast<const char*>(cyrillic), "\x86");
}

TEST(BstrTTest, NarrowViewIsMadeOnceAndSharedByCopies) {
    const _bstr_t text(L"12.50");
    // The count is read before the first narrow view. The copy shares the cached view, so reading
    // it adds no conversion.
    const int before = comtest::narrowConversions();
    const char* first = text;
    const _bstr_t copy = text;
    const char* second = copy;
    EXPECT_EQ(first, second);
    EXPECT_EQ(comtest::narrowConversions(), before + 1);
    EXPECT_EQ(copy.GetBSTR(), text.GetBSTR()) << "copies share the BSTR";
}

// Whether each thread but self has begun and sleeps in a futex wait, as on a held lock.
bool othersSleepOnALock(const std::vector<std::atomic<pid_t>>& threads, pid_t self) {
    for (const auto& thread : threads) {
        // An id of 0 means that thread has not stored its id yet, which counts as not met.
        const pid_t id = thread.load();
        if (id == self) {
            continue;
        }
        std::ifstream state("/proc/self/task/" + std::to_string(id) + "/syscall");
        std::string call;
        // The first token of /proc/self/task/<id>/syscall is the number of the call the thread is
        // blocked in; anything other than futex returns false.
        if (id == 0 || !(state >> call) || call != std::to_string(SYS_futex)) {
            return false;
        }
    }
    return true;
}

// The threads meet in the conversion: the first to convert waits until another converts too, as
// without the lock, or until every other thread sleeps on the lock.
TEST(BstrTTest, NarrowViewFromSeveralThreadsIsMadeOnce) {
    using namespace std::chrono_literals;
    const _bstr_t text(L"shared");
    const int before = comtest::narrowConversions();
    // Atomic slots let the converting thread read ids that the other threads write.
    std::vector<std::atomic<pid_t>> started(4); // each thread's id, once it is about to read
    std::atomic<int> converting = 0;
    bool met = false;
    // Runs at the start of each conversion. Only the first caller waits; later callers bump the
    // counter and return at once.
    comtest::narrowConversionStarts() = [&] {
        if (converting.fetch_add(1) != 0) {
            return;
        }
        const pid_t self = gettid();
        // Polls every millisecond for up to 60 seconds. met turns true if a second conversion
        // starts, which the final count then catches, or if every other thread sleeps on the lock.
        // met is written only by the first converter and read after the joins.
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             !met && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms)) {
            met = converting.load() > 1 || othersSleepOnALock(started, self);
        }
    };
    std::vector<const char*> seen(started.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread captures its own copy of text, so the state under test is what copies share,
        // not one object.
        threads.emplace_back([copy = text, &slot = seen[i], &id = started[i]] {
            id = gettid();
            slot = copy;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Clears the hook so later tests do not run it.
    comtest::narrowConversionStarts() = nullptr;
    EXPECT_TRUE(met) << "the threads did not meet in the conversion";
    for (const char* p : seen) {
        EXPECT_EQ(p, seen.front());
    }
    EXPECT_STREQ(seen.front(), "shared");
    EXPECT_EQ(comtest::narrowConversions(), before + 1);
}

TEST(BstrTTest, AttachTakesOwnershipCopyDoesNot) {
    BSTR owned = SysAllocString(L"attached");
    {
        // false attaches: the _bstr_t takes over owned and frees it at the end of this scope.
        const _bstr_t attached(owned, false);
        EXPECT_EQ(attached.GetBSTR(), owned);
    }
    // owned is freed now; the sanitizer reports a leak or a double free otherwise.

    BSTR source = SysAllocStringLen(L"a\0b", 3);
    {
        // true copies: the held pointer differs, the embedded null is kept, and source stays the
        // caller's to free.
        const _bstr_t copied(source, true);
        EXPECT_NE(copied.GetBSTR(), source);
        EXPECT_EQ(wide(copied), std::wstring(L"a\0b", 3)) << "embedded nulls survive the copy";
    }
    EXPECT_EQ(SysStringLen(source), 3U);
    SysFreeString(source);
}

TEST(BstrTTest, CopyGivesAnIndependentBstr) {
    const _bstr_t text(L"value");
    BSTR mine = text.copy();
    ASSERT_NE(mine, text.GetBSTR());
    mine[0] = L'V';
    EXPECT_EQ(wide(text), L"value");
    SysFreeString(mine);
    // copy(false) returns the held BSTR itself; the caller must not free it.
    EXPECT_EQ(text.copy(false), text.GetBSTR());
}

TEST(BstrTTest, ComparisonOverTheWholeLength) {
    struct Case {
        _bstr_t a;
        _bstr_t b;
        std::strong_ordering expected;
    };
    // Null equals empty; 'I' sorts before 'i' by code unit; a prefix sorts first. An embedded null
    // is compared like any character, so "a\0" is longer than "a" and greater.
    const Case cases[] = {
        {_bstr_t(), _bstr_t(L""), std::strong_ordering::equal},
        {_bstr_t(L"Info"), _bstr_t(L"Info"), std::strong_ordering::equal},
        {_bstr_t(L"Info"), _bstr_t(L"info"), std::strong_ordering::less},
        {_bstr_t(L"Info"), _bstr_t(L"Infos"), std::strong_ordering::less},
        {_bstr_t(L"b"), _bstr_t(L"a"), std::strong_ordering::greater},
        {_bstr_t(), _bstr_t(L"a"), std::strong_ordering::less},
        {_bstr_t(SysAllocStringLen(L"a\0b", 3), false),
         _bstr_t(SysAllocStringLen(L"a\0c", 3), false), std::strong_ordering::less},
        {_bstr_t(SysAllocStringLen(L"a\0", 2), false), _bstr_t(L"a"),
         std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        // The sizes in the message help find which case failed.
        EXPECT_TRUE((c.a <=> c.b) == c.expected) << wide(c.a).size() << " vs " << wide(c.b).size();
        EXPECT_EQ(c.a == c.b, c.expected == 0);
    }
}

TEST(BstrTTest, ComparesWithWideLiterals) {
    const _bstr_t severity(L"Info");
    EXPECT_TRUE(severity == L"Info");
    EXPECT_TRUE(L"Info" == severity);
    EXPECT_FALSE(severity == L"INFO");
    EXPECT_TRUE(severity != L"Warn");
    EXPECT_TRUE(severity < L"Warn");
    // A null text equals both an empty literal and a null wide pointer.
    EXPECT_TRUE(_bstr_t() == L"");
    EXPECT_TRUE(_bstr_t() == static_cast<const wchar_t*>(nullptr));
}

} // namespace
