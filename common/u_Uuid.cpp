#include "common/u_Uuid.h"

#include "common/parse_exception.h"

#include <QByteArray>
#include <QLatin1String>
#include <boost/regex.hpp>

namespace {

constexpr std::size_t bareLength = 36; // 8-4-4-4-12 with hyphens

std::string braced(const QUuid& value) {
    return value.toByteArray(QUuid::WithBraces).toStdString();
}

// Qt reads a UUID from the start of a text and ignores whatever follows it, and takes an opening
// brace without its closing one; only a text that is exactly a UUID is handed to it.
bool hasUuidShape(std::string_view text) {
    if (text.size() == bareLength) {
        return true;
    }
    return text.size() == bareLength + 2 && text.front() == '{' && text.back() == '}';
}

} // namespace

Uuid Uuid::fromStringThrow(std::string_view text) {
    QUuid value;
    if (hasUuidShape(text)) {
        value = QUuid::fromString(QLatin1String(text.data(), static_cast<int>(text.size())));
    }
    if (value.isNull()) {
        throw ParseException("Invalid UUID " + std::string(text));
    }
    return Uuid(value);
}

std::string Uuid::toString() const {
    return braced(value_);
}

namespace uuid {

std::string generate() {
    // QUuid::createUuid draws from the operating system's random source (getrandom or
    // /dev/urandom) and sets the version 4 and variant bits.
    return braced(QUuid::createUuid());
}

const std::string& regexPattern() {
    static const std::string pattern = [] {
        const std::string hex = "[a-fA-F0-9]";
        return "{" + hex + "{8}-" + hex + "{4}-" + hex + "{4}-" + hex + "{4}-" + hex + "{12}}";
    }();
    return pattern;
}

bool isValid(std::string_view text) {
    static const boost::regex expression(regexPattern(), boost::regex::perl);
    return boost::regex_match(text.begin(), text.end(), expression);
}

} // namespace uuid
