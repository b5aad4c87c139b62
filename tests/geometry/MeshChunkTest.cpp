// Packing a mesh group: interleaving, separate and instanced streams, declaration, indices,
// bounds, and the groups that are refused.
#include "geometry/MeshChunk.h"

#include "GeometryTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Geometry;
using namespace GraphicsStructures;
using GeometryTest::Load;

namespace {

// Builds a vertex stream with room for elementCount elements of the type's size and copies the
// floats in as raw bytes. The copy stops at whichever is shorter, the list or the room, so a short
// list fills only the first elements and a long one is cut.
std::unique_ptr<StreamData> Vertex(int32_t semantic, int32_t type, const std::vector<float>& values,
                                   uint32_t elementCount, uint32_t frequency = 1, bool instanced = false,
                                   bool looping = false)
{
    auto s = std::make_unique<StreamData>();
    s->kind = kKindVertex;
    s->semantic = semantic;
    s->type = type;
    s->elementCount = elementCount;
    s->frequency = frequency;
    s->isInstanced = instanced;
    s->isLooping = looping;
    s->elementSize = ElementTypeSize(type);
    EXPECT_TRUE(s->bytes.Allocate(static_cast<uint64_t>(elementCount) * s->elementSize));
    // Four bytes per float, capped at the buffer. For example, FLOAT1 with 3 elements has 12
    // bytes, and {9, 8} gives 8, so only the first two elements are written.
    const size_t n = std::min<size_t>(values.size() * 4, s->bytes.Size());
    if (n) std::memcpy(s->bytes.Data(), values.data(), n);
    return s;
}

// Builds an index stream holding indexCount indices of IndexSize bytes each. For 16-bit indices
// each value is narrowed by static_cast, so only its low 16 bits are kept.
std::unique_ptr<StreamData> Indices(int32_t indexType, const std::vector<uint32_t>& values)
{
    auto s = std::make_unique<StreamData>();
    s->kind = kKindIndex;
    s->indexType = indexType;
    s->indexCount = static_cast<uint32_t>(values.size());
    s->elementSize = IndexSize(indexType);
    EXPECT_TRUE(s->bytes.Allocate(values.size() * s->elementSize));
    for (size_t i = 0; i < values.size(); ++i) {
        if (indexType == kIndex16) {
            const uint16_t v = static_cast<uint16_t>(values[i]);
            std::memcpy(s->bytes.Data() + 2 * i, &v, 2);
        } else {
            std::memcpy(s->bytes.Data() + 4 * i, &values[i], 4);
        }
    }
    return s;
}

using Streams = std::vector<std::unique_ptr<StreamData>>;

// The fixture's m_lines holds the logged lines, which the tests compare with the expected messages
// or check are empty.
class ChunkTest : public GeometryTest::LogCapture {};

} // namespace

TEST_F(ChunkTest, InterleavedGroupWithIndicesAndBounds)
{
    Streams streams;
    streams.push_back(Vertex(kSemanticPosition, kTypeFloat4, {-1, 2, 3, 1, 3, -2, 1, 1, 0, 0, 7, 1}, 3));
    streams.push_back(Vertex(kSemanticTexCoord, kTypeFloat2, {0.5f, 0.25f, 1, 0, 0, 1}, 3));
    // The index stream sits between vertex streams, and the streams after it still interleave in
    // order.
    streams.push_back(Indices(kIndex16, {2, 1, 2, 1}));
    streams.push_back(Vertex(kSemanticTexCoord, kTypeFloat1, {9, 8}, 3)); // one value short: zero
    MeshChunk c;
    c.name = u"g";
    ASSERT_TRUE(PackMeshChunk(streams, c, u"MeshChunkXMLBuilder"));
    // 28 bytes: FLOAT4 is 16, FLOAT2 is 8, FLOAT1 is 4, all packed in one block.
    EXPECT_EQ(c.vertexStride, 16u + 8u + 4u);
    EXPECT_EQ(c.vertexCount, 3u);
    EXPECT_EQ(c.indexCount, 4u);
    EXPECT_EQ(c.indexType, kIndex16);
    // The indices {2, 1, 2, 1} give a lowest of 1 and a span of max - min + 1 = 2.
    EXPECT_EQ(c.lowestIndex, 1u);
    EXPECT_EQ(c.indexSpan, 2u);
    EXPECT_FALSE(c.isInstanced);
    EXPECT_EQ(c.instanceCount, 0u);
    ASSERT_EQ(c.vertexBytes.Size(), 28u * 3);
    // Vertex 1 starts at 28. Its position x is 3, the texcoord at +16 is 1, and the FLOAT1 at +24
    // is 8.
    const uint8_t* v1 = c.vertexBytes.Data() + 28;
    EXPECT_EQ(Load<float>(v1), 3.0f);
    EXPECT_EQ(Load<float>(v1 + 16), 1.0f);
    EXPECT_EQ(Load<float>(v1 + 24), 8.0f);
    EXPECT_EQ(Load<float>(c.vertexBytes.Data() + 56 + 24), 0.0f); // missing value: zero, not invented
    ASSERT_EQ(c.declaration.Size(), 4u);
    // The offsets add up the element sizes in stream order. The semantic index counts repeats of a
    // semantic, so the second texcoord gets 1.
    const int32_t offsets[] = {0, 16, 24};
    const uint32_t semanticIndex[] = {0, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.declaration[i].stream, 0);
        EXPECT_EQ(c.declaration[i].offset, offsets[i]);
        EXPECT_EQ(c.declaration[i].semanticIndex, semanticIndex[i]);
        EXPECT_EQ(c.declaration[i].reserved, 0u);
    }
    // One extra entry with stream -1 and the unused type ends the declaration, which is why there
    // are 4 entries for 3 elements.
    EXPECT_EQ(c.declaration[3].stream, -1);
    EXPECT_EQ(c.declaration[3].type, static_cast<uint32_t>(kTypeUnused));
    // Bounds by hand: min (-1, -2, 1), max (3, 2, 7), centre (1, 0, 4), radius |(2, 2, 3)|.
    EXPECT_EQ(c.boundsMin.x, -1.0f);
    EXPECT_EQ(c.boundsMin.y, -2.0f);
    EXPECT_EQ(c.boundsMin.z, 1.0f);
    // The min and max keep the positions' w of 1.
    EXPECT_EQ(c.boundsMin.w, 1.0f);
    EXPECT_EQ(c.boundsMax.z, 7.0f);
    EXPECT_EQ(c.boundsMax.w, 1.0f);
    EXPECT_EQ(c.boundsCentre.x, 1.0f);
    EXPECT_EQ(c.boundsCentre.y, 0.0f);
    EXPECT_EQ(c.boundsCentre.z, 4.0f);
    // The w of the centre holds the radius, sqrt(4 + 4 + 9).
    EXPECT_FLOAT_EQ(c.boundsCentre.w, std::sqrt(17.0f));
    // 4 indices × 2 bytes.
    EXPECT_EQ(c.indexBytes.Size(), 8u);
    EXPECT_TRUE(m_lines.empty());
}

