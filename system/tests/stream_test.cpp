#include "system/Stream.h"
#include "system/memory_streams.h"
#include "system/stream_utf16.h"
#include "system/tests/stream_test_support.h"

#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using stream_test::bytes;
using stream_test::LimitedWriter;
using stream_test::SourceStream;

// Each case writes into its own st::String sink, whose data is compared with the expected bytes.
struct WriteCase {
    const char* name;
    std::function<void(st::Writer&)> write;
    std::string expected;
};

TEST(StreamTypedWrite, WritesEachTypeInItsByteOrder) {
    const double pair[] = {1.0, -2.0};
    // Worked values: 1.0f is 0x3F800000, written low byte first as 00 00 80 3F. String prefixes
    // count UTF-16 units, and a limit that would split a surrogate pair stops before it ("A" plus
    // the emoji with limit 2 writes count 1). Doubles print with six significant digits, so
    // 123456789.0 becomes "1.23457e+08".
    const WriteCase cases[] = {
        {"bool true", [](st::Writer& w) { w.writeBool(true); }, bytes({1})},
        {"bool false", [](st::Writer& w) { w.writeBool(false); }, bytes({0})},
        {"MW", [](st::Writer& w) { w.writeMW(0x1234); }, bytes({0x12, 0x34})},
        {"IW", [](st::Writer& w) { w.writeIW(0x1234); }, bytes({0x34, 0x12})},
        {"MD", [](st::Writer& w) { w.writeMD(0x12345678); }, bytes({0x12, 0x34, 0x56, 0x78})},
        {"ID", [](st::Writer& w) { w.writeID(0x12345678); }, bytes({0x78, 0x56, 0x34, 0x12})},
        {"MQ", [](st::Writer& w) { w.writeMQ(0x0102030405060708); },
         bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"IQ", [](st::Writer& w) { w.writeIQ(0x0102030405060708); },
         bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"IF4", [](st::Writer& w) { w.writeIF4(1.0f); }, bytes({0, 0, 0x80, 0x3F})},
        {"IF8", [](st::Writer& w) { w.writeIF8(-2.5); }, bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0})},
        {"MultiMF8", [&](st::Writer& w) { w.writeMultiMF8(pair, pair + 2); },
         bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0})},
        {"IStringD cut", [](st::Writer& w) { w.writeIStringD("abc", 2); },
         bytes({2, 0, 0, 0, 'a', 'b'})},
        {"IStringW whole", [](st::Writer& w) { w.writeIStringW("abc", 10); },
         bytes({3, 0, 'a', 'b', 'c'})},
        {"MWstringD pair", [](st::Writer& w) { w.writeMWstringD(L"A\U0001F600", 10); },
         bytes({0, 0, 0, 3, 0, 0x41, 0xD8, 0x3D, 0xDE, 0x00})},
        {"MWstringD cut", [](st::Writer& w) { w.writeMWstringD(L"AB", 1); },
         bytes({0, 0, 0, 1, 0, 0x41})},
        {"IWstringD keeps pair whole", [](st::Writer& w) { w.writeIWstringD(L"A\U0001F600", 2); },
         bytes({1, 0, 0, 0, 0x41, 0})},
        {"IWstringD pair", [](st::Writer& w) { w.writeIWstringD(L"A\U0001F600", 3); },
         bytes({3, 0, 0, 0, 0x41, 0, 0x3D, 0xD8, 0x00, 0xDE})},
        {"IU16Data pair", [](st::Writer& w) { w.writeIU16Data(L"\U0001F600", 2); },
         bytes({0x3D, 0xD8, 0x00, 0xDE})},
        {"int", [](st::Writer& w) { w << -5; }, "-5"},
        {"unsigned", [](st::Writer& w) { w << 4000000000u; }, "4000000000"},
        {"long", [](st::Writer& w) { w << std::numeric_limits<long>::min(); },
         "-9223372036854775808"},
        {"unsigned long long", [](st::Writer& w) { w << ~0ULL; }, "18446744073709551615"},
        {"double short", [](st::Writer& w) { w << 0.1; }, "0.1"},
        {"double six digits", [](st::Writer& w) { w << 123456789.0; }, "1.23457e+08"},
        {"double exponent", [](st::Writer& w) { w << 1e-5; }, "1e-05"},
        {"double integral", [](st::Writer& w) { w << 100000.0; }, "100000"},
        {"chained", [](st::Writer& w) { w << 1 << 2.5; }, "12.5"},
    };
    // A fresh sink per case, so one case's output never shows in the next.
    for (const WriteCase& c : cases) {
        st::String sink;
        c.write(sink);
        EXPECT_EQ(sink.data(), c.expected) << c.name;
    }
}

