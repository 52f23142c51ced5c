#pragma once
// Answering a whole message set: each request in order by its query's answer, the fault plan's
// changes applied, and, unless the set continues on error, every request after the first
// failed one answered as not processed. The documents that the set's accepted adds made are
// saved in the company file once the set is answered; when saving fails, those adds fail.

#include "platform/qbfc/company.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/msgset_objects.h"
#include "platform/qbfc/open_company.h"
#include "platform/qbfc/response_data.h"

#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace qbfc {

std::vector<ResponseData> answerMessageSet(OpenCompany& company, const MessageSet& set,
                                           FaultPlan& faults);

// Whether the host takes a message set of this version: 1.0 always, others up to its highest
// supported version.
bool hostSupports(const Host& host, short majorVersion, short minorVersion);

// The log's view of a request: "type" and one member per setting, named by its dotted path
// ("ORListQuery.ListFilter.ActiveStatus": 2); a "...List" setting is an array of its texts, or
// of objects for lists whose entries have settings (the lines of a purchase-order add).
nlohmann::json describeRequest(const Node& request);
nlohmann::json describeMessageSet(const MessageSet& set);

} // namespace qbfc
