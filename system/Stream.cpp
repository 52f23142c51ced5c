/*
 * Builds the typed, strict and text operations of Writer and Stream on the two virtual primitives
 * writeNe and readNe. Integers are encoded byte by byte with shifts, so the result does not depend
 * on the machine's byte order. The strict forms compare the count returned against the count asked
 * and throw st::Exception through throwWriteError or throwReadError. Stream's defaults describe an
 * empty stream that cannot seek, and subclasses override what they support. Skipping, comparing
 * and copying move data through fixed stack blocks.
 */
#include "system/Stream.h"

#include "common/str_encoding_units.h"
#include "system/stream_utf16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <system_error>

namespace st {

namespace {

constexpr std::size_t copyBlock = 8192;
constexpr std::size_t skipBlock = 4096;
// Strings longer than this grow as their bytes arrive, so that a corrupt length prefix does not
// allocate memory that the stream cannot fill.
constexpr unsigned long long readChunk = 1 << 20;

// Byte i takes bits from the top down, so 0x11223344 as uint32_t becomes 11 22 33 44.
template <typename T>
void putM(unsigned char* out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * (sizeof(T) - 1 - i)));
    }
}

// Least significant byte first, so 0x11223344 becomes 44 33 22 11.
template <typename T>
void putI(unsigned char* out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Each step shifts the value up 8 bits and ORs in the next byte, so the first byte ends up most
// significant; the cast drops the int promotion for narrow types.
template <typename T>
T getM(const unsigned char* in) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value << 8 | in[i]);
    }
    return value;
}

// Walks from the last byte down, so the last byte ends up most significant.
template <typename T>
T getI(const unsigned char* in) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>(value << 8 | in[i]);
    }
    return value;
}

template <typename T>
void writeM(Writer& w, T value) {
    unsigned char bytes[sizeof(T)];
    putM(bytes, value);
    w.write(bytes, sizeof bytes);
}

template <typename T>
void writeI(Writer& w, T value) {
    unsigned char bytes[sizeof(T)];
    putI(bytes, value);
    w.write(bytes, sizeof bytes);
}

// Uses writeNe so that a short write yields false instead of throwing.
template <typename T>
bool writeMOk(Writer& w, T value) {
    unsigned char bytes[sizeof(T)];
    putM(bytes, value);
    return w.writeNe(bytes, sizeof bytes) == sizeof bytes;
}

template <typename T>
bool writeIOk(Writer& w, T value) {
    unsigned char bytes[sizeof(T)];
    putI(bytes, value);
    return w.writeNe(bytes, sizeof bytes) == sizeof bytes;
}

// printf-style text of a number without the locale: to_chars is the C locale's printf.
template <typename T>
void writeNumber(Writer& w, T value, const char* failure) {
    char text[64];
    std::to_chars_result result;
    if constexpr (std::is_floating_point_v<T>) {
        // General format with precision 6 gives the same text as printf "%g": 1234567.0 becomes
        // "1.23457e+06".
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    } else {
        result = std::to_chars(text, text + sizeof text, value);
    }
    if (result.ec != std::errc{}) {
        throw Exception(failure);
    }
    w.write(text, static_cast<unsigned long long>(result.ptr - text));
}

template <typename T>
void writeHex(Writer& w, T value, const char* failure) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, 16);
    if (result.ec != std::errc{}) {
        throw Exception(failure);
    }
    // to_chars writes lower-case digits; they are raised to match "%X", so 255 gives "FF".
    std::transform(text, result.ptr, text, [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    w.write(text, static_cast<unsigned long long>(result.ptr - text));
}

template <typename T>
T readM(Stream& s) {
    unsigned char bytes[sizeof(T)];
    s.read(bytes, sizeof bytes);
    return getM<T>(bytes);
}

template <typename T>
T readI(Stream& s) {
    unsigned char bytes[sizeof(T)];
    s.read(bytes, sizeof bytes);
    return getI<T>(bytes);
}

} // namespace

void throwWriteError(unsigned long long asked, unsigned long long taken) {
    throw Exception(fmt::format("Write operation failed (tried {}, got {}).", asked, taken));
}

void throwReadError(unsigned long long asked, unsigned long long delivered) {
    throw Exception(fmt::format("Read beyond end: wanted {}, read {}", asked, delivered));
}

std::uint32_t swapD(std::uint32_t value) {
    return std::byteswap(value);
}

std::uint64_t swapQ(std::uint64_t value) {
    return std::byteswap(value);
}

double swapF8(double value) {
    return std::bit_cast<double>(std::byteswap(std::bit_cast<std::uint64_t>(value)));
}

