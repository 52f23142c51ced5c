/*
 * Sums a default Meter's reading and settingsLimit from both included headers.
 */
#include "meter.h"
#include "settings.h"

int fifthReading() {
    return Meter{}.reading + settingsLimit;
}
