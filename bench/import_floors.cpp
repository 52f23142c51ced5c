#include "bench/import_floors.h"

#include "bench/proc_status.h"
#include "common/str_encoding.h"
#include "peers/plandeck-server/page_summary.h"
#include "platform/com/com_error.h"
#include "platform/qbfc/hooked_object.h"
#include "platform/qbfc/registration.h"
#include "platform/qbfc/value_objects.h"
#include "proxy/date_grouper.h"
#include "proxy/document_queries.h"
#include "proxy/import_requests.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_proxy_manager.h"
#include "proxy/qbfc_constants.h"

#include <deque>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Reads every element under node as the readers' getters reach it: looked up by name in its
// parent, handed out as a new object over it, a text read as a new string of the caller's.
// Gives the elements read.
std::uint64_t walkElements(const qbfc::NodeRef& node, std::uint64_t& checksum) {
    std::uint64_t elements = 1;
    for (const auto& child : node->children()) {
        qbfc::Node* found = node->find(child->name());
        const auto object = com::makeObject<qbfc::StringValue>(qbfc::refTo(node, *found));
        const qbfc::NodeRef element = object->nodeRef();
        std::visit(
            [&](const auto& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::wstring>) {
                    // The text of the element found by name, as the getter reads it.
                    const _bstr_t text = object->GetValue();
                    checksum += text.length();
                } else if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, long>) {
                    checksum += static_cast<std::uint64_t>(value);
                } else if constexpr (std::is_same_v<Value, double>) {
                    checksum += static_cast<std::uint64_t>(value != 0.0);
                }
            },
            element->value());
        elements += walkElements(qbfc::refTo(node, *child), checksum);
    }
    return elements;
}

// Walks the answer behind any object of the stand-in; nothing for a null object.
class AnswerWalk {
public:
    template <class Itf>
    void operator()(const _com_ptr_t<Itf>& object) {
        if (!object) {
            return;
        }
        const auto* holder = dynamic_cast<const qbfc::NodeHolder*>(object.GetInterfacePtr());
        if (!holder) {
            throw std::runtime_error("an answer object that holds no element");
        }
        elements += walkElements(holder->nodeRef(), checksum);
    }

    void detailOf(const IResponsePtr& response) {
        if (QbImporter::responseOkNe(response)) {
            (*this)(response->GetDetail());
        }
    }

    std::uint64_t elements = 0;
    std::uint64_t checksum = 0; // keeps the reads from being left out
};

// The list requests of readItemsLocations, their answers walked.
void walkLists(QbImporter& importer, IMsgSetRequestPtr request, AnswerWalk& walk) {
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    QbImporter::setItemsRequest(request->AppendItemInventoryQueryRq())->GetOwnerIDList()->Add(L"0");
    QbImporter::setAssembliesRequest(request->AppendItemInventoryAssemblyQueryRq())
        ->GetOwnerIDList()
        ->Add(L"0");
    request->AppendCurrencyQueryRq();
    if (importer.sitesUsed) {
        request->AppendInventorySiteQueryRq();
    }
    {
        const IResponseListPtr responses =
            importer.sessionManager->DoRequests(request)->GetResponseList();
        for (long i = 0; i < responses->GetCount(); ++i) {
            walk.detailOf(responses->GetAt(i));
        }
    }
    if (!importer.sitesUsed) {
        return;
    }
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    request->AppendItemSitesQueryRq()
        ->GetORItemSitesQuery()
        ->GetItemSitesFilter()
        ->GetActiveStatus()
        ->SetValue(qbc::activeStatusAll);
    walk.detailOf(importer.sessionManager->DoRequests(request)->GetResponseList()->GetAt(0));
}

// Walks every answer of the import's requests and builds no record.
struct WalkingVisitor {
    QbImporter& importer;
    AnswerWalk& walk;