void swapMultiW(unsigned short* first, const unsigned short* last) {
    for (; first < last; ++first) {
        *first = std::byteswap(*first);
    }
}

// Writer ------------------------------------------------------------------------------------

void Writer::write(const void* data, unsigned long long n) {
    // The strict form of writeNe: any shortfall throws and reports both counts.
    const unsigned long long taken = writeNe(data, n);
    if (taken != n) {
        throwWriteError(n, taken);
    }
}

void Writer::writeBool(bool value) {
    // A bool is always one byte, 0 or 1.
    const unsigned char byte = value ? 1 : 0;
    write(&byte, 1);
}

void Writer::writeMW(std::uint16_t value) {
    writeM(*this, value);
}

void Writer::writeMD(std::uint32_t value) {
    writeM(*this, value);
}

void Writer::writeMQ(std::uint64_t value) {
    // The high half goes first, giving the same eight bytes as a big-endian 64-bit write. If the
    // second write fails, the first four bytes are already taken.
    writeMD(static_cast<std::uint32_t>(value >> 32));
    writeMD(static_cast<std::uint32_t>(value));
}

void Writer::writeIW(std::uint16_t value) {
    writeI(*this, value);
}

void Writer::writeID(std::uint32_t value) {
    writeI(*this, value);
}

void Writer::writeIQ(std::uint64_t value) {
    writeI(*this, value);
}

void Writer::writeIF4(float value) {
    // The float's bit pattern is stored, not its value as text.
    writeID(std::bit_cast<std::uint32_t>(value));
}

void Writer::writeIF8(double value) {
    writeIQ(std::bit_cast<std::uint64_t>(value));
}

bool Writer::writeMWOk(std::uint16_t value) {
    return writeMOk(*this, value);
}

bool Writer::writeMDOk(std::uint32_t value) {
    return writeMOk(*this, value);
}

bool Writer::writeIWOk(std::uint16_t value) {
    return writeIOk(*this, value);
}

bool Writer::writeIDOk(std::uint32_t value) {
    return writeIOk(*this, value);
}

void Writer::writeMultiMF8(const double* first, const double* last) {
    for (; first < last; ++first) {
        writeMQ(std::bit_cast<std::uint64_t>(*first));
    }
}

void Writer::writeIStringD(std::string_view text, std::uint32_t maxLen) {
    // The prefix is the clamped length, so it always equals the bytes that follow; 10 bytes with
    // maxLen 4 write prefix 4, then the first 4 bytes.
    const auto length =
        static_cast<std::uint32_t>(std::min<unsigned long long>(text.size(), maxLen));
    writeID(length);
    write(text.data(), length);
}

void Writer::writeIStringW(std::string_view text, std::uint16_t maxLen) {
    const auto length =
        static_cast<std::uint16_t>(std::min<unsigned long long>(text.size(), maxLen));
    writeIW(length);
    write(text.data(), length);
}

void Writer::writeMWstringD(std::wstring_view text, std::uint32_t maxLen) {
    // Converted first, so maxLen and the prefix count UTF-16 units and the cut falls at exactly
    // maxLen units.
    const std::u16string units = detail::toUtf16<sizeof(wchar_t)>(text);
    const auto length =
        static_cast<std::uint32_t>(std::min<unsigned long long>(units.size(), maxLen));
    writeMD(length);
    // One strict write per unit; a failure throws after part of the text has been written.
    for (std::uint32_t i = 0; i < length; ++i) {
        writeMW(units[i]);
    }
}

void Writer::writeIWstringD(std::wstring_view text, std::uint32_t maxLen) {
    // The length is computed before any data is written, so the prefix and the units written by
    // writeU16Data agree.
    const auto length = static_cast<std::uint32_t>(
        str::u16lenLimitedT<sizeof(wchar_t)>(text.data(), maxLen, text.size()));
    writeID(length);
    detail::writeU16Data<sizeof(wchar_t)>(*this, text, length);
}

void Writer::writeIU16Data(const wchar_t* text, unsigned long long n) {
    // n serves as both the character count of the view and the number of units to write.
    detail::writeU16Data<sizeof(wchar_t)>(*this, std::wstring_view(text, n), n);
}

Writer& Writer::operator<<(int value) {
    writeNumber(*this, value, "sprintf int failed.");
    return *this;
}

Writer& Writer::operator<<(unsigned int value) {
    writeNumber(*this, value, "sprintf uint failed.");
    return *this;
}

Writer& Writer::operator<<(long value) {
    writeNumber(*this, value, "sprintf long failed.");
    return *this;
}

