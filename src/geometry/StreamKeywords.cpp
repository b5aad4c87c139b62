#include "geometry/StreamKeywords.h"

#include "base/VxLog.h"
#include "base/VxString.h"

namespace Geometry {

namespace {

// Index = code.
const char16_t* const kSemantics[] = {u"POSITION", u"BLENDWEIGHT", u"BLENDINDICES", u"NORMAL", u"PSIZE",
                                      u"TEXCOORD", u"TANGENT",     u"BINORMAL",     u"TESSFACTOR", u"POSITIONT",
                                      u"COLOR",    u"FOG",         u"DEPTH",        u"SAMPLE"};
const char16_t* const kElementTypes[] = {u"FLOAT1",   u"FLOAT2",   u"FLOAT3",   u"FLOAT4",    u"COLOR",
                                         u"UBYTE4",   u"SHORT2",   u"SHORT4",   u"UBYTE4N",   u"SHORT2N",
                                         u"SHORT4N",  u"USHORT2N", u"USHORT4N", u"UDEC3",     u"DEC3N",
                                         u"FLOAT16_2", u"FLOAT16_4"};
const uint32_t kElementSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};

constexpr int32_t kSemanticCount = static_cast<int32_t>(sizeof(kSemantics) / sizeof(kSemantics[0]));
constexpr int32_t kElementTypeCount = static_cast<int32_t>(sizeof(kElementTypes) / sizeof(kElementTypes[0]));
static_assert(sizeof(kElementSizes) / sizeof(kElementSizes[0]) == kElementTypeCount);

template <int32_t N>
int32_t FindIn(const char16_t* const (&table)[N], std::u16string_view text)
{
    for (int32_t i = 0; i < N; ++i)
        if (VxString::EqualsNoCaseAscii(table[i], text)) return i;
    return kUnknownCode;
}

} // namespace

int32_t FindSemantic(std::u16string_view text) { return FindIn(kSemantics, text); }
int32_t FindElementType(std::u16string_view text) { return FindIn(kElementTypes, text); }
int32_t FindPrimitiveType(std::u16string_view text)
{
    return VxString::EqualsNoCaseAscii(u"TRIANGLES", text) ? kPrimitiveTriangles : kUnknownCode;
}
int32_t FindIndexType(std::u16string_view text)
{
    if (VxString::EqualsNoCaseAscii(u"Index32", text)) return kIndex32;
    if (VxString::EqualsNoCaseAscii(u"Index16", text)) return kIndex16;
    return kUnknownCode;
}

int32_t LookupSemantic(std::u16string_view text)
{
    const int32_t code = FindSemantic(text);
    if (code == kUnknownCode) Warn(u"ProcessorCommon", __LINE__, "Unknown semantic: [%ls]", VxString(text));
    return code;
}

int32_t LookupElementType(std::u16string_view text)
{
    const int32_t code = FindElementType(text);
    if (code == kUnknownCode) Warn(u"ProcessorCommon", __LINE__, "Unknown type: [%ls]", VxString(text));
    return code;
}

int32_t LookupPrimitiveType(std::u16string_view text)
{
    const int32_t code = FindPrimitiveType(text);
    if (code == kUnknownCode) Warn(u"ProcessorCommon", __LINE__, "Unknown primitive type: [%ls]", VxString(text));
    return code;
}

int32_t LookupIndexType(std::u16string_view text)
{
    const int32_t code = FindIndexType(text);
    if (code == kUnknownCode) Warn(u"ProcessorCommon", __LINE__, "Unknown index type: [%ls]", VxString(text));
    return code;
}

const char16_t* SemanticName(int32_t code)
{
    return code >= 0 && code < kSemanticCount ? kSemantics[code] : nullptr;
}

const char16_t* ElementTypeName(int32_t code)
{
    return code >= 0 && code < kElementTypeCount ? kElementTypes[code] : nullptr;
}

uint32_t ElementTypeSize(int32_t type)
{
    return type >= 0 && type < kElementTypeCount ? kElementSizes[type] : 0u;
}

uint32_t FloatComponents(int32_t type)
{
    return type >= kTypeFloat1 && type <= kTypeFloat4 ? static_cast<uint32_t>(type - kTypeFloat1 + 1) : 0u;
}

} // namespace Geometry
