#pragma once
// The company that the last session left, kept while its file is unchanged: the accounting
// program keeps a company open in its window, so a session does not read the file again. One
// entry, moved in at EndSession and out at BeginSession, so a company never stands in memory
// twice.

#include "platform/qbfc/company.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace qbfc {

// A company file's content as it was read: the same key means the same text.
struct CompanyFileKey {
    std::string path; // as companyFilePath gives it
    std::size_t size = 0;
    std::uint64_t hash = 0;

    friend bool operator==(const CompanyFileKey&, const CompanyFileKey&) = default;
};

// The key of text read from the file at path.
CompanyFileKey companyFileKey(const std::wstring& path, const std::string& text);
// The key of the file as it is now; none when it cannot be read.
std::optional<CompanyFileKey> currentCompanyFileKey(const std::wstring& path);

class CompanyCache {
public:
    // The kept company when it was kept under key, else text parsed (path names the file in
    // the errors). A company kept under another key is dropped first.
    std::expected<Company, std::string> open(const CompanyFileKey& key, const std::string& text,
                                             const std::wstring& path);
    // Replaces what is kept.
    void keep(CompanyFileKey key, Company company);
    void drop();
    // Drops what is kept and restarts the count of parses.
    void reset();
    // The company files parsed by open since the last reset.
    std::size_t parses();

private:
    struct Entry {
        CompanyFileKey key;
        Company company;
    };

    std::mutex mutex_;
    std::optional<Entry> kept_;
    std::size_t parses_ = 0;
};

// The process-wide cache that the session manager uses.
CompanyCache& companyCache();

} // namespace qbfc
