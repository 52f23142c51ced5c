/*
 * Exercises the in-memory streams: Memory over a caller's buffer in read or write mode, String
 * over text it holds, SubReader as a window onto another stream, and the ByteCounter and Zero
 * streams. Each test drives a stream through reads, writes, seeks and copies, then checks sizes,
 * positions and the bytes left in the buffer. LimitedWriter and SourceStream from the shared test
 * support are the other end of each copy. They record the length of each call, so a test can check
 * that a copy happened in a single call.
 */
#include "system/memory_streams.h"
#include "system/tests/stream_test_support.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using stream_test::LimitedWriter;
using stream_test::SourceStream;

// Memory --------------------------------------------------------------------------------------

TEST(MemoryStream, WriteModeFillsTheBufferThenTakesNothing) {
    std::array<char, 8> buffer{};
    // forWriting starts with size 0 over the 8-byte buffer, so the data grows from the front as it
    // is written.
    st::Memory m(buffer.data(), buffer.size(), st::Memory::forWriting);
    EXPECT_EQ(m.caps(), 7u);
    EXPECT_EQ(m.size(), 0u);
    EXPECT_TRUE(m.isOpen());
    // writeNe takes only what fits: of 10 bytes, 8 land, and the next write gets 0.
    EXPECT_EQ(m.writeNe("0123456789", 10), 8u);
    EXPECT_EQ(m.writeNe("x", 1), 0u);
    EXPECT_EQ(m.size(), 8u);
    EXPECT_EQ(std::string(buffer.data(), 8), "01234567");

    // Overwriting inside the data does not move its end.
    EXPECT_TRUE(m.seek(2));
    // Bytes 2 and 3 are replaced; the write ends before the data's end, so size stays 8.
    m.write("ab", 2);
    EXPECT_EQ(m.size(), 8u);
    EXPECT_EQ(std::string(buffer.data(), 8), "01ab4567");
    EXPECT_TRUE(m.seek(6));
    // From position 6 only 2 of the 3 bytes fit; write, unlike writeNe, throws on the short count.
    EXPECT_THROW(m.write("xyz", 3), st::Exception);
}

TEST(MemoryStream, ReadModeReadsSeeksAndNeverWrites) {
    const std::string data = "hello world";
    // Without a mode the Memory reads the whole given range, so maxSize is the text's length.
    st::Memory m(data.data(), data.size());
    EXPECT_EQ(m.caps(), 5u);
    EXPECT_EQ(m.maxSize(), data.size());
    char out[5];
    EXPECT_EQ(m.readNe(out, 5), 5u);
    EXPECT_EQ(std::string(out, 5), "hello");
    EXPECT_EQ(m.pos(), 5u);
    EXPECT_EQ(m.remainder(), 6u);

    // A seek past the end returns false yet still moves the position, clamped to 11, which is why
    // eof holds next.
    EXPECT_FALSE(m.seek(100));
    EXPECT_EQ(m.pos(), data.size()); // stops at the end
    EXPECT_TRUE(m.eof());
    EXPECT_TRUE(m.seek(6));
    // Reading buffers may be the caller's constant data: they are not written through.
    EXPECT_EQ(m.writeNe("XXXXX", 5), 0u);
    EXPECT_EQ(data, "hello world");
    std::string rest;
    m.readAll(rest);
    EXPECT_EQ(rest, "world");

    std::string mutableData = "abc";
    // The explicit forReading mode over writable storage matches the default reader: size is the
    // full range 3, not 0 as with forWriting.
    st::Memory other(mutableData.data(), mutableData.size(), st::Memory::forReading);
    EXPECT_EQ(other.caps(), 5u);
    EXPECT_EQ(other.size(), 3u);
}

TEST(MemoryStream, DefaultIsClosedAndEmpty) {
    // With no buffer, reads give 0 and a span is nullptr, yet seek(0) still succeeds.
    st::Memory m;
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.size(), 0u);
    char c;
    EXPECT_EQ(m.readNe(&c, 1), 0u);
    EXPECT_TRUE(m.seek(0));
    EXPECT_EQ(m.extractSpanNe(1), nullptr);
}

TEST(MemoryStream, CopyToHandsTheRemainderOverAtOnceAndConsumesIt) {
    const std::string data(20000, 'm');
    st::Memory m(data.data(), data.size());
    m.seek(1000);
    LimitedWriter sink;
    // From position 1000 the whole remainder, 20000 - 1000 = 19000, goes to the sink in one call.
    EXPECT_EQ(m.copyTo(sink), 19000u);
    EXPECT_EQ(sink.calls, (std::vector<unsigned long long>{19000}));
    EXPECT_TRUE(m.eof());

    st::Memory again(data.data(), data.size());
    LimitedWriter small(10);
    // The sink takes only 10 of the 20000 bytes offered, and copyTo throws rather than returning
    // the short count.
    EXPECT_THROW(again.copyTo(small), st::Exception);
}

