// The facts of the mesh file ("MESH" GFF) in one place: the stream codes it stores, its struct
// type codes and field labels, the vertex declaration element and the one writer of a
// declaration list. The mesh processor writes the file, the model hierarchy's cloth writes its
// mesh group with the same labels, the byte swap reads the labels back.
//
// A mesh file: top-level "mesh" (name, index type, reference list of "chnk", vertex buffer,
// instanced flag, index buffer); each "chnk" a mesh group with its embedded "bnds", a list of
// separate "strm" streams and a list of "decl" declaration elements.
#pragma once

#include "geometry/VertexElements.h"
#include "gff/GFFFormat.h"
#include "gff/GFFSchema.h"

#include <cstdint>
#include <span>

class GFFWriter;

namespace Geometry {

// Vertex semantic (the Direct3D 9 declaration usage codes).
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

// Bytes of one index: 2 for Index16, 4 for any other code.
constexpr uint32_t IndexSize(int32_t indexType) { return indexType == kIndex16 ? 2u : 4u; }

// A vertex declaration element: the six 32-bit words of a "decl" struct, in label order.
struct VertexElement {
    int32_t stream = 0;         // 8026: 0 the interleaved vertex, 1.. a separate stream, -1 the end
    int32_t offset = 0;         // 8027: bytes into the vertex
    uint32_t type = 0;          // 8028: element type code (geometry/VertexElements.h)
    uint32_t semantic = 0;      // 8029: semantic code
    uint32_t semanticIndex = 0; // 8030: earlier elements of the group with the same semantic
    uint32_t reserved = 0;      // 8031: never set by the packing; always 0
};
static_assert(sizeof(VertexElement) == 24, "six 32-bit words");
constexpr int32_t kDeclarationEndStream = -1; // stream number of the end element

} // namespace Geometry

