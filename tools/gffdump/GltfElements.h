// Vertex elements of the converted files in glTF's terms: the component form each element type
// takes in an accessor, and the decoding of one element from a vertex buffer of either byte
// order (halves, packed and normalized types).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Gltf {

// glTF component types and buffer view targets.
constexpr uint32_t kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125, kFloat = 5126;
constexpr uint32_t kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// A 16-bit float's value (subnormals, infinities and NaN included).
float HalfToFloat(uint16_t h);

// Numbers of a buffer in one byte order.
struct Reader {
    const uint8_t* p;
    bool big;
    uint16_t U16(size_t at) const { return big ? uint16_t(p[at] << 8 | p[at + 1]) : uint16_t(p[at] | p[at + 1] << 8); }
    uint32_t U32(size_t at) const
    {
        return big ? uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]
                   : uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
    }
    float F32(size_t at) const;
};

// One element type's glTF form: component type, component count, normalized.
struct Form {
    uint32_t component;
    uint32_t count;
    bool normalized;
};

// False for a type code outside the table (and for the end element's type).
bool FormOf(int32_t type, Form& out);

// The element at `at` in its glTF form: `raw` gets the integer components as stored (RGBA order
// for COLOR), `values` the values a glTF reader gets (normalization applied). COLOR, UDEC3 and
// DEC3N words are read little-endian in either order: the byte-swap conversion swaps floats and
// 16-bit values only.
void DecodeElement(int32_t type, const Reader& r, size_t at, std::vector<int64_t>& raw, std::vector<float>& values);

} // namespace Gltf
