/*
 * Decodes vertex elements into what a glTF accessor can hold. HalfToFloat and Reader::F32 turn
 * stored bits into floats in the buffer's byte order. FormOf gives the component type, count and
 * normalization an element type takes in an accessor. DecodeElement reads one element at a byte
 * offset and fills both the raw integer components and the values a glTF reader would see, so
 * callers can write either form. Half and packed types are decoded to floats, which is why FormOf
 * gives them kFloat.
 */
#include "GltfElements.h"

#include "geometry/StreamKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Gltf {

float HalfToFloat(uint16_t h)
{
    // The bit fields of an IEEE half: 1 sign bit, 5 exponent bits and 10 mantissa bits.
    const uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    float v;
    // Exponent 0 is zero or subnormal, mantissa × 2^-24, so 0x0001 gives 2^-24. Exponent 31 is
    // infinity or NaN. Otherwise the hidden bit 0x400 joins the mantissa and the scale is
    // 2^(exponent-25): 0x3C00 has exponent 15 and mantissa 0, giving 1024 × 2^-10 = 1.
    if (exponent == 0) v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31) v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else v = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -v : v;
}

float Reader::F32(size_t at) const
{
    // Goes through U32 so the bytes are assembled in the reader's order before the bits are
    // reinterpreted as a float.
    const uint32_t b = U32(at);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

bool FormOf(int32_t type, Form& out)
{
    using namespace Geometry;
    switch (type) {
    case kTypeFloat1: out = {kFloat, 1, false}; return true;
    case kTypeFloat2: out = {kFloat, 2, false}; return true;
    case kTypeFloat3: out = {kFloat, 3, false}; return true;
    case kTypeFloat4: out = {kFloat, 4, false}; return true;
    // COLOR and UBYTE4N both become normalized unsigned bytes; UBYTE4 stays unnormalized.
    case kTypeColor: out = {kUnsignedByte, 4, true}; return true;
    case kTypeUByte4: out = {kUnsignedByte, 4, false}; return true;
    case kTypeUByte4N: out = {kUnsignedByte, 4, true}; return true;
    case kTypeShort2: out = {kShort, 2, false}; return true;
    case kTypeShort4: out = {kShort, 4, false}; return true;
    case kTypeShort2N: out = {kShort, 2, true}; return true;
    case kTypeShort4N: out = {kShort, 4, true}; return true;
    case kTypeUShort2N: out = {kUnsignedShort, 2, true}; return true;
    case kTypeUShort4N: out = {kUnsignedShort, 4, true}; return true;
    // UDEC3, DEC3N and the half types are kFloat because DecodeElement turns them into floats.
    case kTypeUDec3: out = {kFloat, 3, false}; return true;
    case kTypeDec3N: out = {kFloat, 3, false}; return true;
    case kTypeFloat16_2: out = {kFloat, 2, false}; return true;
    case kTypeFloat16_4: out = {kFloat, 4, false}; return true;
    default: return false;
    }
}

void DecodeElement(int32_t type, const Reader& r, size_t at, std::vector<int64_t>& raw, std::vector<float>& values)
{
    using namespace Geometry;
    raw.clear();
    values.clear();
    switch (type) {
    case kTypeFloat1:
    case kTypeFloat2:
    case kTypeFloat3:
    case kTypeFloat4:
        // Reads type + 1 floats: the loop uses the type code itself as the index of the last
        // component.
        for (int i = 0; i <= type; ++i) values.push_back(r.F32(at + 4 * i));
        return;
    case kTypeColor: { // a 32-bit word: alpha << 24 | red << 16 | green << 8 | blue
        // COLOR, UDEC3 and DEC3N words stay little-endian in big-endian buffers too: the
        // byte-swap conversion swaps floats and 16-bit values only.
        const uint32_t w = Reader{r.p, false}.U32(at);
        // The shifts 16, 8, 0, 24 reorder the word into RGBA: 0x80FF4020 gives raw {255, 64, 32,
        // 128}.
        for (int shift : {16, 8, 0, 24}) raw.push_back((w >> shift) & 0xFF);
        break;
    }
    case kTypeUByte4:
    case kTypeUByte4N:
        for (int i = 0; i < 4; ++i) raw.push_back(r.p[at + i]);
        break;
    case kTypeShort2:
    case kTypeShort4:
    case kTypeShort2N:
    case kTypeShort4N: {
        const int n = (type == kTypeShort2 || type == kTypeShort2N) ? 2 : 4;
        // Cast through int16_t so the signed types sign-extend: 0xFFFF becomes -1.
        for (int i = 0; i < n; ++i) raw.push_back(static_cast<int16_t>(r.U16(at + 2 * i)));
        break;
    }
    case kTypeUShort2N:
    case kTypeUShort4N: {
        const int n = type == kTypeUShort2N ? 2 : 4;
        for (int i = 0; i < n; ++i) raw.push_back(r.U16(at + 2 * i));
        break;
    }
    case kTypeUDec3: {
        const uint32_t w = Reader{r.p, false}.U32(at);
        // Three unsigned 10-bit fields, from the low bits up, become plain floats from 0 to 1023;
        // the top two bits are not read.
        for (int i = 0; i < 3; ++i) values.push_back(static_cast<float>((w >> (10 * i)) & 0x3FF));
        return;
    }
    case kTypeDec3N: {
        const uint32_t w = Reader{r.p, false}.U32(at);
        for (int i = 0; i < 3; ++i) {
            int32_t c = static_cast<int32_t>((w >> (10 * i)) & 0x3FF);
            // Each field is a 10-bit two's complement number: 512 to 1023 become -512 to -1. It is
            // then divided by 511, and -512 is clamped to -1.
            if (c >= 512) c -= 1024;
            values.push_back(std::max(static_cast<float>(c) / 511.0f, -1.0f));
        }
        return;
    }
    case kTypeFloat16_2:
    case kTypeFloat16_4: {
        const int n = type == kTypeFloat16_2 ? 2 : 4;
        for (int i = 0; i < n; ++i) values.push_back(HalfToFloat(r.U16(at + 2 * i)));
        return;
    }
    // An unknown type leaves both vectors empty.
    default: return;
    }
    // Integer forms: the values a glTF reader makes of them.
    Form form{};
    // Only the integer cases get here, since they break instead of returning. values receives each
    // raw component, divided by the type's maximum when normalized: a byte of 255 gives 1.0, and a
    // short of -32768 gives -1 after the clamp.
    FormOf(type, form);
    for (int64_t c : raw) {
        float v = static_cast<float>(c);
        if (form.normalized) {
            if (form.component == kUnsignedByte) v = static_cast<float>(c) / 255.0f;
            else if (form.component == kShort) v = std::max(static_cast<float>(c) / 32767.0f, -1.0f);
            else v = static_cast<float>(c) / 65535.0f;
        }
        values.push_back(v);
    }
}

} // namespace Gltf