Writer& Writer::operator<<(unsigned long value) {
    writeNumber(*this, value, "sprintf ulong failed.");
    return *this;
}

Writer& Writer::operator<<(long long value) {
    writeNumber(*this, value, "sprintf long failed.");
    return *this;
}

Writer& Writer::operator<<(unsigned long long value) {
    writeNumber(*this, value, "sprintf ulong failed.");
    return *this;
}

Writer& Writer::operator<<(double value) {
    writeNumber(*this, value, "sprintf double failed.");
    return *this;
}

// Copies nothing and returns the type's maximum instead of a byte count.
unsigned long long Writer::fastCopyFrom(Stream&) {
    return std::numeric_limits<unsigned long long>::max();
}

bool Writer::fastCopyFrom(Stream&, unsigned long long) {
    return false;
}

// Stream: defaults ---------------------------------------------------------------------------

unsigned long long Stream::writeNe(const void*, unsigned long long) {
    return 0;
}

unsigned long long Stream::size() {
    return 0;
}

unsigned long long Stream::pos() {
    return 0;
}

unsigned long long Stream::remainder() {
    const unsigned long long total = size();
    const unsigned long long at = pos();
    // Guards the subtraction: pos 10 with size 4 gives 0 rather than a wrapped value.
    return at > total ? 0 : total - at;
}

bool Stream::eof() {
    // With the default size() and pos(), both 0, this is always true.
    return remainder() == 0;
}

unsigned long long Stream::readNe(void*, unsigned long long) {
    return 0;
}

bool Stream::seek(unsigned long long) {
    return false;
}

bool Stream::skipNe(unsigned long long n) {
    // Seeking is preferred; the check rejects at + n wrapping past the maximum, so pos 10 with n =
    // max - 5 fails. Without seek, the bytes are read away; with neither capability the skip
    // fails.
    if ((caps() & capSeek) != 0) {
        const unsigned long long at = pos();
        if (n > std::numeric_limits<unsigned long long>::max() - at) {
            return false;
        }
        return seek(at + n);
    }
    if ((caps() & capRead) != 0) {
        return skipReadNe(n);
    }
    return false;
}

bool Stream::isOpen() {
    return true;
}

unsigned long long Stream::maxSize() {
    return std::numeric_limits<unsigned long long>::max();
}

unsigned long long Stream::copyTo(Writer& w) {
    return defaultCopyTo(w);
}

void Stream::copyTo(Writer& w, unsigned long long n) {
    defaultCopyTo(w, n);
}

bool Stream::seekEnd() {
    return seek(size());
}

bool Stream::truncate() {
    return false;
}

// Stream: typed reading ----------------------------------------------------------------------

void Stream::read(void* data, unsigned long long n) {
    const unsigned long long delivered = readNe(data, n);
    if (delivered != n) {
        throwReadError(n, delivered);
    }
}

std::uint8_t Stream::readB() {
    return readM<std::uint8_t>(*this);
}

std::uint16_t Stream::readMW() {
    return readM<std::uint16_t>(*this);
}

std::uint32_t Stream::readMD() {
    return readM<std::uint32_t>(*this);
}

std::uint64_t Stream::readMQ() {
    // The first big-endian word read becomes the high half.
    const std::uint64_t high = readMD();
    return high << 32 | readMD();
}

std::uint16_t Stream::readIW() {
    return readI<std::uint16_t>(*this);
}

std::uint32_t Stream::readID() {
    return readI<std::uint32_t>(*this);
}

std::uint64_t Stream::readIQ() {
    return readI<std::uint64_t>(*this);
}

void Stream::readMultiMF8(double* first, double* last) {
    if (first >= last) {
        return;
    }
    const auto count = static_cast<std::size_t>(last - first);
    // The raw bytes are read into the array itself and then decoded in place. Each element depends
    // only on its own 8 bytes, which are read before that element is overwritten.
    read(first, count * sizeof(double));
    auto* bytes = reinterpret_cast<unsigned char*>(first);
    for (std::size_t i = 0; i < count; ++i) {
        first[i] = std::bit_cast<double>(getM<std::uint64_t>(bytes + i * sizeof(double)));
    }
}

void Stream::readAll(std::string& out) {
    // Depends on size() and pos(); with the defaults this reads nothing.
    readString(remainder(), out);
}

