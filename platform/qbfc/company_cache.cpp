#include "platform/qbfc/company_cache.h"

#include "platform/qbfc/company_loader.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace qbfc {

namespace {

// File systems keep times to a tick of up to two seconds (a few milliseconds on most), so a
// change within the tick of the last one may leave the file's times as they were. A file whose
// last change lies further back than this before a read began changes its stamp with any later
// change.
constexpr std::chrono::seconds settleTime{2};

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t nanoseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::optional<FileStamp> stampOf(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

// The stamp that tells later whether the text read between the two stamps is still the file's:
// none when the file changed during the read or not long enough before it.
std::optional<FileStamp> settledStamp(const std::optional<FileStamp>& before,
                                      const std::optional<FileStamp>& after,
                                      std::chrono::system_clock::time_point readStart) {
    if (!before || before != after) {
        return std::nullopt;
    }
    const std::int64_t lastChange = std::max(after->modified, after->statusChanged);
    return lastChange < nanoseconds(readStart - settleTime) ? after : std::nullopt;
}

} // namespace

CompanyFileKey companyFileKey(const std::wstring& path, const std::string& text) {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
    return {companyFilePath(path).string(), text.size(),
            std::hash<std::string_view>{}(std::string_view(text))};
}

std::expected<CompanyCache::Opened, std::string> CompanyCache::open(const std::wstring& path) {
    const std::lock_guard lock(mutex_);
    const std::string file = companyFilePath(path).string();
    // A settled stamp changes with any later change of the file: the file need not be read.
    if (kept_ && kept_->version.key.path == file && kept_->version.stamp &&
        stampOf(file) == kept_->version.stamp) {
        Opened opened{std::move(kept_->company), std::move(kept_->version)};
        kept_.reset();
        return opened;
    }
    const auto readStart = clock_();
    const auto before = stampOf(file);
    ++reads_;
    const auto text = readCompanyFile(path);
    if (!text) {
        kept_.reset();
        return std::unexpected(text.error());
    }
    CompanyFileVersion version{companyFileKey(path, *text),
                               settledStamp(before, stampOf(file), readStart)};
    if (kept_ && kept_->version.key == version.key) {
        Company company = std::move(kept_->company);
        kept_.reset();
        return Opened{std::move(company), std::move(version)};
    }
    kept_.reset(); // before parsing: never two companies at once
    ++parses_;
    auto company = parseCompanyFile(*text, path);
    if (!company) {
        return std::unexpected(company.error());
    }
    return Opened{std::move(*company), std::move(version)};
}

bool CompanyCache::stillHolds(const std::wstring& path, const CompanyFileVersion& version) {
    if (version.stamp && stampOf(version.key.path) == version.stamp) {
        return true;
    }
    ++reads_;
    const auto text = readCompanyFile(path);
    return text && companyFileKey(path, *text) == version.key;
}

void CompanyCache::keepIfUnchanged(const std::wstring& path, const CompanyFileVersion& version,
                                   Company company) {
    const std::lock_guard lock(mutex_);
    if (stillHolds(path, version)) {
        kept_.reset();
        kept_.emplace(version, std::move(company));
    }
}

void CompanyCache::reset() {
    const std::lock_guard lock(mutex_);
    kept_.reset();
    parses_ = 0;
    reads_ = 0;
    clock_ = std::chrono::system_clock::now;
}

std::size_t CompanyCache::parses() {
    const std::lock_guard lock(mutex_);
    return parses_;
}

std::size_t CompanyCache::reads() {
    const std::lock_guard lock(mutex_);
    return reads_;
}

void CompanyCache::setClock(Clock clock) {
    const std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

CompanyCache& companyCache() {
    static CompanyCache cache;
    return cache;
}

} // namespace qbfc
