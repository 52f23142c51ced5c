/*
 * Implements the byte views, the chunked string arena and the per-namespace red-black attribute
 * trees. String methods work on borrowed pointers and return sub-views, or the shared zero-filled
 * empty view, never copies. StringMan builds one string at a time between start_ and cur_ inside
 * the current chunk. When that partial string outgrows its chunk, makeRoom copies it into a larger
 * or reused chunk, and str() seals it with a zero byte. StringTrees takes items from a pool by a
 * running index, links each into the tree of its namespace id and rebalances with the local
 * rotation helpers, while clear() resets the roots and the index so the items get reused.
 */
#include "xml/StaxStringMan.h"

#include <algorithm>
#include <cstring>

namespace stax {

namespace {

// The cast makes every byte from 0x00 to 0x20 a blank, control bytes and space alike; bytes of
// multi-byte UTF-8 sequences are 0x80 or above, so trimming never cuts into them.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Equal non-null pointers give a view that is empty but not null, and the byte at its end reads as
// zero.
String emptyView() {
    return {StringMan::DEBUG_EMPTY, StringMan::DEBUG_EMPTY};
}

using Item = StringTrees::Item;

// The link from x's parent (or the root) to x now leads to `to`.
void replaceChild(Item*& root, Item* x, Item* to) {
    // The parent link of `to` is set before x's own links change, so callers must repoint
    // x->parent themselves afterwards, as both rotations do.
    to->parent = x->parent;
    if (!x->parent) {
        root = to;
    } else if (x == x->parent->left) {
        x->parent->left = to;
    } else {
        x->parent->right = to;
    }
}

// Lifts x's right child y into x's place: y's left subtree becomes x's right subtree and x becomes
// y's left child, which keeps the in-order sequence; x->right must not be null.
void rotateLeft(Item*& root, Item* x) {
    Item* y = x->right;
    x->right = y->left;
    if (y->left) {
        y->left->parent = x;
    }
    replaceChild(root, x, y);
    y->left = x;
    x->parent = y;
}

// Mirror of rotateLeft: x's left child takes its place, and x->left must not be null.
void rotateRight(Item*& root, Item* x) {
    Item* y = x->left;
    x->left = y->right;
    if (y->right) {
        y->right->parent = x;
    }
    replaceChild(root, x, y);
    y->right = x;
    x->parent = y;
}

// Restores the red-black rules after the red leaf z was linked in.
void rebalanceAfterInsert(Item*& root, Item* z) {
    while (z->parent && z->parent->red) {
        Item* parent = z->parent;
        // A red parent is never the root, so the grandparent exists.
        Item* grand = parent->parent;
        const bool parentIsLeft = parent == grand->left;
        Item* uncle = parentIsLeft ? grand->right : grand->left;
        // Red uncle: recolouring moves the red-red conflict two levels up, possibly to the root,
        // which the final step turns black again.
        if (uncle && uncle->red) {
            parent->red = false;
            uncle->red = false;
            grand->red = true;
            z = grand;
            continue;
        }
        // Black or missing uncle: an inner child is first rotated to the outer side, so that one
        // rotation at the grandparent finishes the repair.
        if (parentIsLeft) {
            if (z == parent->right) {
                rotateLeft(root, parent);
                // After the inner rotation z sits where parent was, so z is the node that ends up
                // above grand and must be blackened.
                parent = z;
            }
            rotateRight(root, grand);
        } else {
            if (z == parent->left) {
                rotateRight(root, parent);
                parent = z;
            }
            rotateLeft(root, grand);
        }
        parent->red = false;
        grand->red = true;
        // The new top of this subtree is black, so no red-red pair can remain above it.
        break;
    }
    // The recolour case may have reddened the root; the root is always made black here.
    root->red = false;
}

} // namespace

// String -------------------------------------------------------------------------------------

String::String(const char* text) : begin(text), end(text ? text + std::strlen(text) : nullptr) {}

// Two empty views compare equal even when one is null, and memcmp is skipped for empty views
// because their pointers may be null.
bool operator==(String a, String b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.begin, b.begin, a.size()) == 0);
}

// A null b becomes a null view, which equals any empty a.
bool operator==(String a, const char* b) {
    return a == String(b);
}

bool operator==(String a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.begin, b.data(), a.size()) == 0);
}

// Example: "ab" < "abc" holds because the first two bytes match and 2 < 3, while "b" < "ab" is
// false because 'b' > 'a'; a null view and an empty view are never less than each other.
bool String::operator<(String other) const {
    if (other.isNull()) {
        return false;
    }
    if (isNull()) {
        return !other.empty();
    }
    const std::size_t common = std::min(size(), other.size());
    if (common != 0) {
        // memcmp compares as unsigned char.
        const int order = std::memcmp(begin, other.begin, common);
        if (order != 0) {
            return order < 0;
        }
    }
    return size() < other.size();
}

