// Date layouts: reading layout texts and the process-wide list of layouts.

#include "common/date_layout.h"

#include "common/u_CommaList.h"

#include <cstddef>
#include <optional>

namespace dt {

// Replaced as a whole by initParser.
std::vector<DateFormat> dateFormats;

namespace {

// ASCII lower case only: any other character, a digit or capital included, ends a run and is taken
// as the delimiter.
bool isLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

std::optional<DateNumberMeaning> fieldByName(std::string_view name) {
    using enum DateNumberMeaning;
    if (name == "d") {
        return d;
    }
    if (name == "dd") {
        return dd;
    }
    if (name == "m") {
        return m;
    }
    if (name == "mm") {
        return mm;
    }
    if (name == "y" || name == "yy") {
        return yy;
    }
    if (name == "yyy" || name == "yyyy") {
        return yyyy;
    }
    return std::nullopt;
}

// Names must be field names and make a complete layout.
bool setFields(const std::array<std::string_view, 3>& names, DateFormat& format) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto field = fieldByName(names[i]);
        if (!field) {
            return false;
        }
        format.fields[i] = *field;
    }
    // isValid rejects a repeated kind, so dd.d.yyyy fails even though each name is known.
    return format.isValid();
}

// "dd.mm.yyyy": three runs of letters, the same character after the first and the second.
bool parseDelimited(std::string_view text, DateFormat& format) {
    std::array<std::string_view, 3> names;
    std::size_t pos = 0;
    // Each pass reads a run of letters, then, except on the last, one delimiter character: m/d/yy
    // gives m, d, yy and '/'.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t start = pos;
        while (pos < text.size() && isLowerLetter(text[pos])) {
            ++pos;
        }
        names[i] = text.substr(start, pos - start);
        if (i == names.size() - 1) {
            break;
        }
        if (pos >= text.size()) {
            return false;
        }
        const char delimiter = text[pos++];
        if (i == 0) {
            format.delimiter = delimiter;
        } else if (delimiter != format.delimiter) {
            return false;
        }
    }
    // A NUL delimiter would read back as "no delimiter".
    return pos == text.size() && format.delimiter != 0 && setFields(names, format);
}

// "yyyymmdd": three runs of one repeated character each.
bool parseUndelimited(std::string_view text, DateFormat& format) {
    std::array<std::string_view, 3> names;
    std::size_t pos = 0;
    for (auto& name : names) {
        if (pos >= text.size()) {
            return false;
        }
        const std::size_t start = pos;
        // A run is as long as its first character repeats, so yyyymmdd splits into yyyy, mm and
        // dd; a text running out before the third run fails.
        while (pos < text.size() && text[pos] == text[start]) {
            ++pos;
        }
        name = text.substr(start, pos - start);
    }
    // parseDelimited may already have written a delimiter into the same format before failing, so
    // it is cleared here.
    format.delimiter = 0;
    return pos == text.size() && setFields(names, format);
}

void appendIfLayout(const char* itemBegin, const char* itemEnd, void* context) {
    auto& formats = *static_cast<std::vector<DateFormat>*>(context);
    DateFormat format;
    if (parseDateFormat(std::string_view(itemBegin, static_cast<std::size_t>(itemEnd - itemBegin)),
                        format)) {
        formats.push_back(format);
    }
}

} // namespace

bool parseDateFormat(std::string_view text, DateFormat& format) {
    // The delimited form is tried first; yyyymmdd fails there for lack of a delimiter and then
    // reads as undelimited.
    return parseDelimited(text, format) || parseUndelimited(text, format);
}

void initParser(std::string_view formats) {
    std::vector<DateFormat> parsed;
    // Built in a local list and moved in, so dateFormats is replaced by a single assignment once
    // the whole list is read.
    parseCommaList(formats.data(), formats.data() + formats.size(), ',', true, appendIfLayout,
                   &parsed);
    dateFormats = std::move(parsed);
}

bool TimeFormat::doesCoincideWithFloat() const noexcept {
    // Without a marker or delimiter the time is digits only, such as 140509.
    return amPm == AmPm::None && delimiter == 0;
}

bool DateTimeFormat::doesCoincideWithFloat() const noexcept {
    // A year alone is a plain number, and a month layout with a comma or dot delimiter, such as
    // 07.2025, reads as a decimal.
    if (timeFormat.precision == TimePrecision::Year) {
        return true;
    }
    return timeFormat.precision == TimePrecision::Month && dateFormat != nullptr &&
           (dateFormat->delimiter == ',' || dateFormat->delimiter == '.');
}

} // namespace dt
