// The company kept between sessions: reused while its file is unchanged, read again when the
// file changed, and never different from what a session that parses the file would see.

#include "platform/qbfc/company_cache.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/simulation.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

using namespace qbfctest;
using nlohmann::json;

// Truncates and rewrites the existing file in binary mode, so the text lands byte for byte under
// the same file rather than as a new one.
void overwrite(const std::wstring& file, const std::string& text) {
    std::ofstream(std::filesystem::path(file), std::ios::binary | std::ios::trunc) << text;
}

// The text with its first from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // When from is missing, the EXPECT marks the test as failed and the text comes back unchanged.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// When the file last changed, by the system clock.
std::chrono::system_clock::time_point lastChange(const std::wstring& file) {
    struct stat status {};
    EXPECT_EQ(::stat(std::filesystem::path(file).c_str(), &status), 0);
    const auto time = [](const timespec& t) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(t.tv_sec) +
                                                     std::chrono::nanoseconds(t.tv_nsec));
    };
    // The later of the modification and status-change times, since either one marks a change.
    return std::max(time(status.st_mtim), time(status.st_ctim));
}

// Rewrites the file in place as long as it was, with "Sample" replaced by by, then puts its
// access and modification times back, as `touch -r` or `cp -p` onto it do: only its
// status-change time tells of the change.
void rewriteKeepingTimes(const std::wstring& file, const std::string& original, const char* by) {
    const std::filesystem::path path(file);
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    // File times come from the coarse clock: within its tick the status-change time would stay.
    for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                         std::pair(now.tv_sec, now.tv_nsec) <=
                             std::pair(was.st_ctim.tv_sec, was.st_ctim.tv_nsec);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    overwrite(file, replaced(original, "Sample", by));
    // The access and modification times saved before the write are put back on the path.
    const timespec times[] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat is {};
    ASSERT_EQ(::stat(path.c_str(), &is), 0);
    // Inode, size and modification time match the earlier ones, so only the status-change time and
    // the content differ.
    ASSERT_EQ(std::tuple(is.st_ino, is.st_size, is.st_mtim.tv_sec, is.st_mtim.tv_nsec),
              std::tuple(was.st_ino, was.st_size, was.st_mtim.tv_sec, was.st_mtim.tv_nsec));
}

class QbfcKeptCompany : public QbfcTest {
protected:
    // Counters of the process-wide company cache. The tests compare their differences around each
    // step, not their absolute values.
    static std::size_t parses() { return qbfc::companyCache().parses(); }
    static std::size_t reads() { return qbfc::companyCache().reads(); }

