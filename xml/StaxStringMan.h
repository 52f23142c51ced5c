#pragma once
// Byte storage behind the pull parser: views of UTF-8 text, a chunk arena for zero-terminated
// strings, a reusable byte buffer, per-namespace attribute trees and a stack that keeps its
// slots. After warm-up none of them allocates: clearing keeps every chunk, item and slot.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stax {

// A view of bytes owned by someone else. A null view has both pointers null; an empty one has
// equal, non-null pointers. Operations treat a null view as empty unless they say otherwise.
struct String {
    const char* begin = nullptr;
    const char* end = nullptr;

    String() = default;
    String(const char* first, const char* last) : begin(first), end(last) {}
    // The zero-terminated text without its terminator; a null pointer gives a null view.
    String(const char* text);

    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    bool empty() const { return begin == end; }
    bool isNull() const { return begin == nullptr; }
    std::string_view sv() const {
        return begin ? std::string_view(begin, size()) : std::string_view();
    }
    std::string str() const { return std::string(sv()); }

    // Null view when other is null; a null view is less than any non-empty one; otherwise
    // unsigned byte order, a prefix before the longer text.
    bool operator<(String other) const;

    // First occurrence, searched from position 0; null view when absent. An empty needle is
    // found at position 0.
    String find(String needle) const;
    // One-byte view of the first occurrence, or a null view.
    String find(char c) const;
    // The first occurrence, or null.
    const char* contains(char c) const;

    // From pos for n bytes, cut at the end; the static empty view when n is 0 or pos is not
    // inside.
    String substr(std::size_t pos, std::size_t n) const;
    String substr(std::size_t pos) const;

    // Bytes not above 0x20 count as blanks.
    void trimLeft();
    void trimRight();
    // trimRight(), then a 0 byte at the new end: the view must lie in writable storage.
    void trimRightNts();
    String trimmed() const;

    // Just past the matched prefix, or null; an empty text matches at begin.
    const char* startsWith(const char* text) const;
    // begin + n when the first n bytes equal those of text, else null.
    const char* startsWithN(std::size_t n, const char* text) const;
};

bool operator==(String a, String b);
bool operator==(String a, const char* b);
bool operator==(String a, std::string_view b);

// A pool whose slots never move: blocks of blockSize value-initialised items.
template <typename T>
class Accumulator {
public:
    explicit Accumulator(unsigned long long blockSize) : blockSize_(blockSize) {}

    T* add() {
        if (count_ % blockSize_ == 0) {
            if (blocks_.size() != count_ / blockSize_) {
                throw std::logic_error("Accumulator<>::add(): directory size mismatch.");
            }
            blocks_.push_back(std::make_unique<T[]>(blockSize_));
        }
        T* slot = &blocks_.back()[count_ % blockSize_];
        ++count_;
        return slot;
    }

    T& at(unsigned long long i) {
        if (i >= count_) {
            throw std::out_of_range("Accumulator<>::at: index out of bounds, " + std::to_string(i) +
                                    "/" + std::to_string(count_));
        }
        return blocks_[i / blockSize_][i % blockSize_];
    }

    unsigned long long count() const { return count_; }

private:
    unsigned long long blockSize_;
    unsigned long long count_ = 0;
    std::vector<std::unique_ptr<T[]>> blocks_;
};

// Packs zero-terminated strings one after another into chunks. Finished strings (str()) never
// move and stay valid until clear(); the string under construction may move to another chunk
// while it grows.
class StringMan {
public:
    // A zero-filled text that views of empty results point at.
    static constexpr char DEBUG_EMPTY[8] = {};

    explicit StringMan(unsigned long long chunkSize);
    StringMan(const StringMan&) = delete;
    StringMan& operator=(const StringMan&) = delete;

    void append(const char* first, const char* last);
    void append(const char* text);
    void append(char c) {
        reserve(1);
        *cur_++ = c;
    }
    // n free bytes after the write position.
    void reserve(unsigned long long n);