TEST(MemoryStream, FastCopyFromFillsTheRoomInOneRead) {
    std::array<char, 6> buffer{};
    st::Memory m(buffer.data(), buffer.size(), st::Memory::forWriting);
    m.write("ab", 2);
    SourceStream src("0123456789");
    // The writer has 6 - 2 = 4 bytes of room, so it asks the source for exactly 4 in one read.
    EXPECT_EQ(m.fastCopyFrom(src), 4u);
    EXPECT_EQ(src.reads, (std::vector<unsigned long long>{4}));
    EXPECT_EQ(m.size(), 6u);
    EXPECT_EQ(std::string(buffer.data(), 6), "ab0123");

    const std::string constant = "const";
    st::Memory reader(constant.data(), constant.size());
    EXPECT_EQ(reader.fastCopyFrom(src), 0u);
    EXPECT_EQ(constant, "const");
}

TEST(MemoryStream, ExtractSpanGivesBytesInPlace) {
    const std::string data = "abcdef";
    st::Memory m(data.data(), data.size());
    // The span points into the caller's bytes and advances the position by its length.
    const unsigned char* span = m.extractSpanNe(4);
    ASSERT_EQ(span, reinterpret_cast<const unsigned char*>(data.data()));
    EXPECT_EQ(m.pos(), 4u);
    // Only 2 bytes remain after position 4: a span of 3 gives nullptr and keeps the position, and
    // a span of 2 then reaches eof.
    EXPECT_EQ(m.extractSpanNe(3), nullptr);
    EXPECT_EQ(m.pos(), 4u);
    EXPECT_NE(m.extractSpanNe(2), nullptr);
    EXPECT_TRUE(m.eof());
}

// String --------------------------------------------------------------------------------------

TEST(MemoryStreamString, WriteOverwritesThenAppends) {
    st::String s("abcd");
    EXPECT_EQ(s.caps(), 7u);
    s.seek(2);
    // From position 2 the first 2 bytes replace "cd" and the third extends the text, so size and
    // position are 5.
    EXPECT_EQ(s.writeNe("XYZ", 3), 3u);
    EXPECT_EQ(s.data(), "abXYZ");
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(s.pos(), 5u);
    EXPECT_EQ(s.writeNe("", 0), 0u);
}

TEST(MemoryStreamString, SeekStopsAtTheEndAndTruncateCuts) {
    st::String s("hello");
    // Unlike Memory, a seek past the end returns true, still clamped to the size 5.
    EXPECT_TRUE(s.seek(100));
    EXPECT_EQ(s.pos(), 5u);
    s.seek(2);
    // truncate drops everything from the position; a second truncate at the end changes nothing
    // and still succeeds.
    EXPECT_TRUE(s.truncate());
    EXPECT_EQ(s.data(), "he");
    EXPECT_TRUE(s.truncate());
    EXPECT_EQ(s.data(), "he");

    s.open("new");
    EXPECT_EQ(s.pos(), 0u);
    EXPECT_EQ(s.data(), "new");
}

TEST(MemoryStreamString, CopiesLeaveThePosition) {
    st::String s("0123456789");
    s.seek(4);
    LimitedWriter sink;
    // copyTo leaves the position at 4, so a second copy reads the same bytes again.
    EXPECT_EQ(s.copyTo(sink), 6u);
    EXPECT_EQ(sink.written, "456789");
    EXPECT_EQ(s.pos(), 4u);
    // With a count, only 2 bytes from the position ("45") are appended to what the sink holds.
    s.copyTo(sink, 2);
    EXPECT_EQ(sink.written, "45678945");
    EXPECT_EQ(s.pos(), 4u);
    try {
        s.copyTo(sink, 7);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "[String.copyTo] Not enough remainder");
    }
    // A writer that takes less is a failure, not a success.
    LimitedWriter small(3);
    EXPECT_THROW(s.copyTo(small), st::Exception);
}

TEST(MemoryStreamString, FastCopyFromTakesWhatTheSourceYields) {
    // The source's remainder reaches past the end: the string grows to hold it.
    st::String grow("abcd");
    grow.seek(2);
    st::String src("XYZ");
    // Position 2 plus the source's 3 bytes exceeds the size 4, so the text grows to 5 and the
    // position ends after the copy.
    EXPECT_EQ(grow.fastCopyFrom(src), 3u);
    EXPECT_EQ(grow.data(), "abXYZ");
    EXPECT_EQ(grow.pos(), 5u);

    // Fewer bytes than the string holds from the position: they overwrite in place.
    st::String inside("abcdef");
    inside.seek(1);
    st::String shortSrc("XY");
    // From position 1 the 2 bytes fit inside the text: they replace "bc", size stays 6 and the
    // position moves to 3.
    EXPECT_EQ(inside.fastCopyFrom(shortSrc), 2u);
    EXPECT_EQ(inside.data(), "aXYdef");
    EXPECT_EQ(inside.pos(), 3u);

    // A source that tells no remainder is appended whole.
    st::String tail("ab");
    tail.seek(2);
    SourceStream unsized("hello world");
    // All 11 bytes are appended and the position ends at 2 + 11 = 13.
    EXPECT_EQ(tail.fastCopyFrom(unsized), 11u);
    EXPECT_EQ(tail.data(), "abhello world");
    EXPECT_EQ(tail.pos(), 13u);
}

