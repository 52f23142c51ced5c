#include "proxy/imported_entities.h"
#include "proxy/paginator.h"
#include "proxy/qb_importer.h"
#include "proxy/web_socket_frames.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

constexpr std::uint64_t pageSize = 200;

// Appends the pages of one kind's records to the queue, each written out as it is built, and
// releases the records: a large import never holds its records and all its pages at once.
template <class Vector>
void appendPages(std::deque<FrameText>& queue, Vector& records, QbDesktopImportedEntities kind) {
    const std::string entityType(impotredEntitiesName[kind]);
    {
        const Paginator<Vector> paginator(records.cbegin(), records.cend(), pageSize);
        for (const auto& page : paginator.pages) {
            nlohmann::json data = nlohmann::json::array();
            for (const auto& record : page) {
                data.push_back(record);
            }
            FrameText text{frameText({{"data", std::move(data)}, {"entityType", entityType}})};
            // Writing grows the text by doubling; the queue keeps it for the whole walk.
            text.utf8.shrink_to_fit();
            queue.push_back(std::move(text));
        }
    }
    Vector().swap(records);
}

} // namespace

std::deque<FrameText> QbImporter::extractSerialized() {
    using enum QbDesktopImportedEntities;
    std::deque<FrameText> queue;
    appendPages(queue, items, Items);
    appendPages(queue, boms, Boms);
    appendPages(queue, currencies, Currencies);
    appendPages(queue, locations, Locations);
    appendPages(queue, onHands, OnHands);
    appendPages(queue, purchaseOrders, PurchaseOrders);
    appendPages(queue, salesOrders, SalesOrders);
    appendPages(queue, transactions, Transactions);
    appendPages(queue, manufactureOrders, ManufactureOrders);
    appendPages(queue, inventoryAdjustments, InventoryAdjustments);
    appendPages(queue, transferOrders, TransferOrders);
    queue.push_back({frameText({{"importFinished", true}})});
    return queue;
}
