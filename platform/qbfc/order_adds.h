#pragma once
// Checking the purchase-order and assembly-build adds and making the documents they add. Every
// reference is looked up by its FullName (a reference without one counts as not given); a
// reference to nothing, or a missing vendor, assembly or quantity to build, rejects the add with
// a status that names it. The new document is dated today and numbered after the highest
// RefNumber of its kind. A build that is not pending takes its components' quantities and adds
// the quantity built, at its site (company-wide without one).

#include "platform/qbfc/documents.h"
#include "platform/qbfc/node.h"
#include "platform/qbfc/open_company.h"
#include "platform/qbfc/status.h"
#include "platform/qbfc/stock.h"

#include <expected>
#include <string_view>
#include <vector>

namespace qbfc {

struct PreparedAdd {
    DocKind kind;
    Document document;
    // What an accepted build that is not pending takes and puts, and where.
    StockPlace stockPlace;
    std::vector<StockChange> stock;
};

// The add's document, not yet in the company; or the status that rejects the add. today is an
// OLE date. Texts of the new document go into the company's text pool.
std::expected<PreparedAdd, Status> preparePurchaseOrderAdd(OpenCompany& company,
                                                           const Node& request, double today);
std::expected<PreparedAdd, Status> prepareBuildAssemblyAdd(OpenCompany& company,
                                                           const Node& request, double today);

// Today's date (UTC) as an OLE date.
double oleToday();

} // namespace qbfc