// Only the plain position stream goes into the 16-byte interleaved block. The instanced,
// frequency-2 and looping streams are each kept apart and numbered 1 to 3 in the declaration.
TEST_F(ChunkTest, SeparateStreamsGetStreamNumbersFromOne)
{
    Streams streams;
    streams.push_back(Vertex(kSemanticPosition, kTypeFloat4, {0, 0, 0, 1, 1, 1, 1, 1}, 2));
    streams.push_back(Vertex(kSemanticTexCoord, kTypeFloat2, {1, 2, 3, 4}, 2, 1, true));  // instanced
    streams.push_back(Vertex(kSemanticColor, kTypeFloat1, {5}, 1, 2));                    // frequency 2
    streams.push_back(Vertex(kSemanticNormal, kTypeFloat3, {0, 1, 0, 0, 1, 0}, 2, 1, false, true)); // looping
    MeshChunk c;
    ASSERT_TRUE(PackMeshChunk(streams, c, u"MeshChunkXMLBuilder"));
    EXPECT_EQ(c.vertexStride, 16u);
    EXPECT_EQ(c.vertexCount, 2u);
    EXPECT_FALSE(c.isInstanced);
    ASSERT_EQ(c.separateStreams.size(), 3u);
    EXPECT_EQ(c.separateStreams[0].elementSize, 8u);
    EXPECT_TRUE(c.separateStreams[0].isInstanced);
    EXPECT_EQ(c.separateStreams[1].frequency, 2u);
    // One FLOAT1 element, so 4 bytes.
    EXPECT_EQ(c.separateStreams[1].bytes.Size(), 4u);
    EXPECT_TRUE(c.separateStreams[2].isLooping);
    ASSERT_EQ(c.declaration.Size(), 5u);
    const int32_t streamNumbers[] = {0, 1, 2, 3, -1};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(c.declaration[i].stream, streamNumbers[i]) << i;
    // A separate stream's element starts at offset 0 of its own stream.
    EXPECT_EQ(c.declaration[1].offset, 0);
    EXPECT_EQ(c.indexSpan, 0u); // no indices
    EXPECT_EQ(c.lowestIndex, 0u);
}

// When every stream is instanced, they are interleaved together rather than split apart. The
// vertex count of 2 comes from the first stream, though the second has 3.
TEST_F(ChunkTest, WhollyInstancedGroupIsInterleaved)
{
    Streams streams;
    streams.push_back(Vertex(kSemanticPosition, kTypeFloat4, {1, 2, 3, 1, 4, 5, 6, 1}, 2, 1, true));
    streams.push_back(Vertex(kSemanticColor, kTypeFloat1, {7, 8, 9}, 3, 1, true));
    MeshChunk c;
    ASSERT_TRUE(PackMeshChunk(streams, c, u"MeshChunkXMLBuilder"));
    EXPECT_TRUE(c.isInstanced);
    EXPECT_EQ(c.instanceCount, 3u); // the last stream's element count
    // 20 = FLOAT4 16 + FLOAT1 4.
    EXPECT_EQ(c.vertexStride, 20u);
    EXPECT_EQ(c.vertexCount, 2u);
    EXPECT_TRUE(c.separateStreams.empty());
    EXPECT_EQ(c.declaration[1].stream, 0);
    EXPECT_EQ(c.declaration[1].offset, 16);
}

