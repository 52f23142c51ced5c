/*
 * Measures how much memory loading one company file takes, and passes that measurement from a
 * child process to its parent as one line of text. measureCompanyMemory reads the process's peak
 * and resident sizes before and after loading. companyMemoryLine prints the result and
 * parseCompanyMemoryLine reads the same line back, so their wording must stay in step.
 * companyMemoryInChild runs the program with --company-memory and parses what it writes.
 */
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
    // Both readings come before the file is touched, so the differences below count only the load;
    // if either reading fails, no numbers are returned.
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
    // The open company is still alive here, so this second reading includes everything it holds.
    malloc_trim(0);
    const auto peakAfter = ownStatusKilobytes("VmHWM");
    const auto residentAfter = ownStatusKilobytes("VmRSS");
    if (!peakAfter || !residentAfter) {
        return std::unexpected("cannot read /proc/self/status");
    }
    CompanyMemory memory;
    memory.peakKb = *peakAfter - *peakBefore;
    // Resident size can fall across the load, for instance from 50000 kB to 48000 kB, and that
    // case gives 0 rather than wrapping the unsigned subtraction; the peak needs no such guard
    // because a high-water mark never falls.
    memory.residentKb = *residentAfter > *residentBefore ? *residentAfter - *residentBefore : 0;
    return memory;
}

std::string companyMemoryLine(const CompanyMemory& memory) {
    const ImportMemory& imported = memory.importMemory;
    return "company memory: peak " + std::to_string(memory.peakKb) + " kB, resident " +
           std::to_string(memory.residentKb) + " kB, records " + std::to_string(memory.records) +
           "; import at its largest " + std::to_string(imported.peakKb) + " kB: pages " +
           std::to_string(imported.pagesKb) + " kB, answer " + std::to_string(imported.answerKb) +
           " kB, records " + std::to_string(imported.recordsKb) + " kB, free " +
           std::to_string(imported.freeKb) + " kB\n";
}

std::expected<CompanyMemory, std::string> parseCompanyMemoryLine(std::string_view text) {
    const std::string line(text);
    unsigned long long values[9] = {};
    // sscanf stops at the first literal that differs, so fewer than eight conversions means the
    // text is not this line; a trailing newline is left unread.
    if (std::sscanf(line.c_str(),
                    "company memory: peak %llu kB, resident %llu kB, records %llu; import at its "
                    "largest %llu kB: pages %llu kB, answer %llu kB, records %llu kB, free %llu kB",
                    &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                    &values[6], &values[7]) != 8) {
        return std::unexpected("unexpected output: " + line);
    }
    // The order follows the printed line: peak, resident and records, then the import's five
    // numbers, with the record count also filling the import memory's last member.
    CompanyMemory memory{values[0], values[1], values[2], {}};
    memory.importMemory = {values[3], values[4], values[5], values[6], values[7], values[2]};
    return memory;
}

std::expected<CompanyMemory, std::string> companyMemoryInChild(const std::filesystem::path& program,
                                                               const std::filesystem::path& file) {
    QProcess child;
    // The child's error output goes straight to ours, leaving its standard output for the line
    // alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(program.string()),
                {QStringLiteral("--company-memory"), QString::fromStdString(file.string())});
    // Waits with no time limit; a crash and a failure to start both end here with Qt's error text.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        return std::unexpected("measuring the company alone failed: " +
                               child.errorString().toStdString());
    }
    if (child.exitCode() != 0) {
        return std::unexpected("measuring the company alone failed with exit code " +
                               std::to_string(child.exitCode()));
    }
    // The line is read from the start of the child's output, so anything printed before it makes
    // the parse fail.
    return parseCompanyMemoryLine(child.readAllStandardOutput().toStdString());
}

} // namespace bench
