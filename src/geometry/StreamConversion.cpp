/*
 * Turns the value text of mesh streams into vertex and index bytes. ByteBuffer owns zero-filled
 * storage. FloatScanner and IndexScanner take text in pieces through Begin, any number of Feed
 * calls (narrow or char16_t) and Finish, and keep a number split between pieces in member state
 * until a later piece or Finish ends it. ConvertPackedText instead reads the whole text at once
 * with the stream-extraction readers. It packs each element through PackColor, PackDec3 or
 * HalfFromFloat.
 */
#include "geometry/StreamConversion.h"

#include "geometry/StreamKeywords.h"

#include "base/NumberText.h"
#include "base/VxLog.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace Geometry {

// ---- ByteBuffer ----

bool ByteBuffer::Allocate(uint64_t size)
{
    // Release comes first so every failing path below leaves the buffer empty, not holding the old
    // block.
    Release();
    if (size == 0) return true;
    // Sizes above 32 bits are refused because m_size is a uint32_t; a zero size succeeds with a
    // null Data().
    if (size > 0xFFFFFFFFull) return false;
    // calloc zero-fills, so bytes that no conversion writes read as 0.
    m_data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!m_data) return false;
    m_size = static_cast<uint32_t>(size);
    return true;
}

void ByteBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

namespace {

// Character classes of the float scanner.
enum : uint8_t { kOther = 0, kDigit, kMinus, kPlus, kPoint, kExponent };

struct ScannerClasses {
    // Classes exist for 7-bit codes only; every lookup maps a code of 128 or more to kOther before
    // indexing.
    uint8_t table[128] = {};
    constexpr ScannerClasses()
    {
        for (int c = '0'; c <= '9'; ++c) table[c] = kDigit;
        table[static_cast<int>('-')] = kMinus;
        table[static_cast<int>('+')] = kPlus;
        table[static_cast<int>('.')] = kPoint;
        table[static_cast<int>('e')] = kExponent;
        table[static_cast<int>('E')] = kExponent;
    }
};
constexpr ScannerClasses kClasses;

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Widening through the unsigned type keeps a char above 0x7F from sign-extending: char -1 gives
// 255, not 0xFFFFFFFF.
template <typename C>
inline unsigned CodeOf(C c)
{
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(c));
}

// One unsigned comparison: codes below '0' wrap to large values, so only '0'..'9' pass.
inline bool IsDigit(unsigned c) { return c - '0' < 10u; }

} // namespace

// ---- FloatScanner ----

void FloatScanner::Begin(float* outValues, uint64_t capacity)
{
    m_values = outValues;
    // A null output makes the capacity 0, so numbers are then only counted.
    m_capacity = outValues ? capacity : 0;
    m_count = 0;
    // Begin must precede any Feed; it also clears a stop left by U+FFFF.
    m_stopped = false;
    m_open = false;
}

void FloatScanner::Feed(const char16_t* text, size_t length) { FeedText(text, length); }
void FloatScanner::Feed(const char* text, size_t length) { FeedText(text, length); }

void FloatScanner::StartNumber()
{
    m_open = true;
    m_length = 0;
    m_simple = true;
    m_negative = false;
    m_point = false;
    m_digits = 0;
    m_fraction = 0;
    m_mantissa = 0;
}

void FloatScanner::AddCharacter(unsigned c, unsigned kind)
{
    // Characters past the 127th are dropped before any accounting, so they neither add digits nor
    // clear m_simple.
    if (m_length >= 127) return; // only the first 127 characters are read
    const uint32_t position = m_length;
    m_text[m_length++] = static_cast<char>(c);
    switch (kind) {
    case kDigit:
        // At most 19 digits go into the mantissa, which keeps it below 10^19 and inside uint64_t;
        // a 20th digit sends the number to ParseDouble.
        if (m_digits < 19) {
            m_mantissa = m_mantissa * 10 + (c - '0');
            ++m_digits;
            if (m_point) ++m_fraction;
        } else {
            m_simple = false;
        }
        break;
    case kMinus:
        // Only a leading minus is a sign; a later one, as in "1e-5", clears m_simple.
        if (position == 0) m_negative = true;
        else m_simple = false;
        break;
    case kPoint:
        // A second point clears m_simple, so "1.2.3" is left to ParseDouble.
        if (m_point) m_simple = false;
        m_point = true;
        break;
    default: // '+', 'e', 'E': leave it to the full conversion
        m_simple = false;
        break;
    }
}

