/*
 * Returns the size member of a default-constructed Widget from widget.h.
 */
#include "widget.h"

int firstSize() {
    return Widget{}.size;
}
