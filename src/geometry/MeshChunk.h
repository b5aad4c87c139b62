// A mesh group packed for the renderer: its streams interleaved into one vertex block (plus
// separate streams), its indices, its vertex declaration and its bounds.
//
// PackMeshChunk does the packing from streams whose values are already bytes; the mesh
// processor feeds it streams read from a mesh file, and a model hierarchy's cloth can feed
// it streams read from elsewhere.
#pragma once

#include "geometry/GeometryTypes.h"
#include "geometry/StreamConversion.h"
#include "geometry/StreamKeywords.h"

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GraphicsStructures {

// One finished stream: its attributes and its values as element bytes.
struct StreamData {
    int32_t kind = Geometry::kKindNotSet;
    int32_t semantic = -1;
    int32_t type = -1;
    uint32_t elementCount = 0;
    bool isInstanced = false;
    bool isLooping = false;
    uint32_t frequency = 1;
    int32_t indexType = -1;
    uint32_t indexCount = 0;
    int32_t primitiveType = 0;
    uint32_t elementSize = 0; // bytes of one element (vertex data) or one index (index data)
    Geometry::ByteBuffer bytes; // elementCount (or indexCount) * elementSize bytes
};

// A vertex declaration element: six 32-bit words.
struct VertexElement {
    int32_t stream = 0;
    int32_t offset = 0;
    uint32_t type = 0;
    uint32_t semantic = 0;
    uint32_t semanticIndex = 0;
    uint32_t reserved = 0; // never set by the packing; always 0
};
constexpr int32_t kDeclarationEndStream = -1; // stream number of the end element

// A vertex stream kept apart from the interleaved vertex (not frequency 1, or instanced or
// looping, in a group that is not wholly instanced).
struct SeparateStream {
    Geometry::ByteBuffer bytes;
    uint32_t elementSize = 0;
    uint32_t elementCount = 0;
    uint32_t frequency = 1;
    bool isLooping = false;
    bool isInstanced = false;
};

struct MeshChunk {
    VxString name;
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t primitiveType = 0;
    int32_t indexType = 0;
    uint32_t vertexOffset = 0; // byte offset of the vertex block in the mesh's vertex buffer
    uint32_t lowestIndex = 0;
    uint32_t indexSpan = 0;    // highest - lowest + 1; 0 without indices
    uint32_t firstIndex = 0;   // in indices, in the mesh's index buffer
    uint32_t instanceCount = 0;
    bool isInstanced = false;
    Geometry::ByteBuffer vertexBytes; // vertexStride * vertexCount, once interleaved
    // The interleaved streams while the vertex block is still to be written (PackMeshChunk
    // with deferred interleaving); InterleaveVertices writes them out.
    std::vector<std::unique_ptr<StreamData>> columns;
    std::vector<uint32_t> columnOffsets;
    Geometry::ByteBuffer indexBytes;  // indexCount * IndexSize(indexType)
    VxDynArray<VertexElement> declaration; // ends with the element of stream -1
    std::vector<SeparateStream> separateStreams;
    Vector4f boundsMin{0, 0, 0, 1};
    Vector4f boundsMax{0, 0, 0, 1};
    Vector4f boundsCentre{0, 0, 0, 0}; // w: radius of the bounding sphere

    // Bytes the group's vertex block occupies in the mesh's vertex buffer: the block rounded
    // as (size + 16) with the low four bits cleared (1 to 16 bytes of padding).
    uint64_t PaddedVertexBytes() const { return PaddedSize(static_cast<uint64_t>(vertexStride) * vertexCount); }
    static uint64_t PaddedSize(uint64_t size) { return (size + 16) & ~uint64_t(15); }
};

// Packs the group's streams (in document order) into outChunk, whose name is already set.
// The streams' interleaved bytes are released as they are packed; index and separate stream
// bytes move into the chunk. False, after the group's error, when the group is invalid.
// Assertions: a second index stream ("Should not have seen indices at this point"), no vertex
// stream ("Unexpected vertex stream size"), a POSITION stream that is not FLOAT4
// ("Unsupported type").
// With deferInterleave the interleaved streams stay in the chunk (columns) and vertexBytes
// stays empty: the caller writes the block where it wants it with InterleaveVertices.
// The errors and assertions name messageSource, the caller's (the mesh group builder's).
bool PackMeshChunk(std::vector<std::unique_ptr<StreamData>>& streams, MeshChunk& outChunk, const char16_t* messageSource,
                   bool deferInterleave = false);

// Writes the vertices [first, last) of a chunk packed with deferred interleaving to `out`
// ((last - first) * vertexStride bytes, zero already).
void InterleaveVertices(const MeshChunk& chunk, uint32_t first, uint32_t last, uint8_t* out);

// Corners, centre and radius over `count` positions of four floats each.
void ComputeBounds(const uint8_t* positions, uint32_t count, MeshChunk& ioChunk);

} // namespace GraphicsStructures