TEST_F(ChunkTest, DeferredInterleavingWritesTheSameBlock)
{
    auto make = [] {
        Streams s;
        s.push_back(Vertex(kSemanticPosition, kTypeFloat4, {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1}, 3));
        s.push_back(Vertex(kSemanticTexCoord, kTypeFloat2, {1, 2, 3, 4, 5, 6}, 3));
        return s;
    };
    Streams a = make(), b = make();
    MeshChunk now, later;
    ASSERT_TRUE(PackMeshChunk(a, now, u"MeshChunkXMLBuilder"));
    // The trailing true defers interleaving and leaves vertexBytes empty. InterleaveVertices then
    // fills vertices [first, end) into a given block.
    ASSERT_TRUE(PackMeshChunk(b, later, u"MeshChunkXMLBuilder", true));
    EXPECT_TRUE(later.vertexBytes.IsEmpty());
    // 24-byte stride × 3 vertices = 72 bytes.
    std::vector<uint8_t> block(later.vertexStride * later.vertexCount, 0);
    InterleaveVertices(later, 0, 2, block.data());
    // The second range starts two strides in, so the two calls together cover every vertex exactly
    // once.
    InterleaveVertices(later, 2, 3, block.data() + 2 * later.vertexStride);
    EXPECT_EQ(0, std::memcmp(block.data(), now.vertexBytes.Data(), block.size()));
}

// Each refused group makes PackMeshChunk return false and log "Invalid mesh group" with the
// group's name.
TEST_F(ChunkTest, RefusedGroups)
{
    Streams none;
    MeshChunk a;
    a.name = u"empty";
    EXPECT_FALSE(PackMeshChunk(none, a, u"MeshChunkXMLBuilder"));

    Streams zero;
    // A frequency of 0 with 4 elements is still refused.
    zero.push_back(Vertex(kSemanticPosition, kTypeFloat4, {}, 4, 0)); // frequency 0: no vertices
    MeshChunk b;
    b.name = u"zero";
    EXPECT_FALSE(PackMeshChunk(zero, b, u"MeshChunkXMLBuilder"));

    Streams indexFirst; // the first stream's element count gives the vertex count
    indexFirst.push_back(Indices(kIndex16, {0, 1, 2}));
    indexFirst.push_back(Vertex(kSemanticPosition, kTypeFloat4, {}, 3));
    MeshChunk c;
    c.name = u"indexfirst";
    EXPECT_FALSE(PackMeshChunk(indexFirst, c, u"MeshChunkXMLBuilder"));

    Streams noKind;
    noKind.push_back(Vertex(kSemanticPosition, kTypeFloat4, {}, 1));
    // A default StreamData whose kind is never set, given one element.
    noKind.push_back(std::make_unique<StreamData>());
    noKind.back()->elementCount = 1;
    MeshChunk d;
    d.name = u"nokind";
    EXPECT_FALSE(PackMeshChunk(noKind, d, u"MeshChunkXMLBuilder"));

    const std::vector<std::string> expected = {
        "MeshChunkXMLBuilder: ERROR: Invalid mesh group empty",
        "MeshChunkXMLBuilder: ERROR: Invalid mesh group zero",
        "MeshChunkXMLBuilder: ERROR: Invalid mesh group indexfirst",
        "MeshChunkXMLBuilder: ERROR: Stream doesn't know if it's index or vertex data",
        "MeshChunkXMLBuilder: ERROR: Invalid mesh group nokind due to stream",
    };
    // For the stream without a kind, the stream's own message is logged before the group's
    // message.
    EXPECT_EQ(m_lines, expected);
}

// These inputs end the process with exit code 1 instead of returning false: two index streams in
// one group, and a position of FLOAT3 type.
TEST(ChunkDeathTest, InputErrorsThatAreAssertions)
{
    EXPECT_EXIT(
        {
            Streams s;
            s.push_back(Vertex(kSemanticPosition, kTypeFloat4, {}, 3));
            s.push_back(Indices(kIndex16, {0}));
            s.push_back(Indices(kIndex16, {1}));
            MeshChunk c;
            PackMeshChunk(s, c, u"MeshChunkXMLBuilder");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            Streams s;
            s.push_back(Vertex(kSemanticPosition, kTypeFloat3, {}, 3));
            MeshChunk c;
            PackMeshChunk(s, c, u"MeshChunkXMLBuilder");
        },
        ::testing::ExitedWithCode(1), "");
}

// PaddedSize gives the next multiple of 16 strictly above n, as (n / 16 + 1) × 16. So 33 gives 48
// and 0 gives 16.
TEST(Padding, GroupsOccupyWholeSixteens)
{
    EXPECT_EQ(MeshChunk::PaddedSize(10), 16u);
    EXPECT_EQ(MeshChunk::PaddedSize(16), 32u); // always at least one byte of padding
    EXPECT_EQ(MeshChunk::PaddedSize(33), 48u);
    EXPECT_EQ(MeshChunk::PaddedSize(0), 16u);
}