    // Moves the time that file times are compared with an hour ahead: every file then counts as
    // unchanged for long before it was read, so that its stamp tells at EndSession whether it
    // changed.
    static void settleFiles() {
        qbfc::companyCache().setClock(
            [] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
    }

    // A session begun on a fresh copy of with_sites.qbw, whose text goes to original.
    std::wstring beginOnACopy(std::string& original) {
        const std::wstring file = copyOfTestdata("with_sites.qbw");
        original = contents(file);
        EXPECT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        return file;
    }

    std::wstring companyName() {
        IMsgSetRequestPtr set = newSet();
        set->AppendCompanyQueryRq();
        ICompanyRetPtr company = send(set)->GetDetail();
        // Gives a marker text when the response has no company detail, so a failed query fails the
        // comparison instead of dereferencing null.
        return company ? text(company->GetCompanyName()->GetValue()) : L"(no detail)";
    }

    // A purchase order from Bolt Supply for Widget at Main, Bin A; its response.
    IResponsePtr addOrder(double quantity) {
        IMsgSetRequestPtr set = newSet();
        IPurchaseOrderAddPtr order = set->AppendPurchaseOrderAddRq();
        order->GetVendorRef()->GetFullName()->SetValue(L"Bolt Supply");
        order->GetORInventorySiteORShipToEntity()->GetInventorySiteRef()->GetFullName()->SetValue(
            L"Main");
        // Append adds one line choice, and GetPurchaseOrderLineAdd selects its add form.
        IPurchaseOrderLineAddPtr line =
            order->GetORPurchaseOrderLineAddList()->Append()->GetPurchaseOrderLineAdd();
        line->GetItemRef()->GetFullName()->SetValue(L"Widget");
        line->GetQuantity()->SetValue(quantity);
        line->GetInventorySiteLocationRef()->GetFullName()->SetValue(L"Main:Bin A");
        return send(set);
    }

    // The session's purchase orders with their lines, as text.
    std::wstring describeOrders() {
        IMsgSetRequestPtr set = newSet();
        // Line items are asked for, so each order comes back with its lines.
        set->AppendPurchaseOrderQueryRq()->GetIncludeLineItems()->SetValue(true);
        IPurchaseOrderRetListPtr orders = send(set)->GetDetail();
        if (!orders) {
            return L"(no detail)";
        }
        std::wostringstream out;
        for (long i = 0; i < orders->GetCount(); ++i) {
            IPurchaseOrderRetPtr order = orders->GetAt(i);
            // Each order is written as "TxnID date RefNumber vendor site:", followed by "
            // item*quantity@location" for each line. One such text is searched for in a later
            // test.
            out << text(order->GetTxnID()->GetValue()) << L' ' << order->GetTxnDate()->GetValue()
                << L' ' << text(order->GetRefNumber()->GetValue()) << L' '
                << fullName(order->GetVendorRef()) << L' ' << fullName(order->GetInventorySiteRef())
                << L':';
            IORPurchaseOrderLineRetListPtr lines = order->GetORPurchaseOrderLineRetList();
            // An order without lines may have no line list, so it is checked before use.
            for (long j = 0; lines && j < lines->GetCount(); ++j) {
                IPurchaseOrderLineRetPtr line = lines->GetAt(j)->GetPurchaseOrderLineRet();
                if (line) {
                    out << L' ' << fullName(line->GetItemRef()) << L'*'
                        << text(line->GetQuantity()->GetAsString()) << L'@'
                        << fullName(line->GetInventorySiteLocationRef());
                }
            }
            out << L'\n';
        }
        return out.str();
    }
};

TEST_F(QbfcKeptCompany, ASessionOnAnUnchangedFileReusesTheCompanyButNotTheSessionState) {
    qbfc::callLog().setRecording(true);
    const json company = {
        {"company", {{"name", "Kept"}}},
        {"invoices", json::array({{{"refNumber", "A"}}, {{"refNumber", "B"}}})},
        {"faults",
         json::array({{{"request", "CompanyQueryRq"}, {"statusCode", 3250}, {"nth", 1}}})}};
    // writeCompany writes the JSON to a new file. The fault makes the first CompanyQueryRq of a
    // session fail with 3250.
    const std::wstring file = writeCompany(company);
    open(file);
    EXPECT_EQ(parses(), 1u);
    IMsgSetRequestPtr set = newSet();
    set->AppendCompanyQueryRq();
    // The first company query fails with the fault's status, and the second one, inside
    // companyName, succeeds.
    EXPECT_EQ(send(set)->GetStatusCode(), 3250);
    EXPECT_EQ(companyName(), L"Kept");
    IMsgSetRequestPtr start = newSet();
    IInvoiceQueryPtr query = start->AppendInvoiceQueryRq();
    // An invoice iterator returning one of the two invoices: one remains, and its ID is kept for
    // continuing in the next session.
    query->Getiterator()->SetValue(0);
    query->GetORInvoiceQuery()->GetInvoiceFilter()->GetMaxReturned()->SetValue(1);
    IResponsePtr first = send(start);
    ASSERT_EQ(first->GetiteratorRemainingCount(), 1);
    const _bstr_t id = first->GetiteratorID();

    // A BeginSession failed by a fault neither parses nor disturbs what is kept.
    ASSERT_EQ(manager->EndSession(), S_OK);
    // The fault applies to a single BeginSession, so the next one succeeds.
    qbfc::faultPlan().add(qbfc::CallFault{"IQBSessionManager.BeginSession", E_FAIL, 1});
    EXPECT_EQ(manager->BeginSession(file.c_str(), 2), E_FAIL);
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
    // Neither the failed begin nor the successful one parsed the file again.
    EXPECT_EQ(parses(), 1u);

    // The file's faults count from this BeginSession and the last session's iteration is gone.
    EXPECT_EQ(send(set)->GetStatusCode(), 3250);
    EXPECT_EQ(companyName(), L"Kept");
    IMsgSetRequestPtr next = newSet();
    IInvoiceQueryPtr continued = next->AppendInvoiceQueryRq();
    continued->Getiterator()->SetValue(1);
    continued->GetiteratorID()->SetValue(id);
    // Continuing with the last session's iterator ID gives 3170, so no iteration state carried
    // over.
    EXPECT_EQ(send(next)->GetStatusCode(), 3170);
    // No BeginSession entry carries "error", including the one failed by the fault.
    for (const auto& begin : qbfc::callLog().calls("BeginSession")) {
        EXPECT_FALSE(begin.contains("error")) << begin.dump();
    }

    // The same content under another path is another file.
    const std::wstring copy = writeCompany(company);
    ASSERT_EQ(contents(copy), contents(file));
    // The same content under a new path still costs a second parse, so content alone does not
    // match a kept company.
    reopen(copy);
    EXPECT_EQ(parses(), 2u);
}

TEST_F(QbfcKeptCompany, AFileChangedBetweenOrDuringSessionsIsReadAgain) {
    // Each case gives the change to make, whether it happens inside the session, whether a parse
    // is expected at the next BeginSession and the company name read then.
    const struct {
        const char* name;
        bool duringSession;
        std::string (*change)(std::string);
        bool readAgain;
        const wchar_t* companyName;
    } cases[] = {
        {"same size, other content", false,
         [](std::string text) { return replaced(std::move(text), "Sample", "Simple"); }, true,
         L"Harbor Tools Simple"},
        {"longer", false,
         [](std::string text) { return replaced(std::move(text), "Sample", "Sample Two"); }, true,
         L"Harbor Tools Sample Two"},
        {"written during the session", true,
         [](std::string text) { return replaced(std::move(text), "Sample", "Simple"); }, true,
         L"Harbor Tools Simple"},
        {"rewritten as it was", false, [](std::string text) { return text; }, false,
         L"Harbor Tools Sample"},
    };
    // One connection serves all cases; each case begins and ends its own sessions on a fresh copy.
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original;
        const std::wstring file = beginOnACopy(original);
        // Taken after the first BeginSession's own parse, so the difference counts only a parse
        // caused by the change.
        const std::size_t before = parses();
        if (c.duringSession) {
            overwrite(file, c.change(original));
        }
        ASSERT_EQ(manager->EndSession(), S_OK);
        if (!c.duringSession) {
            overwrite(file, c.change(original));
        }
        ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        // In "rewritten as it was", the file is written again with identical text: its times move,
        // but no parse is expected and the name stays "Harbor Tools Sample".
        EXPECT_EQ(parses() - before, c.readAgain ? 1u : 0u);
        EXPECT_EQ(companyName(), c.companyName);
        ASSERT_EQ(manager->EndSession(), S_OK);
    }
}

