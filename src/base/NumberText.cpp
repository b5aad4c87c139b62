/*
 * Every integer reading goes through ReadMagnitude, which skips C-locale white space and takes a
 * sign, a base prefix and digits; the signed and unsigned entry points then clamp or wrap its
 * magnitude. For a float, the leading white space and the token after it are cut out, narrowing
 * char16_t input first. ParseNarrow then tries std::from_chars and gives what that cannot settle
 * to strtod on a terminated copy. Each entry point reports its end as begin plus the characters
 * consumed.
 */
#include "base/NumberText.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

int DigitValue(unsigned c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
    // 99 is above every base used, at most 16, so any other character ends the digit loop.
    return 99;
}

// Reads sign and magnitude; *outOverflow when the magnitude passed 2^32-1.
template <typename C>
const C* ReadMagnitude(const C* begin, const C* end, bool* outNegative, uint64_t* outMagnitude, bool* outOverflow)
{
    const C* p = begin;
    *outNegative = false;
    *outMagnitude = 0;
    *outOverflow = false;
    while (p < end && IsNumberSpace(static_cast<char16_t>(*p))) ++p;
    if (p < end && (*p == '+' || *p == '-')) {
        *outNegative = *p == '-';
        ++p;
    }
    int base = 10;
    // A lone 0 selects octal and is itself read as a digit, so "0" gives zero; "0x" must be
    // followed by a hexadecimal digit, otherwise "0xg" reads as 0 and ends before the x.
    if (p < end && *p == '0') {
        if (end - p >= 3 && (p[1] == 'x' || p[1] == 'X') && DigitValue(static_cast<unsigned>(p[2])) < 16) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    const C* digits = p;
    uint64_t value = 0;
    while (p < end) {
        const int d = DigitValue(static_cast<unsigned>(*p));
        if (d >= base) break;
        // Accumulation stops once the value passes 2^32-1, but the loop still consumes the
        // remaining digits; the largest kept value is below 2^36, so uint64_t never wraps.
        if (value <= 0xFFFFFFFFull) value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        ++p;
    }
    if (p == digits) return begin; // nothing readable
    if (value > 0xFFFFFFFFull) *outOverflow = true;
    *outMagnitude = value;
    return p;
}

template <typename C>
int32_t ParseInt(const C* begin, const C* end, const C** outEnd)
{
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    const C* p = ReadMagnitude(begin, end, &negative, &magnitude, &overflow);
    if (outEnd) *outEnd = p;
    if (negative) {
        // A negative magnitude of up to 2^31 fits, so "-2147483648" gives INT32_MIN exactly, and
        // anything larger clamps to it.
        if (overflow || magnitude > 0x80000000ull) return INT32_MIN;
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    if (overflow || magnitude > 0x7FFFFFFFull) return INT32_MAX;
    return static_cast<int32_t>(magnitude);
}

template <typename C>
uint32_t ParseUInt(const C* begin, const C* end, const C** outEnd)
{
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    const C* p = ReadMagnitude(begin, end, &negative, &magnitude, &overflow);
    if (outEnd) *outEnd = p;
    if (overflow) return UINT32_MAX;
    const uint32_t v = static_cast<uint32_t>(magnitude);
    // A negative value wraps as strtoul does, so "-1" gives 0xFFFFFFFF; overflow is clamped before
    // negation, so "-4294967296" also gives UINT32_MAX.
    return negative ? static_cast<uint32_t>(0u - v) : v;
}

// Characters that can belong to a number strtod reads (digits, signs, point, exponent and
// hexadecimal letters, "inf"/"nan" and the "nan(...)" form). Anything else ends the token, so
// a reading never looks further than its own number.
bool IsFloatTokenChar(unsigned c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '(' || c == ')' || c == '_';
}

double StrtodOn(const char* text, size_t length, size_t* outUsed)
{
    // strtod needs a terminated string, so the token is copied; the copy ends at length, and
    // strtod cannot read past the token.
    const std::string copy(text, length);
    char* stop = nullptr;
    const double v = std::strtod(copy.c_str(), &stop);
    *outUsed = static_cast<size_t>(stop - copy.c_str());
    return v;
}

// Narrow text: the fast path, with strtod for what from_chars does not read.
double ParseNarrow(const char* begin, const char* end, size_t* outUsed)
{
    if (begin < end) {
        const char c0 = *begin;
        // from_chars accepts neither leading white space nor a '+', so only these first characters
        // try it.
        const bool plainStart = c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9') || c0 == 'i' || c0 == 'I' ||
                                c0 == 'n' || c0 == 'N';
        if (plainStart) {
            const char* p = begin + (c0 == '-' ? 1 : 0);
            // Hexadecimal goes to strtod because the general format of from_chars does not take a
            // 0x prefix.
            const bool hex = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
            if (!hex) {
                double v = 0;
                const auto r = std::from_chars(begin, end, v, std::chars_format::general);
                if (r.ec == std::errc()) {
                    *outUsed = static_cast<size_t>(r.ptr - begin);
                    return v;
                }
                // invalid_argument is taken as nothing read, giving 0 with nothing used;
                // result_out_of_range falls through, so strtod supplies the overflowed or
                // underflowed value.
                if (r.ec == std::errc::invalid_argument) {
                    *outUsed = 0;
                    return 0.0;
                }
            }
        }
    }
    // White space, '+', hexadecimal, out of range: the C library decides.
    // Only the leading white space and the token after it can be read.
    const char* q = begin;
    while (q < end && IsNumberSpace(static_cast<unsigned char>(*q))) ++q;
    while (q < end && IsFloatTokenChar(static_cast<unsigned char>(*q))) ++q;
    return StrtodOn(begin, static_cast<size_t>(q - begin), outUsed);
}

} // namespace

int32_t ParseInt32Base0(const char16_t* begin, const char16_t* end, const char16_t** outEnd)
{
    return ParseInt(begin, end, outEnd);
}

int32_t ParseInt32Base0(const char* begin, const char* end, const char** outEnd)
{
    return ParseInt(begin, end, outEnd);
}

uint32_t ParseUInt32Base0(const char16_t* begin, const char16_t* end, const char16_t** outEnd)
{
    return ParseUInt(begin, end, outEnd);
}

uint32_t ParseUInt32Base0(const char* begin, const char* end, const char** outEnd)
{
    return ParseUInt(begin, end, outEnd);
}

double ParseDouble(const char* begin, const char* end, const char** outEnd)
{
    // Stop at a NUL as strtod does.
    const char* stop = begin;
    while (stop < end && *stop != '\0') ++stop;
    size_t used = 0;
    const double v = ParseNarrow(begin, stop, &used);
    if (outEnd) *outEnd = begin + used;
    return v;
}

double ParseDouble(const char16_t* begin, const char16_t* end, const char16_t** outEnd)
{
    // Narrow the leading white space and the token after it; nothing past it can belong to
    // a number.
    char local[128];
    std::string heap;
    const char16_t* p = begin;
    while (p < end && IsNumberSpace(*p)) ++p;
    // The token ends at the first code unit at or above 0x80, so the narrowing cast below keeps
    // every bit of each copied character.
    const char16_t* q = p;
    while (q < end && *q < 0x80 && IsFloatTokenChar(*q)) ++q;
    // length counts from begin, so the copy keeps the white space, and used maps one to one back
    // onto char16_t positions.
    const size_t length = static_cast<size_t>(q - begin);
    char* narrow = local;
    // A token longer than 128 characters is copied to the heap instead.
    if (length > sizeof local) {
        heap.resize(length);
        narrow = heap.data();
    }
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(begin[i]);
    size_t used = 0;
    const double v = ParseNarrow(narrow, narrow + length, &used);
    if (outEnd) *outEnd = begin + used;
    return v;
}