TEST(StreamTypedWrite, HexIsUpperCase) {
    st::String sink;
    // Hex is written without padding: 255 gives "FF" and 0 gives "0".
    sink.hex(255u).hex(0xDEADBEEFUL).hex(0x1234567890ABCDEFULL).hex(0u);
    EXPECT_EQ(sink.data(), "FFDEADBEEF1234567890ABCDEF0");
}

TEST(StreamTypedRead, ReadsEachTypeInItsByteOrder) {
    const std::string data =
        bytes({0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0, 0,   0,
               1,    0,    0,    0,    2,    1,    2,    3,    4,    5,    6,    7,    8, 0xAB});
    st::Memory in(data.data(), data.size());
    EXPECT_EQ(in.readMW(), 0x1234);
    EXPECT_EQ(in.readIW(), 0x3412);
    EXPECT_EQ(in.readMD(), 0x12345678u);
    EXPECT_EQ(in.readID(), 0x78563412u);
    EXPECT_EQ(in.readMQ(), 4294967298u);
    EXPECT_EQ(in.readIQ(), 0x0807060504030201u);
    EXPECT_EQ(in.readB(), 0xAB);
    EXPECT_TRUE(in.eof());
}

TEST(StreamTypedRead, RoundTripsThroughBothOrders) {
    st::String s;
    s.writeMQ(0xFEDCBA9876543210);
    s.writeIQ(0xFEDCBA9876543210);
    s.writeMD(0x80000001);
    s.writeID(0x80000001);
    const double values[] = {3.25, -0.0, 1e300};
    s.writeMultiMF8(values, values + 3);
    // The sink is read from the same position it was written to, so it is sought back to the
    // start.
    s.seek(0);
    EXPECT_EQ(s.readMQ(), 0xFEDCBA9876543210u);
    EXPECT_EQ(s.readIQ(), 0xFEDCBA9876543210u);
    EXPECT_EQ(s.readMD(), 0x80000001u);
    EXPECT_EQ(s.readID(), 0x80000001u);
    double back[3] = {};
    s.readMultiMF8(back, back + 3);
    EXPECT_EQ(back[0], 3.25);
    // -0.0 equals 0.0, so only its sign bit shows it survived.
    EXPECT_TRUE(std::signbit(back[1]));
    EXPECT_EQ(back[2], 1e300);
    EXPECT_TRUE(s.eof());
}

TEST(StreamTypedRead, ReadsStringsWithTheirPrefixes) {
    const std::string data =
        bytes({3, 0, 0, 0, 'a', 'b', 'c', 3, 0, 0, 0, 0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 'x', 'y'});
    st::Memory in(data.data(), data.size());
    std::string text = "old";
    // The read replaces "old" rather than appending to it.
    in.readIStringD(text);
    EXPECT_EQ(text, "abc");
    std::wstring wide;
    // The 4-byte prefix counts 3 UTF-16 units, which decode to "A" plus one code point.
    in.readIWstringD(wide);
    EXPECT_EQ(wide, L"A\U0001F600");
    // A length of zero gives an empty string; readAll then takes the two bytes left.
    in.readString(0, text);
    EXPECT_EQ(text, "");
    in.readAll(text);
    EXPECT_EQ(text, "xy");
}

