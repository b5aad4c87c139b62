/*
 * Packs one mesh group's finished streams into a MeshChunk for the renderer. PackMeshChunk sorts
 * the streams into the index stream, vertex streams interleaved into one vertex block at fixed
 * column offsets, and vertex streams kept separate, and builds the vertex declaration in the same
 * pass. It takes the bounds from the first POSITION stream, then either interleaves at once or,
 * when deferred, keeps the column streams in the chunk so that InterleaveVertices can write them
 * later. Both paths copy through Interleave. Index and separate stream bytes move into the chunk,
 * leaving the caller's streams without them.
 */
#include "geometry/MeshChunk.h"

#include "base/VxLog.h"

#include <cmath>
#include <cstring>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineInvalidMeshGroup = 104;
constexpr int kLineInvalidMeshGroup2 = 109;
constexpr int kLineShouldHaveSeenIndices = 119;
constexpr int kLineStreamKindUnknown = 129;
constexpr int kLineInvalidMeshGroupDue = 130;
constexpr int kLineUnexpectedVertexStreamSize = 134;
constexpr int kLineInvalidMeshGroup3 = 168;
constexpr int kLineUnsupportedType = 181;
constexpr int kLineInvalidMeshGroup4 = 199;

namespace GraphicsStructures {

using namespace Geometry;

namespace {

// The reports of PackMeshChunk name the caller (messageSource) and the line of this file.

float ReadFloat(const uint8_t* p)
{
    // memcpy reads the float from a byte buffer without any alignment or aliasing requirement.
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t ReadIndex(const uint8_t* bytes, uint32_t i, uint32_t indexSize)
{
    // Size 2 reads 16 bits and any other size reads 32, the same split as IndexSize, which gives 4
    // for every code but Index16.
    if (indexSize == 2) {
        uint16_t v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, bytes + static_cast<size_t>(i) * 4, 4);
    return v;
}

// Copies element i of every interleaved stream into vertex i - first of `out`, for the
// vertices [first, last); a stream with fewer elements than the group has vertices leaves
// the rest of its column as it was (zero).
template <typename P>
void Interleave(const std::vector<P>& columns, const std::vector<uint32_t>& offsets, uint32_t stride, uint32_t first,
                uint32_t last, uint8_t* out)
{
    // Column s lands at offsets[s] inside each vertex row of `stride` bytes, so columns and
    // offsets must have the same length and order.
    for (size_t s = 0; s < columns.size(); ++s) {
        const StreamData& stream = *columns[s];
        const uint32_t size = stream.elementSize;
        // The number of elements the stream really holds; the divisor guard keeps a zero element
        // size from dividing by zero. Example: 40 bytes of 16-byte elements hold 2, so with first
        // 0 and last 5 only rows 0 and 1 are written.
        const uint32_t available = stream.bytes.Size() / (size ? size : 1);
        const uint32_t end = last < available ? last : available;
        if (first >= end) continue;
        // The source starts at element `first` while the destination starts at row 0, so `out`
        // holds only the rows [first, last).
        const uint8_t* src = stream.bytes.Data() + static_cast<size_t>(first) * size;
        uint8_t* dst = out + offsets[s];
        const uint32_t n = end - first;
        switch (size) { // fixed sizes let the compiler turn the copies into moves
        case 4:
            for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<size_t>(i) * stride, src + i * 4ull, 4);
            break;
        case 8:
            for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<size_t>(i) * stride, src + i * 8ull, 8);
            break;
        case 12:
            for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<size_t>(i) * stride, src + i * 12ull, 12);
            break;
        case 16:
            for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + static_cast<size_t>(i) * stride, src + i * 16ull, 16);
            break;
        default:
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(dst + static_cast<size_t>(i) * stride, src + static_cast<size_t>(i) * size, size);
            break;
        }
    }
}

} // namespace

