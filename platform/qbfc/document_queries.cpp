/*
 * Answers a document query for one kind: a count for metadata-only requests, a single list of
 * matches, or a chunked iteration kept in the company's iteration store. Selection filters the
 * kind's documents by the request's from-date, comparing whole days, and hands out matches in
 * stored order from a moving position. documentsAnswer turns the chosen documents into a ret list
 * through addDocumentElement, or gives a no-match status when there are none. An iteration keeps
 * its kind, from-date, view, limit, position and remaining count, so each continue resumes where
 * the last chunk stopped, and the iteration is ended once nothing remains.
 */
#include "platform/qbfc/document_queries.h"

#include "platform/qbfc/answer_elements.h"
#include "platform/qbfc/document_elements.h"
#include "platform/qbfc/request_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qbfc {

namespace {

// The from-date's path below the kind's filter element; filterPath prefixes it with schema.filter.
constexpr std::string_view fromDatePath =
    "ORDateRangeFilter.TxnDateRangeFilter.ORTxnDateRangeFilter.TxnDateFilter.FromTxnDate";

std::string filterPath(const KindSchema& schema, std::string_view setting) {
    return std::string(schema.filter) + "." + std::string(setting);
}

// Only a date stored as days (a double) counts; a missing node or any other value means no date
// filter.
std::optional<double> fromDateOf(const Node& request, const KindSchema& schema) {
    const Node* node = request.findPath(filterPath(schema, fromDatePath));
    const auto* days = node ? std::get_if<double>(&node->value()) : nullptr;
    return days ? std::optional<double>(*days) : std::nullopt;
}

// 0 when MaxReturned is not set (no limit); nullopt for a value below 1.
std::optional<long> maxReturnedOf(const Node& request, const KindSchema& schema) {
    // When the node is missing, enumSetting's default of 0 is used. A present MaxReturned of 0 or
    // less therefore fails, while an absent one means no limit.
    const long limit = enumSetting(request, filterPath(schema, "MaxReturned"), 0);
    return request.findPath(filterPath(schema, "MaxReturned")) && limit < 1
               ? std::nullopt
               : std::optional<long>(limit);
}

// Read for each request; an iteration stores the view once at its start, so later chunks use the
// first request's settings.
DocumentView viewOf(const Node& request, const KindSchema& schema) {
    return {flagSetting(request, schema.include), textListSetting(request, "OwnerIDList")};
}

// Whole days: a document dated on the filter's day passes whatever its time of day.
bool passesDate(const Document& document, std::uint8_t dateSlot,
                const std::optional<double>& fromDate) {
    // Example: a from-date of 45000.75 and a document at 45000.1 both truncate to 45000, so the
    // document passes; a document with no date fails whenever a filter is set.
    if (!fromDate) {
        return true;
    }
    const FieldValue* value = findField(document.fields, dateSlot);
    const auto* days = value ? std::get_if<double>(value) : nullptr;
    return days && std::trunc(*days) >= std::trunc(*fromDate);
}

// Holds a reference to the kind's stored documents and is built anew for each chunk; dateSlot_ is
// found once through requireSlot for "txnDate".
class Selection {
public:
    Selection(const KindSchema& schema, const OpenCompany& company, std::optional<double> fromDate)
        : documents_(company.company().documents.of(schema.kind)),
          dateSlot_(requireSlot(schema.fields, "txnDate")), fromDate_(fromDate) {}

    long count() const {
        // Counts over every stored document of the kind, not from any position.
        return static_cast<long>(std::ranges::count_if(
            documents_, [&](const Document& d) { return passesDate(d, dateSlot_, fromDate_); }));
    }