// A corrupt length prefix is reported as the shortfall it is, without reserving the memory it
// claims.
TEST(StreamTypedRead, HugeLengthPrefixFailsAsShortRead) {
    const std::string data = bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'});
    st::Memory in(data.data(), data.size());
    std::string text;
    try {
        // FF FF FF FF is read as 4294967295 with only 3 bytes behind it, and the message reports
        // both counts.
        in.readIStringD(text);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "Read beyond end: wanted 4294967295, read 3");
    }
    st::Memory again(data.data(), data.size());
    std::wstring wide;
    EXPECT_THROW(again.readIWstringD(wide), st::Exception);
}

TEST(StreamShortfall, NeFormsReportAndStrictFormsThrow) {
    LimitedWriter oneByte(1);
    EXPECT_FALSE(oneByte.writeMWOk(0x1234));
    LimitedWriter room(8);
    // 4 + 4 bytes fill the limit of 8, so both writes after them fail.
    EXPECT_TRUE(room.writeMDOk(1));
    EXPECT_TRUE(room.writeIDOk(2));
    EXPECT_FALSE(room.writeIWOk(3));
    EXPECT_FALSE(room.writeMDOk(3));

    LimitedWriter six(6);
    try {
        // MQ is written as two 4-byte halves: the first takes 4 of the 6 bytes, and the second
        // gets 2.
        six.writeMQ(1);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        // Two big-endian halves: the second one falls short.
        EXPECT_STREQ(e.what(), "Write operation failed (tried 4, got 2).");
    }

    const std::string data = bytes({1, 2, 3, 4, 5, 6});
    st::Memory in(data.data(), data.size());
    // A zero-length read returns 0 without touching the null buffer.
    EXPECT_EQ(in.readNe(nullptr, 0), 0u);
    try {
        in.readMQ();
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "Read beyond end: wanted 4, read 2");
    }
}

TEST(StreamShortfall, SkipsBySeekingOrReading) {
    const std::string data(10000, 'x');
    st::Memory seekable(data.data(), data.size());
    EXPECT_TRUE(seekable.skipNe(9000));
    EXPECT_EQ(seekable.pos(), 9000u);
    EXPECT_FALSE(seekable.skipNe(2000));
    EXPECT_THROW(seekable.skip(1), st::Exception); // at the end: seek(size + 1) fails

    SourceStream readable(data);
    EXPECT_TRUE(readable.skipNe(9000));
    // Without seeking, the skip reads in blocks of up to 4096: 4096 + 4096 + 808 = 9000.
    EXPECT_EQ(readable.reads, (std::vector<unsigned long long>{4096, 4096, 808}));
    EXPECT_FALSE(readable.skipNe(2000));

    // Zero capabilities: no seek and no read, so the skip fails.
    SourceStream neither(data, 0);
    EXPECT_FALSE(neither.skipNe(1));
    try {
        neither.skip(1);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "Stream skip failed.");
    }

    SourceStream shortOne("abc");
    try {
        shortOne.skipRead(5);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "Stream skip 5 bytes via reading failed.");
    }
}

TEST(StreamCopy, DefaultCopyRunsInBlocksUntilTheSourceIsDry) {
    SourceStream src(std::string(20000, 'q'));
    LimitedWriter sink;
    // Blocks of 8192: 8192 + 8192 + 3616 = 20000.
    EXPECT_EQ(src.defaultCopyTo(sink), 20000u);
    EXPECT_EQ(sink.written, std::string(20000, 'q'));
    EXPECT_EQ(sink.calls, (std::vector<unsigned long long>{8192, 8192, 3616}));

    SourceStream exact(std::string(8192, 'e'));
    LimitedWriter sink2;
    EXPECT_EQ(exact.copyTo(sink2), 8192u);
    EXPECT_EQ(exact.reads.size(), 2u); // a full block asks again
}