// A settled file is read again only when its stamp has changed: at EndSession for a change made
// during the session, at BeginSession for one made after the company was kept.
TEST_F(QbfcKeptCompany, ASettledFileIsReadOnlyWhenItsStampChanged) {
    using Change = void (*)(const std::wstring& file, const std::string& original);
    const Change unchanged = [](const std::wstring&, const std::string&) {};
    const auto rewrite = [](const char* by) {
        return [by](const std::wstring& file, const std::string& original) {
            overwrite(file, replaced(original, "Sample", by));
        };
    };
    const auto replace = [](const char* by) {
        return [by](const std::wstring& file, const std::string& original) {
            // Writing a sibling and renaming it onto the file replaces it with a different file,
            // unlike the in-place rewrite.
            const std::wstring other = file + L".new";
            overwrite(other, replaced(original, "Sample", by));
            std::filesystem::rename(std::filesystem::path(other), std::filesystem::path(file));
        };
    };
    const auto rewriteWithTimesPutBack = [](const char* by) {
        return [by](const std::wstring& file, const std::string& original) {
            rewriteKeepingTimes(file, original, by);
        };
    };
    const struct {
        const char* name;
        bool duringSession; // else after EndSession, before the next BeginSession
        std::function<void(const std::wstring&, const std::string&)> change;
        bool changed; // read at the EndSession or BeginSession after it, parsed at BeginSession
        const wchar_t* companyName;
    } cases[] = {
        {"unchanged during the session", true, unchanged, false, L"Harbor Tools Sample"},
        {"written longer during the session", true, rewrite("Sample Two"), true,
         L"Harbor Tools Sample Two"},
        {"replaced during the session", true, replace("Simple"), true, L"Harbor Tools Simple"},
        {"written as long as it was with its times put back during the session", true,
         rewriteWithTimesPutBack("Simple"), true, L"Harbor Tools Simple"},
        {"unchanged after the session", false, unchanged, false, L"Harbor Tools Sample"},
        {"written as long as it was after the session", false, rewrite("Simple"), true,
         L"Harbor Tools Simple"},
        {"replaced after the session", false, replace("Sample Two"), true,
         L"Harbor Tools Sample Two"},
        {"written as long as it was with its times put back after the session", false,
         rewriteWithTimesPutBack("Simple"), true, L"Harbor Tools Simple"},
    };
    // Settled before the first session, so every copy made in the loop counts as unchanged since
    // long before it was read.
    settleFiles();
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original;
        const std::wstring file = beginOnACopy(original);
        // For the after-session cases the session ends first, so the change falls between
        // EndSession and the next BeginSession.
        if (!c.duringSession) {
            ASSERT_EQ(manager->EndSession(), S_OK);
        }
        // Counters taken just before the change, so the differences below count only what it
        // caused.
        const std::size_t parsed = parses();
        const std::size_t read = reads();
        c.change(file, original);
        if (c.duringSession) {
            ASSERT_EQ(manager->EndSession(), S_OK);
            // A change made during the session is noticed at EndSession: reads grows by exactly 1
            // when the file changed, otherwise by 0.
            EXPECT_EQ(reads() - read, c.changed ? 1u : 0u);
        }
        const std::size_t readBeforeBegin = reads();
        ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        if (!c.duringSession) {
            // A change made after the session is noticed at BeginSession instead. The same file
            // read during BeginSession also accounts for the expected parse.
            EXPECT_EQ(reads() - readBeforeBegin, c.changed ? 1u : 0u);
        }
        // Either way, a changed file is parsed once by the time the next session has begun, and an
        // unchanged one not at all. This holds even for the rewrite with its times put back, where
        // only the status-change time differs.
        EXPECT_EQ(parses() - parsed, c.changed ? 1u : 0u);
        EXPECT_EQ(companyName(), c.companyName);
        ASSERT_EQ(manager->EndSession(), S_OK);
    }
}