void ComputeBounds(const uint8_t* positions, uint32_t count, MeshChunk& ioChunk)
{
    // With no positions, the chunk's bounds stay as they were.
    if (count == 0 || !positions) return;
    // Each position takes 16 bytes (four floats), of which only x, y and z are read; the first
    // position seeds both corners.
    float mn[3] = {ReadFloat(positions), ReadFloat(positions + 4), ReadFloat(positions + 8)};
    float mx[3] = {mn[0], mn[1], mn[2]};
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* p = positions + static_cast<size_t>(i) * 16;
        for (int c = 0; c < 3; ++c) {
            const float v = ReadFloat(p + 4 * c);
            if (v < mn[c]) mn[c] = v;
            if (v > mx[c]) mx[c] = v;
        }
    }
    float centre[3];
    // The centre is the midpoint of the two corners, computed in double and then narrowed to
    // float.
    for (int c = 0; c < 3; ++c) centre[c] = static_cast<float>(mn[c] + (mx[c] - mn[c]) / 2.0);
    // The radius is the distance from the centre to the min corner, which is half the box
    // diagonal. Example: corners (0,0,0) and (2,4,4) give centre (1,2,2) and radius sqrt(1+4+4) =
    // 3.
    const float dx = centre[0] - mn[0], dy = centre[1] - mn[1], dz = centre[2] - mn[2];
    ioChunk.boundsMin = Vector4f{mn[0], mn[1], mn[2], 1.0f};
    ioChunk.boundsMax = Vector4f{mx[0], mx[1], mx[2], 1.0f};
    ioChunk.boundsCentre = Vector4f{centre[0], centre[1], centre[2], std::sqrt(dx * dx + dy * dy + dz * dz)};
}

void InterleaveVertices(const MeshChunk& chunk, uint32_t first, uint32_t last, uint8_t* out)
{
    // This is the same copy the immediate path makes, run on the streams and offsets that a
    // deferred PackMeshChunk left in the chunk.
    Interleave(chunk.columns, chunk.columnOffsets, chunk.vertexStride, first, last, out);
}

