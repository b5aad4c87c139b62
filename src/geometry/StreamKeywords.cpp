#include "geometry/StreamKeywords.h"

#include "base/VxLog.h"
#include "base/VxString.h"

namespace Geometry {

namespace {

const char16_t* const kSource = u"ProcessorCommon";
// Lines of the unknown-keyword warnings in the log, fixed so that edits here do not move them.
constexpr int kLineUnknownSemantic = 50;
constexpr int kLineUnknownType = 57;
constexpr int kLineUnknownPrimitive = 64;
constexpr int kLineUnknownIndexType = 71;

// Index = code.
const char16_t* const kSemantics[] = {u"POSITION", u"BLENDWEIGHT", u"BLENDINDICES", u"NORMAL", u"PSIZE",
                                      u"TEXCOORD", u"TANGENT",     u"BINORMAL",     u"TESSFACTOR", u"POSITIONT",
                                      u"COLOR",    u"FOG",         u"DEPTH",        u"SAMPLE"};
constexpr int32_t kSemanticCount = static_cast<int32_t>(sizeof(kSemantics) / sizeof(kSemantics[0]));

template <int32_t N>
int32_t FindIn(const char16_t* const (&table)[N], std::u16string_view text)
{
    for (int32_t i = 0; i < N; ++i)
        if (VxString::EqualsNoCaseAscii(table[i], text)) return i;
    return kUnknownCode;
}

} // namespace

int32_t FindSemantic(std::u16string_view text) { return FindIn(kSemantics, text); }
int32_t FindElementType(std::u16string_view text)
{
    for (const VertexElementType& t : kVertexElementTypes)
        if (VxString::EqualsNoCaseAscii(t.keyword, text)) return t.code;
    return kUnknownCode;
}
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
    if (code == kUnknownCode) Warn(kSource, kLineUnknownSemantic, "Unknown semantic: [%ls]", VxString(text));
    return code;
}

int32_t LookupElementType(std::u16string_view text)
{
    const int32_t code = FindElementType(text);
    if (code == kUnknownCode) Warn(kSource, kLineUnknownType, "Unknown type: [%ls]", VxString(text));
    return code;
}

int32_t LookupPrimitiveType(std::u16string_view text)
{
    const int32_t code = FindPrimitiveType(text);
    if (code == kUnknownCode) Warn(kSource, kLineUnknownPrimitive, "Unknown primitive type: [%ls]", VxString(text));
    return code;
}

int32_t LookupIndexType(std::u16string_view text)
{
    const int32_t code = FindIndexType(text);
    if (code == kUnknownCode) Warn(kSource, kLineUnknownIndexType, "Unknown index type: [%ls]", VxString(text));
    return code;
}

const char16_t* SemanticName(int32_t code)
{
    return code >= 0 && code < kSemanticCount ? kSemantics[code] : nullptr;
}

} // namespace Geometry