TEST_F(QbfcKeptCompany, AStampTellsOnlyOfAFileUnchangedForTwoSecondsBeforeItWasRead) {
    using namespace std::chrono_literals;
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    const auto changed = lastChange(file);
    // With the clock 1.9 s after the file's last change, the file has not been unchanged for two
    // seconds, so EndSession reads it again. At 2.1 s its stamp is trusted, and there is no read.
    for (const auto& [since, readAtEnd] : {std::pair{1900ms, 1u}, std::pair{2100ms, 0u}}) {
        SCOPED_TRACE(since.count());
        // The clock returns a fixed time, so every comparison in that session sees the same
        // moment.
        qbfc::companyCache().setClock([changed, since] { return changed + since; });
        ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        const std::size_t read = reads();
        ASSERT_EQ(manager->EndSession(), S_OK);
        EXPECT_EQ(reads() - read, readAtEnd);
    }
}

TEST_F(QbfcKeptCompany, EndSessionReadsAFileTheSessionSaved) {
    settleFiles();
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    // The successful add saves the file during the session.
    ASSERT_EQ(addOrder(5)->GetStatusCode(), 0);
    ASSERT_EQ(manager->EndSession(), S_OK);
    // Two reads by the end of the session against one parse: EndSession reread the saved file
    // without parsing it anew at the next BeginSession.
    EXPECT_EQ(reads(), 2u);
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
    EXPECT_EQ(parses(), 1u);
}

