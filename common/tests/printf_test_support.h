/*
 * Describes a formatter case as a format, a list of typed fills and the expected text, and replays
 * it on a fresh Wprintf and a fresh Printf. A Fill records one fill call with its operands, and
 * the builders S, N, F, B, E and SIF set only the fields that call reads. apply dispatches one
 * Fill to the matching formatter method, converting its texts with the function passed in. wideRun
 * and narrowRun replay the fills in order and return the resulting text.
 */
#pragma once
// Table-driven formatter cases, run through both Wprintf and Printf. Texts are ASCII so that the
// wide form of a case is its narrow form widened unit by unit.

#include "common/u_Printf.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace printf_test {

// The field read depends on op: i serves Int, Bool (as 0 or 1) and Enum, d serves Double, and
// TextIf reads both text and format. The views point into literals of the tables.
struct Fill {
    enum Op { Text, Int, Double, Bool, Enum, TextIf } op;
    long long i = 0;
    double d = 0;
    std::string_view text;
    std::string_view format;
};

inline Fill S(std::string_view text) {
    return {Fill::Text, 0, 0, text, {}};
}
inline Fill N(long long v) {
    return {Fill::Int, v, 0, {}, {}};
}
inline Fill F(double v) {
    return {Fill::Double, 0, v, {}, {}};
}
inline Fill B(bool v) {
    return {Fill::Bool, v ? 1 : 0, 0, {}, {}};
}
inline Fill E(int v) {
    return {Fill::Enum, v, 0, {}, {}};
}
inline Fill SIF(std::string_view value, std::string_view format) {
    return {Fill::TextIf, 0, 0, value, format};
}

struct Case {
    std::string_view format;
    std::vector<Fill> fills;
    std::string_view expected;
};

// Lets gtest name a failing parameter by its format and fill count.
inline std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << "format \"" << c.format << "\", " << c.fills.size() << " fills";
}

inline std::wstring widen(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

template <typename P, typename String>
void apply(P& p, const Fill& fill, String (*conv)(std::string_view)) {
    switch (fill.op) {
    case Fill::Text:
        p.s(conv(fill.text));
        break;
    case Fill::Int:
        p.n(fill.i);
        break;
    case Fill::Double:
        p.f(fill.d);
        break;
    case Fill::Bool:
        p.b(fill.i != 0);
        break;
    case Fill::Enum:
        p.enu(static_cast<int>(fill.i));
        break;
    case Fill::TextIf:
        p.sif(conv(fill.text), conv(fill.format));
        break;
    }
}

// Matches widen's signature so it can be passed to apply as the narrow converter.
inline std::string narrowCopy(std::string_view text) {
    return std::string(text);
}

inline std::wstring wideRun(const Case& c) {
    Wprintf p{widen(c.format)};
    for (const Fill& fill : c.fills) {
        apply(p, fill, widen);
    }
    return p.text();
}

inline std::string narrowRun(const Case& c) {
    // Printf is default-constructed and then initialised, whereas Wprintf takes the format in its
    // constructor.
    Printf p;
    p.init(std::string(c.format));
    for (const Fill& fill : c.fills) {
        apply(p, fill, narrowCopy);
    }
    return p.text();
}

} // namespace printf_test