namespace MeshFormat {

constexpr uint32_t kFileType = GFF::FourCC("MESH");
constexpr uint32_t kFileVersion = GFF::FourCC("V0.1");

// Struct type codes.
constexpr uint32_t kStructMesh = GFF::FourCC("mesh");
constexpr uint32_t kStructChunk = GFF::FourCC("chnk");
constexpr uint32_t kStructStream = GFF::FourCC("strm");
constexpr uint32_t kStructDeclaration = GFF::FourCC("decl");
constexpr uint32_t kStructBounds = GFF::FourCC("bnds");

// Field labels.
enum Label : uint32_t {
    kLabelName = 2,                // "mesh", "chnk": String
    kLabelStride = 8000,           // "chnk": UINT32 vertex stride in bytes
    kLabelVertexCount = 8001,      // "chnk": UINT32
    kLabelIndexCount = 8002,       // "chnk": UINT32
    kLabelPrimitiveType = 8003,    // "chnk": UINT32 primitive type code
    kLabelIndexType = 8004,        // "chnk": UINT32 index type code
    kLabelZero = 8005,             // "chnk": UINT32, always 0
    kLabelVertexOffset = 8006,     // "chnk": UINT32 bytes into the vertex buffer
    kLabelLowestIndex = 8007,      // "chnk": UINT32
    kLabelIndexSpan = 8008,        // "chnk": UINT32 highest - lowest + 1
    kLabelFirstIndex = 8009,       // "chnk": UINT32 in indices, into the index buffer
    kLabelStreams = 8011,          // "chnk": list of "strm"
    kLabelStreamElementSize = 8012, // "strm": UINT32
    kLabelStreamElementCount = 8013, // "strm": UINT32
    kLabelStreamFrequency = 8014,  // "strm": UINT32
    kLabelStreamLooping = 8015,    // "strm": UINT8
    kLabelStreamInstanced = 8016,  // "strm": UINT8
    kLabelBoundsMin = 8017,        // "bnds": Vector4f
    kLabelBoundsMax = 8018,        // "bnds": Vector4f
    kLabelBoundsCentre = 8019,     // "bnds": Vector4f centre, w the sphere radius
    kLabelBounds = 8020,           // "chnk": embedded "bnds"
    kLabelChunks = 8021,           // "mesh": list of references to "chnk"
    kLabelVertexBuffer = 8022,     // "mesh": list of UINT8
    kLabelIndexBuffer = 8023,      // "mesh": list of UINT8
    kLabelStreamBytes = 8024,      // "strm": list of UINT8
    kLabelDeclaration = 8025,      // "chnk": list of "decl"
    kLabelDeclStream = 8026,       // "decl": INT32
    kLabelDeclOffset = 8027,       // "decl": INT32
    kLabelDeclType = 8028,         // "decl": UINT32
    kLabelDeclSemantic = 8029,     // "decl": UINT32
    kLabelDeclSemanticIndex = 8030, // "decl": UINT32
    kLabelDeclReserved = 8031,     // "decl": UINT32
    kLabelMeshIndexType = 8032,    // "mesh": UINT32 index type of the first group
    kLabelMeshInstanced = 8033,    // "mesh": UINT8
    kLabelInstanceCount = 8034,    // "chnk": UINT32
};

// The "MESH" schema, one row per field in the order the file declares them; the struct types in
// definition order: "decl", "bnds", "strm", "chnk" (struct type indices 1 to 4), then the
// top-level "mesh" (index 0). The model hierarchy's cloth mesh groups use the declaration rows.
inline constexpr GFF::FieldSpec kDeclarationFields[] = {
    GFF::Field(kLabelDeclStream, GFF::FieldType::INT32),
    GFF::Field(kLabelDeclOffset, GFF::FieldType::INT32),
    GFF::Field(kLabelDeclType, GFF::FieldType::UINT32),
    GFF::Field(kLabelDeclSemantic, GFF::FieldType::UINT32),
    GFF::Field(kLabelDeclSemanticIndex, GFF::FieldType::UINT32),
    GFF::Field(kLabelDeclReserved, GFF::FieldType::UINT32),
};
inline constexpr GFF::FieldSpec kBoundsFields[] = {
    GFF::Field(kLabelBoundsMin, GFF::FieldType::Vector4f),
    GFF::Field(kLabelBoundsMax, GFF::FieldType::Vector4f),
    GFF::Field(kLabelBoundsCentre, GFF::FieldType::Vector4f),
};
inline constexpr GFF::FieldSpec kStreamFields[] = {
    GFF::ListField(kLabelStreamBytes, GFF::FieldType::UINT8),
    GFF::Field(kLabelStreamElementSize, GFF::FieldType::UINT32),
    GFF::Field(kLabelStreamElementCount, GFF::FieldType::UINT32),
    GFF::Field(kLabelStreamFrequency, GFF::FieldType::UINT32),
    GFF::Field(kLabelStreamLooping, GFF::FieldType::UINT8),
    GFF::Field(kLabelStreamInstanced, GFF::FieldType::UINT8),
};
inline constexpr GFF::FieldSpec kChunkFields[] = {
    GFF::Field(kLabelName, GFF::FieldType::String),
    GFF::Field(kLabelStride, GFF::FieldType::UINT32),
    GFF::Field(kLabelVertexCount, GFF::FieldType::UINT32),
    GFF::Field(kLabelIndexCount, GFF::FieldType::UINT32),
    GFF::Field(kLabelPrimitiveType, GFF::FieldType::UINT32),
    GFF::Field(kLabelIndexType, GFF::FieldType::UINT32),
    GFF::Field(kLabelZero, GFF::FieldType::UINT32),
    GFF::Field(kLabelVertexOffset, GFF::FieldType::UINT32),
    GFF::Field(kLabelLowestIndex, GFF::FieldType::UINT32),
    GFF::Field(kLabelIndexSpan, GFF::FieldType::UINT32),
    GFF::Field(kLabelFirstIndex, GFF::FieldType::UINT32),
    GFF::EmbeddedField(kLabelBounds, kStructBounds),
    GFF::StructListField(kLabelStreams, kStructStream),
    GFF::StructListField(kLabelDeclaration, kStructDeclaration),
    GFF::Field(kLabelInstanceCount, GFF::FieldType::UINT32),
};
inline constexpr GFF::FieldSpec kMeshFields[] = {
    GFF::Field(kLabelName, GFF::FieldType::String),
    GFF::Field(kLabelMeshIndexType, GFF::FieldType::UINT32),
    GFF::ReferenceListField(kLabelChunks, kStructChunk),
    GFF::ListField(kLabelVertexBuffer, GFF::FieldType::UINT8),
    GFF::Field(kLabelMeshInstanced, GFF::FieldType::UINT8),
    GFF::ListField(kLabelIndexBuffer, GFF::FieldType::UINT8),
};
inline constexpr GFF::TypeSpec kSchema[] = {
    {kStructDeclaration, kDeclarationFields},
    {kStructBounds, kBoundsFields},
    {kStructStream, kStreamFields},
    {kStructChunk, kChunkFields},
    {kStructMesh, kMeshFields},
};
static_assert(GFF::HasUniqueLabels(kDeclarationFields) && GFF::HasUniqueLabels(kBoundsFields) &&
              GFF::HasUniqueLabels(kStreamFields) && GFF::HasUniqueLabels(kChunkFields) &&
              GFF::HasUniqueLabels(kMeshFields));
static_assert(std::size(kDeclarationFields) * 4 == sizeof(Geometry::VertexElement), "one row per word of an element");

// Writes `elements` as a new list of declaration structs of struct type index `declType` (a type
// with the six "decl" fields) and returns its data-block offset, GFF::kNone for no elements.
uint32_t WriteVertexDeclaration(GFFWriter& writer, uint32_t declType, std::span<const Geometry::VertexElement> elements);

} // namespace MeshFormat
