/*
 * Empties the process-wide fault plan and call log and resets the company cache.
 */
#include "platform/qbfc/simulation.h"

#include "platform/qbfc/company_cache.h"

namespace qbfc {

void resetSimulation() {
    faultPlan().clear();
    callLog().clear();
    companyCache().reset();
}

} // namespace qbfc