TEST_F(QbfcKeptCompany, AddsSavedInOneSessionAreSeenByTheNextAsAReadOfTheFileSeesThem) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    ASSERT_EQ(addOrder(5)->GetStatusCode(), 0);
    // Reopening after the saved add parses nothing new: the kept company already holds the order
    // the file now holds.
    reopen(file);
    EXPECT_EQ(parses(), 1u);
    // The kept company's lookups work: the add checks its vendor, site and location.
    IResponsePtr second = addOrder(2.5);
    ASSERT_EQ(second->GetStatusCode(), 0) << text(second->GetStatusMessage());
    // RefNumber 2, since the first order took 1.
    EXPECT_EQ(text(IPurchaseOrderRetPtr(second->GetDetail())->GetRefNumber()->GetValue()), L"2");
    reopen(file);
    EXPECT_EQ(parses(), 1u);
    const std::wstring kept = describeOrders();
    EXPECT_NE(kept.find(L" 2 Bolt Supply Main: Widget*2.5@Main:Bin A\n"), std::wstring::npos)
        << kept;

    ASSERT_EQ(manager->EndSession(), S_OK);
    // resetSimulation drops the kept company and its counters, so the next BeginSession parses the
    // file once. The orders it then describes must equal those the kept company described.
    qbfc::resetSimulation();
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
    EXPECT_EQ(parses(), 1u);
    EXPECT_EQ(describeOrders(), kept);
}

TEST_F(QbfcKeptCompany, AFailedSaveLeavesTheNextSessionEqualToTheFile) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    const std::string original = contents(file);
    open(file);
    const std::wstring before = describeOrders();
    // A folder where the save puts its temporary file makes the save fail; the file stays.
    const std::filesystem::path blocker =
        std::filesystem::path(file).string() + ".saving-" + std::to_string(getpid());
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    // The add fails with 3180, and the file keeps its original bytes.
    EXPECT_EQ(addOrder(5)->GetStatusCode(), 3180);
    std::filesystem::remove(blocker);
    ASSERT_EQ(contents(file), original);

    reopen(file);
    // Reopening parses nothing, and the orders match those before the add, so the kept company did
    // not keep the failed order.
    EXPECT_EQ(parses(), 1u);
    EXPECT_EQ(describeOrders(), before);
    // The add taken back left nothing: the next one takes the first number.
    IResponsePtr added = addOrder(1);
    ASSERT_EQ(added->GetStatusCode(), 0);
    // RefNumber 1: the failed add used up no number.
    EXPECT_EQ(text(IPurchaseOrderRetPtr(added->GetDetail())->GetRefNumber()->GetValue()), L"1");
}

TEST_F(QbfcKeptCompany, AFileThatTurnedBadFailsAsBeforeAndIsReadAgainWhenRestored) {
    qbfc::callLog().setRecording(true);
    // Each case gives a way to spoil the file and a fragment expected in the BeginSession error
    // text.
    const struct {
        const char* name;
        void (*spoil)(const std::wstring& file);
        const char* error;
    } cases[] = {
        {"removed", [](const std::wstring& file) { std::filesystem::remove(file); }, "cannot open"},
        {"not JSON", [](const std::wstring& file) { overwrite(file, "{\"format\": "); },
         "is not a JSON document"},
        {"not a company",
         [](const std::wstring& file) { overwrite(file, "{\"format\": \"other\"}"); },
         "not a company file"},
    };
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string original;
        const std::wstring file = beginOnACopy(original);
        ASSERT_EQ(manager->EndSession(), S_OK);

        c.spoil(file);
        // Every spoiled file fails with QB_E_CANNOT_OPEN_FILE, and the logged BeginSession entry
        // carries an error text naming the cause.
        EXPECT_EQ(manager->BeginSession(file.c_str(), 2), qbfc::QB_E_CANNOT_OPEN_FILE);
        const auto error = qbfc::callLog().calls("BeginSession").back()["error"];
        EXPECT_NE(error.get<std::string>().find(c.error), std::string::npos) << error;

        // The kept company went with the bad file: the same content again is parsed again.
        const std::size_t failed = parses();
        overwrite(file, original);
        // With the original text restored, the next BeginSession parses once more, which shows the
        // kept company was dropped when the file turned bad.
        ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        EXPECT_EQ(parses(), failed + 1);
        EXPECT_EQ(companyName(), L"Harbor Tools Sample");
        ASSERT_EQ(manager->EndSession(), S_OK);
    }
}

TEST_F(QbfcKeptCompany, ResetSimulationForgetsTheKeptCompany) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    ASSERT_EQ(manager->EndSession(), S_OK);
    qbfc::resetSimulation();
    // The reset also sets the parse counter back to 0, so the next BeginSession counts as the
    // first parse.
    EXPECT_EQ(parses(), 0u);
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
    EXPECT_EQ(parses(), 1u);
}

} // namespace
