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

// A keyword of a stream element and the code it stands for.
struct KeywordRow {
    std::u16string_view keyword;
    int32_t code;
};

// Row i has code i (SemanticName reads by position).
// clang-format off
constexpr KeywordRow kSemantics[] = {
    {u"POSITION",   kSemanticPosition},   {u"BLENDWEIGHT", kSemanticBlendWeight}, {u"BLENDINDICES", kSemanticBlendIndices},
    {u"NORMAL",     kSemanticNormal},     {u"PSIZE",       kSemanticPSize},       {u"TEXCOORD",     kSemanticTexCoord},
    {u"TANGENT",    kSemanticTangent},    {u"BINORMAL",    kSemanticBinormal},    {u"TESSFACTOR",   kSemanticTessFactor},
    {u"POSITIONT",  kSemanticPositionT},  {u"COLOR",       kSemanticColor},       {u"FOG",          kSemanticFog},
    {u"DEPTH",      kSemanticDepth},      {u"SAMPLE",      kSemanticSample},
};
// clang-format on
constexpr bool InCodeOrder()
{
    int32_t code = 0;
    for (const KeywordRow& row : kSemantics)
        if (row.code != code++) return false;
    return true;
}
static_assert(InCodeOrder(), "semantic rows in code order");
constexpr KeywordRow kPrimitiveTypes[] = {{u"TRIANGLES", kPrimitiveTriangles}};
constexpr KeywordRow kIndexTypes[] = {{u"Index32", kIndex32}, {u"Index16", kIndex16}};

// The code of the row whose keyword is `text`, or kUnknownCode.
template <typename Row, size_t N>
int32_t CodeOf(const Row (&table)[N], std::u16string_view text)
{
    const Row* row = FindKeyword(table, text);
    return row ? row->code : kUnknownCode;
}

// `code`; for kUnknownCode, after the warning "Unknown WHAT: [text]" at `line`.
int32_t Reported(int32_t code, std::u16string_view text, const char* what, int line)
{
    if (code == kUnknownCode) Warn(kSource, line, "Unknown %hs: [%ls]", what, VxString(text));
    return code;
}

} // namespace

int32_t FindSemantic(std::u16string_view text) { return CodeOf(kSemantics, text); }
int32_t FindElementType(std::u16string_view text) { return CodeOf(kVertexElementTypes, text); }
int32_t FindPrimitiveType(std::u16string_view text) { return CodeOf(kPrimitiveTypes, text); }
int32_t FindIndexType(std::u16string_view text) { return CodeOf(kIndexTypes, text); }

int32_t LookupSemantic(std::u16string_view text)
{
    return Reported(FindSemantic(text), text, "semantic", kLineUnknownSemantic);
}
int32_t LookupElementType(std::u16string_view text)
{
    return Reported(FindElementType(text), text, "type", kLineUnknownType);
}
int32_t LookupPrimitiveType(std::u16string_view text)
{
    return Reported(FindPrimitiveType(text), text, "primitive type", kLineUnknownPrimitive);
}
int32_t LookupIndexType(std::u16string_view text)
{
    return Reported(FindIndexType(text), text, "index type", kLineUnknownIndexType);
}

const char16_t* SemanticName(int32_t code)
{
    return code >= 0 && code < static_cast<int32_t>(std::size(kSemantics)) ? kSemantics[code].keyword.data() : nullptr;
}

} // namespace Geometry
