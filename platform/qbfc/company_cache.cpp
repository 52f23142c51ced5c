#include "platform/qbfc/company_cache.h"

#include "platform/qbfc/company_loader.h"

#include <functional>
#include <string_view>

namespace qbfc {

CompanyFileKey companyFileKey(const std::wstring& path, const std::string& text) {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
    return {companyFilePath(path).string(), text.size(),
            std::hash<std::string_view>{}(std::string_view(text))};
}

std::optional<CompanyFileKey> currentCompanyFileKey(const std::wstring& path) {
    const auto text = readCompanyFile(path);
    return text ? std::optional(companyFileKey(path, *text)) : std::nullopt;
}

std::expected<Company, std::string>
CompanyCache::open(const CompanyFileKey& key, const std::string& text, const std::wstring& path) {
    const std::lock_guard lock(mutex_);
    if (kept_ && kept_->key == key) {
        Company company = std::move(kept_->company);
        kept_.reset();
        return company;
    }
    kept_.reset(); // before parsing: never two companies at once
    ++parses_;
    return parseCompanyFile(text, path);
}

void CompanyCache::keep(CompanyFileKey key, Company company) {
    const std::lock_guard lock(mutex_);
    kept_.reset();
    kept_.emplace(std::move(key), std::move(company));
}

void CompanyCache::drop() {
    const std::lock_guard lock(mutex_);
    kept_.reset();
}

void CompanyCache::reset() {
    const std::lock_guard lock(mutex_);
    kept_.reset();
    parses_ = 0;
}

std::size_t CompanyCache::parses() {
    const std::lock_guard lock(mutex_);
    return parses_;
}

CompanyCache& companyCache() {
    static CompanyCache cache;
    return cache;
}

} // namespace qbfc
