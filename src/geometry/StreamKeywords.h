// The keywords of a stream element and their numeric codes (the Direct3D 9 declaration codes
// for semantics and element types).
//
// The Lookup... functions are the model-hierarchy readers: unknown text gives -1 after a
// warning ("Unknown semantic: [..]" and its siblings, source ProcessorCommon). The Find...
// functions are the mesh-file readers: the same tables, -1 without a message. Both compare
// with ASCII case folding.
#pragma once

#include "geometry/VertexElements.h"

#include <cstdint>
#include <string_view>

namespace Geometry {

// What a stream holds.
enum StreamKind : int32_t {
    kKindNotSet = 0,
    kKindIndex = 1,
    kKindVertex = 2,
};

enum Semantic : int32_t {
    kSemanticPosition = 0,
    kSemanticBlendWeight = 1,
    kSemanticBlendIndices = 2,
    kSemanticNormal = 3,
    kSemanticPSize = 4,
    kSemanticTexCoord = 5,
    kSemanticTangent = 6,
    kSemanticBinormal = 7,
    kSemanticTessFactor = 8,
    kSemanticPositionT = 9,
    kSemanticColor = 10,
    kSemanticFog = 11,
    kSemanticDepth = 12,
    kSemanticSample = 13,
};

enum PrimitiveType : int32_t { kPrimitiveTriangles = 0 };

enum IndexType : int32_t {
    kIndex16 = 0,
    kIndex32 = 1,
};

constexpr int32_t kUnknownCode = -1;

// With the warning of the table for an unknown keyword.
int32_t LookupSemantic(std::u16string_view text);
int32_t LookupElementType(std::u16string_view text);
int32_t LookupPrimitiveType(std::u16string_view text);
int32_t LookupIndexType(std::u16string_view text);

// Silent forms (mesh files).
int32_t FindSemantic(std::u16string_view text);
int32_t FindElementType(std::u16string_view text);
int32_t FindPrimitiveType(std::u16string_view text);
int32_t FindIndexType(std::u16string_view text);

// The keyword of a code, or nullptr (ElementTypeName: geometry/VertexElements.h).
const char16_t* SemanticName(int32_t code);

// Bytes of one index: 2 for Index16, 4 for any other code.
inline uint32_t IndexSize(int32_t indexType) { return indexType == kIndex16 ? 2u : 4u; }

} // namespace Geometry
