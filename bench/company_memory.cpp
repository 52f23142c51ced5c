#include "bench/company_memory.h"

#include "bench/proc_status.h"
#include "common/str_encoding.h"
#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/open_company.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <malloc.h>

namespace bench {

std::expected<CompanyMemory, std::string> measureCompanyMemory(const std::filesystem::path& file) {
    // Freed memory the allocator still holds is returned before each reading, so that the
    // resident size is what is in use: what loading left free is not the company's.
    malloc_trim(0);
    const auto peakBefore = ownStatusKilobytes("VmHWM");
    const auto residentBefore = ownStatusKilobytes("VmRSS");
    if (!peakBefore || !residentBefore) {
        return std::unexpected("cannot read /proc/self/status");
    }
    const std::wstring name = str::u2w(file.string());
    auto company = qbfc::loadCompanyFile(name);
    if (!company) {
        return std::unexpected(company.error());
    }
    // As BeginSession holds it: the company with its lookups.
    const qbfc::OpenCompany open(std::move(*company), name);
    malloc_trim(0);
    const auto peakAfter = ownStatusKilobytes("VmHWM");
    const auto residentAfter = ownStatusKilobytes("VmRSS");
    if (!peakAfter || !residentAfter) {
        return std::unexpected("cannot read /proc/self/status");
    }
    return CompanyMemory{*peakAfter - *peakBefore,
                         *residentAfter > *residentBefore ? *residentAfter - *residentBefore : 0};
}

std::string companyMemoryLine(const CompanyMemory& memory) {
    return "company memory: peak " + std::to_string(memory.peakKb) + " kB, resident " +
           std::to_string(memory.residentKb) + " kB, records " + std::to_string(memory.records) +
           "\n";
}

std::expected<CompanyMemory, std::string> parseCompanyMemoryLine(std::string_view text) {
    const std::string line(text);
    unsigned long long peak = 0;
    unsigned long long resident = 0;
    unsigned long long records = 0;
    if (std::sscanf(line.c_str(), "company memory: peak %llu kB, resident %llu kB, records %llu",
                    &peak, &resident, &records) != 3) {
        return std::unexpected("unexpected output: " + line);
    }
    return CompanyMemory{peak, resident, records};
}

std::expected<CompanyMemory, std::string> companyMemoryInChild(const std::filesystem::path& program,
                                                               const std::filesystem::path& file) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(program.string()),
                {QStringLiteral("--company-memory"), QString::fromStdString(file.string())});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        return std::unexpected("measuring the company alone failed: " +
                               child.errorString().toStdString());
    }
    if (child.exitCode() != 0) {
        return std::unexpected("measuring the company alone failed with exit code " +
                               std::to_string(child.exitCode()));
    }
    return parseCompanyMemoryLine(child.readAllStandardOutput().toStdString());
}

} // namespace bench
