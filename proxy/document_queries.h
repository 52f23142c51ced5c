#pragma once
// The document query machinery of QbImporter: counting the documents of a kind, then fetching
// them in one request or in chunks through a QuickBooks iterator, and handing every result list
// to a reader.

#include "proxy/ole_date.h"
#include "proxy/qb_importer.h"
#include "proxy/qbfc_constants.h"

#include <concepts>
#include <functional>

template <DocType K>
struct QbImporter::GetORDateRangeFilter {
    static IORDateRangeFilterPtr run(const DocQueryPtr<K>& query) {
        const auto filter = DocQueryTraits<K>::txnFilter(query);
        return filter->GetORDateRangeFilter();
    }
};

template <DocType K>
struct QbImporter::GetMaxReturned {
    static_assert(K != DocType::InventoryAdjustment && K != DocType::InventoryTransfer,
                  "adjustments and transfers are never fetched in chunks");
    static IQBIntTypePtr run(const DocQueryPtr<K>& query) {
        const auto filter = DocQueryTraits<K>::txnFilter(query);
        return filter->GetMaxReturned();
    }
};

template <DocType K>
struct QbImporter::SetIncludeLineItems {
    static void run(const DocQueryPtr<K>& query) {
        if constexpr (DocQueryTraits<K>::options.lineItems) {
            query->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
        }
    }
};

template <DocType K>
struct QbImporter::SetIncludeComponentLineItems {
    static void run(const DocQueryPtr<K>& query) {
        if constexpr (DocQueryTraits<K>::options.componentLineItems) {
            query->GetIncludeComponentLineItems()->SetValue(VARIANT_TRUE);
        }
    }
};

template <DocType K>
struct QbImporter::SetIncludeCustomFields {
    static void run(const DocQueryPtr<K>& query) {
        if constexpr (DocQueryTraits<K>::options.customFields) {
            query->GetOwnerIDList()->Add(L"0");
        }
    }
};

namespace document_queries {

// Sets the from-date of the query's transaction-date filter, the only date an import sets.
template <DocType K>
void setFromTxnDate(const DocQueryPtr<K>& query, const dt::Date& date) {
    QbImporter::GetORDateRangeFilter<K>::run(query)
        ->GetTxnDateRangeFilter()
        ->GetORTxnDateRangeFilter()
        ->GetTxnDateFilter()
        ->GetFromTxnDate()
        ->SetValue(toOleDate(date));
}

} // namespace document_queries

template <DocType K>
void QbImporter::setStartDate(const DocQueryPtr<K>& query, const dt::Date& date) {
    if (date.isValid()) {
        document_queries::setFromTxnDate<K>(query, date);
    }
}

template <DocType K>
DocQueryPtr<K> QbImporter::createRequest(IMsgSetRequestPtr set, const dt::Date& date) {
    set->ClearRequests();
    set->GetAttributes()->PutOnError(qbc::onErrorContinue);
    DocQueryPtr<K> query = DocQueryTraits<K>::append(set);
    SetIncludeLineItems<K>::run(query);
    SetIncludeComponentLineItems<K>::run(query);
    SetIncludeCustomFields<K>::run(query);
    setStartDate<K>(query, date);
    return query;
}

template <DocType K>
void QbImporter::setMetaDataOnlyRq(IMsgSetRequestPtr set, const dt::Date& date) {
    const DocQueryPtr<K> query = DocQueryTraits<K>::append(set);
    query->GetmetaData()->SetValue(qbc::metaDataOnly);
    if (date != dt::Date::ZERO) {
        document_queries::setFromTxnDate<K>(query, date);
    }
}

template <class List, class Reader, class... Args>
void QbImporter::processResponse(const IResponsePtr& response, Reader& reader,
                                 const Args&... args) {
    const IQBBasePtr detail = response->GetDetail();
    // A Detail of another kind gives a null list; any other failure of the query raises.
    const _com_ptr_t<List> list = detail;
    std::invoke(reader, *this, list, args...);
}

template <DocType K, class Reader, class... Args>
bool QbImporter::processRequest(IMsgSetRequestPtr set, Reader reader, const dt::Date& date,
                                const Args&... args) {
    static_assert(std::invocable<Reader&, QbImporter&, const DocRetListPtr<K>&, const Args&...>,
                  "the reader takes the importer, the kind's result list and the arguments");
    using List = typename DocQueryTraits<K>::RetList;
    constexpr long chunkSize = DocQueryTraits<K>::options.chunkSize;

    set->ClearRequests();
    set->GetAttributes()->PutOnError(qbc::onErrorContinue);
    // Counted over the dates that the fetch covers: from the date only when it is valid.
    setMetaDataOnlyRq<K>(set, date.isValid() ? date : dt::Date::ZERO);
    IResponsePtr response;
    {
        const IMsgSetResponsePtr answer = sessionManager->DoRequests(set);
        response = answer->GetResponseList()->GetAt(0);
    }
    if (!responseOkNe(response)) {
        return false;
    }
    const long count = response->GetretCount();
    if (count <= 0) {
        return true;
    }
    if (count <= chunkSize) {
        createRequest<K>(set, date);
        sendRequest(response, set);
        processResponse<List>(response, reader, args...);
        return true;
    }

    // QuickBooks should end the iteration by reporting nothing remaining; a chunk that failed or
    // an iteration that runs past what was counted ends it as well.
    const long chunksCounted = count / chunkSize + (count % chunkSize != 0 ? 1 : 0);
    _bstr_t iteratorId;
    for (long chunk = 0; chunk <= chunksCounted; ++chunk) {
        const DocQueryPtr<K> query = createRequest<K>(set, date);
        query->Getiterator()->SetValue(chunk == 0 ? qbc::iteratorStart : qbc::iteratorContinue);
        GetMaxReturned<K>::run(query)->SetValue(chunkSize);
        if (chunk > 0) {
            query->GetiteratorID()->SetValue(iteratorId);
        }
        sendRequest(response, set);
        processResponse<List>(response, reader, args...);
        const long remaining = response->GetiteratorRemainingCount();
        iteratorId = response->GetiteratorID();
        if (remaining <= 0 || !responseOkNe(response)) {
            break;
        }
    }
    return true;
}
