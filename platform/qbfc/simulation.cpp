#include "platform/qbfc/simulation.h"

namespace qbfc {

void resetSimulation() {
    faultPlan().clear();
    callLog().clear();
}

} // namespace qbfc