    // Closes the string under construction: its view, a 0 byte written after it. With nothing
    // appended, the DEBUG_EMPTY view and nothing written.
    String str();
    // The bytes from offset on, which are taken back: they stay readable until the next append.
    String tempStr(unsigned long long offset);
    void dropCurrent() { cur_ = start_; }
    // Bytes of the string under construction.
    unsigned long long length() const { return static_cast<unsigned long long>(cur_ - start_); }

    // The first chunk becomes current again; every chunk is kept and every earlier view dies.
    void clear();

    unsigned long long chunkCount() const { return chunks_.size(); }
    unsigned long long currentChunkSize() const {
        return static_cast<unsigned long long>(chunkEnd_ - chunkBegin_);
    }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes; // usable size plus one byte for a terminator
        unsigned long long size;
    };

    // Room for n more bytes, moving the string under construction to another chunk if needed.
    void makeRoom(unsigned long long n);
    // The next reusable chunk of at least n usable bytes, else a new one, becomes current; the
    // string under construction stays where it is, so only makeRoom() and the constructor use
    // these.
    void allocNextChunk(unsigned long long n);
    void shortAllocNextChunk();
    void useChunk(std::size_t index);

    unsigned long long chunkSize_;
    char* chunkBegin_ = nullptr;
    char* chunkEnd_ = nullptr;
    char* start_ = nullptr;
    char* cur_ = nullptr;
    std::vector<Chunk> chunks_;
    std::size_t nextChunk_ = 0;
};

// A byte buffer reused with a logical length; bytes beyond it are left-overs.
class StringSpace {
public:
    StringSpace() { bytes_.reserve(128); }

    void append(unsigned char c) {
        put(c);
        ++length_;
    }
    // A 0 byte after the content, not counted.
    void append0() { put(0); }
    void reset() { length_ = 0; }

    unsigned long long length() const { return length_; }
    const char* data() const { return reinterpret_cast<const char*>(bytes_.data()); }
    String view() const { return {data(), data() + length_}; }

private:
    void put(unsigned char c) {
        if (length_ < bytes_.size()) {
            bytes_[length_] = c;
        } else {
            bytes_.push_back(c);
        }
    }

    std::vector<unsigned char> bytes_;
    unsigned long long length_ = 0;
};

// Name/value pairs in one red-black tree per namespace id, names unique within a tree, so that
// a tag's attributes are filed in n log n time whatever the order of their names. Items come
// from a pool and are reused after clear().
class StringTrees {
public:
    struct Item {
        String name;
        String value;
        Item* left = nullptr;
        Item* right = nullptr;
        Item* parent = nullptr;
        bool red = false;

        // In-order successor, or null.
        const Item* next() const;
    };

    explicit StringTrees(int treeCount);
    StringTrees(const StringTrees&) = delete;
    StringTrees& operator=(const StringTrees&) = delete;

    // A name already present gets the new value: (that item, false); else (new item, true).
    // An id outside [0, treeCount) is a caller error (std::out_of_range).
    std::pair<Item*, bool> add(int ns, String name, String value);
    // Ids outside the trees hold nothing.
    const Item* findItem(int ns, String name) const;
    const String* find(int ns, String name) const;
    // The item with the smallest name.
    const Item* first(int ns) const;
    void clear();

    int treeCount() const { return treeCount_; }

private:
    bool holds(int ns) const { return ns >= 0 && ns < treeCount_; }

    int treeCount_;
    std::unique_ptr<Item*[]> roots_;
    Accumulator<Item> items_{32};
    unsigned long long used_ = 0;
};

// Plain records pushed by copy; popping and clearing lower the count and keep the slots.
template <typename T>
class Stack {
public:
    void push(const T& value) {
        if (count_ < slots_.size()) {
            slots_[count_] = value;
        } else {
            slots_.push_back(value);
        }
        ++count_;
    }
    void pop() { --count_; }
    void clear() { count_ = 0; }

    unsigned long long count() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](unsigned long long i) { return slots_[i]; }
    const T& operator[](unsigned long long i) const { return slots_[i]; }
    T& top() { return slots_[count_ - 1]; }

private:
    std::vector<T> slots_;
    unsigned long long count_ = 0;
};

} // namespace stax
