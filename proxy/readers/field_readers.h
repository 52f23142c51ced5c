#pragma once
// The field readers that several document readers share, as templates over the document's
// interface; the others are in field_readers.cpp.

#include "common/u_DateTime.h"
#include "proxy/ole_date.h"
#include "proxy/qb_importer.h"
#include "proxy/readers/reader_values.h"

template <class Document>
bool QbImporter::isPendingNull(const _com_ptr_t<Document>& document) {
    return !document->GetIsPending();
}

template <class Document>
bool QbImporter::isPending(const _com_ptr_t<Document>& document) {
    return document->GetIsPending()->GetValue() != 0;
}

template <class Document>
std::wstring QbImporter::getCustomer(const _com_ptr_t<Document>& document) {
    return readers::optionalFullName(document->GetCustomerRef());
}

template <class DateValue>
dt::Date QbImporter::getDate(_com_ptr_t<DateValue> value) {
    dt::Date date;
    if (!value) {
        return date;
    }
    return dateOfOleDays(value->GetValue());
}
