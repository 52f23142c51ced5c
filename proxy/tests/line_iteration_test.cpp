// The walk over a document's line list with item groups expanded.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/readers/line_lists.h"
#include "proxy/readers/reader_values.h"
#include "proxy/tests/reader_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace importertest;
using nlohmann::json;

// A plain invoice line that names one item.
json line(const char* item) {
    return {{"item", item}};
}
// An item-group line whose nested lines are given, under a group named Kit.
json group(json lines) {
    return {{"group", "Kit"}, {"lines", std::move(lines)}};
}

class LineIteration : public ReaderTest {
protected:
    // The item codes that the walk gives for the first invoice's lines, then one more call.
    std::vector<std::wstring> walk(const json& lines) {
        // Opens a company with one invoice that holds these lines; openWith and fetch come from
        // ReaderTest.
        openWith({{"invoices", {{{"txnDate", "2024-03-05"}, {"lines", lines}}}}});
        std::vector<std::wstring> items;
        auto reader = [&](QbImporter& importer, const IInvoiceRetListPtr& list, DocType) {
            ASSERT_TRUE(list);
            const IORInvoiceLineRetListPtr entries = list->GetAt(0)->GetORInvoiceLineRetList();
            ASSERT_TRUE(entries);
            QbImporter::ItemsListIterator<IORInvoiceLineRetList, IInvoiceLineRet> it(entries, 0, 0,
                                                                                     importer);
            // The loop ends at the first null line the iterator returns.
            while (const IInvoiceLineRetPtr next = it.nextItem()) {
                // parseName keeps the last part of the item's full name, so Kits:Deluxe is
                // recorded as Deluxe.
                items.push_back(
                    parseName(readers::wideText(next->GetItemRef()->GetFullName()->GetValue())));
            }
            EXPECT_FALSE(it.nextItem()); // stays finished
        };
        fetch<DocType::Invoice>(reader, DocType::Invoice);
        return items;
    }
};

TEST_F(LineIteration, FlattensGroupsInDocumentOrder) {
    struct Case {
        const char* name;
        json lines;
        std::vector<std::wstring> items;
    };
    const std::vector<Case> cases = {
        {"empty", json::array(), {}},
        {"plain, group, plain",
         {line("Nut"), group({line("Washer"), line("Kits:Deluxe")}), line("Nut")},
         {L"Nut", L"Washer", L"Deluxe", L"Nut"}},
        {"empty group between plain lines",
         {line("Nut"), group(json::array()), line("Washer")},
         {L"Nut", L"Washer"}},
        {"group without line list",
         {{{"group", "Kit"}, {"quantity", 2}}, line("Washer")},
         {L"Washer"}},
        {"two groups in a row",
         {group({line("Nut")}), group({line("Washer"), line("Nut")})},
         {L"Nut", L"Washer", L"Nut"}},
        {"last entry a group", {line("Washer"), group({line("Nut")})}, {L"Washer", L"Nut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own company, so the simulation and the importer are rebuilt first.
        qbfc::resetSimulation();
        importer = std::make_unique<QbImporter>();
        EXPECT_EQ(walk(c.lines), c.items);
    }
}

// An entry whose plain line cannot be read has neither element: it is passed over, and the
// lines after it still come.
TEST_F(LineIteration, PassesOverAnEntryWithNeitherElement) {
    // The fault on reading a plain line hits the bolt entry, the second of the list; every other
    // line, the grouped one too, still comes through.
    qbfc::faultPlan().add(qbfc::CallFault("IORInvoiceLineRet.InvoiceLineRet", E_FAIL, 2));
    EXPECT_EQ(walk({line("Nut"), line("Hardware:Fasteners:Bolt M6"), line("Washer"),
                    group({line("Kits:Deluxe")})}),
              (std::vector<std::wstring>{L"Nut", L"Washer", L"Deluxe"}));
}

// A group line that cannot be fetched is passed over; the group's later lines still come.
TEST_F(LineIteration, PassesOverAGroupLineThatCannotBeFetched) {
    // The failing GetAt hits the group's first line, Nut; Washer and the plain Nut after the group
    // still come.
    qbfc::faultPlan().add(qbfc::CallFault("IInvoiceLineRetList.GetAt", E_FAIL, 1));
    EXPECT_EQ(walk({group({line("Nut"), line("Washer")}), line("Nut")}),
              (std::vector<std::wstring>{L"Washer", L"Nut"}));
}

TEST_F(LineIteration, GetItemRaisesForAMissingEntry) {
    openWith({{"invoices", {{{"txnDate", "2024-03-05"}, {"lines", {line("Nut")}}}}}});
    auto reader = [&](QbImporter&, const IInvoiceRetListPtr& list, DocType) {
        const IORInvoiceLineRetListPtr entries = list->GetAt(0)->GetORInvoiceLineRetList();
        // Index 0 is a plain line: getItem finds it and getGroupItemList returns null.
        EXPECT_TRUE(QbImporter::getItem(entries, 0));
        EXPECT_FALSE(QbImporter::getGroupItemList(entries, 0));
        try {
            // Index 1 is past the only entry, so getItem raises a _com_error that carries
            // E_POINTER.
            QbImporter::getItem(entries, 1);
            ADD_FAILURE() << "no error";
        } catch (const _com_error& error) {
            EXPECT_EQ(error.Error(), E_POINTER);
        }
        EXPECT_THROW(QbImporter::getGroupItemList(entries, 1), _com_error);
    };
    fetch<DocType::Invoice>(reader, DocType::Invoice);
}

} // namespace