template <typename C>
void FloatScanner::FeedText(const C* text, size_t length)
{
    // After U+FFFF every later piece is ignored until Begin.
    if (m_stopped) return;
    size_t i = 0;
    // A number carried over from the previous piece goes on character by character.
    for (; m_open && i < length; ++i) {
        const unsigned c = CodeOf(text[i]);
        const unsigned kind = c < 128 ? kClasses.table[c] : unsigned(kOther);
        if (kind == kOther) {
            EndNumber();
            break; // the main loop looks at this character again
        }
        AddCharacter(c, kind);
    }
    // The count stays in a register while the piece is scanned.
    uint64_t count = m_count;
    float* const values = m_values;
    const uint64_t capacity = m_capacity;
    // WriteBack copies the local count into m_count on every exit, including the early returns at
    // U+FFFF and at a carried number. The local is taken only after the carry loop because
    // EndNumber there updates m_count directly.
    struct WriteBack {
        uint64_t& from;
        uint64_t& to;
        ~WriteBack() { to = from; }
    } writeBack{count, m_count};
    while (i < length) {
        unsigned c = CodeOf(text[i]);
        unsigned kind = c < 128 ? kClasses.table[c] : unsigned(kOther);
        if (kind == kOther) {
            if (c == 0xFFFF) { // the scan ends here
                m_stopped = true;
                return;
            }
            // Any other character is a separator and is skipped one at a time.
            ++i;
            continue;
        }
        // A number: read it in place while it lies wholly in this piece. The usual shape,
        // [-]digits[.digits], takes the two tight loops; anything else the general one.
        const size_t start = i;
        // A leading '+', '.' or 'e' also starts a number; the digit loop then reads nothing and
        // the general loop clears simple, so "+5" goes to ParseDouble.
        const bool negative = kind == kMinus;
        uint64_t mantissa = 0;
        uint32_t digits = 0, fraction = 0;
        bool point = false, simple = true;
        if (negative) ++i;
        for (unsigned d; i < length && (d = CodeOf(text[i]) - '0') < 10u; ++i) {
            if (digits < 19) mantissa = mantissa * 10 + d, ++digits;
            else simple = false;
        }
        if (i < length && text[i] == C('.')) {
            point = true;
            for (++i; i < length; ++i) {
                const unsigned d = CodeOf(text[i]) - '0';
                if (d >= 10u) break;
                // Fraction digits also raise fraction, so "-12.5" ends with mantissa 125 and
                // fraction 1.
                if (digits < 19) mantissa = mantissa * 10 + d, ++digits, ++fraction;
                else simple = false;
            }
        }
        // The general loop takes the scanner characters that follow: a first point keeps the
        // number simple, while a second point, a sign, an exponent letter or a digit beyond the
        // 19th clears it.
        for (; i < length; ++i) {
            c = CodeOf(text[i]);
            kind = c < 128 ? kClasses.table[c] : unsigned(kOther);
            if (kind == kOther) break;
            if (kind == kDigit && digits < 19) {
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                fraction += point ? 1u : 0u;
            } else {
                simple = simple && kind == kPoint && !point;
                point = point || kind == kPoint;
                if (kind == kDigit) simple = false;
            }
        }
        if (i == length) { // it goes on in the next piece, or ends at Finish
            m_open = true;
            m_simple = simple;
            m_negative = negative;
            m_point = point;
            m_digits = digits;
            m_fraction = fraction;
            m_mantissa = mantissa;
            // Every saved character has a scanner class and so is below 128, so narrowing to char
            // loses nothing; AddCharacter continues from m_length in the next piece.
            m_length = static_cast<uint32_t>(length - start < 127 ? length - start : 127);
            for (uint32_t k = 0; k < m_length; ++k) m_text[k] = static_cast<char>(CodeOf(text[start + k]));
            return;
        }
        double value;
        // The same fast test as EndNumber: "-12.5" gives 125 / 10 = 12.5, negated. digits > 0
        // keeps a lone "-" or "." out of it.
        if (simple && digits > 0 && mantissa <= (1ull << 53) && fraction <= 22) {
            value = static_cast<double>(mantissa) / kPow10[fraction];
            if (negative) value = -value;
        } else {
            char narrow[128];
            // A number longer than 127 characters is parsed from its first 127.
            const size_t n = i - start < 127 ? i - start : 127;
            for (size_t k = 0; k < n; ++k) narrow[k] = static_cast<char>(CodeOf(text[start + k]));
            value = ParseDouble(narrow, narrow + n);
        }
        // Numbers past the capacity are still counted, so GetCount reports the full total.
        if (count < capacity) values[count] = static_cast<float>(value);
        ++count;
    }
}