void Stream::readString(unsigned long long n, std::string& out) {
    // Up to one chunk, out is sized once and read strictly. A longer length grows out one chunk at
    // a time, so 3 MiB + 5 reads three 1 MiB steps and then 5 bytes. On a shortfall the error
    // names the total wanted and the bytes got so far.
    if (n <= readChunk) {
        out.resize(static_cast<std::size_t>(n));
        // An empty request only empties out.
        if (n > 0) {
            read(out.data(), n);
        }
        return;
    }
    out.clear();
    unsigned long long got = 0;
    while (got < n) {
        const unsigned long long step = std::min(readChunk, n - got);
        out.resize(static_cast<std::size_t>(got + step));
        const unsigned long long delivered = readNe(out.data() + got, step);
        got += delivered;
        if (delivered != step) {
            throwReadError(n, got);
        }
    }
}

void Stream::readIStringD(std::string& out) {
    // The 32-bit prefix can claim up to about 4 GiB; readString's chunking keeps memory in line
    // with the bytes actually delivered.
    readString(readID(), out);
}

void Stream::readIWstring(unsigned long long n, std::wstring& out) {
    // n * 2 would overflow; the error reports the maximum as asked and nothing delivered.
    if (n > std::numeric_limits<unsigned long long>::max() / 2) {
        throwReadError(std::numeric_limits<unsigned long long>::max(), 0);
    }
    std::string bytes;
    readString(n * 2, bytes);
    out = detail::fromUtf16Le<sizeof(wchar_t), wchar_t>(
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(n));
}

void Stream::readIWstringD(std::wstring& out) {
    readIWstring(readID(), out);
}

void Stream::skip(unsigned long long n) {
    if (!skipNe(n)) {
        throw Exception("Stream skip failed.");
    }
}

bool Stream::skipReadNe(unsigned long long n) {
    std::array<unsigned char, skipBlock> block;
    while (n > 0) {
        const unsigned long long step = std::min<unsigned long long>(block.size(), n);
        // Stops at the first short read. The bytes read so far are already consumed.
        if (readNe(block.data(), step) != step) {
            return false;
        }
        n -= step;
    }
    return true;
}

void Stream::skipRead(unsigned long long n) {
    if (!skipReadNe(n)) {
        throw Exception(fmt::format("Stream skip {} bytes via reading failed.", n));
    }
}

bool Stream::compare(Stream& other) {
    const std::uint32_t mine = caps();
    const std::uint32_t theirs = other.caps();
    // Both streams must be readable. When neither sets capNoRemainderCompare, unequal remainders
    // fail before any byte is read.
    if ((mine & capRead) == 0 || (theirs & capRead) == 0) {
        return false;
    }
    if ((mine & capNoRemainderCompare) == 0 && (theirs & capNoRemainderCompare) == 0 &&
        remainder() != other.remainder()) {
        return false;
    }
    std::array<unsigned char, skipBlock> a;
    std::array<unsigned char, skipBlock> b;
    // Both streams are consumed from their current positions in 4096-byte blocks. A block shorter
    // than full on both sides ends the loop with true. Exactly 8192 equal bytes give two full
    // blocks, then 0 and 0, which compare equal.
    for (;;) {
        const unsigned long long gotA = readNe(a.data(), a.size());
        const unsigned long long gotB = other.readNe(b.data(), b.size());
        if (gotA != gotB) {
            return false;
        }
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(gotA)) != 0) {
            return false;
        }
        if (gotA < a.size()) {
            return true;
        }
    }
}

Stream& Stream::hex(unsigned value) {
    writeHex(*this, value, "sprintf uint failed.");
    return *this;
}

Stream& Stream::hex(unsigned long value) {
    writeHex(*this, value, "sprintf ulong failed.");
    return *this;
}

Stream& Stream::hex(unsigned long long value) {
    writeHex(*this, value, "sprintf ulong failed.");
    return *this;
}

unsigned long long Stream::defaultCopyTo(Writer& w) {
    std::array<unsigned char, copyBlock> block;
    unsigned long long total = 0;
    for (;;) {
        // A short read ends the copy: 10000 source bytes go as 8192 and then 1808, returning
        // 10000. The strict write throws if the sink falls short.
        const unsigned long long got = readNe(block.data(), block.size());
        if (got > 0) {
            w.write(block.data(), got);
            total += got;
        }
        if (got < block.size()) {
            return total;
        }
    }
}

void Stream::defaultCopyTo(Writer& w, unsigned long long n) {
    std::array<unsigned char, copyBlock> block;
    while (n > 0) {
        const unsigned long long step = std::min<unsigned long long>(block.size(), n);
        const unsigned long long got = readNe(block.data(), step);
        // The error reports the counts of this block, not the totals.
        if (got != step) {
            throwReadError(step, got);
        }
        w.write(block.data(), step);
        n -= step;
    }
}

} // namespace st
