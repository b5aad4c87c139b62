// Turning the value text of a mesh stream into the bytes of its vertex or index elements.
//
// Text may arrive in pieces, split anywhere (the tokenizer delivers an element's character
// data a line at a time); the scanners carry an unfinished number over to the next piece. No
// conversion ever stores more values than the room it was given, and room that the text does
// not fill stays zero.
#pragma once

#include "geometry/VertexElements.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace Geometry {

// Owned, zero-filled bytes (calloc: untouched pages of a large block cost no memory).
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(m_data); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0u)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        if (this != &other) {
            std::free(m_data);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0u);
        }
        return *this;
    }

    // Replaces the contents with `size` zero bytes; false (and empty) when memory is short.
    bool Allocate(uint64_t size);
    void Release();
    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// The float scanner of FLOAT1..FLOAT4 streams. The characters 0-9 - + . e E form a number; it
// starts at the first such character and ends at the next other character; its first 127
// characters are read as wcstod reads them, then narrowed to 32 bits. The scan stops for good
// at the character U+FFFF. A number still open where the scan stops (U+FFFF, or the end of
// the text at Finish) counts like any other.
class FloatScanner {
public:
    // Values go to `outValues`, at most `capacity` of them; further numbers are counted only.
    void Begin(float* outValues, uint64_t capacity);
    void Feed(const char16_t* text, size_t length);
    void Feed(const char* text, size_t length);
    // Ends the number that is still open.
    void Finish();
    // Numbers read so far (stored or not).
    uint64_t GetCount() const { return m_count; }

private:
    template <typename C>
    void FeedText(const C* text, size_t length);
    void StartNumber();
    void AddCharacter(unsigned c, unsigned kind);
    void EndNumber();
    void Store(double value)
    {
        if (m_count < m_capacity) m_values[m_count] = static_cast<float>(value);
        ++m_count;
    }

    float* m_values = nullptr;
    uint64_t m_capacity = 0;
    uint64_t m_count = 0;
    bool m_stopped = false;
    bool m_open = false;
    // The open number: its first 127 characters, and the fast decimal form while it lasts.
    uint32_t m_length = 0;
    char m_text[128];
    bool m_simple = true;    // only [-]digits[.digits] so far
    bool m_negative = false;
    bool m_point = false;
    uint32_t m_digits = 0;   // digits in the mantissa
    uint32_t m_fraction = 0; // digits after the point
    uint64_t m_mantissa = 0;
};

// Index text: every character that is not a decimal digit is skipped; each run of digits is
// one index (values above the index type's range read as its largest value). Index16 stores
// 16-bit, Index32 32-bit indices; any other index type raises the assertion "Bad index
// format" for every number and stores nothing.
class IndexScanner {
public:
    // messageSource names the caller in the assertion of an unknown index type.
    void Begin(int32_t indexType, uint8_t* outBytes, uint64_t capacity, const char16_t* messageSource);
    void Feed(const char16_t* text, size_t length);
    void Feed(const char* text, size_t length);
    // Ends the last number (a number at the very end of the text counts).
    void Finish();
    uint64_t GetCount() const { return m_count; }

private:
    template <typename C>
    void FeedText(const C* text, size_t length);
    void EndNumber();

    int32_t m_indexType = 0;
    const char16_t* m_messageSource = u"";
    uint8_t* m_bytes = nullptr;
    uint64_t m_capacity = 0;
    uint64_t m_count = 0;
    bool m_open = false;
    uint64_t m_value = 0;
};

// The packed element types (COLOR, UBYTE4, UBYTE4N, SHORT2, SHORT4, SHORT2N, SHORT4N, UDEC3,
// DEC3N, FLOAT16_2, FLOAT16_4) from the whole text, narrowed to 8 bits (characters above
// 0x7F as 0x80). Before each element the text is skipped up to a digit or '.' (also '-' for
// the SHORT and FLOAT16 types); the numbers of one element are read as stream extraction
// reads them, separated by white space. A number that does not read gives 0, and so do the
// rest of its element. At most `elementCount` elements are written to `outBytes`, which holds
// elementCount * ElementTypeSize(type) bytes. False for a type that is not packed (IsPackedType,
// geometry/VertexElements.h).
bool ConvertPackedText(int32_t type, const char* text, size_t length, uint8_t* outBytes, uint32_t elementCount);

// Conversions of one value.
// 16-bit float by truncation: sign kept, exponent rebiased by -112, top ten mantissa bits.
// Values below the smallest normal become subnormals or zero (truncated toward zero), values
// above the largest become the largest finite value; infinities stay infinite, NaN stays NaN.
uint16_t HalfFromFloat(float value);
// Truncation toward zero to a 32-bit integer as the x86 conversion does it (out of range and
// NaN give 0x80000000).
int32_t TruncateToInt32(float value);
// alpha * 2^24 + red * 2^16 + green * 2^8 + blue, each the low 8 bits of its truncated value.
uint32_t PackColor(float red, float green, float blue, float alpha);
// third * 2^20 + second * 2^10 + first, each masked to 10 bits.
uint32_t PackDec3(int32_t first, int32_t second, int32_t third);

// The number readers of the packed conversions (stream extraction of float, unsigned short,
// short and int in the classic locale), on narrow text. Each skips white space, reads one
// number and returns the position after it; *outOk false (value 0) when nothing readable was
// there, or when the value does not fit (value clamped to the type's limit).
const char* ReadStreamFloat(const char* p, const char* end, float* outValue, bool* outOk);
const char* ReadStreamInteger(const char* p, const char* end, int64_t minimum, int64_t maximum, bool isUnsigned,
                              int64_t* outValue, bool* outOk);

} // namespace Geometry
