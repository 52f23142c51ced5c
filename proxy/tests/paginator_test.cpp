/*
 * Tests how Paginator splits an iterator range into pages of at most a given size, kept in its
 * pages vector with a current index. Each page is a view into the caller's vector rather than a
 * copy, so the helpers check both each page's size and where its data starts. The tests cover
 * every split of up to 450 records into pages of 200, other page sizes and sub-ranges, rejection
 * of a zero size or a reversed range, and pages of Currency records turned into JSON data arrays.
 */
#include "common/u_JsonUtils.h"
#include "proxy/import_records.h"
#include "proxy/paginator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each record holds its own index, so the first element of a page tells its offset in the whole
// vector.
std::vector<int> numbered(std::size_t n) {
    std::vector<int> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        records[i] = static_cast<int>(i);
    }
    return records;
}

std::vector<std::size_t> pageSizes(const Paginator<std::vector<int>>& paginator) {
    std::vector<std::size_t> sizes;
    for (const auto& page : paginator.pages) {
        sizes.push_back(page.size());
    }
    return sizes;
}

// Pages follow one another without gap or overlap and reach the end of the range.
void expectTiling(const std::vector<int>& records, std::size_t first, std::size_t last,
                  const Paginator<std::vector<int>>& paginator) {
    // Walks a pointer from the start of the range by each page's size; pages tile the range only
    // if every page starts exactly where the previous one ended and the walk stops at the range's
    // end.
    const int* next = records.data() + first;
    for (const auto& page : paginator.pages) {
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.data(), next); // a view into the vector, no copy
        next += page.size();
    }
    EXPECT_EQ(next, records.data() + last);
}

TEST(Paginator, PagesOf200) {
    // Example: 450 records give pages of 200, 200 and 50, and page k starts at record 200 * k.
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {0, {}},         {1, {1}},          {199, {199}},         {200, {200}},
        {201, {200, 1}}, {400, {200, 200}}, {401, {200, 200, 1}}, {450, {200, 200, 50}},
    };
    for (const auto& [n, sizes] : cases) {
        SCOPED_TRACE(n);
        const auto records = numbered(n);
        const Paginator<std::vector<int>> paginator(records.begin(), records.end(), 200);
        EXPECT_EQ(pageSizes(paginator), sizes);
        expectTiling(records, 0, n, paginator);
        EXPECT_EQ(paginator.current, 0u);
        for (std::size_t k = 0; k < paginator.pages.size(); ++k) {
            EXPECT_EQ(paginator.pages[k].front(), static_cast<int>(200 * k));
        }
    }
}

TEST(Paginator, OtherPageSizesAndSubranges) {
    const auto records = numbered(10);
    const Paginator<std::vector<int>> ones(records.begin(), records.end(), 1);
    EXPECT_EQ(ones.pages.size(), 10u);
    expectTiling(records, 0, 10, ones);

    // A page size far beyond the range still gives one page holding all ten records.
    const Paginator<std::vector<int>> large(records.begin(), records.end(), 1ULL << 40);
    EXPECT_EQ(pageSizes(large), std::vector<std::size_t>{10});

    // The range from 2 to 9 holds seven records: pages of 3, 3 and 1, the last starting at 2 + 3 +
    // 3 = 8.
    const Paginator<std::vector<int>> middle(records.begin() + 2, records.begin() + 9, 3);
    EXPECT_EQ(pageSizes(middle), (std::vector<std::size_t>{3, 3, 1}));
    expectTiling(records, 2, 9, middle);
    EXPECT_EQ(middle.pages[2].front(), 8);

    // An empty range gives no pages, and current then equals the page count of zero.
    const Paginator<std::vector<int>> none(records.begin() + 4, records.begin() + 4, 3);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_EQ(none.current, none.pages.size());
}

TEST(Paginator, RejectsAPageSizeOfZeroAndAReversedRange) {
    const auto records = numbered(3);
    using P = Paginator<std::vector<int>>;
    EXPECT_THROW(P(records.begin(), records.end(), 0), std::invalid_argument);
    // A zero page size is rejected even when the range is empty.
    EXPECT_THROW(P(records.begin(), records.begin(), 0), std::invalid_argument);
    EXPECT_THROW(P(records.end(), records.begin(), 1), std::invalid_argument);
}

TEST(Paginator, PagesOfRecordsBecomeDataArrays) {
    // 201 records split into a full page of 200 and a last page holding only the record coded
    // C200.
    std::vector<Currency> currencies(201);
    for (std::size_t i = 0; i < currencies.size(); ++i) {
        currencies[i].code = L"C" + std::to_wstring(i);
    }
    const Paginator<std::vector<Currency>> paginator(currencies.begin(), currencies.end(), 200);
    ASSERT_EQ(paginator.pages.size(), 2u);

    nlohmann::json data = nlohmann::json::array();
    for (const auto& record : paginator.pages[1]) {
        data.push_back(record);
    }
    // nlohmann's default object sorts keys, and the dump shows the default isActive and name
    // beside the code that was set.
    EXPECT_EQ(data.dump(), R"([{"code":"C200","isActive":false,"name":""}])");
    EXPECT_EQ(nlohmann::json(paginator.pages[0].front())["code"], "C0");
    EXPECT_EQ(nlohmann::json(paginator.pages[0].back())["code"], "C199");
}

} // namespace