void FloatScanner::EndNumber()
{
    double value;
    if (m_simple && m_digits > 0 && m_mantissa <= (1ull << 53) && m_fraction <= 22) {
        // Both operands are exact doubles, so the quotient is the correctly rounded value that
        // wcstod gives for this text.
        value = static_cast<double>(m_mantissa) / kPow10[m_fraction];
        if (m_negative) value = -value;
    } else {
        value = ParseDouble(m_text, m_text + m_length);
    }
    // m_open is cleared before Store so the next character starts a fresh number.
    m_open = false;
    Store(value);
}

void FloatScanner::Finish()
{
    if (m_open) EndNumber(); // the last number counts even without a character after it
}

// ---- IndexScanner ----

// The line of the assertion of an unknown index type, as the program has always shown it.
constexpr int kLineBadIndexFormat = 292;

void IndexScanner::Begin(int32_t indexType, uint8_t* outBytes, uint64_t capacity, const char16_t* messageSource)
{
    m_indexType = indexType;
    m_messageSource = messageSource;
    m_bytes = outBytes;
    // As in FloatScanner, a null output leaves capacity 0 and indices are only counted.
    m_capacity = outBytes ? capacity : 0;
    m_count = 0;
    m_open = false;
    m_value = 0;
}

void IndexScanner::Feed(const char16_t* text, size_t length) { FeedText(text, length); }
void IndexScanner::Feed(const char* text, size_t length) { FeedText(text, length); }

template <typename C>
void IndexScanner::FeedText(const C* text, size_t length)
{
    // The open flag and value live in locals for the piece. m_value is written before each
    // EndNumber because EndNumber reads the member, and both go back to the members at the end so
    // a number split across pieces continues.
    bool open = m_open;
    uint64_t value = m_value;
    for (size_t i = 0; i < length; ++i) {
        const unsigned c = CodeOf(text[i]);
        if (IsDigit(c)) {
            if (!open) {
                open = true;
                value = 0;
            }
            // Growth stops once the value passes 0xFFFFFFFF, so it cannot overflow uint64_t yet
            // stays above every index range. "99999999999" stores 0xFFFFFFFF as Index32 and 0xFFFF
            // as Index16.
            if (value <= 0xFFFFFFFFull) value = value * 10 + (c - '0');
        } else if (open) {
            open = false;
            m_value = value;
            EndNumber();
        }
    }
    m_open = open;
    m_value = value;
}

void IndexScanner::EndNumber()
{
    m_open = false;
    if (m_indexType == kIndex16) {
        const uint16_t v = m_value > 0xFFFFu ? uint16_t(0xFFFF) : static_cast<uint16_t>(m_value);
        // The capacity counts indices, so the byte offset is count times 2; memcpy writes without
        // needing alignment.
        if (m_count < m_capacity) std::memcpy(m_bytes + m_count * 2, &v, 2);
        ++m_count;
    } else if (m_indexType == kIndex32) {
        const uint32_t v = m_value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(m_value);
        if (m_count < m_capacity) std::memcpy(m_bytes + m_count * 4, &v, 4);
        ++m_count;
    } else {
        // An unknown type asserts for each finished number and leaves m_count unchanged.
        Assert(m_messageSource, kLineBadIndexFormat, "Bad index format");
    }
}

void IndexScanner::Finish()
{
    if (m_open) EndNumber();
}

// ---- single values ----

uint16_t HalfFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The float sign bit 31 moves to the half sign bit 15.
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) // infinity, NaN (kept quiet)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u | (mantissa >> 13) : 0u));
    // The rebias is 127 - 15: 1.0f has exponent 127, giving 15, so it becomes 0x3C00.
    const int32_t rebiased = static_cast<int32_t>(exponent) - 112;
    // Exponent 31 belongs to infinity and NaN, so large finite values become 0x7BFF, the largest
    // finite half.
    if (rebiased >= 31) return static_cast<uint16_t>(sign | 0x7BFFu); // truncation toward zero
    if (rebiased <= 0) {
        if (exponent == 0) return sign; // zero and 32-bit subnormals
        // Example: exponent 112 (2^-15) gives shift 14, and 0x800000 >> 14 = 512, which is 2^-15
        // in half subnormal steps of 2^-24; the lower bits are dropped.
        const uint32_t shift = 126u - exponent; // 14 or more
        // A shift of 32 or more would be undefined on a 32-bit value, so such tiny values become
        // signed zero directly.
        const uint32_t m = shift >= 32 ? 0u : ((0x800000u | mantissa) >> shift);
        return static_cast<uint16_t>(sign | m);
    }
    // The low 13 mantissa bits are dropped, so normal values round toward zero.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(rebiased) << 10) | (mantissa >> 13));
}

