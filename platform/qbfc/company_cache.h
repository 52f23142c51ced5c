#pragma once
// The company that the last session left, kept while its file is unchanged: the accounting
// program keeps a company open in its window, so a session does not read the file again. One
// entry, moved in at EndSession and out at BeginSession, so a company never stands in memory
// twice.

#include "platform/qbfc/company.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qbfc {

// A company file's content as it was read or written: the same key means the same text.
struct CompanyFileKey {
    std::string path; // as companyFilePath gives it
    std::size_t size = 0;
    std::uint64_t hash = 0;

    friend bool operator==(const CompanyFileKey&, const CompanyFileKey&) = default;
};

// The key of text read from or written to the file at path.
CompanyFileKey companyFileKey(const std::wstring& path, const std::string& text);

// How a file stands on disk: which file it is, its size and when it last changed (times in
// nanoseconds since 1970). Writing the file or putting another in its place gives another
// stamp, unless the change falls within the file system's time resolution of the last one.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t statusChanged = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What a session knows of the content of its company file: the key, and the file's stamp when
// that alone tells that the content is unchanged. A stamp is only taken for a file that had not
// changed for a while before it was read, so that a later change cannot leave the same stamp.
struct CompanyFileVersion {
    CompanyFileKey key;
    std::optional<FileStamp> stamp;
};

class CompanyCache {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Opened {
        Company company;
        CompanyFileVersion version;
    };

    // The company in the file at path: the kept one when it was kept under what the file holds,
    // told by the file's stamp when the kept version has one and it is unchanged (the file is
    // then not read), else by reading the file; else the file parsed. What is kept is dropped
    // when it is not taken, and also when the file cannot be read.
    std::expected<Opened, std::string> open(const std::wstring& path);
    // Keeps the company when the file at path still holds version: told by the file's stamp
    // when the version has one and it is unchanged, else by reading the file. Replaces what is
    // kept.
    void keepIfUnchanged(const std::wstring& path, const CompanyFileVersion& version,
                         Company company);
    // Drops what is kept, restarts the counts and goes back to the system clock.
    void reset();
    // The company files parsed by open since the last reset.
    std::size_t parses();
    // The company files read since the last reset: by open, and by keepIfUnchanged when the
    // stamp could not tell.
    std::size_t reads();
    // What tells the time that file times are compared with.
    void setClock(Clock clock);

private:
    struct Entry {
        CompanyFileVersion version;
        Company company;
    };

    bool stillHolds(const std::wstring& path, const CompanyFileVersion& version);

    std::mutex mutex_;
    std::optional<Entry> kept_;
    std::size_t parses_ = 0;
    std::size_t reads_ = 0;
    Clock clock_ = std::chrono::system_clock::now;
};

// The process-wide cache that the session manager uses.
CompanyCache& companyCache();

} // namespace qbfc
