/*
 * Tests st::AsyncFile against real temporary files and, through RecordingIo, against the
 * overlapped I/O engine whose requests it logs. The logged request lists pin down the buffering:
 * an 8192-byte front read, 32768-byte read-ahead blocks, and transfers larger than a buffer going
 * straight to or from the caller's memory. Writes are gathered into 32768-byte blocks and written
 * behind. Other tests cover seek bounds, open modes and their capability values, truncation,
 * reopening after close and adopting a descriptor. They also check how write failures surface as
 * st::Exception from the next wait or from close.
 */
#include "system/AsyncFile.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Bytes that differ from their neighbours, so that a misplaced block shows.
std::string pattern(std::size_t n) {
    // Every call uses the same seed, so pattern(n) is a prefix of pattern(m) for n < m. Tests rely
    // on this when they compare against pattern(1)[0] or pattern(500).
    std::string data(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245 + 12345;
        // This takes the higher bits of the state, because the low bits of this generator repeat
        // with short periods.
        c = static_cast<char>(x >> 16);
    }
    return data;
}

// One logged engine call. Comparisons use the whole struct, so kind, offset and length must all
// match.
struct Request {
    char kind; // 'r' or 'w'
    std::uint64_t offset;
    std::size_t length;
    bool operator==(const Request&) const = default;
};

// Prints requests in the form r@0+8192, so a failed comparison of request lists is readable.
std::ostream& operator<<(std::ostream& out, const Request& r) {
    return out << r.kind << '@' << r.offset << '+' << r.length;
}

struct IoLog {
    std::vector<Request> requests;
    bool failWrites = false;
};

// The real engine, watched; optionally every write reports that the disk was full.
class RecordingIo : public st::OverlappedIo {
public:
    explicit RecordingIo(IoLog& log) : log_(log) {}

    void startRead(int fd, void* data, std::size_t n, std::uint64_t offset) override {
        log_.requests.push_back({'r', offset, n});
        // writing_ records the kind of the request last started, so that wait knows whether to
        // report a failure.
        writing_ = false;
        OverlappedIo::startRead(fd, data, n, offset);
    }
    void startWrite(int fd, const void* data, std::size_t n, std::uint64_t offset) override {
        log_.requests.push_back({'w', offset, n});
        writing_ = true;
        OverlappedIo::startWrite(fd, data, n, offset);
    }
    Result wait() override {
        Result result = OverlappedIo::wait();
        if (writing_ && log_.failWrites) {
            // The real I/O has still taken place; only the reported result becomes zero bytes and
            // ENOSPC. The file may therefore hold data that AsyncFile believes failed.
            result = {0, ENOSPC};
        }
        return result;
    }

private:
    IoLog& log_;
    bool writing_ = false;
};

