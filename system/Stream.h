#pragma once
// Byte sources and sinks with typed reading and writing in both byte orders.
//
// Naming: a name ending in Ne reports a shortfall in its result instead of throwing; M is
// big-endian (most significant byte first), I little-endian; W, D and Q are 16, 32 and 64 bits,
// F4 and F8 float and double. A trailing D or W on a string operation is the width of its
// length prefix. Every strict operation throws st::Exception on a shortfall.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace st {

class Exception : public std::logic_error {
public:
    explicit Exception(const std::string& message) : std::logic_error(message) {}
};

// Capability bits of Stream::caps().
inline constexpr std::uint32_t capRead = 1;
inline constexpr std::uint32_t capWrite = 2;
inline constexpr std::uint32_t capSeek = 4; // positions can be set directly
// The stream's remainder is not to be compared (Stream::compare).
inline constexpr std::uint32_t capNoRemainderCompare = 16;

// Byte-order reversal.
std::uint32_t swapD(std::uint32_t value);
std::uint64_t swapQ(std::uint64_t value);
double swapF8(double value);
// Reverses the two bytes of every unit of [first, last) in place.
void swapMultiW(unsigned short* first, const unsigned short* last);

class Stream;

class Writer {
public:
    // Bytes taken, at most n.
    virtual unsigned long long writeNe(const void* data, unsigned long long n) = 0;
    virtual void flush() {}
    virtual ~Writer() = default;

    void write(const void* data, unsigned long long n);
    void writeBool(bool value);

    void writeMW(std::uint16_t value);
    void writeMD(std::uint32_t value);
    void writeMQ(std::uint64_t value);
    void writeIW(std::uint16_t value);
    void writeID(std::uint32_t value);
    void writeIQ(std::uint64_t value);
    void writeIF4(float value);
    void writeIF8(double value);

    // True when every byte was taken.
    bool writeMWOk(std::uint16_t value);
    bool writeMDOk(std::uint32_t value);
    bool writeIWOk(std::uint16_t value);
    bool writeIDOk(std::uint32_t value);

    // Each double big-endian.
    void writeMultiMF8(const double* first, const double* last);

    // A little-endian length prefix of min(length, maxLen), then that many bytes.
    void writeIStringD(std::string_view text, std::uint32_t maxLen);
    void writeIStringW(std::string_view text, std::uint16_t maxLen);
    // A big-endian 32-bit prefix of min(UTF-16 length, maxLen), then that many UTF-16 units,
    // each big-endian.
    void writeMWstringD(std::wstring_view text, std::uint32_t maxLen);
    // A little-endian 32-bit prefix: the UTF-16 units of the text that fit into maxLen without
    // splitting a surrogate pair; then those units little-endian.
    void writeIWstringD(std::wstring_view text, std::uint32_t maxLen);
    // Exactly n UTF-16 units little-endian. With 4-byte wchar_t the text's characters are
    // encoded (characters that are no code point dropped) until n units are written; the text
    // must yield them within its first n characters.
    void writeIU16Data(const wchar_t* text, unsigned long long n);

    // Numbers as text, printf-style ("%d", "%u", "%ld", ... "%g"), in the C locale always.
    Writer& operator<<(int value);
    Writer& operator<<(unsigned int value);
    Writer& operator<<(long value);
    Writer& operator<<(unsigned long value);
    Writer& operator<<(long long value);
    Writer& operator<<(unsigned long long value);
    Writer& operator<<(double value);

    // Not supported by a plain writer: the caller copies by reading and writing. Memory and
    // String have their own.
    unsigned long long fastCopyFrom(Stream& src);
    bool fastCopyFrom(Stream& src, unsigned long long n);
};

class Stream : public Writer {
public:
    unsigned long long writeNe(const void* data, unsigned long long n) override;

    virtual unsigned long long size();
    virtual unsigned long long pos();
    // size() - pos(); 0 when the position lies beyond the size.
    virtual unsigned long long remainder();
    virtual bool eof();
    // Bytes delivered, at most n; 0 at the end.
    virtual unsigned long long readNe(void* data, unsigned long long n);
    virtual bool seek(unsigned long long offset);
    virtual bool skipNe(unsigned long long n);
    virtual void close() {}
    virtual bool isOpen();
    virtual unsigned long long maxSize();
    virtual std::uint32_t caps() const = 0;
    // Copies the rest of this stream; returns the bytes copied.
    virtual unsigned long long copyTo(Writer& w);
    // Copies exactly n bytes.
    virtual void copyTo(Writer& w, unsigned long long n);
    virtual bool seekEnd();
    virtual bool truncate();

    void read(void* data, unsigned long long n);
    std::uint8_t readB();
    std::uint16_t readMW();
    std::uint32_t readMD();
    std::uint64_t readMQ();
    std::uint16_t readIW();
    std::uint32_t readID();
    std::uint64_t readIQ();
    // Big-endian doubles into [first, last).
    void readMultiMF8(double* first, double* last);

    // The whole remainder.
    void readAll(std::string& out);
    void readString(unsigned long long n, std::string& out);
    // A little-endian 32-bit length, then that many bytes.
    void readIStringD(std::string& out);
    // n UTF-16 units, little-endian; with 4-byte wchar_t one character per code point (units
    // that form none are passed over).
    void readIWstring(unsigned long long n, std::wstring& out);
    void readIWstringD(std::wstring& out);

    void skip(unsigned long long n);
    // Reads and discards n bytes; true when all came.
    bool skipReadNe(unsigned long long n);
    void skipRead(unsigned long long n);

    // Whether both streams yield the same bytes.
    bool compare(Stream& other);

    // Upper-case hexadecimal text.
    Stream& hex(unsigned value);
    Stream& hex(unsigned long value);
    Stream& hex(unsigned long long value);

    // Copies in blocks until the source runs dry; returns the bytes copied.
    unsigned long long defaultCopyTo(Writer& w);
    // Copies exactly n bytes.
    void defaultCopyTo(Writer& w, unsigned long long n);
};

// A stream whose capabilities are a stored word, set when it is opened.
class CapStream : public Stream {
public:
    std::uint32_t caps() const override { return caps_; }

protected:
    explicit CapStream(std::uint32_t caps = 0) : caps_(caps) {}

    std::uint32_t caps_;
};

// The texts of the strict failures.
[[noreturn]] void throwWriteError(unsigned long long asked, unsigned long long taken);
[[noreturn]] void throwReadError(unsigned long long asked, unsigned long long delivered);

} // namespace st