TEST(StreamCopy, CountedCopyThrowsOnEitherShortfall) {
    SourceStream src(std::string(10000, 'a'));
    LimitedWriter sink;
    // A counted copy of 9000 succeeds, but 2000 more with only 1000 left throws.
    src.copyTo(sink, 9000);
    EXPECT_EQ(sink.written.size(), 9000u);
    EXPECT_THROW(src.copyTo(sink, 2000), st::Exception);

    SourceStream src2(std::string(100, 'b'));
    LimitedWriter small(50);
    try {
        src2.defaultCopyTo(small, 100);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        // The 100 bytes are offered in one write, of which the sink takes 50.
        EXPECT_STREQ(e.what(), "Write operation failed (tried 100, got 50).");
    }
}

TEST(StreamCompare, ComparesBlockByBlock) {
    const std::string a(8192, 'z');
    SourceStream left(a, st::capRead | st::capNoRemainderCompare);
    SourceStream right(a);
    EXPECT_TRUE(left.compare(right));
    // Two full blocks, then an empty pair that ends the comparison.
    EXPECT_EQ(left.reads.size(), 3u);

    std::string b = a;
    b[5000] = 'y';
    st::Memory m1(a.data(), a.size());
    st::Memory m2(b.data(), b.size());
    // The two inputs differ at byte 5000, inside the second 4096-byte block.
    EXPECT_FALSE(m1.compare(m2));

    st::Memory shorter(a.data(), a.size() - 1);
    st::Memory full(a.data(), a.size());
    EXPECT_FALSE(full.compare(shorter)); // remainders differ

    // An unsized stream's remainder reads 0: only the flag lets it be compared with a sized one.
    SourceStream unsized(a);
    st::Memory sized(a.data(), a.size());
    // The sizes differ, so the result is found without a single read.
    EXPECT_FALSE(unsized.compare(sized));
    EXPECT_TRUE(unsized.reads.empty());
    SourceStream unsizedFlagged(a, st::capRead | st::capNoRemainderCompare);
    st::Memory sized2(a.data(), a.size());
    EXPECT_TRUE(unsizedFlagged.compare(sized2));

    SourceStream flagged(a + "!", st::capRead | st::capNoRemainderCompare);
    SourceStream plain(a);
    EXPECT_FALSE(flagged.compare(plain)); // different lengths found by reading

    // A stream that cannot be read never compares equal.
    st::ByteCounter notReadable;
    st::Memory m3(a.data(), a.size());
    EXPECT_FALSE(m3.compare(notReadable));
}

TEST(StreamSwap, ReversesByteOrder) {
    EXPECT_EQ(st::swapD(0x12345678u), 0x78563412u);
    EXPECT_EQ(st::swapQ(0x0102030405060708u), 0x0807060504030201u);
    EXPECT_EQ(st::swapF8(st::swapF8(1.5)), 1.5);
    // 1.0 is 0x3FF0000000000000, so reversed it is 0x000000000000F03F.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(st::swapF8(1.0)), 0x000000000000F03Fu);
    unsigned short units[] = {0x1234, 0xABCD};
    st::swapMultiW(units, units + 2);
    EXPECT_EQ(units[0], 0x3412);
    EXPECT_EQ(units[1], 0xCDAB);
}

TEST(StreamWriter, PlainWritersHaveNoFastCopy) {
    LimitedWriter w;
    SourceStream src("abc");
    // The uncounted form returns all ones and the counted form false, and neither reads from the
    // source.
    EXPECT_EQ(w.fastCopyFrom(src), ~0ULL);
    EXPECT_FALSE(w.fastCopyFrom(src, 1));
    EXPECT_TRUE(src.reads.empty());
}

// UTF-16 data, for both widths of wide characters -------------------------------------------