class AsyncFileTest : public testing::Test {
protected:
    std::string at(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir;
};

TEST_F(AsyncFileTest, WrittenInPiecesReadsBackWhole) {
    const std::string path = at("pieces.bin");
    const std::string data = pattern(50000);
    st::AsyncFile file(path, st::File::readWriteCreate);
    ASSERT_TRUE(file.isOpen());
    // readWriteCreate gives capabilities 7, while writeAppend gives 2 in OpenModes.
    EXPECT_EQ(file.caps(), 7u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(file.writeNe(data.data() + i * 5000, 5000), 5000u);
    }
    // Size and position already count bytes that are still gathered and not yet written. Ten
    // writes of 5000 bytes give 50000.
    EXPECT_EQ(file.size(), 50000u);
    EXPECT_EQ(file.pos(), 50000u);
    ASSERT_TRUE(file.seek(0));
    std::string back(50000, '\0');
    EXPECT_EQ(file.readNe(back.data(), back.size()), 50000u);
    EXPECT_EQ(back, data);
    char c;
    // At the end of the file, a read returns 0 instead of throwing.
    EXPECT_EQ(file.readNe(&c, 1), 0u);
    file.close();
    EXPECT_EQ(readFile(path), data);
}

TEST_F(AsyncFileTest, SeekBeyondTheSizeFailsAndKeepsThePosition) {
    st::AsyncFile file(at("seek.bin"), st::File::readWriteCreate);
    file.write(pattern(100).data(), 100);
    // Seeking exactly to the size (100) is allowed, but 101 fails and the position stays at 100.
    EXPECT_FALSE(file.seek(101));
    EXPECT_EQ(file.pos(), 100u);
    EXPECT_TRUE(file.seek(100));
    EXPECT_TRUE(file.seek(50));
    EXPECT_EQ(file.pos(), 50u);
}

TEST_F(AsyncFileTest, ReadingOneByteReadsTwoSectorsThenReadsAhead) {
    const std::string path = at("ahead.bin");
    writeFile(path, pattern(100000));
    IoLog log;
    st::AsyncFile file(std::make_unique<RecordingIo>(log));
    ASSERT_TRUE(file.open(path, st::File::readSequential));
    EXPECT_EQ(file.readB(), static_cast<std::uint8_t>(pattern(1)[0]));
    // One byte fetches the 8192-byte front block and at once starts a 32768-byte read-ahead at
    // 8192, covering [8192, 40960).
    EXPECT_EQ(log.requests, (std::vector<Request>{{'r', 0, 8192}, {'r', 8192, 32768}}));

    // The rest of the first block comes from memory; the next read takes the read-ahead and
    // starts another one.
    std::string block(8191, '\0');
    file.read(block.data(), block.size());
    EXPECT_EQ(log.requests.size(), 2u);
    file.read(block.data(), 100);
    // The 100 bytes come from the read-ahead, which has been used up, so the next one starts at
    // its end, 40960.
    EXPECT_EQ(log.requests.back(), (Request{'r', 40960, 32768}));
}

TEST_F(AsyncFileTest, LargeReadsGoStraightIntoTheCallersMemory) {
    const std::string path = at("direct.bin");
    const std::string data = pattern(100000);
    writeFile(path, data);
    IoLog log;
    st::AsyncFile file(std::make_unique<RecordingIo>(log));
    ASSERT_TRUE(file.open(path, st::File::readRandom));
    std::string out(20000, '\0');
    file.read(out.data(), out.size());
    EXPECT_EQ(out, data.substr(0, 20000));
    // 20000 bytes exceed the front buffer, so they are read directly at 0. The read-ahead that
    // follows ends at 20000 + 29152 = 49152, a multiple of 8192.
    EXPECT_EQ(log.requests, (std::vector<Request>{{'r', 0, 20000}, {'r', 20000, 29152}}));
}

TEST_F(AsyncFileTest, SequentialReadsInAnyChunkSizeGiveTheFile) {
    const std::string path = at("chunks.bin");
    const std::string data = pattern(100000);
    writeFile(path, data);
    // The sizes straddle the buffer lengths, such as 16383 and 16384, and go past the file size,
    // with 200000.
    for (const std::size_t chunk : {1, 7, 4096, 5000, 16383, 16384, 40000, 100000, 200000}) {
        st::AsyncFile file(path, st::File::readSequential);
        std::string all;
        std::string buffer(chunk, '\0');
        for (;;) {
            const auto got = file.readNe(buffer.data(), chunk);
            all.append(buffer.data(), got);
            // A short read means the end was reached.
            if (got < chunk) {
                break;
            }
        }
        EXPECT_EQ(all.size(), data.size()) << chunk;
        EXPECT_TRUE(all == data) << chunk;
        EXPECT_EQ(file.pos(), data.size()) << chunk;
        EXPECT_TRUE(file.eof()) << chunk;
    }
}

TEST_F(AsyncFileTest, SeeksAndReadsAnywhereGiveTheFilesBytes) {
    const std::string path = at("random.bin");
    const std::string data = pattern(200000);
    writeFile(path, data);
    st::AsyncFile file(path, st::File::readRandom);
    std::uint32_t x = 7;
    const auto next = [&x](std::uint32_t limit) {
        x = x * 1664525 + 1013904223;
        return (x >> 8) % limit;
    };
    std::string buffer;
    for (int i = 0; i < 400; ++i) {
        // Mostly short hops that stay within the buffers, sometimes far jumps.
        unsigned long long offset = file.pos();
        if (i % 5 == 0) {
            offset = next(static_cast<std::uint32_t>(data.size()));
        } else {
            // The hop lies in [-40000, 40000). The clamp allows the size itself, since seeking to
            // the end is legal.
            const auto hop = static_cast<long long>(next(80000)) - 40000;
            offset = static_cast<unsigned long long>(std::clamp<long long>(
                static_cast<long long>(offset) + hop, 0, static_cast<long long>(data.size())));
        }
        ASSERT_TRUE(file.seek(offset)) << i;
        // Every seventh read may be up to 50000 bytes, so direct reads are mixed in with buffered
        // ones.
        const std::size_t wanted = i % 7 == 0 ? next(50000) : next(6000);
        buffer.resize(wanted);
        const auto got = file.readNe(buffer.data(), wanted);
        // A read near the end returns only the bytes that are left.
        ASSERT_EQ(got, std::min<unsigned long long>(wanted, data.size() - offset)) << i;
        ASSERT_TRUE(buffer.compare(0, got, data, offset, got) == 0)
            << "step " << i << " offset " << offset << " length " << wanted;
        ASSERT_EQ(file.pos(), offset + got) << i;
    }
}

// After a read straight into the caller's memory, the front buffer holds bytes from before it:
// a seek back must not take them for the bytes at the new position.
TEST_F(AsyncFileTest, SeekBackAfterADirectReadGivesTheRightBytes) {
    const std::string path = at("stale.bin");
    const std::string data = pattern(100000);
    writeFile(path, data);
    st::AsyncFile file(path, st::File::readSequential);
    std::string buffer(52768, '\0');
    // Trace: 1 byte sets front [0, 8192) and read-ahead [8192, 40960). Then 8191 bytes come from
    // the front, and 52768 bytes take the whole read-ahead plus 20000 read directly at 40960.
    file.read(buffer.data(), 1);
    file.read(buffer.data(), 8191);
    file.read(buffer.data(), 52768); // the read-ahead's 32768 bytes, then 20000 direct
    EXPECT_EQ(buffer, data.substr(8192, 52768));
    // 30000 lies in a range already passed but no longer held by the front buffer, which still has
    // [0, 8192).
    ASSERT_TRUE(file.seek(30000));
    char ten[10];
    file.read(ten, 10);
    EXPECT_EQ(std::string(ten, 10), data.substr(30000, 10));
}

TEST_F(AsyncFileTest, SeekWithinTheBuffersUsesThem) {
    const std::string path = at("within.bin");
    const std::string data = pattern(100000);
    writeFile(path, data);
    IoLog log;
    st::AsyncFile file(std::make_unique<RecordingIo>(log));
    ASSERT_TRUE(file.open(path, st::File::readRandom));
    char c;
    file.read(&c, 1); // front [0, 8192), read-ahead [8192, 40960)
    const std::size_t before = log.requests.size();
    ASSERT_TRUE(file.seek(5000)); // in the front
    EXPECT_EQ(file.readB(), static_cast<std::uint8_t>(data[5000]));
    ASSERT_TRUE(file.seek(30000)); // in the read-ahead
    EXPECT_EQ(file.readB(), static_cast<std::uint8_t>(data[30000]));
    // Both seeks were served from memory. The single new request is the read-ahead started once
    // the reading reached the read-ahead block.
    EXPECT_EQ(log.requests.size(), before + 1); // only the next read-ahead
    EXPECT_EQ(log.requests.back(), (Request{'r', 40960, 32768}));
}

TEST_F(AsyncFileTest, WritesAreGatheredAndWrittenBehind) {
    const std::string path = at("behind.bin");
    const std::string data = pattern(200000);
    IoLog log;
    st::AsyncFile file(std::make_unique<RecordingIo>(log));
    ASSERT_TRUE(file.open(path, st::File::readWriteCreate));
    for (int i = 0; i < 7; ++i) {
        file.write(data.data() + i * 5000, 5000);
    }
    // 7 × 5000 = 35000 bytes. The first 32768 are handed over when the block fills, and 2232 stay
    // gathered.
    EXPECT_EQ(log.requests, (std::vector<Request>{{'w', 0, 32768}}));
    // A large write: the gathered bytes, then the caller's block directly.
    file.write(data.data() + 35000, 70000);
    EXPECT_EQ(log.requests,
              (std::vector<Request>{{'w', 0, 32768}, {'w', 32768, 2232}, {'w', 35000, 70000}}));
    file.write(data.data() + 105000, 100);
    file.flush();
    EXPECT_EQ(log.requests.back(), (Request{'w', 105000, 100}));
    // flush writes out the last 100 gathered bytes, so all 105100 are on disk before close.
    EXPECT_EQ(readFile(path), data.substr(0, 105100)); // flushed, not yet closed
}

TEST_F(AsyncFileTest, WritingAfterReadingContinuesAtThePosition) {
    const std::string path = at("turns.bin");
    const std::string tail(20000, '.');
    writeFile(path, "hello world, and more" + tail);
    st::AsyncFile file(path, st::File::readWriteExisting);
    char five[5];
    file.read(five, 5); // a read-ahead is now in flight
    // A read-ahead is in flight, but the write must land at position 5, not at that read-ahead's
    // end. It overwrites " world" and leaves the position at 5 + 6 = 11.
    file.write(" WORLD", 6);
    EXPECT_EQ(file.pos(), 11u);
    ASSERT_TRUE(file.seek(0));
    std::string all;
    file.readAll(all);
    EXPECT_EQ(all, "hello WORLD, and more" + tail);
    file.close();
    EXPECT_EQ(readFile(path), "hello WORLD, and more" + tail);
}

TEST_F(AsyncFileTest, OpenModes) {
    const std::string path = at("modes.txt");
    st::AsyncFile file;
    EXPECT_EQ(file.caps(), 0u);
    // The file is missing and readSequential does not create it, so the open fails and the
    // capabilities stay 0.
    EXPECT_FALSE(file.open(path, st::File::readSequential)); // missing
    EXPECT_EQ(file.caps(), 0u);
    EXPECT_FALSE(file.isOpen());

    ASSERT_TRUE(file.open(path, st::File::readWriteOpenAlways)); // created
    EXPECT_EQ(file.size(), 0u);
    file.write("first", 5);
    file.close();

    ASSERT_TRUE(file.open(path, st::File::writeAppend));
    EXPECT_EQ(file.caps(), 2u);
    // writeAppend starts at the existing end, 5.
    EXPECT_EQ(file.pos(), 5u);
    file.write("+more", 5);
    file.close();
    EXPECT_EQ(readFile(path), "first+more");

    // A failed open keeps the capabilities it had.
    EXPECT_FALSE(file.open(at("none/x"), st::File::readWriteExisting));
    EXPECT_EQ(file.caps(), 2u);

    // writeCreate empties an existing file.
    ASSERT_TRUE(file.open(path, st::File::writeCreate)); // emptied
    EXPECT_EQ(file.size(), 0u);
    file.close();
    EXPECT_EQ(readFile(path), "");
    // A folder cannot be opened as a file.
    EXPECT_FALSE(file.open(dir.path().toStdString(), st::File::readSequential));
}

TEST_F(AsyncFileTest, WidePathInWindowsForm) {
    // A backslash is used as the delimiter, in Windows form.
    const std::wstring wide = dir.path().toStdWString() + L"\\out.txt";
    {
        st::AsyncFile file(wide, st::File::writeCreate);
        ASSERT_TRUE(file.isOpen());
        file.write("child output", 12);
    } // destruction writes out what was gathered
    EXPECT_EQ(readFile(at("out.txt")), "child output");
}

TEST_F(AsyncFileTest, TruncateEndsTheFileAtThePosition) {
    const std::string path = at("trunc.bin");
    st::AsyncFile file(path, st::File::readWriteCreate);
    file.write(pattern(1000).data(), 1000);
    ASSERT_TRUE(file.seek(500));
    EXPECT_TRUE(file.truncate());
    EXPECT_EQ(file.size(), 500u);
    // After truncating at 500, the new size bounds seeks.
    EXPECT_FALSE(file.seek(501));
    file.close();
    EXPECT_EQ(readFile(path), pattern(500));
}

TEST_F(AsyncFileTest, CloseResetsAndTheObjectCanOpenAgain) {
    const std::string path = at("again.bin");
    writeFile(path, "abc");
    st::AsyncFile file(path, st::File::readSequential);
    char c;
    file.read(&c, 1);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.pos(), 0u);
    EXPECT_EQ(file.size(), 0u);
    // On a closed object, reads and writes give 0 and seek and truncate give false. flush and a
    // second close do nothing.
    EXPECT_EQ(file.readNe(&c, 1), 0u);
    EXPECT_EQ(file.writeNe("x", 1), 0u);
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.truncate());
    file.flush();
    file.close();

    ASSERT_TRUE(file.open(path, st::File::readSequential));
    std::string all;
    file.readAll(all);
    EXPECT_EQ(all, "abc");
}