String String::find(String needle) const {
    // A needle longer than the text can never match, which also keeps `last` below from wrapping
    // around.
    if (needle.size() > size()) {
        return {};
    }
    // A null or empty needle matches at begin; on a null text this yields a null view.
    if (needle.empty()) {
        return {begin, begin};
    }
    // Example: a text of 5 bytes and a needle of 2 give last 3, so the start positions 0 to 3 are
    // tried; the search is a plain scan costing up to size() times needle size.
    const std::size_t last = size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (std::memcmp(begin + i, needle.begin, needle.size()) == 0) {
            return {begin + i, begin + i + needle.size()};
        }
    }
    return {};
}

String String::find(char c) const {
    const char* at = contains(c);
    return at ? String(at, at + 1) : String();
}

const char* String::contains(char c) const {
    // memchr is not called on an empty view, whose pointers may be null.
    if (empty()) {
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(begin, c, size()));
}

String String::substr(std::size_t pos, std::size_t n) const {
    // Example: on "hello", substr(3, 10) gives "lo", because n is cut to size() - pos = 2;
    // substr(5, 1) gives the shared empty view, not a view at the end of this text.
    if (n == 0 || pos >= size()) {
        return emptyView();
    }
    return {begin + pos, begin + pos + std::min(n, size() - pos)};
}

String String::substr(std::size_t pos) const {
    if (pos >= size()) {
        return emptyView();
    }
    return {begin + pos, end};
}

void String::trimLeft() {
    while (begin != end && isBlank(*begin)) {
        ++begin;
    }
}

void String::trimRight() {
    while (end != begin && isBlank(end[-1])) {
        --end;
    }
}

void String::trimRightNts() {
    trimRight();
    // Written only when needed, so that the shared empty text is never written to.
    if (end && *end != 0) {
        *const_cast<char*>(end) = 0;
    }
}

String String::trimmed() const {
    String result = *this;
    result.trimLeft();
    result.trimRight();
    return result;
}

// Example: on "xmlns:a", startsWith("xmlns") returns begin + 5, which points at the ':'.
const char* String::startsWith(const char* text) const {
    const std::size_t n = std::strlen(text);
    if (n > size()) {
        return nullptr;
    }
    if (n == 0) {
        return begin;
    }
    return std::memcmp(begin, text, n) == 0 ? begin + n : nullptr;
}

// Unlike startsWith, text need not be zero-terminated: only its first n bytes are read.
const char* String::startsWithN(std::size_t n, const char* text) const {
    if (n > size()) {
        return nullptr;
    }
    if (n == 0) {
        return begin;
    }
    return std::memcmp(begin, text, n) == 0 ? begin + n : nullptr;
}

// StringMan ----------------------------------------------------------------------------------

StringMan::StringMan(unsigned long long chunkSize) : chunkSize_(chunkSize) {
    // Chunk 0 is made with chunkSize_ usable bytes and becomes current; clear() always returns to
    // it.
    shortAllocNextChunk();
    start_ = cur_ = chunkBegin_;
}

void StringMan::append(const char* first, const char* last) {
    const auto n = static_cast<unsigned long long>(last - first);
    // An empty append never reaches makeRoom, so it cannot move the string even while cur_ sits
    // past chunkEnd_.
    if (n == 0) {
        return;
    }
    makeRoom(n);
    std::memcpy(cur_, first, n);
    cur_ += n;
}

void StringMan::append(const char* text) {
    append(text, text + std::strlen(text));
}

void StringMan::reserve(unsigned long long n) {
    makeRoom(n);
}

String StringMan::str() {
    // With nothing appended, start_ stays put and no terminator is spent.
    if (cur_ == start_) {
        return emptyView();
    }
    // The view leaves out the terminator; start_ then moves past it, so the next string begins
    // right after in the same chunk.
    const String result(start_, cur_);
    *cur_++ = 0; // the chunk's extra byte when the string fills it
    start_ = cur_;
    return result;
}

String StringMan::tempStr(unsigned long long offset) {
    // Example: with length 10 and offset 4, the view covers bytes 4 to 9 and cur_ drops to start_
    // + 4; an offset past the length yields an empty view and takes nothing back.
    offset = std::min(offset, length());
    const String result(start_ + offset, cur_);
    cur_ = start_ + offset;
    return result;
}

void StringMan::clear() {
    // With chunk 0 current and nextChunk_ at 1, allocNextChunk scans every later chunk again, in
    // order, for reuse.
    useChunk(0);
    start_ = cur_ = chunkBegin_;
    nextChunk_ = 1;
}

