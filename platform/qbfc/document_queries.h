#pragma once
// Answers to the document queries. A metadata-only query answers with the number of matching
// documents; a data query with the documents, at most MaxReturned of them, or with one chunk of
// an iteration (iterator Start, then Continue with the iteratorID of the previous chunk).
// The from-date filter keeps documents dated on or after its day. Lines and custom fields come
// only when asked for.

#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/node.h"
#include "platform/qbfc/open_company.h"
#include "platform/qbfc/response_data.h"

namespace qbfc {

inline constexpr long iteratorStart = 0;
inline constexpr long iteratorContinue = 1;
inline constexpr long iteratorStop = 2;

ResponseData answerDocumentQuery(OpenCompany& company, const KindSchema& schema,
                                 const Node& request);

} // namespace qbfc