    void lists(IMsgSetRequestPtr& request) { walkLists(importer, request, walk); }
    template <class Reader>
    auto reader(Reader) {
        return [this](QbImporter&, const auto& list, const auto&...) { walk(list); };
    }
    void adjustments(const IResponsePtr& response) { walk.detailOf(response); }
    void transfers(const IResponsePtr& response) { walk.detailOf(response); }
    void stockMovesRead() {}
};

// Reads every answer with the import's readers into the importer's record vectors, which are
// never paged.
struct ReadingVisitor {
    QbImporter& importer;

    void lists(IMsgSetRequestPtr& request) { importer.readItemsLocations(request); }
    template <class Reader>
    Reader reader(Reader read) {
        return read;
    }
    void adjustments(const IResponsePtr& response) {
        importer.readInventoryAdjustmentOrders(response);
    }
    void transfers(const IResponsePtr& response) { importer.readInventoryTransferOrders(response); }
    void stockMovesRead() {}
};

// The requests of QbImporter::import in its order. With a walk, each answer is walked and no
// record is made; without, the import's readers fill the importer's record vectors.
void sendImportRequests(QbImporter& importer, const std::wstring& file, const dt::Date& from,
                        AnswerWalk* walk) {
    importer.startDate = from;
    importer.grouper = &im::MonthGrouper::INST;
    const QbImporter::Connection connection(importer, file.c_str());
    if (walk) {
        WalkingVisitor visitor{importer, *walk};
        ::sendImportRequests(importer, dt::Date::ZERO, visitor);
    } else {
        ReadingVisitor visitor{importer};
        ::sendImportRequests(importer, dt::Date::ZERO, visitor);
    }
}

// Moves the record vectors of from into to, leaving from's empty.
void moveRecords(QbImporter& from, QbImporter& to) {
    to.items = std::move(from.items);
    to.boms = std::move(from.boms);
    to.currencies = std::move(from.currencies);
    to.locations = std::move(from.locations);
    to.onHands = std::move(from.onHands);
    to.purchaseOrders = std::move(from.purchaseOrders);
    to.salesOrders = std::move(from.salesOrders);
    to.transactions = std::move(from.transactions);
    to.manufactureOrders = std::move(from.manufactureOrders);
    to.inventoryAdjustments = std::move(from.inventoryAdjustments);
    to.transferOrders = std::move(from.transferOrders);
}

} // namespace

std::expected<FloorTimes, std::string> measureFloors(const std::filesystem::path& company,
                                                     const dt::Date& from) {
    try {
        qbfc::registerClasses();
        const CoInit com;
        const std::wstring file = str::u2w(company.string());
        FloorTimes times;
        {
            QbImporter records;
            // Reads the records the import delivers; the company stays loaded for the floors.
            sendImportRequests(records, file, from, nullptr);

            AnswerWalk walk;
            QbImporter answers;
            const auto sdkStart = Clock::now();
            const auto sdkProcessorStart = ownProcessorTime();
            sendImportRequests(answers, file, from, &walk);
            times.sdkProcessor = ownProcessorTime() - sdkProcessorStart;
            times.sdk = Clock::now() - sdkStart;
            times.elements = walk.elements;

            QbImporter pages;
            moveRecords(records, pages);
            const auto pagesStart = Clock::now();
            const auto pagesProcessorStart = ownProcessorTime();
            const std::deque<FrameText> written = pages.extractSerialized();
            times.serialisationProcessor = ownProcessorTime() - pagesProcessorStart;
            times.serialisation = Clock::now() - pagesStart;
            times.pages = written.size();
            for (const FrameText& page : written) {
                const auto summary = plandeck::summarisePage(page.utf8);
                if (!summary) {
                    return std::unexpected("the page writer made a message that is no page");
                }
                times.records += summary->records;
            }
        }
        return times;
    } catch (const _com_error& error) {
        return std::unexpected("a floor failed with HRESULT " + std::to_string(error.Error()));
    } catch (const std::exception& error) {
        return std::unexpected(std::string("a floor failed: ") + error.what());
    }
}

} // namespace bench