void StringMan::makeRoom(unsigned long long n) {
    // After a string that filled its chunk was closed, cur_ lies one past chunkEnd_.
    if (cur_ <= chunkEnd_ && static_cast<unsigned long long>(chunkEnd_ - cur_) >= n) {
        return;
    }
    // The partial string is copied, so it never lies split across chunks, and the old chunk keeps
    // the finished strings before it.
    const unsigned long long len = length();
    const char* const oldStart = start_;
    // Asking for len + n bytes makes both the partial string and the new bytes fit in the chunk
    // that is chosen.
    allocNextChunk(len + n);
    if (len != 0) {
        std::memcpy(chunkBegin_, oldStart, len);
    }
    start_ = chunkBegin_;
    cur_ = start_ + len;
}

void StringMan::allocNextChunk(unsigned long long n) {
    // A chunk passed over as too small is not looked at again until clear(). Example: reusable
    // chunks of 64 and then 256 bytes with a need of 100: the 64-byte chunk is skipped and the
    // 256-byte one is used.
    while (nextChunk_ < chunks_.size()) {
        const std::size_t index = nextChunk_++;
        if (chunks_[index].size >= n) {
            useChunk(index);
            return;
        }
    }
    // Example: chunkSize_ 1024 and a need of 3000 give a new chunk of 6000 bytes, and every later
    // new chunk grows from that size.
    chunkSize_ = 2 * std::max(chunkSize_, n);
    shortAllocNextChunk();
}

void StringMan::shortAllocNextChunk() {
    // One byte more than the usable size lets str() write the terminator when a string fills the
    // chunk exactly; make_unique_for_overwrite leaves the bytes uninitialised.
    chunks_.push_back({std::make_unique_for_overwrite<char[]>(chunkSize_ + 1), chunkSize_});
    useChunk(chunks_.size() - 1);
    // The new chunk is the last one, so no chunk after it is left to reuse.
    nextChunk_ = chunks_.size();
}

void StringMan::useChunk(std::size_t index) {
    chunkBegin_ = chunks_[index].bytes.get();
    chunkEnd_ = chunkBegin_ + chunks_[index].size;
}

// StringTrees --------------------------------------------------------------------------------

const StringTrees::Item* StringTrees::Item::next() const {
    // With a right subtree the successor is its leftmost item; otherwise the walk climbs while it
    // comes from a right child, and the first ancestor reached from its left is the successor, or
    // null past the largest name.
    if (right) {
        const Item* item = right;
        while (item->left) {
            item = item->left;
        }
        return item;
    }
    const Item* item = this;
    const Item* up = parent;
    while (up && item == up->right) {
        item = up;
        up = up->parent;
    }
    return up;
}

// A negative count becomes zero trees; make_unique value-initialises the array, so every root
// starts null.
StringTrees::StringTrees(int treeCount)
    : treeCount_(std::max(treeCount, 0)), roots_(std::make_unique<Item*[]>(treeCount_)) {}

std::pair<StringTrees::Item*, bool> StringTrees::add(int ns, String name, String value) {
    if (!holds(ns)) {
        throw std::out_of_range("StringTrees::add: no tree for namespace id " + std::to_string(ns));
    }
    Item* parent = nullptr;
    bool asLeft = false;
    // An equal name only gets its value replaced, keeping the item's place and colour, so no
    // rebalancing is needed.
    for (Item* item = roots_[ns]; item;) {
        if (name == item->name) {
            item->value = value;
            return {item, false};
        }
        parent = item;
        asLeft = name < item->name;
        item = asLeft ? item->left : item->right;
    }
    // The pool grows only when every item is in use, so after clear() the earlier items are
    // overwritten in order.
    if (used_ == items_.count()) {
        items_.add();
    }
    Item& item = items_.at(used_++);
    // A new item starts red and without children, as rebalanceAfterInsert requires.
    item = Item{name, value, nullptr, nullptr, parent, true};
    if (!parent) {
        roots_[ns] = &item;
    } else if (asLeft) {
        parent->left = &item;
    } else {
        parent->right = &item;
    }
    rebalanceAfterInsert(roots_[ns], &item);
    return {&item, true};
}

const StringTrees::Item* StringTrees::findItem(int ns, String name) const {
    if (!holds(ns)) {
        return nullptr;
    }
    for (const Item* item = roots_[ns]; item;) {
        if (name == item->name) {
            return item;
        }
        item = name < item->name ? item->left : item->right;
    }
    return nullptr;
}

const String* StringTrees::find(int ns, String name) const {
    const Item* item = findItem(ns, name);
    return item ? &item->value : nullptr;
}

const StringTrees::Item* StringTrees::first(int ns) const {
    if (!holds(ns) || !roots_[ns]) {
        return nullptr;
    }
    const Item* item = roots_[ns];
    while (item->left) {
        item = item->left;
    }
    return item;
}

void StringTrees::clear() {
    // Only the roots and the running index are reset: old items keep stale links until add()
    // overwrites them, so any Item pointer handed out before now refers to storage that will be
    // reused.
    std::fill_n(roots_.get(), treeCount_, nullptr);
    used_ = 0;
}

} // namespace stax