int32_t TruncateToInt32(float value)
{
    // The negated range test is also true for NaN, so NaN returns INT32_MIN; 2147483648.0f is
    // excluded because int32 cannot hold it.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t PackColor(float red, float green, float blue, float alpha)
{
    // Truncation, then the low byte: 255.9 gives 255, 256 gives 0 and -1 gives 0xFF.
    const uint32_t r = static_cast<uint32_t>(TruncateToInt32(red)) & 0xFFu;
    const uint32_t g = static_cast<uint32_t>(TruncateToInt32(green)) & 0xFFu;
    const uint32_t b = static_cast<uint32_t>(TruncateToInt32(blue)) & 0xFFu;
    const uint32_t a = static_cast<uint32_t>(TruncateToInt32(alpha)) & 0xFFu;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t PackDec3(int32_t first, int32_t second, int32_t third)
{
    // Each field keeps its low 10 bits in two's complement, so -1 becomes 0x3FF and 1024 becomes
    // 0.
    return ((static_cast<uint32_t>(third) & 0x3FFu) << 20) | ((static_cast<uint32_t>(second) & 0x3FFu) << 10) |
           (static_cast<uint32_t>(first) & 0x3FFu);
}

// ---- stream-extraction readers ----

namespace {

const char* SkipSpace(const char* p, const char* end)
{
    while (p < end && IsNumberSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

} // namespace

const char* ReadStreamFloat(const char* p, const char* end, float* outValue, bool* outOk)
{
    *outValue = 0.0f;
    *outOk = false;
    p = SkipSpace(p, end);
    // The characters the extraction gathers: sign, digits, one point, an exponent after a digit.
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    bool mantissa = false;
    while (q < end && IsDigit(static_cast<unsigned char>(*q))) ++q, mantissa = true;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && IsDigit(static_cast<unsigned char>(*q))) ++q, mantissa = true;
    }
    // An exponent is taken only after a mantissa digit, so "e5" gathers nothing.
    if (mantissa && q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        while (q < end && IsDigit(static_cast<unsigned char>(*q))) ++q;
    }
    // With nothing gathered the position does not move and *outOk stays false, which ends the
    // element in ConvertPackedText.
    if (q == p) return p;
    // from_chars rejects a leading '+', so it is skipped here; strtof below gets the span with it.
    const char* s = *p == '+' ? p + 1 : p;
    float v = 0.0f;
    const auto r = std::from_chars(s, q, v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == q) {
        *outValue = v;
        *outOk = true;
    } else if (r.ec == std::errc::result_out_of_range && r.ptr == q) {
        // from_chars reports out_of_range for both overflow and underflow, and strtof tells them
        // apart. An infinite result gives ±FLT_MAX with *outOk false, while a finite one (tiny or
        // zero) is accepted.
        const std::string copy(p, q);
        const float f = std::strtof(copy.c_str(), nullptr);
        if (std::isinf(f)) {
            *outValue = f < 0 ? -FLT_MAX : FLT_MAX;
        } else {
            *outValue = f;
            *outOk = true;
        }
    }
    return q;
}

const char* ReadStreamInteger(const char* p, const char* end, int64_t minimum, int64_t maximum, bool isUnsigned,
                              int64_t* outValue, bool* outOk)
{
    *outValue = 0;
    *outOk = false;
    p = SkipSpace(p, end);
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    const char* digits = q;
    uint64_t magnitude = 0;
    while (q < end && IsDigit(static_cast<unsigned char>(*q))) {
        // Accumulation stops past 0xFFFFFFFFFFF, which avoids uint64_t overflow while staying
        // above every limit passed in here.
        if (magnitude <= 0xFFFFFFFFFFFull) magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
        ++q;
    }
    // A sign without digits returns the position after the sign, with *outOk false.
    if (q == digits) return q;
    if (isUnsigned) {
        const uint64_t max = static_cast<uint64_t>(maximum);
        // The clamp comes before the sign is applied, so "-70000" against 0xFFFF gives 0xFFFF with
        // *outOk false.
        if (magnitude > max) {
            *outValue = maximum;
            return q;
        }
        *outValue = static_cast<int64_t>(negative ? (max + 1 - magnitude) % (max + 1) : magnitude);
    } else {
        // The bounded magnitude keeps this negation inside int64_t; "-40000" against -32768
        // returns -32768 with *outOk false.
        const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (v > maximum) {
            *outValue = maximum;
            return q;
        }
        if (v < minimum) {
            *outValue = minimum;
            return q;
        }
        *outValue = v;
    }
    *outOk = true;
    return q;
}

// ---- packed conversions ----

bool ConvertPackedText(int32_t type, const char* text, size_t length, uint8_t* outBytes, uint32_t elementCount)
{
    if (!IsPackedType(type)) return false;
    // For the other types '-' is skipped like any separator, so "-5" reads as 5 for UBYTE4.
    const bool minusStarts = type == kTypeShort2 || type == kTypeShort2N || type == kTypeShort4 ||
                             type == kTypeShort4N || type == kTypeFloat16_2 || type == kTypeFloat16_4;
    const uint32_t elementSize = ElementTypeSize(type);
    const char* p = text;
    const char* end = text + length;
    for (uint32_t e = 0; e < elementCount; ++e) {
        while (p < end && !(IsDigit(static_cast<unsigned char>(*p)) || *p == '.' || (minusStarts && *p == '-'))) ++p;
        // When the text runs out, the later elements are not written.
        if (p >= end) break;
        const char* elementStart = p;
        uint8_t* out = outBytes + static_cast<size_t>(e) * elementSize;
        bool ok = true;
        switch (type) {
        case kTypeColor: {
            float v[4] = {0, 0, 0, 0};
            // A failed read keeps what the reader left (0, or a clamped limit) and stops the
            // element; the later components stay 0.
            for (int i = 0; i < 4 && ok; ++i) p = ReadStreamFloat(p, end, &v[i], &ok);
            const uint32_t packed = PackColor(v[0], v[1], v[2], v[3]);
            std::memcpy(out, &packed, 4);
            break;
        }
        case kTypeUByte4:
        case kTypeUByte4N:
            for (int i = 0; i < 4 && ok; ++i) {
                int64_t v = 0;
                // Read with unsigned short limits, then only the low byte is stored: 300 gives 44.
                // After a failure the remaining bytes of the element are not written.
                p = ReadStreamInteger(p, end, 0, 0xFFFF, true, &v, &ok);
                out[i] = static_cast<uint8_t>(v & 0xFF);
            }
            break;
        case kTypeShort2:
        case kTypeShort2N:
        case kTypeShort4:
        case kTypeShort4N: {
            const int n = (type == kTypeShort2 || type == kTypeShort2N) ? 2 : 4;
            for (int i = 0; i < n && ok; ++i) {
                int64_t v = 0;
                p = ReadStreamInteger(p, end, -32768, 32767, false, &v, &ok);
                // v is already clamped to the short range, so the cast keeps it.
                const int16_t s = static_cast<int16_t>(v);
                std::memcpy(out + 2 * i, &s, 2);
            }
            break;
        }
        case kTypeUDec3:
        case kTypeDec3N: {
            int64_t v[3] = {0, 0, 0};
            // Read as int, after which PackDec3 keeps 10 bits of each; UDEC3 and DEC3N share this
            // path.
            for (int i = 0; i < 3 && ok; ++i) p = ReadStreamInteger(p, end, INT32_MIN, INT32_MAX, false, &v[i], &ok);
            const uint32_t packed =
                PackDec3(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]));
            std::memcpy(out, &packed, 4);
            break;
        }
        default: { // FLOAT16_2, FLOAT16_4
            const int n = type == kTypeFloat16_2 ? 2 : 4;
            for (int i = 0; i < n && ok; ++i) {
                float v = 0;
                p = ReadStreamFloat(p, end, &v, &ok);
                const uint16_t h = HalfFromFloat(v);
                std::memcpy(out + 2 * i, &h, 2);
            }
            break;
        }
        }
        if (p == elementStart) ++p; // an element that read nothing still moves the text on
    }
    // True even when the text held fewer elements than elementCount.
    return true;
}

} // namespace Geometry