    // Up to limit matching documents (limit 0: all) from position next on; next moves past the
    // last one taken.
    std::vector<const Document*> take(std::size_t& next, long limit) const {
        std::vector<const Document*> taken;
        // The limit is tested before the date, so once limit documents are taken, next stops on
        // the first unexamined one. Example: limit 2 over pass, fail, pass, pass takes positions 0
        // and 2 and leaves next at 3.
        for (; next < documents_.size(); ++next) {
            if (limit > 0 && static_cast<long>(taken.size()) == limit) {
                break;
            }
            if (passesDate(documents_[next], dateSlot_, fromDate_)) {
                taken.push_back(&documents_[next]);
            }
        }
        return taken;
    }

private:
    const std::vector<Document>& documents_;
    std::uint8_t dateSlot_;
    std::optional<double> fromDate_;
};

ResponseData documentsAnswer(const OpenCompany& company, const KindSchema& schema,
                             const std::vector<const Document*>& documents,
                             const DocumentView& view) {
    // retCount is set even when nothing matched; it is then 0, and no detail tree is made.
    ResponseData answer;
    answer.retCount = static_cast<long>(documents.size());
    if (documents.empty()) {
        answer.status = noMatchStatus();
        return answer;
    }
    answer.detail = makeTree(std::string(schema.retList));
    for (const Document* document : documents) {
        addDocumentElement(*answer.detail, schema, *document, company, view);
    }
    return answer;
}

ResponseData nextChunk(OpenCompany& company, const KindSchema& schema, const std::wstring& id,
                       Iteration& iteration, long limit) {
    const Selection selection(schema, company, iteration.fromDate);
    // Example: with 7 remaining and a limit of 3, the chunks are 3, 3 and 1, and then the
    // iteration is ended. size stays above 0 while the iteration exists, since it ends as soon as
    // remaining reaches 0.
    const long size = limit > 0 ? std::min(limit, iteration.remaining) : iteration.remaining;
    const auto documents = selection.take(iteration.next, size);
    iteration.remaining -= static_cast<long>(documents.size());
    ResponseData answer = documentsAnswer(company, schema, documents, iteration.view);
    answer.iteratorId = id;
    answer.iteratorRemainingCount = iteration.remaining;
    if (iteration.remaining == 0) {
        company.iterations().end(id);
    }
    return answer;
}

ResponseData startIteration(OpenCompany& company, const KindSchema& schema, const Node& request,
                            long limit) {
    // A query that matches nothing makes no iteration and gets only a no-match status, with no
    // iterator ID.
    const auto fromDate = fromDateOf(request, schema);
    const long total = Selection(schema, company, fromDate).count();
    if (total == 0) {
        ResponseData answer;
        answer.status = noMatchStatus();
        return answer;
    }
    Iteration iteration{schema.kind, fromDate, viewOf(request, schema), limit, 0, total};
    const std::wstring id = company.iterations().start(std::move(iteration));
    // The first chunk is served through the stored iteration returned by find, so the position it
    // moves is the one kept in the store.
    return nextChunk(company, schema, id, *company.iterations().find(id), limit);
}

ResponseData unknownIterator(const std::wstring& id) {
    ResponseData answer;
    answer.status = errorStatus(statusUnknownIterator,
                                L"The iterator \"" + id +
                                    L"\" is not an iteration of this query, or it has ended.");
    return answer;
}

ResponseData continueIteration(OpenCompany& company, const KindSchema& schema, const Node& request,
                               long limit, bool stop) {
    // A missing iteratorID becomes an empty text and is looked up like any other.
    const std::wstring id = textSetting(request, "iteratorID").value_or(std::wstring());
    Iteration* iteration = company.iterations().find(id);
    // An ID of another kind is answered as unknown, the same as an ended ID or one that was never
    // issued.
    if (!iteration || iteration->kind != schema.kind) {
        return unknownIterator(id);
    }
    // Stop ends the iteration and answers with its ID only, with no documents.
    if (stop) {
        company.iterations().end(id);
        ResponseData answer;
        answer.iteratorId = id;
        return answer;
    }
    // A continue that has no MaxReturned of its own falls back to the iteration's maxReturned.
    return nextChunk(company, schema, id, *iteration, limit > 0 ? limit : iteration->maxReturned);
}

} // namespace

ResponseData answerDocumentQuery(OpenCompany& company, const KindSchema& schema,
                                 const Node& request) {
    // Checks run in this order: sites in use, then metadata-only count, then MaxReturned, then
    // iterator; so a metadata-only request with a bad MaxReturned still gets its count.
    if (schema.needsSites && !company.company().sites) {
        return sitesNotInUse();
    }
    if (enumSetting(request, "metaData", noMetaData) == metaDataOnly) {
        ResponseData answer;
        answer.retCount = Selection(schema, company, fromDateOf(request, schema)).count();
        return answer;
    }
    const auto limit = maxReturnedOf(request, schema);
    if (!limit) {
        ResponseData answer;
        answer.status = errorStatus(statusBadValue, L"MaxReturned must be at least 1.");
        return answer;
    }
    // Any other iterator value, including an absent one (default -1), leads to a one-shot answer
    // below.
    switch (enumSetting(request, "iterator", -1)) {
    case iteratorStart:
        return startIteration(company, schema, request, *limit);
    case iteratorContinue:
        return continueIteration(company, schema, request, *limit, false);
    case iteratorStop:
        return continueIteration(company, schema, request, *limit, true);
    default:
        break;
    }
    // A one-shot answer starts at position 0 and takes up to the limit; it keeps no position, so
    // matches past the limit are not served by a later request.
    const Selection selection(schema, company, fromDateOf(request, schema));
    std::size_t next = 0;
    return documentsAnswer(company, schema, selection.take(next, *limit), viewOf(request, schema));
}

} // namespace qbfc