bool PackMeshChunk(std::vector<std::unique_ptr<StreamData>>& streams, MeshChunk& outChunk, const char16_t* messageSource, bool deferInterleave)
{
    MeshChunk& c = outChunk;
    if (streams.empty()) {
        Log(messageSource, kLineInvalidMeshGroup, LOG_ERROR, "Invalid mesh group %ls", c.name);
        return false;
    }
    // The vertex count is the first stream's element count times its frequency, computed in 64
    // bits so the product cannot wrap before the range check; zero, or a count above 32 bits,
    // fails the group.
    const uint64_t vertexCount = static_cast<uint64_t>(streams[0]->elementCount) * streams[0]->frequency;
    if (vertexCount == 0 || vertexCount > 0xFFFFFFFFull) {
        Log(messageSource, kLineInvalidMeshGroup2, LOG_ERROR, "Invalid mesh group %ls", c.name);
        return false;
    }
    c.vertexCount = static_cast<uint32_t>(vertexCount);

    StreamData* indexStream = nullptr;
    std::vector<StreamData*> vertexStreams;
    // This stays true only when there is no index stream and every vertex stream is instanced.
    bool allInstanced = true;
    for (auto& s : streams) {
        if (s->kind == kKindIndex) {
            if (indexStream) Assert(messageSource, kLineShouldHaveSeenIndices, "Should not have seen indices at this point");
            // After the assertion, a later index stream replaces an earlier one as the source of
            // the index count, index type and primitive type.
            indexStream = s.get();
            c.indexCount = s->indexCount;
            c.indexType = s->indexType;
            c.primitiveType = s->primitiveType;
            allInstanced = false;
        } else if (s->kind == kKindVertex) {
            vertexStreams.push_back(s.get());
            if (!s->isInstanced) allInstanced = false;
        } else {
            // A stream of neither kind fails the whole group.
            Log(messageSource, kLineStreamKindUnknown, LOG_ERROR, "Stream doesn't know if it's index or vertex data");
            Log(messageSource, kLineInvalidMeshGroupDue, LOG_ERROR, "Invalid mesh group %ls due to stream", c.name);
            return false;
        }
    }
    if (vertexStreams.empty()) Assert(messageSource, kLineUnexpectedVertexStreamSize, "Unexpected vertex stream size");

    // Declaration, interleaved columns and separate streams, in document order.
    std::vector<StreamData*> columns;
    std::vector<uint32_t> columnOffsets;
    std::vector<StreamData*> separate;
    uint64_t stride = 0;
    for (StreamData* s : vertexStreams) {
        VertexElement e;
        // A stream joins the interleaved vertex when the whole group is instanced, or when it is
        // per-vertex (frequency 1, not instanced, not looping); any other stream becomes a
        // separate stream.
        const bool interleaved = allInstanced || (s->frequency == 1 && !s->isInstanced && !s->isLooping);
        if (interleaved) {
            e.stream = 0;
            // Columns are laid end to end in order. Example: a 16-byte position followed by a
            // 12-byte normal take offsets 0 and 16 and give a stride of 28.
            e.offset = static_cast<int32_t>(stride);
            columns.push_back(s);
            columnOffsets.push_back(static_cast<uint32_t>(stride));
            stride += s->elementSize;
        } else {
            separate.push_back(s);
            e.stream = static_cast<int32_t>(separate.size()); // 1, 2, ...: stream 0 is the interleaved vertex
            e.offset = 0;
        }
        e.type = static_cast<uint32_t>(s->type);
        e.semantic = static_cast<uint32_t>(s->semantic);
        // The semantic index counts the earlier elements with the same semantic, so two TEXCOORD
        // streams get 0 and 1.
        for (const VertexElement& earlier : c.declaration)
            if (earlier.semantic == e.semantic) ++e.semanticIndex;
        c.declaration.Add(e);
    }
    VertexElement end;
    end.stream = kDeclarationEndStream;
    end.type = kTypeUnused;
    c.declaration.Add(end);

    const uint64_t blockSize = stride * c.vertexCount;
    // The padded block must fit in 32 bits. Example: 3 vertices of stride 28 are 84 bytes, and (84
    // + 16) with the low four bits cleared gives 96.
    if (MeshChunk::PaddedSize(blockSize) > 0xFFFFFFFFull) {
        Log(messageSource, kLineInvalidMeshGroup3, LOG_ERROR, "Invalid mesh group %ls", c.name);
        return false;
    }
    c.vertexStride = static_cast<uint32_t>(stride);
    if (allInstanced) {
        c.isInstanced = true;
        // The instance count comes from the last vertex stream's element count.
        c.instanceCount = vertexStreams.back()->elementCount;
    }

    // Bounds from the first POSITION stream, before its bytes are released.
    for (StreamData* s : vertexStreams) {
        // Only the first POSITION stream is used, even when its type is rejected, because the
        // bounds need FLOAT4 rows of 16 bytes.
        if (s->semantic != kSemanticPosition) continue;
        if (s->type != kTypeFloat4) {
            Assert(messageSource, kLineUnsupportedType, "Unsupported type");
        } else {
            ComputeBounds(s->bytes.Data(), s->bytes.Size() / 16, c);
        }
        break;
    }

    // Deferred path: ownership of each column stream moves from the caller's vector into
    // c.columns, in the caller's order and with the matching offsets, and the caller's slots are
    // left null. The raw pointers in `columns` and `separate` stay valid, because moving a
    // unique_ptr does not move the stream it owns.
    if (deferInterleave) {
        for (auto& s : streams) {
            for (size_t k = 0; k < columns.size(); ++k) {
                if (columns[k] != s.get()) continue;
                c.columnOffsets.push_back(columnOffsets[k]);
                c.columns.push_back(std::move(s));
                break;
            }
        }
    } else {
        // Immediate path: the block is allocated and filled, then each column's own bytes are
        // released because the block now holds them.
        if (!c.vertexBytes.Allocate(blockSize)) {
            Log(messageSource, kLineInvalidMeshGroup4, LOG_ERROR, "Invalid mesh group %ls", c.name);
            return false;
        }
        Interleave(columns, columnOffsets, c.vertexStride, 0, c.vertexCount, c.vertexBytes.Data());
        for (StreamData* s : columns) s->bytes.Release();
    }

    // Separate stream k in the declaration is entry k - 1 here, since both are appended in the
    // same order.
    for (StreamData* s : separate) {
        SeparateStream out;
        out.bytes = std::move(s->bytes);
        out.elementSize = s->elementSize;
        out.elementCount = s->elementCount;
        out.frequency = s->frequency;
        out.isLooping = s->isLooping;
        out.isInstanced = s->isInstanced;
        c.separateStreams.push_back(std::move(out));
    }

    // The index bytes move into the chunk, and the lowest index and the span of indices used are
    // scanned from them. Example: indices 5, 7, 6 give lowestIndex 5 and indexSpan 3.
    if (indexStream) {
        c.indexBytes = std::move(indexStream->bytes);
        const uint32_t size = IndexSize(c.indexType);
        const uint32_t n = c.indexBytes.Size() / size;
        // With no complete index, lowestIndex and indexSpan both stay 0.
        if (n > 0) {
            uint32_t lowest = 0xFFFFFFFFu, highest = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t v = ReadIndex(c.indexBytes.Data(), i, size);
                if (v < lowest) lowest = v;
                if (v > highest) highest = v;
            }
            c.lowestIndex = lowest;
            c.indexSpan = highest - lowest + 1;
        }
    }
    return true;
}

} // namespace GraphicsStructures
