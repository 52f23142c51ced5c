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
#include <sched.h>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace bench {

namespace {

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

// Copies the record vectors of from into to, so that from can be paged again.
void copyRecords(const QbImporter& from, QbImporter& to) {
    to.items = from.items;
    to.boms = from.boms;
    to.currencies = from.currencies;
    to.locations = from.locations;
    to.onHands = from.onHands;
    to.purchaseOrders = from.purchaseOrders;
    to.salesOrders = from.salesOrders;
    to.transactions = from.transactions;
    to.manufactureOrders = from.manufactureOrders;
    to.inventoryAdjustments = from.inventoryAdjustments;
    to.transferOrders = from.transferOrders;
}

// Runs body as one timing of floor, in the processor time of the calling thread: the process
// may run other threads meanwhile (the stand-in server).
template <class Body>
FloorSample timed(Floor floor, Body&& body) {
    FloorSample sample;
    sample.floor = floor;
    sample.start = Clock::now();
    const auto processorStart = ownThreadProcessorTime();
    body();
    sample.processor = ownThreadProcessorTime() - processorStart;
    sample.end = Clock::now();
    sample.core = sched_getcpu();
    return sample;
}

// The company loaded and the records the import delivers read, untimed (as the session's
// "connect" and the import's readers do), so that each floor can be timed again and again.
class LoadedFloors {
public:
    LoadedFloors(const std::filesystem::path& company, const dt::Date& from)
        : file_(str::u2w(company.string())), from_(from) {
        sendImportRequests(records_, file_, from_, nullptr);
    }

    FloorSample sdk(std::uint64_t& elements) {
        AnswerWalk walk;
        QbImporter answers;
        const FloorSample sample =
            timed(Floor::sdk, [&] { sendImportRequests(answers, file_, from_, &walk); });
        elements = walk.elements;
        return sample;
    }

    // The pages written go to written, which is empty before.
    FloorSample serialisation(std::deque<FrameText>& written) {
        QbImporter writer;
        copyRecords(records_, writer);
        return timed(Floor::serialisation, [&] { written = writer.extractSerialized(); });
    }

private:
    std::wstring file_;
    dt::Date from_;
    QbImporter records_;
};

// The records the pages hold; an error for a message that is no page.
std::expected<std::uint64_t, std::string> recordsIn(const std::deque<FrameText>& pages) {
    std::uint64_t records = 0;
    for (const FrameText& page : pages) {
        const auto summary = plandeck::summarisePage(page.utf8);
        if (!summary) {
            return std::unexpected("the page writer made a message that is no page");
        }
        records += summary->records;
    }
    return records;
}

template <class Body>
auto guarded(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const _com_error& error) {
        return std::unexpected("a floor failed with HRESULT " + std::to_string(error.Error()));
    } catch (const std::exception& error) {
        return std::unexpected(std::string("a floor failed: ") + error.what());
    }
}

} // namespace

std::expected<FloorTimes, std::string> measureFloors(const std::filesystem::path& company,
                                                     const dt::Date& from) {
    return guarded([&]() -> std::expected<FloorTimes, std::string> {
        qbfc::registerClasses();
        const CoInit com;
        LoadedFloors floors(company, from);
        FloorTimes times;
        const FloorSample sdk = floors.sdk(times.elements);
        times.sdk = sdk.end - sdk.start;
        times.sdkProcessor = sdk.processor;
        std::deque<FrameText> written;
        const FloorSample pages = floors.serialisation(written);
        times.serialisation = pages.end - pages.start;
        times.serialisationProcessor = pages.processor;
        times.pages = written.size();
        const auto records = recordsIn(written);
        if (!records) {
            return std::unexpected(records.error());
        }
        times.records = *records;
        return times;
    });
}

std::expected<std::vector<FloorSample>, std::string>
repeatFloors(const std::filesystem::path& company, const dt::Date& from, std::stop_token stop,
             const std::function<void()>& loaded) {
    return guarded([&]() -> std::expected<std::vector<FloorSample>, std::string> {
        qbfc::registerClasses();
        const CoInit com;
        LoadedFloors floors(company, from);
        loaded();
        std::vector<FloorSample> samples;
        std::uint64_t elements = 0;
        // Each floor at least once, however soon the stop comes.
        do {
            samples.push_back(floors.sdk(elements));
            std::deque<FrameText> written;
            samples.push_back(floors.serialisation(written));
        } while (!stop.stop_requested());
        return samples;
    });
}

} // namespace bench
