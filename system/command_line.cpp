/*
 * Splits one command-line text into UTF-8 arguments in a single left-to-right pass. Two flags
 * track whether an argument has begun and whether quoting is on, and a wide buffer collects the
 * current argument until a blank outside quotes or the end of the text pushes it.
 */
#include "system/command_line.h"

#include "common/str_encoding.h"

namespace sys {

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

} // namespace

std::vector<std::string> splitCommandLine(std::wstring_view text) {
    std::vector<std::string> args;
    std::wstring current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (isBlank(c) && !quoted) {
            if (inArgument) {
                args.push_back(str::w2u(current));
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        // Any other character, even a lone pair of quotes, begins an argument, so the text ""
        // gives one empty argument.
        inArgument = true;
        if (c == L'\\') {
            std::size_t count = 0;
            while (i < text.size() && text[i] == L'\\') {
                ++count;
                ++i;
            }
            // Three backslashes then a quote give one backslash and a literal quote, while four
            // give two backslashes and a quote that toggles quoting.
            if (i < text.size() && text[i] == L'"') {
                current.append(count / 2, L'\\');
                if (count % 2 == 1) {
                    current.push_back(L'"');
                    ++i;
                }
                // An even count leaves the quote to the next round.
            } else {
                current.append(count, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            // Only inside quotes does "" stand for one quote, and quoting stays on after it.
            if (quoted && i + 1 < text.size() && text[i + 1] == L'"') {
                current.push_back(L'"');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (inArgument) {
        args.push_back(str::w2u(current));
    }
    return args;
}

} // namespace sys
