#pragma once
// Helpers of the parser tests: streams that deliver a document in pieces or fail, and the list
// of things a parser delivers, in a form that compares and prints.

#include "system/Stream.h"
#include "xml/StaxMain.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace stax::test {

// Delivers its bytes at most `piece` at a time, so that every read boundary falls where the
// test wants it.
class PieceStream : public st::Stream {
public:
    PieceStream(std::string data, unsigned long long piece)
        : data_(std::move(data)), piece_(piece) {}

    unsigned long long readNe(void* out, unsigned long long n) override {
        const unsigned long long count = std::min({n, piece_, data_.size() - pos_});
        std::memcpy(out, data_.data() + pos_, count);
        pos_ += count;
        ++reads_;
        return count;
    }
    std::uint32_t caps() const override { return st::capRead; }
    unsigned long long pos() override { return pos_; }
    int reads() const { return reads_; }

private:
    std::string data_;
    unsigned long long piece_;
    unsigned long long pos_ = 0;
    int reads_ = 0;
};

// Delivers its bytes, then fails the way a broken file would.
class FailingStream : public st::Stream {
public:
    explicit FailingStream(std::string data) : data_(std::move(data)) {}

    unsigned long long readNe(void* out, unsigned long long n) override {
        if (done_) {
            throw st::Exception("Read operation failed.");
        }
        done_ = true;
        const unsigned long long count = std::min<unsigned long long>(n, data_.size());
        std::memcpy(out, data_.data(), count);
        return count;
    }
    std::uint32_t caps() const override { return st::capRead; }

private:
    std::string data_;
    bool done_ = false;
};

struct Item {
    int kind;
    int depth;
    int ns;
    std::string text;

    bool operator==(const Item&) const = default;
};

inline const char* kindName(int kind) {
    switch (kind) {
    case Parser::Comment:
        return "Comment";
    case Parser::Text:
        return "Text";
    case Parser::Open:
        return "Open";
    case Parser::Close:
        return "Close";
    case Parser::Meta:
        return "Meta";
    case Parser::Special:
        return "Special";
    case Parser::Empty:
        return "Empty";
    default:
        return "?";
    }
}

inline std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << kindName(item.kind) << "@" << item.depth << "/" << item.ns << "'" << item.text
               << "'";
}

inline Item itemOf(const Parser& parser) {
    const Parser::Thing& t = parser.current();
    return {t.kind, t.depth, t.ns, t.text.str()};
}

// Every thing the parser delivers from the stream.
inline std::vector<Item> readAll(Parser& parser, st::Stream& stream, Whitespace ws) {
    parser.open(stream);
    std::vector<Item> items;
    while (parser.getRawThing(ws)) {
        items.push_back(itemOf(parser));
    }
    return items;
}

inline std::vector<Item> readAll(std::string_view document, Whitespace ws = Whitespace::Trim,
                                 const NsLib& namespaces = Parser::NO_NS) {
    Parser parser(namespaces, EntityLib::DFLT);
    PieceStream stream(std::string(document), 1u << 20);
    return readAll(parser, stream, ws);
}

// The message of the syntax error the document raises, or "" when it parses.
inline std::string syntaxErrorOf(std::string_view document, Whitespace ws = Whitespace::Trim) {
    try {
        readAll(document, ws);
    } catch (const EXmlSyntax& e) {
        return e.what();
    }
    return "";
}

inline Item open(int depth, std::string text, int ns = 0) {
    return {Parser::Open, depth, ns, std::move(text)};
}
inline Item close(int depth, std::string text, int ns = 0) {
    return {Parser::Close, depth, ns, std::move(text)};
}
inline Item text(int depth, std::string text) {
    return {Parser::Text, depth, 0, std::move(text)};
}
inline Item meta(int depth, std::string text) {
    return {Parser::Meta, depth, 0, std::move(text)};
}
inline Item special(int depth, std::string text) {
    return {Parser::Special, depth, 0, std::move(text)};
}

} // namespace stax::test
