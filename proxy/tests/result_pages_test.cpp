// Result pages made while an import reads: full pages written out and their records released as
// they come, with the same texts as paging each kind's whole list at the end.

#include "proxy/import_records.h"
#include "proxy/imported_entities.h"
#include "proxy/result_pages.h"
#include "proxy/web_socket_frames.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using enum QbDesktopImportedEntities;

// Records whose texts need escaping or are no valid UTF-16, with numbers that are not finite
// or have fractions, and dates given and not given.
Transaction transactionNumber(std::size_t i) {
    Transaction record;
    record.documentType = L"Invoice";
    record.documentDate = i % 3 == 0 ? dt::Date::ZERO : dt::ymd(2024, 1 + i % 12, 1 + i % 28);
    record.orderNumber = L"INV-" + std::to_wstring(i);
    record.itemCode = i % 5 == 0 ? std::wstring(L"Qu\"ote\\ \x01 tab\t caf\u00e9 \U0001F600")
                                 : std::wstring(L"bad \xD800 half");
    record.amount =
        i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.1 * static_cast<double>(i);
    record.onHandChange = -static_cast<double>(i) * 1e20;
    record.exchangeRate = 1;
    record.isPending = i % 2 == 0;
    return record;
}

ItemInfo itemNumber(std::size_t i) {
    ItemInfo item;
    item.itemCode = L"I" + std::to_wstring(i);
    item.customFields = {{L"Colour", L"red"}, {L"Size", std::to_wstring(i)}};
    item.categoryHierarchy = {L"Parent", L"Child"};
    return item;
}

// The texts of paging a whole list at once: each page one JSON value written with frameText.
template <class Record>
std::vector<std::string> pagedAtOnce(const std::vector<Record>& records,
                                     QbDesktopImportedEntities kind) {
    std::vector<std::string> texts;
    for (std::size_t first = 0; first < records.size(); first += ResultPages::pageSize) {
        nlohmann::json data = nlohmann::json::array();
        for (std::size_t i = first; i < std::min(records.size(), first + ResultPages::pageSize);
             ++i) {
            data.push_back(records[i]);
        }
        texts.push_back(frameText(
            {{"data", std::move(data)}, {"entityType", std::string(impotredEntitiesName[kind])}}));
    }
    return texts;
}

std::vector<std::string> texts(const std::deque<FrameText>& queue) {
    std::vector<std::string> result;
    for (const FrameText& message : queue) {
        result.push_back(message.utf8);
    }
    return result;
}

TEST(ResultPages, PagingInPiecesGivesTheTextsOfPagingAtOnce) {
    // The records read by each response, in turn.
    const std::vector<std::vector<std::size_t>> cases = {
        {}, {1}, {200}, {450}, {130, 70, 250}, {199, 1, 200, 50}, {0, 401, 0}, {600, 3}};
    for (const auto& responses : cases) {
        std::size_t total = 0;
        for (const std::size_t n : responses) {
            total += n;
        }
        SCOPED_TRACE(testing::PrintToString(responses));
        std::vector<Transaction> all;
        std::vector<ItemInfo> allItems;
        for (std::size_t i = 0; i < total; ++i) {
            all.push_back(transactionNumber(i));
            allItems.push_back(itemNumber(i));
        }

        ResultPages pages;
        std::vector<Transaction> transactions;
        std::vector<ItemInfo> items;
        std::size_t next = 0;
        for (const std::size_t n : responses) {
            transactions.insert(transactions.end(), all.begin() + next, all.begin() + next + n);
            items.insert(items.end(), allItems.begin() + next, allItems.begin() + next + n);
            next += n;
            // Paged out of the queue's order: the queue still has its kinds in order.
            pages.takeFullPages(transactions, Transactions);
            pages.takeFullPages(items, Items);
            EXPECT_EQ(transactions.size(), next % ResultPages::pageSize);
        }
        pages.takeAll(transactions, Transactions);
        pages.takeAll(items, Items);

        std::vector<std::string> expected = pagedAtOnce(allItems, Items);
        for (std::string& text : pagedAtOnce(all, Transactions)) {
            expected.push_back(std::move(text));
        }
        expected.push_back(R"({"importFinished":true})");
        EXPECT_EQ(texts(pages.release()), expected);
        EXPECT_EQ(transactions.capacity(), 0U);
        EXPECT_EQ(items.capacity(), 0U);
    }
}

TEST(ResultPages, FullPagesReleaseTheirRecordsAndTheRestStays) {
    ResultPages pages;
    std::vector<ItemInfo> items;
    for (std::size_t i = 0; i < 4500; ++i) {
        items.push_back(itemNumber(i));
    }
    pages.takeFullPages(items, Items);
    ASSERT_EQ(items.size(), 100U);
    EXPECT_EQ(items.front().itemCode, L"I4400");
    EXPECT_EQ(items.back().itemCode, L"I4499");
    // The space of the whole list is given back, not kept for the rest.
    EXPECT_LE(items.capacity(), 2 * ResultPages::pageSize);

    const auto queue = pages.release();
    ASSERT_EQ(queue.size(), 23U); // 22 full pages and the end marker
    EXPECT_EQ(nlohmann::json::parse(queue[21].utf8).at("data").back().at("itemCode"), "I4399");
    // Released: a second release holds only the end marker.
    EXPECT_EQ(pages.release().size(), 1U);
}

} // namespace
