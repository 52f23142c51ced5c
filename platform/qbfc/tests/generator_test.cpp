// The generator of large companies: the same options give the same company, which the loader
// takes and the session answers.

#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/company_writer.h"
#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/generator/company_generator.h"
#include "platform/qbfc/generator/generator_options.h"
#include "platform/qbfc/ole_date.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <unistd.h>

namespace {

using namespace qbfctest;
using qbfc::generator::GeneratorOptions;

// Checks that the company generator is deterministic for a seed, that it writes companies the JSON
// loader accepts with every document kind filled, that it dates documents inside the requested
// days and in order, that it keeps line counts within bounds, and that its command line parser
// fills the options or names the bad argument. A generated company is serialized by writeCompany
// into a string, then read back either by companyFromJson or by the fixture's writeCompany, which
// feeds a session where count and iterator queries are checked. The helper small gives a compact
// option set, and tests override single fields on it.
std::string written(const qbfc::Company& company) {
    std::ostringstream out;
    qbfc::writeCompany(out, company);
    return out.str();
}

// Later tests rely on these counts: 12 items, 3 assemblies and 6 documents per kind. Sites default
// on; with sites off, kinds whose schema needs sites are expected to stay empty.
GeneratorOptions small(std::uint64_t seed, bool sites = true) {
    GeneratorOptions options;
    options.seed = seed;
    options.perKind = 6;
    options.items = 12;
    options.assemblies = 3;
    options.customers = 6;
    options.vendors = 3;
    options.sites = sites;
    return options;
}

// Equality is tested on the serialized text, so the same seed must give byte-identical output. The
// seed 8 check shows the seed actually changes the result.
TEST(QbfcGenerator, TheSameSeedGivesTheSameCompany) {
    const std::string first = written(qbfc::generator::generateCompany(small(7)));
    EXPECT_EQ(written(qbfc::generator::generateCompany(small(7))), first);
    EXPECT_NE(written(qbfc::generator::generateCompany(small(8))), first);
}

TEST(QbfcGenerator, WritesAValidCompanyWithEveryKind) {
    for (const bool sites : {true, false}) {
        SCOPED_TRACE(sites);
        const qbfc::Company generated = qbfc::generator::generateCompany(small(3, sites));
        auto loaded = qbfc::companyFromJson(nlohmann::json::parse(written(generated)));
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->sites.has_value(), sites);
        EXPECT_EQ(loaded->items.size(), 12u);
        EXPECT_EQ(loaded->assemblies.size(), 3u);
        for (const qbfc::KindSchema& schema : qbfc::allSchemas()) {
            SCOPED_TRACE(schema.member);
            const auto& documents = loaded->documents.of(schema.kind);
            // With sites on, every kind expects 6 documents; with sites off, a needsSites kind
            // expects 0 and every other kind still expects 6.
            const bool expected = sites || !schema.needsSites;
            ASSERT_EQ(documents.size(), expected ? 6u : 0u);
            for (const qbfc::Document& document : documents) {
                ASSERT_TRUE(document.lines);
                EXPECT_GE(document.lines->size(), 1u);
                EXPECT_TRUE(qbfc::findField(document.fields, 0)); // dated
            }
        }
    }
}

TEST(QbfcGenerator, DocumentsAreDatedWithinTheirDays) {
    GeneratorOptions options = small(5);
    options.firstDay = *qbfc::parseOleDate("2024-01-01");
    options.days = 31;
    const qbfc::Company company = qbfc::generator::generateCompany(options);
    for (const auto& documents : company.documents.byKind) {
        // Reset for each kind, so date order is only required within one kind's list; 0 lets the
        // first document pass.
        double previous = 0;
        for (const qbfc::Document& document : documents) {
            // std::get throws if field 0 holds a non-double alternative, which fails the test
            // instead of reading a wrong type.
            const double date = std::get<double>(*qbfc::findField(document.fields, 0));
            EXPECT_GE(date, options.firstDay);
            // The bound is exclusive: 31 days from 2024-01-01 means every date falls before the
            // value of 2024-02-01.
            EXPECT_LT(date, options.firstDay + 31);
            EXPECT_GE(date, previous); // in date order
            previous = date;
        }
    }
}

TEST(QbfcGenerator, LineEntriesStayWithinTheBounds) {
    const struct {
        std::size_t minLines, maxLines;
        std::size_t least, most; // expected
    } cases[] = {
        {1, 4, 1, 4}, {3, 3, 3, 3},
        {2, 5, 2, 5}, {6, 2, 2, 2}, // a minimum above the maximum counts as the maximum
        {0, 0, 1, 1},               // every document has a line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minLines << " to " << c.maxLines);
        GeneratorOptions options = small(9);
        // Forty documents per kind give enough draws that the test can expect both the minimum and
        // the maximum line count to appear.
        options.perKind = 40;
        options.minLines = c.minLines;
        options.maxLines = c.maxLines;
        const qbfc::Company company = qbfc::generator::generateCompany(options);
        // Starting at SIZE_MAX lets the first document set the minimum.
        std::size_t least = SIZE_MAX;
        std::size_t most = 0;
        for (const qbfc::KindSchema& schema : qbfc::allSchemas()) {
            // Build documents take their line count from the assembly's components rather than
            // minLines and maxLines, so they would distort the bounds.
            if (schema.kind == qbfc::DocKind::AssemblyBuild) {
                continue; // the assembly's component lines
            }
            for (const qbfc::Document& document : company.documents.of(schema.kind)) {
                ASSERT_TRUE(document.lines);
                least = std::min(least, document.lines->size());
                most = std::max(most, document.lines->size());
            }
        }
        EXPECT_EQ(least, c.least);
        EXPECT_EQ(most, c.most);
    }
}

