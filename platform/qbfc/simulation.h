#pragma once
// What tests reach of the stand-in: the process-wide fault plan and call log.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/faults.h"

namespace qbfc {

// Forgets every fault rule (a test's and a session's), the call log's entries (recording stays
// as it was) and the company kept between sessions.
void resetSimulation();

} // namespace qbfc
