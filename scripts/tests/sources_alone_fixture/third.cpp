/*
 * Returns a default Gadget's Widget size plus two, through gadget.h.
 */
#include "gadget.h"

int thirdSize() {
    return Gadget{}.widget.size + 2;
}