class QbfcGeneratedCompany : public QbfcTest {};

TEST_F(QbfcGeneratedCompany, ASessionCountsAndIteratesIt) {
    GeneratorOptions options = small(11);
    // 110 per kind is more than the 100 per chunk asked for below, so the iterator must take two
    // chunks.
    options.perKind = 110;
    const std::wstring file =
        writeCompany(nlohmann::json::parse(written(qbfc::generator::generateCompany(options))));
    open(file);
    IMsgSetRequestPtr set = newSet();
    // metaData 1 asks for the count only, so each response reports retCount without returning
    // objects.
    set->AppendInvoiceQueryRq()->GetmetaData()->SetValue(1);
    set->AppendBuildAssemblyQueryRq()->GetmetaData()->SetValue(1);
    set->AppendTransferInventoryQueryRq()->GetmetaData()->SetValue(1);
    IResponseListPtr counts = manager->DoRequests(set)->GetResponseList();
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(counts->GetAt(i)->GetretCount(), 110);
    }

    long fetched = 0;
    _bstr_t id;
    // The first pass starts an iterator with 0; every later pass continues with 1 and sends back
    // the id from the previous response. The loop ends only when the remaining count reaches zero:
    // 100 are fetched, then 10, then the loop stops.
    for (long iterator = 0;; iterator = 1) {
        IMsgSetRequestPtr chunk = newSet();
        IBuildAssemblyQueryPtr query = chunk->AppendBuildAssemblyQueryRq();
        query->Getiterator()->SetValue(iterator);
        query->GetORBuildAssemblyQuery()->GetTxnFilterNoCurrency()->GetMaxReturned()->SetValue(100);
        if (iterator == 1) {
            query->GetiteratorID()->SetValue(id);
        }
        IResponsePtr response = send(chunk);
        fetched += response->GetretCount();
        id = response->GetiteratorID();
        if (response->GetiteratorRemainingCount() == 0) {
            break;
        }
    }
    EXPECT_EQ(fetched, 110);
}

TEST(QbfcGeneratorCommandLine, ReadsItsOptions) {
    const auto line = qbfc::generator::parseCommandLine(
        {"--out", "big.qbw", "--seed", "42", "--documents", "100000", "--items", "500",
         "--assemblies", "20", "--lines", "6", "--min-lines", "2", "--from", "2022-05-01", "--days",
         "90"});
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(line->output, "big.qbw");
    EXPECT_EQ(line->options.seed, 42u);
    EXPECT_EQ(line->options.perKind, 7143u); // 100000 over 14 kinds, rounded up
    EXPECT_EQ(line->options.items, 500u);
    EXPECT_EQ(line->options.assemblies, 20u);
    // --lines sets maxLines.
    EXPECT_EQ(line->options.maxLines, 6u);
    EXPECT_EQ(line->options.minLines, 2u);
    EXPECT_EQ(line->options.firstDay, *qbfc::parseOleDate("2022-05-01"));
    EXPECT_EQ(line->options.days, 90u);
    // Sites stay on unless --no-sites is given.
    EXPECT_TRUE(line->options.sites);

    const auto noSites =
        qbfc::generator::parseCommandLine({"--documents", "13", "--no-sites", "--out", "x"});
    ASSERT_TRUE(noSites);
    EXPECT_FALSE(noSites->options.sites);
    // --no-sites also changes the divisor: 13 documents spread over 13 kinds is exactly 1 per
    // kind.
    EXPECT_EQ(noSites->options.perKind, 1u); // 13 kinds without transfers
}

// A missing --out is reported even when the other arguments are valid. --min-lines is compared
// with a default --lines of 4 when --lines is absent. The last case shows the comparison happens
// after every argument is read, whatever their order.
TEST(QbfcGeneratorCommandLine, NamesTheArgumentThatIsWrong) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--per-kind", "5"}, "--out FILE is required"},
        {{"--out", "x", "--items", "many"}, "--items needs a whole number, not many"},
        {{"--out", "x", "--items", "-3"}, "--items needs a whole number, not -3"},
        {{"--out", "x", "--from", "2024-13-01"}, "--from needs a date YYYY-MM-DD, not 2024-13-01"},
        {{"--out", "x", "--colour", "red"}, "unknown argument --colour"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "x", "--min-lines", "5"}, "--min-lines 5 is more than --lines 4"},
        {{"--min-lines", "3", "--out", "x", "--lines", "2"},
         "--min-lines 3 is more than --lines 2"},
    };
    for (const auto& c : cases) {
        const auto line = qbfc::generator::parseCommandLine(c.args);
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error(), c.error);
    }
    // --help is accepted without --out, so the result is dereferenced directly.
    EXPECT_TRUE(qbfc::generator::parseCommandLine({"--help"})->help);
}

} // namespace