TEST(StreamUtf16, WritesTheSameBytesFromUtf16AndUtf32) {
    struct Case {
        std::u16string utf16;
        std::u32string utf32;
        unsigned long long n;
        std::string expected;
    };
    // n counts UTF-16 units, not characters. An n ending inside a pair writes only its high
    // surrogate, from UTF-32 input as well.
    const Case cases[] = {
        {u"AB", U"AB", 2, bytes({0x41, 0, 0x42, 0})},
        {u"\xD83D\xDE00", U"\U0001F600", 2, bytes({0x3D, 0xD8, 0x00, 0xDE})},
        // n ends inside the pair: its first unit, as UTF-16 text gives it.
        {u"\xD83D\xDE00", U"\U0001F600", 1, bytes({0x3D, 0xD8})},
        {u"A\xD83D\xDE00", U"A\U0001F600", 2, bytes({0x41, 0, 0x3D, 0xD8})},
    };
    for (const Case& c : cases) {
        LimitedWriter w16, w32;
        st::detail::writeU16Data<2>(w16, std::u16string_view(c.utf16), c.n);
        st::detail::writeU16Data<4>(w32, std::u32string_view(c.utf32), c.n);
        EXPECT_EQ(w16.written, c.expected);
        EXPECT_EQ(w32.written, c.expected);
    }
}

TEST(StreamUtf16, Utf32DropsNonCodePointsAndThrowsWhenShort) {
    LimitedWriter w;
    // Split into two literals so "B" is not taken as another hex digit of the escape.
    const std::u32string text = U"A\x0000D800"
                                U"B";
    // The lone 0xD800 is no code point and is dropped, so two units give "AB".
    st::detail::writeU16Data<4>(w, std::u32string_view(text), 2);
    EXPECT_EQ(w.written, bytes({0x41, 0, 0x42, 0}));

    LimitedWriter w2;
    try {
        // After the drop only 2 units remain, fewer than the 3 asked for.
        st::detail::writeU16Data<4>(w2, std::u32string_view(text), 3);
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "[writeIU16data] Something went wrong: string lacking length!");
    }
    EXPECT_EQ(st::detail::toUtf16<4>(std::u32string_view(text)), u"AB");
}

TEST(StreamUtf16, HandsOverAtMost512UnitsAPairCompletingOneMakes513) {
    std::u32string text(511, U'a');
    text += U"\U0001F600";
    text += std::u32string(100, U'b');
    LimitedWriter w;
    // Units go out at most 512 at a time, but the pair begins at unit 512, so the first write
    // holds 513 units (1026 bytes), then the 100 b's.
    st::detail::writeU16Data<4>(w, std::u32string_view(text), 613);
    EXPECT_EQ(w.calls, (std::vector<unsigned long long>{513 * 2, 100 * 2}));

    std::u16string text16(1100, u'c');
    LimitedWriter w16;
    st::detail::writeU16Data<2>(w16, std::u16string_view(text16), 1100);
    // 1100 units go out as 512 + 512 + 76 units, which is 1024 + 1024 + 152 bytes.
    EXPECT_EQ(w16.calls, (std::vector<unsigned long long>{1024, 1024, 152}));
}

TEST(StreamUtf16, ReadsUtf16IntoEitherWidth) {
    // A, an unpaired high surrogate, B, a pair.
    const std::string data = bytes({0x41, 0, 0x00, 0xD8, 0x42, 0, 0x3D, 0xD8, 0x00, 0xDE});
    const auto* raw = reinterpret_cast<const unsigned char*>(data.data());
    // UTF-32 output drops the unpaired surrogate and joins the pair. UTF-16 output keeps all 5
    // units as they are.
    EXPECT_EQ((st::detail::fromUtf16Le<4, char32_t>(raw, 5)), U"AB\U0001F600");
    EXPECT_EQ((st::detail::fromUtf16Le<2, char16_t>(raw, 5)), u"A\xD800"
                                                              u"B\xD83D\xDE00");

    st::Memory in(data.data(), data.size());
    std::wstring wide;
    // The count is in UTF-16 units: 5 units, 10 bytes.
    in.readIWstring(5, wide);
    EXPECT_EQ(wide, L"AB\U0001F600");
}

} // namespace
