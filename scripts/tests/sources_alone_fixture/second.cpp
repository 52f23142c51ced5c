/*
 * Returns one more than a default-constructed Widget's size member.
 */
#include "widget.h"

int secondSize() {
    return Widget{}.size + 1;
}
