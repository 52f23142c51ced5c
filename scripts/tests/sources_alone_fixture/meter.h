/*
 * Declares Meter, a struct with one reading that starts at zero.
 */
#pragma once

struct Meter {
    int reading = 0;
};
