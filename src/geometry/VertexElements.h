// The vertex element types (the Direct3D 9 declaration type codes): one row per type with
// every fact that the stream reader, the mesh packing, the cloth and the byte swap need.
//
// A mesh file stores a vertex element's code in its declaration ("decl" 8028); the keyword is
// how mesh and model-hierarchy exports spell the type. Codes outside the table (a negative
// code, 17 and above) have no row: the lookups give 0 / false / nullptr for them.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace Geometry {

enum ElementType : int32_t {
    kTypeFloat1 = 0,
    kTypeFloat2 = 1,
    kTypeFloat3 = 2,
    kTypeFloat4 = 3,
    kTypeColor = 4,
    kTypeUByte4 = 5,
    kTypeShort2 = 6,
    kTypeShort4 = 7,
    kTypeUByte4N = 8,
    kTypeShort2N = 9,
    kTypeShort4N = 10,
    kTypeUShort2N = 11,
    kTypeUShort4N = 12,
    kTypeUDec3 = 13,
    kTypeDec3N = 14,
    kTypeFloat16_2 = 15,
    kTypeFloat16_4 = 16,
    kTypeUnused = 17, // the type of a declaration's end element; no row
};

struct VertexElementType {
    int32_t code;
    std::u16string_view keyword; // as exports spell it; compared with ASCII case folding
    uint32_t size;               // bytes of one element
    uint32_t floatComponents;    // 32-bit floats of FLOAT1..FLOAT4; 0 for the other types
    uint32_t swapUnit;           // bytes of each unit the byte swap reverses; 0: left as it is
    uint32_t swapUnits;          // units per element
    bool packed;                 // its text is converted by the packed (non-float) conversion
};

// Row i has code i. USHORT2N and USHORT4N have a size and swap units but no text conversion.
// clang-format off
inline constexpr VertexElementType kVertexElementTypes[] = {
    // code          keyword        size floats unit units packed
    {kTypeFloat1,    u"FLOAT1",     4,   1,     4,   1,    false},
    {kTypeFloat2,    u"FLOAT2",     8,   2,     4,   2,    false},
    {kTypeFloat3,    u"FLOAT3",     12,  3,     4,   3,    false},
    {kTypeFloat4,    u"FLOAT4",     16,  4,     4,   4,    false},
    {kTypeColor,     u"COLOR",      4,   0,     0,   0,    true},
    {kTypeUByte4,    u"UBYTE4",     4,   0,     0,   0,    true},
    {kTypeShort2,    u"SHORT2",     4,   0,     2,   2,    true},
    {kTypeShort4,    u"SHORT4",     8,   0,     2,   4,    true},
    {kTypeUByte4N,   u"UBYTE4N",    4,   0,     0,   0,    true},
    {kTypeShort2N,   u"SHORT2N",    4,   0,     2,   2,    true},
    {kTypeShort4N,   u"SHORT4N",    8,   0,     2,   4,    true},
    {kTypeUShort2N,  u"USHORT2N",   4,   0,     2,   2,    false},
    {kTypeUShort4N,  u"USHORT4N",   8,   0,     2,   4,    false},
    {kTypeUDec3,     u"UDEC3",      4,   0,     0,   0,    true},
    {kTypeDec3N,     u"DEC3N",      4,   0,     0,   0,    true},
    {kTypeFloat16_2, u"FLOAT16_2",  4,   0,     2,   2,    true},
    {kTypeFloat16_4, u"FLOAT16_4",  8,   0,     2,   4,    true},
};
// clang-format on

namespace VertexElementChecks {
constexpr bool RowsHold()
{
    int32_t code = 0;
    for (const VertexElementType& t : kVertexElementTypes) {
        if (t.code != code++) return false; // looked up by position
        if (t.floatComponents != 0 && (t.size != 4 * t.floatComponents || t.packed)) return false;
        // A swapped element is reversed whole, in units that fill it exactly.
        if (t.swapUnit != 0 && t.swapUnit * t.swapUnits != t.size) return false;
        if ((t.swapUnit == 0) != (t.swapUnits == 0)) return false;
    }
    return true;
}
} // namespace VertexElementChecks
static_assert(std::size(kVertexElementTypes) == kTypeUnused, "one row per element type code");
static_assert(VertexElementChecks::RowsHold(), "rows in code order; sizes agree with floats and swap units");

// The row of a code; nullptr for a code without one.
constexpr const VertexElementType* FindVertexElementType(int64_t code)
{
    return code >= 0 && code < static_cast<int64_t>(std::size(kVertexElementTypes)) ? &kVertexElementTypes[code]
                                                                                     : nullptr;
}

// Bytes of one element of a type; 0 for a code outside the table.
constexpr uint32_t ElementTypeSize(int64_t type)
{
    const VertexElementType* t = FindVertexElementType(type);
    return t ? t->size : 0u;
}
// Floats per element for FLOAT1..FLOAT4, else 0.
constexpr uint32_t FloatComponents(int64_t type)
{
    const VertexElementType* t = FindVertexElementType(type);
    return t ? t->floatComponents : 0u;
}
// True for the types that the packed conversion reads from text.
constexpr bool IsPackedType(int64_t type)
{
    const VertexElementType* t = FindVertexElementType(type);
    return t && t->packed;
}
// The keyword of a code, or nullptr.
constexpr const char16_t* ElementTypeName(int64_t type)
{
    const VertexElementType* t = FindVertexElementType(type);
    return t ? t->keyword.data() : nullptr;
}

} // namespace Geometry
