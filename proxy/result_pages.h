#pragma once
// The result pages of an import as they are made. A kind's full pages of 200 records can be
// written out while the import still reads, each record released as soon as its page holds it,
// so that no more than the records of one response and a page stand in memory beside the pages.
// The split is the one of paging each kind's whole record list at the end: full pages from the
// front, the rest last.

#include "proxy/imported_entities.h"
#include "proxy/paginator.h"
#include "proxy/reply.h"

#include <array>
#include <cstddef>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class ResultPages {
public:
    static constexpr std::size_t pageSize = 200;

    // Writes out the full pages at the front of records and removes their records; fewer than
    // a page's worth stay.
    template <class Vector>
    void takeFullPages(Vector& records, QbDesktopImportedEntities kind) {
        take(records, kind, records.size() / pageSize * pageSize);
        if (records.capacity() > 2 * pageSize) {
            records.shrink_to_fit(); // the space of a whole response is not kept for the rest
        }
    }

    // Writes out all of records, the last page holding the rest, and frees the vector.
    template <class Vector>
    void takeAll(Vector& records, QbDesktopImportedEntities kind) {
        take(records, kind, records.size());
        Vector().swap(records);
    }

    // The pages kind after kind in the queue's order, then the end marker; leaves no page here.
    std::deque<FrameText> release();

private:
    template <class Vector>
    void take(Vector& records, QbDesktopImportedEntities kind, std::size_t count) {
        using Record = typename Vector::value_type;
        const Paginator<Vector> paginator(records.cbegin(), records.cbegin() + count, pageSize);
        std::size_t next = 0;
        for (const auto& page : paginator.pages) {
            startPage();
            for (std::size_t i = 0; i < page.size(); ++i, ++next) {
                addRecord(nlohmann::json(records[next]));
                records[next] = Record{};
            }
            endPage(kind);
        }
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    }

    void startPage();
    void addRecord(const nlohmann::json& record);
    void endPage(QbDesktopImportedEntities kind);

    std::array<std::vector<FrameText>, enumCount<QbDesktopImportedEntities>> pages_;
    std::string text_; // the page being written; its space is reused from page to page
    bool firstRecord_ = true;
};