TEST(MemoryStreamString, CountedFastCopyGrowsAndKeepsThePosition) {
    st::String s("ab");
    s.seek(1);
    SourceStream src("XYZ");
    // The counted form returns a bool, grows the text to 1 + 3 = 4 and keeps the position at 1.
    EXPECT_TRUE(s.fastCopyFrom(src, 3));
    EXPECT_EQ(s.data(), "aXYZ");
    EXPECT_EQ(s.pos(), 1u);

    SourceStream shortSrc("Q");
    EXPECT_THROW(s.fastCopyFrom(shortSrc, 2), st::Exception);

    SourceStream any("");
    try {
        // The count is refused with "Length too long" even though the source is empty.
        s.fastCopyFrom(any, 0x7FFFFFFFFFFFFFFFULL);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "[st::String::fastCopyFrom] Length too long");
    }
    SourceStream huge("abc");
    huge.reportedSize = ~0ULL;
    try {
        s.fastCopyFrom(huge);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "[st::String::fastCopyFrom] Source too long");
    }
}

// SubReader -----------------------------------------------------------------------------------

TEST(MemoryStreamSubReader, ReadsOnlyItsWindow) {
    const std::string data = "0123456789ABCDEFGHIJ";
    st::Memory source(data.data(), data.size());
    source.seek(5);
    st::SubReader window;
    // The window covers 10 bytes from the source's position 5; the last argument says whether
    // destruction skips the source past the window.
    window.assign(source, 10, false);
    EXPECT_EQ(window.size(), 10u);
    EXPECT_EQ(window.pos(), 0u);
    EXPECT_EQ(window.caps(), source.caps());
    std::string text;
    window.readAll(text);
    EXPECT_EQ(text, "56789ABCDE");
    char extra;
    EXPECT_EQ(window.readNe(&extra, 1), 0u);
    EXPECT_TRUE(window.eof());

    // Seeking is not bounded by the window.
    EXPECT_TRUE(window.seek(12));
    EXPECT_EQ(source.pos(), 17u);
    EXPECT_EQ(window.remainder(), 0u);
    source.seek(0);
    EXPECT_EQ(window.pos(), 0u); // the source lies before the window
}

TEST(MemoryStreamSubReader, DestructionSkipsTheSourcePastTheWindow) {
    const std::string data(30, 'x');
    st::Memory source(data.data(), data.size());
    source.seek(5);
    {
        st::SubReader window;
        // With true, destruction moves the source to the window's end, 5 + 10 = 15, however little
        // was read.
        window.assign(source, 10, true);
        char three[3];
        window.read(three, 3);
        // Reading through the window advances the source itself: 5 + 3 = 8.
        EXPECT_EQ(source.pos(), 8u);
    }
    EXPECT_EQ(source.pos(), 15u);

    {
        st::SubReader empty;
        // The empty window ends at 15, and the source already lies at 20, so destruction does not
        // move it back.
        empty.assign(source, 0, true);
        source.seek(20);
    }
    EXPECT_EQ(source.pos(), 20u);

    {
        st::SubReader kept;
        kept.assign(source, 5, false);
        source.seek(21);
    }
    EXPECT_EQ(source.pos(), 21u);
}

TEST(MemoryStreamSubReader, WithoutSourceItIsEmpty) {
    // An unassigned SubReader refuses even seek(0), unlike a default Memory.
    st::SubReader none;
    char c;
    EXPECT_EQ(none.caps(), 0u);
    EXPECT_EQ(none.readNe(&c, 1), 0u);
    EXPECT_FALSE(none.seek(0));
    EXPECT_EQ(none.pos(), 0u);
}

// ByteCounter and Zero ------------------------------------------------------------------------

TEST(MemoryStreamCounter, CountsWhatAWriterWouldWrite) {
    st::ByteCounter counter;
    // ByteCounter keeps no bytes, only the count each write would produce; the two writes are
    // expected to come to 4 + 5 + 5 bytes.
    counter.writeIStringD("hello", 100);
    counter << 12345;
    EXPECT_EQ(counter.size(), 4u + 5u + 5u);
    EXPECT_EQ(counter.pos(), counter.size());
    EXPECT_EQ(counter.remainder(), 0u);
    EXPECT_EQ(counter.caps(), 2u);
}

TEST(MemoryStreamZero, IsEmptyEverywhere) {
    st::Zero zero;
    char c;
    EXPECT_EQ(zero.readNe(&c, 1), 0u);
    EXPECT_EQ(zero.writeNe("a", 1), 0u);
    EXPECT_TRUE(zero.seek(12345));
    EXPECT_EQ(zero.size(), 0u);
    EXPECT_EQ(zero.maxSize(), 0u);
    EXPECT_TRUE(zero.eof());
    EXPECT_EQ(zero.caps(), 5u);
    // writeBool throws, where writeNe only returned 0.
    EXPECT_THROW(zero.writeBool(true), st::Exception);
}

} // namespace
