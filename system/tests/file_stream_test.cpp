/*
 * Tests how st::File opens, reads, writes, seeks and truncates, how it handles temporary files and
 * adopted descriptors, and how the C library FILE wrappers st::CustomCfile and st::OwningCfile
 * behave. Each test works in a fresh QTemporaryDir held by the FileStreamTest fixture and builds
 * its names with at(). Results are checked on disk through readFile, std::filesystem or fcntl. The
 * Cfile tests derive from the same fixture: CustomCfile leaves the FILE to its caller, while
 * OwningCfile closes it.
 */
#include "system/CfileStream.h"
#include "system/FileStream.h"
#include "system/file_handle.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// Each test gets its own QTemporaryDir, which is removed with its contents when the fixture is
// destroyed, so files left by one test never reach another.
class FileStreamTest : public testing::Test {
protected:
    // Joins a plain name onto the temporary folder. A name with a missing folder in it, such as
    // "missing/none.bin", still yields a path, which lets tests aim at places that cannot be
    // opened.
    std::string at(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir;
};

// One row of the mode table: the mode, whether a file holding "old" is written first, and what
// open, isOpen, caps, pos and the file's content must be afterwards.
struct ModeCase {
    st::File::OpenMode mode;
    bool existing; // the file is there before opening ("old")
    bool opens;
    std::uint32_t caps;
    const char* contentAfterOpen; // null: no file
    unsigned long long pos;
};

TEST_F(FileStreamTest, EachModeOpensCreatesOrEmptiesAsItSays) {
    // Read-only modes fail on a missing file and leave none behind. writeCreate, readWriteCreate
    // and readWriteCreateShared empty an existing file, and readWriteOpenAlways creates a missing
    // file or keeps an existing one. writeAppend keeps the content and starts at 3, the length of
    // "old".
    const ModeCase cases[] = {
        {st::File::readSequential, false, false, 5, nullptr, 0},
        {st::File::readSequential, true, true, 5, "old", 0},
        {st::File::readRandom, false, false, 5, nullptr, 0},
        {st::File::readWriteExisting, false, false, 7, nullptr, 0},
        {st::File::readWriteExisting, true, true, 7, "old", 0},
        {st::File::writeCreate, true, true, 2, "", 0},
        {st::File::writeCreate, false, true, 2, "", 0},
        {st::File::readWriteCreate, true, true, 7, "", 0},
        {st::File::readWriteOpenAlways, false, true, 7, "", 0},
        {st::File::readWriteOpenAlways, true, true, 7, "old", 0},
        {st::File::readWriteCreateShared, true, true, 7, "", 0},
        {st::File::writeAppend, true, true, 2, "old", 3},
        {st::File::writeAppend, false, true, 2, "", 0},
    };
    // index gives each row its own file (mode0, mode1 and so on), so no row sees a file left by an
    // earlier one.
    int index = 0;
    for (const ModeCase& c : cases) {
        const std::string path = at("mode" + std::to_string(index++));
        if (c.existing) {
            writeFile(path, "old");
        }
        st::File file;
        // Tagging each expectation with the path shows which row failed.
        EXPECT_EQ(file.open(path, c.mode), c.opens) << path;
        EXPECT_EQ(file.isOpen(), c.opens) << path;
        EXPECT_EQ(file.caps(), c.caps) << path;
        EXPECT_EQ(file.pos(), c.pos) << path;
        if (c.contentAfterOpen == nullptr) {
            EXPECT_FALSE(fs::exists(path)) << path;
        } else {
            EXPECT_EQ(readFile(path), c.contentAfterOpen) << path;
        }
    }
}

TEST_F(FileStreamTest, AppendModeWritesAtTheEnd) {
    const std::string path = at("log.txt");
    writeFile(path, "first\n");
    st::File file;
    ASSERT_TRUE(file.open(path, st::File::writeAppend));
    file.write("second\n", 7);
    // 13 is the 6 bytes of "first\n" plus the 7 just written, so the position begins at the end of
    // the old content.
    EXPECT_EQ(file.pos(), 13u);
    file.close();
    EXPECT_EQ(readFile(path), "first\nsecond\n");
}

TEST_F(FileStreamTest, WritesReadsSeeksAndTruncates) {
    const std::string path = at("data.bin");
    st::File file;
    ASSERT_TRUE(file.open(path, st::File::readWriteCreate));
    file.writeMD(0xCAFEBABE);
    file.writeIStringD("payload", 100);
    // 15 is the 4 bytes from writeMD plus 11 from writeIStringD: the 7 characters of "payload" and
    // 4 more.
    EXPECT_EQ(file.pos(), 15u);
    EXPECT_EQ(file.size(), 15u);

    EXPECT_TRUE(file.seek(0));
    EXPECT_EQ(file.readMD(), 0xCAFEBABEu);
    std::string text;
    file.readIStringD(text);
    EXPECT_EQ(text, "payload");
    char c;
    // readNe reports a short read through its count, here 0, rather than by failing.
    EXPECT_EQ(file.readNe(&c, 1), 0u); // at the end
    EXPECT_TRUE(file.eof());

    EXPECT_TRUE(file.seek(4));
    // Truncating at position 4 keeps only the bytes written by writeMD.
    EXPECT_TRUE(file.truncate());
    EXPECT_EQ(file.size(), 4u);
    // Past the end is a valid position; nothing is there to read.
    EXPECT_TRUE(file.seek(100));
    EXPECT_EQ(file.pos(), 100u);
    EXPECT_EQ(file.readNe(&c, 1), 0u);
    file.flush();
    file.close();
    EXPECT_FALSE(file.isOpen());
    // The kept bytes come out as CA FE BA BE, so writeMD puts the most significant byte first.
    EXPECT_EQ(readFile(path), "\xCA\xFE\xBA\xBE");
}

TEST_F(FileStreamTest, ReadOnlyFileTakesNoBytes) {
    const std::string path = at("ro.txt");
    writeFile(path, "abc");
    st::File file;
    ASSERT_TRUE(file.open(path, st::File::readSequential));
    // The Ne form answers a refused write with a count of 0, while the plain write throws
    // st::Exception; neither one touches the file.
    EXPECT_EQ(file.writeNe("x", 1), 0u);
    EXPECT_THROW(file.write("x", 1), st::Exception);
    EXPECT_EQ(readFile(path), "abc");
}

TEST_F(FileStreamTest, FailedOpenLeavesTheModesCapsAndAClosedStream) {
    st::File file;
    EXPECT_EQ(file.caps(), 0u);
    EXPECT_FALSE(file.open(at("missing/none.bin"), st::File::readWriteExisting));
    // A failed open still records the capabilities of the requested mode, 7 for readWriteExisting
    // as in the table. Every call below then acts on a closed stream: no bytes, size 0, seek and
    // truncate return false, and flush returns without throwing.
    EXPECT_EQ(file.caps(), 7u);
    EXPECT_FALSE(file.isOpen());
    char c;
    EXPECT_EQ(file.readNe(&c, 1), 0u);
    EXPECT_EQ(file.writeNe("a", 1), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.truncate());
    file.flush();
}

TEST_F(FileStreamTest, AFolderIsNoFile) {
    const std::string folder = at("sub");
    ASSERT_TRUE(fs::create_directory(folder));
    // Each kind of open (read, read-write existing, create, open-always) must refuse a folder.
    // createEmpty must fail as well and leave the folder in place.
    for (const auto mode : {st::File::readSequential, st::File::readWriteExisting,
                            st::File::writeCreate, st::File::readWriteOpenAlways}) {
        st::File file;
        EXPECT_FALSE(file.open(folder, mode)) << mode;
    }
    EXPECT_FALSE(st::File::createEmpty(folder));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(FileStreamTest, WindowsFormWidePathsNameTheSameFile) {
    // Backslashes count as separators, and the wide é (U+00E9) becomes the UTF-8 bytes C3 A9 on
    // disk, so both spellings name the same file.
    const std::wstring wide = dir.path().toStdWString() + L"\\w\x00e9.bin";
    st::File file;
    ASSERT_TRUE(file.open(wide, st::File::writeCreate));
    file.write("12", 2);
    file.close();
    EXPECT_EQ(readFile(at("w\xC3\xA9.bin")), "12");
    // createEmpty accepts the same wide form and empties the existing file.
    EXPECT_TRUE(st::File::createEmpty(wide));
    EXPECT_EQ(readFile(at("w\xC3\xA9.bin")), "");
}

TEST_F(FileStreamTest, CreateEmptyCreatesOrEmpties) {
    const std::string path = at("empty.txt");
    writeFile(path, "content");
    EXPECT_TRUE(st::File::createEmpty(path));
    EXPECT_EQ(readFile(path), "");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(st::File::createEmpty(at("no/such/folder.txt")));
}

TEST_F(FileStreamTest, TemporaryModeDeletesTheFileOnClose) {
    const std::string path = at("temp.bin");
    {
        st::File file;
        ASSERT_TRUE(file.open(path, st::File::readWriteTemporary));
        file.write("abc", 3);
        EXPECT_TRUE(fs::exists(path)); // visible while open
        file.close();
        EXPECT_FALSE(fs::exists(path));
        // Reopening the name after close creates the file anew; leaving the scope while it is open
        // deletes it through the destructor.
        ASSERT_TRUE(file.open(path, st::File::readWriteTemporary));
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileStreamTest, AdoptsADescriptor) {
    const std::string path = at("fd.bin");
    writeFile(path, "xyz");
    // O_CLOEXEC keeps the descriptor out of any child process while the test holds it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    st::File file;
    ASSERT_TRUE(file.open(fd));
    // The adopted read-write descriptor gets all three capabilities, which together make 7.
    EXPECT_EQ(file.caps(), 7u);
    EXPECT_EQ(file.readB(), 'x');
    file.close();
    // fcntl fails with -1 on a closed descriptor, which shows that close released the adopted one.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the file closed the descriptor it adopted
}

TEST_F(FileStreamTest, HandlesAreNotInheritedByChildren) {
    st::FileHandle handle =
        st::FileHandle::open(at("h.bin"), st::win32::genericWrite, st::win32::createAlways, 0);
    ASSERT_TRUE(handle.valid());
    // FD_CLOEXEC on the descriptor is what keeps it from children started through exec.
    EXPECT_NE(::fcntl(handle.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

// C library files -----------------------------------------------------------------------------

class FileStreamCfileTest : public FileStreamTest {};

// The stream wraps a FILE opened by the test and does not close it, so the test closes f itself at
// the end.
TEST_F(FileStreamCfileTest, ReadsAndWritesInTurnOnOneFile) {
    std::FILE* f = std::fopen(at("c.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    {
        st::CustomCfile stream;
        // capRead, capWrite and capSeek together make 7, the same value reported above for
        // read-write files.
        stream.open(f, st::capRead | st::capWrite | st::capSeek);
        EXPECT_EQ(stream.caps(), 7u);
        stream.write("hello", 5);
        EXPECT_TRUE(stream.seek(1));
        char two[2];
        // After "hello" and a seek to 1, the two bytes read are "el".
        stream.read(two, 2);
        EXPECT_EQ(std::string(two, 2), "el");
        // Writing right after reading continues at the read position.
        stream.write("LL", 2);
        EXPECT_EQ(stream.pos(), 5u);
        EXPECT_TRUE(stream.seek(0));
        std::string all;
        stream.readAll(all);
        // "LL" overwrote bytes 3 and 4, which were the "lo" of hello.
        EXPECT_EQ(all, "helLL");

        EXPECT_TRUE(stream.seek(2));
        EXPECT_EQ(stream.size(), 5u);
        EXPECT_EQ(stream.pos(), 2u); // size() leaves the position
        EXPECT_TRUE(stream.seekEnd());
        EXPECT_EQ(stream.pos(), 5u);
        stream.close(); // not ours: nothing happens
        // The stream still counts as open because it keeps the borrowed FILE.
        EXPECT_TRUE(stream.isOpen());
        stream.flush();
    }
    // The caller's file is still open.
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    char first;
    EXPECT_EQ(std::fread(&first, 1, 1, f), 1u);
    EXPECT_EQ(first, 'h');
    std::fclose(f);
}

TEST_F(FileStreamCfileTest, OwningFileClosesItsFile) {
    std::FILE* f = std::fopen(at("own.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The descriptor number is kept so that fcntl can show afterwards whether the FILE was closed.
    const int fd = ::fileno(f);
    {
        st::OwningCfile stream;
        stream.open(f, st::capWrite);
        stream.open(f, st::capWrite); // the same file again: kept, not closed
        stream.write("data", 4);
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    // Leaving the scope closed the FILE, and the written bytes reached the disk.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(readFile(at("own.bin")), "data");

    std::FILE* g = std::fopen(at("own2.bin").c_str(), "wb");
    ASSERT_NE(g, nullptr);
    st::OwningCfile explicitClose;
    explicitClose.open(g, st::capWrite);
    // On an owning stream, close shuts its FILE at once and leaves the stream not open.
    explicitClose.close();
    EXPECT_FALSE(explicitClose.isOpen());
}

TEST_F(FileStreamCfileTest, WithoutAFileEverythingIsEmpty) {
    // A default stream with no FILE answers every call with 0 or false.
    st::CustomCfile stream;
    char c;
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.readNe(&c, 1), 0u);
    EXPECT_EQ(stream.writeNe("a", 1), 0u);
    EXPECT_EQ(stream.pos(), 0u);
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_FALSE(stream.seek(0));
    EXPECT_FALSE(stream.seekEnd());
    stream.flush();
}

} // namespace