TEST_F(AsyncFileTest, AdoptsADescriptor) {
    const std::string path = at("fd.bin");
    writeFile(path, "descriptor");
    // The descriptor is opened read-write, so the adopted file reports capabilities 7, the same as
    // readWriteCreate.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    st::AsyncFile file;
    ASSERT_TRUE(file.open(fd));
    EXPECT_EQ(file.caps(), 7u);
    EXPECT_EQ(file.size(), 10u);
    std::string all;
    file.readAll(all);
    EXPECT_EQ(all, "descriptor");
}

TEST_F(AsyncFileTest, AFullDiskFailsTheWriteThatWaits) {
    // Every write to /dev/full fails with ENOSPC, so the error appears only when gathered bytes
    // are actually written.
    st::AsyncFile file("/dev/full", st::File::writeCreate);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.writeNe("gathered", 8), 8u); // only gathered so far
    try {
        file.flush();
        FAIL() << "no exception";
    } catch (const st::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Asynchronous file write failed. Error code: " + std::to_string(ENOSPC) +
                      ", error message: " + std::system_category().message(ENOSPC));
    }
    const std::string big(70000, 'b');
    // This write exceeds a buffer, so it goes out directly and fails.
    EXPECT_THROW(file.write(big.data(), big.size()), st::Exception);
    // One byte is only gathered, so no error yet. close writes it and throws, yet the file ends up
    // closed.
    file.write("x", 1);
    EXPECT_THROW(file.close(), st::Exception);
    EXPECT_FALSE(file.isOpen()); // closed all the same
}

TEST_F(AsyncFileTest, AWriteCutShortThrowsFromTheNextWait) {
    IoLog log;
    log.failWrites = true;
    {
        st::AsyncFile file(std::make_unique<RecordingIo>(log));
        ASSERT_TRUE(file.open(at("short.bin"), st::File::writeCreate));
        const std::string block(40000, 'w');
        // 32768 bytes are started behind without waiting, and 7232 stay gathered. The next write
        // waits for that first block, whose faked failure throws.
        file.write(block.data(), block.size()); // the first 32768 go behind
        EXPECT_THROW(file.write(block.data(), block.size()), st::Exception);
        // This is only gathered. The destructor's wait fails, but it does not throw.
        file.write("tail", 4);
    } // destruction swallows the failure of the last write
    EXPECT_FALSE(log.requests.empty());
}

} // namespace
