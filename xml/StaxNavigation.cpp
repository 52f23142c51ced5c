// Walking a document with the pull parser: levels, tag and text searches, typed attribute
// getters, the expected-order reader, the leave guard and the eager-closing parser.

#include "common/str_encoding.h"
#include "xml/StaxMain.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <locale.h>
#include <utility>

namespace stax {

namespace {

// Begin and end both point at the same place, so the view is empty and points into no parser
// store.
String emptyView() {
    return {StringMan::DEBUG_EMPTY, StringMan::DEBUG_EMPTY};
}

// Wraps the range without copying, so the viewed string must outlive the returned String.
String view(std::string_view text) {
    return {text.data(), text.data() + text.size()};
}

// Restores the stockpile flag on every way out.
class StockpileRestorer {
public:
    // Saves the flag's value on construction. restore() can put it back early, and the destructor
    // puts it back again on every exit path.
    StockpileRestorer(bool& flag) : flag_(flag), saved_(flag) {}
    ~StockpileRestorer() { flag_ = saved_; }
    void restore() { flag_ = saved_; }

private:
    bool& flag_;
    bool saved_;
};

// Number getters. Attribute values are closed strings of the parser's store, so each is
// followed by a 0 byte, and the C conversions may read them in place; a value is a number
// when the conversion stops exactly at its end (an embedded 0 byte stops it early).

bool isCBlank(char c) {
    // Space plus the bytes from tab to carriage return, which are the blanks strtoull skips in the
    // C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// errno is cleared first so a later ERANGE check is meaningful. A value is accepted when strtoll
// stops exactly at its end, so leading blanks pass and "12x" fails. An out-of-range value
// saturates to LLONG_MAX or LLONG_MIN and still counts as a number.
std::int64_t readSigned(String value, bool& ok) {
    char* stop = nullptr;
    errno = 0;
    const long long result = std::strtoll(value.begin, &stop, 10);
    ok = stop == value.end;
    return result;
}

// As a 32-bit strtoul reads it: out of range gives the maximum, and "-" wraps a magnitude that
// fits.
std::uint32_t readUnsigned32(String value, bool& ok) {
    // ERANGE is captured right after the call. The sign is then found by hand, skipping the same
    // blanks strtoull skips.
    char* stop = nullptr;
    errno = 0;
    const unsigned long long result = std::strtoull(value.begin, &stop, 10);
    ok = stop == value.end;
    const bool outOfRange = errno == ERANGE;
    const char* p = value.begin;
    while (isCBlank(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    // For a leading '-', strtoull has already negated the result, so negating again gives the
    // magnitude as typed. For example, "-1" gives result ULLONG_MAX and magnitude 1.
    const unsigned long long magnitude = negative ? 0 - result : result;
    // Both "4294967296" and "-5000000000" end here with 4294967295.
    if (outOfRange || magnitude > std::numeric_limits<std::uint32_t>::max()) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    // Negating in 64 bits and truncating gives 2^32 minus the magnitude, so "-1" becomes
    // 4294967295 and "-0" stays 0.
    return static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
}

// Used so that int and long getters both yield 32-bit values even where long is wider. For
// example, 3000000000 becomes 2147483647.
std::int32_t clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The C locale whatever the process's LC_NUMERIC says.
locale_t cLocale() {
    // Created once on first use and kept for the life of the process. Later calls reuse it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// An empty value is rejected before reading because strtoll on "" stops at begin, which equals
// end, and would wrongly report a valid 0.
template <typename T, typename Read>
T number(const String* value, T def, Read read) {
    if (!value || value->empty()) {
        return def;
    }
    bool ok = false;
    const T result = read(*value, ok);
    return ok ? result : def;
}

// Uses the same empty-value guard as the integer reader. isfinite also rejects "inf", "nan" and
// overflow to HUGE_VAL, so "1e400" for a double gives def.
template <typename T, typename Read>
T floating(const String* value, T def, Read read) {
    if (!value || value->empty()) {
        return def;
    }
    char* stop = nullptr;
    const T result = read(value->begin, &stop);
    return stop == value->end && std::isfinite(result) ? result : def;
}

// For example, "Nope" reads false, "10" reads true and "2" gives def.
bool parseBool(const String* value, bool def) {
    if (!value || value->empty()) {
        return def;
    }
    switch (*value->begin) {
    case '0':
    case 'F':
    case 'N':
    case 'f':
    case 'n':
        return false;
    case '1':
    case 'T':
    case 'Y':
    case 't':
    case 'y':
        return true;
    default:
        return def;
    }
}

} // namespace

// Levels -------------------------------------------------------------------------------------

template <typename Accept>
bool Parser::findOnLevel(Whitespace ws, Accept accept) {
    // A closed level means the entered element's closing tag has already been read, so nothing
    // more is read. entered_ is cleared because the thing about to be read has not been entered.
    if (levelClosed()) {
        return false;
    }
    entered_ = false;
    while (getRawThing(ws)) {
        // Only the entered element's closing tag, or anything further out, has a depth below the
        // level. For example, after enterRoot enteredDepth_ is 1 and the root's closing tag has
        // depth 0.
        if (current_.depth < enteredDepth_) {
            return false; // the level's end, consumed
        }
        // Things deeper than the level, such as the content of children that were not entered,
        // fall through and are skipped.
        if (current_.depth == enteredDepth_ && accept(current_)) {
            return true;
        }
    }
    return false;
}

bool Parser::getThing(Whitespace ws) {
    // Every kind on the level passes, including the children's closing tags, Meta and Special
    // things.
    return findOnLevel(ws, [](const Thing&) { return true; });
}

bool Parser::getTag() {
    // Trim mode means blank stretches between tags produce no things to skip.
    return findOnLevel(Whitespace::Trim, [](const Thing& t) { return t.kind == Open; });
}

bool Parser::getTag(int ns) {
    return findOnLevel(Whitespace::Trim,
                       [ns](const Thing& t) { return t.kind == Open && t.ns == ns; });
}

bool Parser::getTag(int ns, String name) {
    return findOnLevel(Whitespace::Trim, [ns, name](const Thing& t) {
        // The compared name is the local name with any bound prefix removed.
        return t.kind == Open && t.ns == ns && t.text == name;
    });
}

void Parser::rqTag() {
    if (!getTag()) {
        throw EXmlRq("Wanted a tag, nothing found.");
    }
}

void Parser::rqTag(int ns, const char* name) {
    if (!getTag(ns, String(name))) {
        throw EXmlRq(std::string("Wanted tag '") + name + "', but not found.");
    }
}

int Parser::getTextOrTag() {
    // Cleared first so a closed level still returns 1 with an empty text.
    current_.text = emptyView();
    if (levelClosed()) {
        return 1;
    }
    StockpileRestorer stockpile(stockpile_);
    entered_ = false;
    String kept = emptyView();
    // Keep mode makes whitespace between markup arrive as texts, so a blank text can be seen and
    // kept.
    while (getRawThing(Whitespace::Keep)) {
        if (current_.depth < enteredDepth_) {
            break;
        }
        if (current_.depth > enteredDepth_) {
            continue;
        }
        if (current_.kind == Text) {
            // A non-blank text wins over any kept blank. The text is trimmed only for this test
            // and is returned as read.
            if (!current_.text.trimmed().empty()) {
                return 1;
            }
            // Blank: kept in case nothing better follows; its storage must survive the reads.
            stockpile_ = true;
            kept = current_.text;
            continue;
        }
        if (current_.kind == Open) {
            return 2;
        }
        if (current_.kind == Close) {
            break;
        }
        // A Meta or Special on the level drops the kept blank and its need for stockpiling.
        stockpile.restore();
        kept = emptyView();
    }
    // Reached at the level's end or at a closing tag on the level. The last blank text seen is
    // delivered, or the empty view if there was none.
    current_.text = kept;
    return 1;
}

bool Parser::getText() {
    if (getTextOrTag() == 2) {
        // The opening tag goes back so the next read delivers it again.
        putBackOpen();
        return false;
    }
    return true;
}

void Parser::putBackOpen() {
    // Kind Comment marks the look-ahead slot as empty.
    if (cached_.kind == Comment) {
        cached_ = current_;
    } else if (cached_.kind == Close && cached_.ns == current_.ns &&
               cached_.text == current_.text) {
        // The held Close belongs to this same element, so it was an empty-element tag. The two
        // merge back into one Empty thing, delivered again as Open and then Close.
        cached_ = current_;
        cached_.kind = Empty;
    } else {
        throw EXmlLogic("XML parsing: cannot unget, something is already cached");
    }
}

void Parser::enterTag() {
    // Only the opening tag just read can be entered, and only once before the next navigation read
    // clears entered_.
    if (entered_) {
        throw EXmlLogic("[Parser.enterTag] You already entered the tag");
    }
    ++enteredDepth_;
    entered_ = true;
}

AutoLeave Parser::enterTagAuto() {
    enterTag();
    // The guard leaves the level when it goes out of scope.
    return AutoLeave(this);
}

void Parser::leaveTag() {
    if (enteredDepth_ == 0) {
        throw EXmlLogic("[Parser.leaveTag] All tags are already left");
    }
    // Only the level changes and nothing is read. The next read on the outer level skips what
    // remains of the left element.
    --enteredDepth_;
}

void Parser::raiseToDepth(int d) {
    // Only moves shallower. For example, going from 3 to 1 leaves two levels at once without
    // reading.
    if (d > enteredDepth_) {
        throw EXmlLogic("[Parser.raiseToDepth] Current depth is more shallow");
    }
    enteredDepth_ = d;
}

void Parser::rqRoot() {
    // A depth of 0 means no element is open yet. getTag on level 0 then skips the prolog's Meta
    // and Special things to reach the root.
    if (depth_ != 0) {
        throw std::logic_error("[Parser.rqRoot] Something went wrong: should use at depth 0 only.");
    }
    if (!getTag()) {
        throw std::logic_error("[Parser.rqRoot] Something went wrong: XML has no root tag");
    }
}

void Parser::enterRoot() {
    rqRoot();
    // After this, enteredDepth_ is 1 and the root's children form the level.
    enterTag();
}

bool Parser::getTagEnter(int ns, const char* name) {
    if (!getTag(ns, String(name))) {
        return false;
    }
    enterTag();
    return true;
}

AutoLeave Parser::getTagEnterAuto(int ns, const char* name) {
    // On a miss the guard is empty, so it never leaves a level that was not entered.
    return getTagEnter(ns, name) ? AutoLeave(this) : AutoLeave();
}

bool Parser::traverseToTag(const char* name) {
    for (;;) {
        bool found = false;
        if (!levelClosed()) {
            entered_ = false;
            // Reads the current level until a child opening tag appears or the level ends.
            while (getRawThing(Whitespace::Trim)) {
                if (current_.depth < enteredDepth_) {
                    break;
                }
                if (current_.depth == enteredDepth_ && current_.kind == Open) {
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // depth_ is 0 before the root and negative after it closes, so the whole document has
            // been searched.
            if (depth_ < 1) {
                return false; // back at the document level
            }
            // No child remains here, so the search backs up one level and continues with the
            // parent's next children.
            leaveTag();
            continue;
        }
        // The entered depth is set from the tag's own depth, entering every element on the way so
        // that its children are searched next.
        enteredDepth_ = current_.depth + 1;
        entered_ = true;
        // Only the local name is compared; the namespace plays no part.
        if (current_.text == name) {
            return true;
        }
    }
}

String Parser::textWithin() {
    if (!entered_) {
        throw EXmlLogic("[Parser.textWithin] You should have just entered the tag");
    }
    // Exactly one thing is read. Anything other than a text directly inside the entered element
    // gives the empty view, and that thing is not delivered again.
    if (getRawThing(Whitespace::Keep) && current_.kind == Text && current_.depth == enteredDepth_) {
        return current_.text;
    }
    return emptyView();
}

namespace {

std::string concatText(Parser& parser, int ns, String name, const std::set<String>* skip,
                       int enteredDepth) {
    std::string result;
    // Counts the open elements named name and the open skip elements. Text is gathered only while
    // at least one match is open and no skip element is.
    int open = 0;
    int skipped = 0;
    // Keep mode inside a match preserves the blanks between words; Trim mode outside drops blank
    // stretches.
    while (parser.getRawThing(open > 0 ? Whitespace::Keep : Whitespace::Trim)) {
        const Parser::Thing& t = parser.current();
        const bool inNs = t.ns == ns;
        if (t.kind == Parser::Text) {
            if (open > 0 && skipped == 0) {
                result.append(t.text.begin, t.text.end);
            }
        } else if (t.kind == Parser::Open) {
            if (inNs && t.text == name) {
                ++open;
            }
            // Skip names count only in namespace ns, and nested skip elements are counted.
            if (skip && inNs && skip->contains(t.text)) {
                ++skipped;
            }
        } else if (t.kind == Parser::Close) {
            // Stops at the closing tag of the element whose opening tag was already read, or
            // anything further out. Because that opening tag is not read again, only descendants
            // can match. For example, with current <p> in <p><b>x</b>y</p> and name b, the result
            // is "x".
            if (t.depth <= enteredDepth) {
                break;
            }
            if (inNs && t.text == name) {
                --open;
            }
            if (skip && inNs && skip->contains(t.text)) {
                --skipped;
            }
        }
    }
    return result;
}

} // namespace

std::string Parser::concatTextWithinTag(int ns, String name) {
    // The element is the current opening tag, so it must not have been entered.
    if (entered_) {
        throw EXmlLogic("[Parser.concatTextWithinTag] You should not enter the tag");
    }
    return concatText(*this, ns, name, nullptr, enteredDepth_);
}

std::string Parser::concatTextWithinTag(int ns, String name, const std::set<String>& skip) {
    if (entered_) {
        throw EXmlLogic("[Parser.concatTextWithinTag] You should not enter the tag");
    }
    return concatText(*this, ns, name, &skip, enteredDepth_);
}

// Attributes ---------------------------------------------------------------------------------

const String* Parser::attribute(int ns, String name) const {
    // Attributes are looked up only while an opening tag is current.
    return current_.kind == Open ? attributes_.find(ns, name) : nullptr;
}

bool Parser::paramIs(int ns, const char* name, const char* value) const {
    const String* found = attribute(ns, String(name));
    return found && *found == value;
}

bool Parser::paramIs(int ns, const std::string& name, const std::string& value) const {
    // The view wraps the std::string without copying and is used only during the lookup.
    const String* found = attribute(ns, view(name));
    return found && *found == std::string_view(value);
}

const String* Parser::paramOrNull(int ns, const char* name) const {
    return attribute(ns, String(name));
}

bool Parser::queryParam(int ns, const char* name, String& out) const {
    const String* found = attribute(ns, String(name));
    if (!found) {
        return false;
    }
    out = *found;
    return true;
}

bool Parser::queryParam(int ns, const char* name, String& out, std::string& storage) const {
    const String* found = attribute(ns, String(name));
    if (!found) {
        return false;
    }
    // The copy lets out stay valid past the parser's next read, as long as storage lives.
    storage.assign(found->sv());
    out = view(storage);
    return true;
}

bool Parser::queryParam(int ns, const char* name, std::string& out) const {
    const String* found = attribute(ns, String(name));
    if (!found) {
        return false;
    }
    out.assign(found->sv());
    return true;
}

bool Parser::queryParam(int ns, const char* name, std::wstring& out) const {
    const String* found = attribute(ns, String(name));
    if (!found) {
        return false;
    }
    // The value is converted into out by str::u2w.
    str::u2w(out, found->sv());
    return true;
}

String Parser::paramDef(int ns, const char* name, const char* def) const {
    const String* found = attribute(ns, String(name));
    // The default is wrapped as a view of def, so def must outlive the result.
    return found ? *found : String(def);
}

String Parser::paramDef(int ns, std::string_view name, const char* def) const {
    const String* found = attribute(ns, view(name));
    return found ? *found : String(def);
}

std::string_view Parser::paramDefSv(int ns, const char* name, std::string_view def) const {
    const String* found = attribute(ns, String(name));
    return found ? found->sv() : def;
}

String Parser::param(int ns, const char* name) const {
    const String* found = attribute(ns, String(name));
    if (!found) {
        throw EXmlRq(std::string("Expected '") + name + "' parameter, but not found.");
    }
    return *found;
}

String Parser::param(const char* name) const {
    // Namespace 0 means the attribute has no namespace.
    return param(0, name);
}

std::string_view Parser::paramSv(int ns, const char* name) const {
    return param(ns, name).sv();
}

std::string_view Parser::paramSv(const char* name) const {
    return param(0, name).sv();
}

int Parser::paramIntDefIn(int ns, String name, int def) const {
    // For example, "3000000000" gives 2147483647, and "-99999999999999999999" saturates in strtoll
    // and then clamps to -2147483648.
    return number(attribute(ns, name), def,
                  [](String v, bool& ok) { return clamp32(readSigned(v, ok)); });
}

unsigned Parser::paramUintDefIn(int ns, String name, unsigned def) const {
    return number(attribute(ns, name), def, readUnsigned32);
}

long Parser::paramLongDef(int ns, const char* name, long def) const {
    return number(attribute(ns, String(name)), def,
                  [](String v, bool& ok) { return static_cast<long>(clamp32(readSigned(v, ok))); });
}

unsigned long Parser::paramUlongDef(int ns, const char* name, unsigned long def) const {
    return number(attribute(ns, String(name)), def, [](String v, bool& ok) {
        return static_cast<unsigned long>(readUnsigned32(v, ok));
    });
}

long long Parser::paramLLDef(int ns, const char* name, long long def) const {
    // Out-of-range input yields LLONG_MAX or LLONG_MIN rather than def, because strtoll still
    // stops at the end.
    return number(attribute(ns, String(name)), def,
                  [](String v, bool& ok) { return static_cast<long long>(readSigned(v, ok)); });
}

unsigned long long Parser::paramUllDef(int ns, const char* name, unsigned long long def) const {
    return number(attribute(ns, String(name)), def, [](String v, bool& ok) {
        char* stop = nullptr;
        // "-1" yields ULLONG_MAX, as strtoull wraps negatives.
        const unsigned long long result = std::strtoull(v.begin, &stop, 10);
        ok = stop == v.end;
        return result;
    });
}

float Parser::paramFloatDefIn(int ns, String name, float def) const {
    return floating(attribute(ns, name), def,
                    [](const char* text, char** stop) { return strtof_l(text, stop, cLocale()); });
}

double Parser::paramDoubleDef(int ns, const char* name, double def) const {
    return floating(attribute(ns, String(name)), def,
                    [](const char* text, char** stop) { return strtod_l(text, stop, cLocale()); });
}

bool Parser::paramBoolDef(int ns, const char* name, bool def) const {
    return parseBool(attribute(ns, String(name)), def);
}

bool Parser::paramBoolDef(int ns, std::string_view name, bool def) const {
    return parseBool(attribute(ns, view(name)), def);
}

// AutoLeave ----------------------------------------------------------------------------------

AutoLeave& AutoLeave::operator=(AutoLeave&& other) {
    // Self-assignment does nothing. Otherwise the held level is left first, and a throw from
    // leave() there propagates.
    if (this != &other) {
        leave();
        parser_ = std::exchange(other.parser_, nullptr);
    }
    return *this;
}

AutoLeave::~AutoLeave() {
    // Leaving is skipped during unwinding because leaveTag may read the stream and throw again.
    // Any exception from leaving is swallowed.
    if (parser_ && std::uncaught_exceptions() == 0) {
        try {
            parser_->leaveTag();
        } catch (...) {
            // Dropped: a caller that needs the failure calls leave() itself.
        }
    }
}

void AutoLeave::leave() {
    if (parser_) {
        // The pointer is cleared before leaving, so the level is left at most once even if
        // leaveTag throws.
        std::exchange(parser_, nullptr)->leaveTag();
    }
}

// Order --------------------------------------------------------------------------------------

Order::Order(Parser& parser, int ns, const char* const* names)
    : parser_(parser), names_(names), ns_(ns) {
    // The index is built at once, reading names until the null pointer.
    init();
}

Order::Order(Parser& parser, const char* const* names) : Order(parser, 0, names) {}

void Order::init() {
    index_.clear();
    count_ = 0;
    for (; names_[count_]; ++count_) {
        // try_emplace keeps the first index of a repeated name. For {"a","b","a"}, a maps to 0 and
        // b to 1, with count_ 3.
        index_.try_emplace(String(names_[count_]), count_);
    }
    rewind();
}

void Order::rewind() {
    current_ = -1;
    position_ = 0;
}

bool Order::nextInner() {
    // current_ below position_ means no tag is waiting for this or a later position, so tags are
    // read.
    if (current_ < position_) {
        for (;;) {
            if (!parser_.getTag(ns_)) {
                // kLevelEnded is never below position_, so every later call returns false without
                // reading.
                current_ = kLevelEnded;
                ++position_;
                return false;
            }
            // A tag of a position already passed (ahead() may skip positions) is skipped too.
            const auto it = index_.find(parser_.current().text);
            // Unknown names, and names whose position has already been passed, are skipped.
            if (it != index_.end() && it->second > current_ && it->second >= position_) {
                current_ = it->second;
                break;
            }
        }
    }
    // A tag found for a later position waits as the current thing.
    return current_ == position_++;
}

bool Order::next(const char* name) {
    if (position_ >= count_) {
        throw std::logic_error("[Order.next] Something went wrong: count exceeded.");
    }
    // The name must equal the list entry at the current position, or a logic_error is thrown.
    if (std::strcmp(names_[position_], name) != 0) {
        throw std::logic_error("[Order.next] Something went wrong: order broken.");
    }
    return nextInner();
}

bool Order::ahead(const char* name) {
    if (position_ >= count_) {
        throw std::logic_error("[Order.ahead] Something went wrong: count exceeded.");
    }
    // Searches from the current position itself; any position skipped counts as not found.
    while (position_ < count_ && std::strcmp(names_[position_], name) != 0) {
        ++position_;
    }
    if (position_ == count_) {
        throw std::logic_error("[Order.ahead] Something went wrong: order broken.");
    }
    return nextInner();
}

bool Order::rqNext(const char* name) {
    if (!next(name)) {
        throw std::logic_error(std::string("Something went wrong: Wrong XML format, should have ") +
                               name + " tag.");
    }
    return true;
}

Parser& Order::rqNextEnter(const char* name) {
    rqNext(name);
    // The tag is entered and the parser returned, so calls can chain.
    parser_.enterTag();
    return parser_;
}

bool Order::nextEnter(const char* name) {
    if (!next(name)) {
        return false;
    }
    parser_.enterTag();
    return true;
}

bool Order::aheadEnter(const char* name) {
    if (!ahead(name)) {
        return false;
    }
    parser_.enterTag();
    return true;
}

AutoLeave Order::nextEnterAuto(const char* name) {
    // The guard is empty unless the tag was actually entered.
    return nextEnter(name) ? AutoLeave(&parser_) : AutoLeave();
}

void Order::repeatTo(int n) {
    if (n >= count_) {
        throw std::logic_error(
            "[Order.repeatTo] Something went wrong: Order exhausted, no point in repeating.");
    }
    // Only the Order is rewound, not the parser. Each of the n replayed calls may read further
    // tags from where the parser stands, matched against positions 0 to n-1. repeatTo(0) just
    // makes names_[0] expected again.
    rewind();
    for (int i = 0; i < n; ++i) {
        nextInner();
    }
}

// QbParser -----------------------------------------------------------------------------------

QbParser::~QbParser() {
    // Reads on to the root's closing tag, so that the stream is left after the document.
    try {
        // A depth of 0 marks the root's tags. The loop also ends at the end of input, and any
        // exception is swallowed since the destructor must not throw.
        while (current_.depth != 0) {
            closeConsumed_ = false;
            if (!Parser::getRawThing(Whitespace::Trim)) {
                break;
            }
        }
    } catch (...) {
        // A broken rest of the document only ends the draining.
    }
}

bool QbParser::getRawThing(Whitespace ws) {
    // Every fresh read clears the flag, so it applies only to the closing tag it was set for.
    closeConsumed_ = false;
    return Parser::getRawThing(ws);
}

void QbParser::leaveTag() {
    // A closing tag already read, for example by a level search that ended on it, is taken as the
    // end of the element being left and marked. A second leave then reads on instead of reusing
    // it.
    if (current_.kind == Close && !closeConsumed_) {
        // That closing tag ends the level being left.
        closeConsumed_ = true;
    } else {
        closeConsumed_ = false;
        // Reads through the override, which clears the flag again.
        getRawThing(Whitespace::Trim); // taken to be the closing tag of the element left
    }
    // Either way the entered depth then drops by one.
    Parser::leaveTag();
}

} // namespace stax
