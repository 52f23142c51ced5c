#include "proxy/qb_number.h"

#include "common/u_Strtod.h"

#include <cstring>
#include <limits>

namespace str {

double parseQbStringToDouble(const _bstr_t& text) {
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    const char* narrow = static_cast<const char*>(text);
    if (!narrow) {
        return notANumber;
    }
    // The narrow form has one byte per character, so a shorter narrow text means an embedded
    // null: what follows it is part of the text, and the text is then not a number.
    const std::size_t length = std::strlen(narrow);
    if (length != text.length()) {
        return notANumber;
    }
    double value = 0;
    if (myTryStrtod(narrow, narrow + length, true, value) != nullptr) {
        return notANumber;
    }
    return value;
}

} // namespace str
