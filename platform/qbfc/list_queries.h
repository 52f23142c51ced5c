#pragma once
// Answers to the host, company and list queries, from the open company and the request's
// settings. Lists answer in the order of the company file. A metadata-only query answers with
// the count and no Detail; a data query that matches nothing answers code 1 "Info" without
// Detail.

#include "platform/qbfc/node.h"
#include "platform/qbfc/open_company.h"
#include "platform/qbfc/response_data.h"

namespace qbfc {

ResponseData answerHostQuery(const OpenCompany& company, const Node& request);
ResponseData answerCompanyQuery(const OpenCompany& company, const Node& request);
ResponseData answerItemInventoryQuery(const OpenCompany& company, const Node& request);
ResponseData answerItemInventoryAssemblyQuery(const OpenCompany& company, const Node& request);
ResponseData answerCurrencyQuery(const OpenCompany& company, const Node& request);
ResponseData answerVendorQuery(const OpenCompany& company, const Node& request);
// Both fail with status 3250 when the company does not use inventory sites.
ResponseData answerInventorySiteQuery(const OpenCompany& company, const Node& request);
ResponseData answerItemSitesQuery(const OpenCompany& company, const Node& request);

} // namespace qbfc
