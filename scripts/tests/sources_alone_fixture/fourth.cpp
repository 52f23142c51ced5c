/*
 * Returns a default Meter's reading, which meter.h starts at zero.
 */
#include "meter.h"

int fourthReading() {
    return Meter{}.reading;
}
