#pragma once
// A synchronous stream on an operating-system file, and the table of the ways to open one.

#include "system/Stream.h"
#include "system/file_handle.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace st {

class File : public CapStream {
public:
    struct W32FileData {
        std::uint32_t desiredAccess;
        std::uint32_t creationDisposition;
        std::uint32_t flagsAndAttributes;
        std::uint32_t shareMode;
        std::uint32_t caps;
    };

    // Indexes openData.
    enum OpenMode : unsigned {
        readSequential = 0,        // existing file, read
        readRandom = 1,            // existing file, read
        readWriteExisting = 2,     // existing file, read and write
        writeCreate = 3,           // created or emptied, write
        readWriteTemporary = 4,    // created or emptied, read and write, deleted on close
        readWriteCreate = 5,       // created or emptied, read and write
        readWriteOpenAlways = 6,   // created when missing, read and write
        readWriteCreateShared = 7, // created or emptied, read and write
        writeAppend = 8,           // created when missing, write at its end
    };

    static constexpr std::array<W32FileData, 9> openData{{
        {win32::genericRead, win32::openExisting,
         win32::fileFlagSequentialScan | win32::fileAttributeNormal,
         win32::fileShareRead | win32::fileShareWrite | win32::fileShareDelete, capRead | capSeek},
        {win32::genericRead, win32::openExisting,
         win32::fileFlagRandomAccess | win32::fileAttributeNormal,
         win32::fileShareRead | win32::fileShareWrite, capRead | capSeek},
        {win32::genericRead | win32::genericWrite, win32::openExisting,
         win32::fileFlagRandomAccess | win32::fileAttributeNormal, 0, capRead | capWrite | capSeek},
        {win32::genericWrite, win32::createAlways,
         win32::fileFlagSequentialScan | win32::fileAttributeNormal, 0, capWrite},
        {win32::genericRead | win32::genericWrite, win32::createAlways,
         win32::fileFlagDeleteOnClose | win32::fileAttributeNormal,
         win32::fileShareRead | win32::fileShareWrite, capRead | capWrite | capSeek},
        {win32::genericRead | win32::genericWrite, win32::createAlways,
         win32::fileFlagRandomAccess | win32::fileAttributeNormal, 0, capRead | capWrite | capSeek},
        {win32::genericRead | win32::genericWrite, win32::openAlways,
         win32::fileFlagRandomAccess | win32::fileAttributeNormal, 0, capRead | capWrite | capSeek},
        {win32::genericRead | win32::genericWrite, win32::createAlways,
         win32::fileFlagRandomAccess | win32::fileAttributeNormal, win32::fileShareDelete,
         capRead | capWrite | capSeek},
        {win32::genericWrite, win32::openAlways,
         win32::fileFlagSequentialScan | win32::fileAttributeNormal, win32::fileShareRead,
         capWrite},
    }};

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override = default;

    // Closes what is open, then opens the path. The capability word becomes the mode's whether
    // the file opened or not; the result (and isOpen()) tells.
    bool open(std::string_view path, OpenMode mode);
    bool open(std::wstring_view path, OpenMode mode);
    // Closes what is open and adopts the descriptor: caps 7, position 0.
    bool open(int fd);

    // Creates the file, or empties an existing one; true on success.
    static bool createEmpty(std::string_view path);
    static bool createEmpty(std::wstring_view path);

    unsigned long long writeNe(const void* data, unsigned long long n) override;
    unsigned long long readNe(void* data, unsigned long long n) override;
    unsigned long long size() override;
    unsigned long long pos() override { return pos_; }
    bool seek(unsigned long long offset) override;
    // Writes the file's buffers through to the disk.
    void flush() override;
    // Ends the file at the current file pointer.
    bool truncate() override;
    void close() override;
    bool isOpen() override { return handle_.valid(); }

private:
    bool doOpen(const fsys::NativeName& path, OpenMode mode);

    unsigned long long pos_ = 0;
    FileHandle handle_;
};

} // namespace st
